/*
 * Lets a test write raw bytes to a file, convert it with ffmpeg in a child process, and read the
 * result back as bytes or samples.
 */
#include "tests/engine/audio/ffmpeg_tool.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace enginetest {

bool RunFfmpeg(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of command, so command must not change between here and
    // execvp.
    for (std::string& argument : command) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        execvp(argv[0], argv.data());
        // Reached only when execvp fails; _exit skips the exit handlers inherited from the test
        // process, and 127 makes RunFfmpeg return false.
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<int16_t> ToSamples(const std::vector<uint8_t>& pcm) {
    // An odd last byte is dropped: 5 bytes give 2 samples.
    std::vector<int16_t> samples(pcm.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Bytes 0xFF 0xFF combine to 65535, which the cast turns into -1.
        samples[i] = static_cast<int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
    }
    return samples;
}

}  // namespace enginetest
