/*
 * Runs a PulseAudio server, pactl and parec as child processes and turns their output into stream
 * indices and timed samples. A child is spawned with its standard output optionally on a pipe, and
 * is then either waited for, as the short pactl calls are, or stopped by signal, as the server and
 * the recorder are. A recording has its own thread that reads parec's pipe and appends to the
 * samples under a lock, while callers take copies under the same lock. The server has to run
 * before pactl or a recording can connect to its address.
 */
#include "tests/xvfb/sound/sound_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

extern char** environ;

namespace soundtest {

bool Child::Start(const std::vector<std::string>& arguments, bool readOutput) {
    int pipeEnds[2] = {-1, -1};
    if (readOutput && pipe(pipeEnds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (readOutput) {
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    }
    // posix_spawnp takes a null-terminated array of pointers, which point into `arguments` and so
    // hold only as long as it does.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int failed = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (readOutput) {
        // The parent gives up its write end, since a read reaches the end of the output only once
        // no process holds that end open.
        close(pipeEnds[1]);
        output_ = pipeEnds[0];
    }
    if (failed != 0) pid_ = -1;
    return failed == 0;
}

// With WNOHANG, waitpid returns 0 only while the child has not ended; the call that finds it ended
// also collects its exit status.
bool Child::Running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

void Child::Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
}

// Blocks until the child ends; -1 stands for no child or one ended by a signal, so it never passes
// for an exit code.
int Child::Wait() {
    int status = 0;
    const bool ended = pid_ > 0 && waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Child::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // A stopped program takes the signal once it goes on.
        kill(pid_, SIGCONT);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    if (output_ >= 0) close(output_);
    output_ = -1;
}

std::string SoundServer::Start() {
    setenv("PULSE_RUNTIME_PATH", folder_.c_str(), 1);
    // Without daemonizing, the child is the server itself, so the signals of Freeze and Stop reach
    // it. -n skips the default startup script, which leaves just the two modules loaded here.
    if (!daemon_.Start({"pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no",
                        "--log-target=file:" + (folder_ / "server.log").string(), "-L",
                        "module-native-protocol-unix auth-anonymous=1 socket=" + Socket(), "-L",
                        std::string("module-null-sink rate=48000 channels=1 sink_name=") + kSinkName},
                       false)) {
        return "pulseaudio could not be started: the PulseAudio server (package pulseaudio) is needed";
    }
    // The socket's appearance is the sign that clients can connect: up to 100 looks 50 ms apart,
    // about 5 seconds.
    for (int i = 0; i < 100; ++i) {
        if (!daemon_.Running()) return "pulseaudio ended at once; see " + (folder_ / "server.log").string();
        if (std::filesystem::exists(Socket())) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "pulseaudio made no socket";
}

std::string SoundServer::SuspendOutput(bool suspend) {
    Child pactl;
    if (!pactl.Start({"pactl", "--server=" + Address(), "suspend-sink", kSinkName, suspend ? "1" : "0"}, false))
        return "pactl could not be started: the package pulseaudio-utils is needed";
    return pactl.Wait() == 0 ? "" : "pactl suspend-sink failed";
}

// SIGSTOP halts the server but keeps its process, socket and connections, so it goes on with the
// same streams after SIGCONT.
void SoundServer::Freeze(bool freeze) { daemon_.Signal(freeze ? SIGSTOP : SIGCONT); }

std::optional<std::vector<int>> SoundServer::Streams() {
    Child pactl;
    if (!pactl.Start({"pactl", "--server=" + Address(), "list", "short", "sink-inputs"}, true)) return std::nullopt;
    std::string listed;
    char chunk[512];
    // Reads to the end before waiting: pactl would block on a full pipe, and Wait with it.
    for (ssize_t got; (got = read(pactl.Output(), chunk, sizeof chunk)) > 0;) listed.append(chunk, size_t(got));
    if (pactl.Wait() != 0) return std::nullopt;
    // A line a stream, its index first.
    std::vector<int> streams;
    std::istringstream lines(listed);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) streams.push_back(std::stoi(line));
    }
    return streams;
}

std::string MonitorRecording::Start(const std::string& server, std::optional<int> latencyMs) {
    {
        std::lock_guard guard(lock_);
        samples_.clear();
        // The latest possible time, so that the first estimate made in Read is earlier and
        // replaces it.
        first_ = Clock::time_point::max();
    }
    std::vector<std::string> arguments{"parec", "--server=" + server,
                                       "--device=" + std::string(SoundServer::kSinkName) + ".monitor",
                                       "--raw", "--format=s16le", "--rate=48000", "--channels=1"};
    if (latencyMs) arguments.push_back("--latency-msec=" + std::to_string(*latencyMs));
    if (!parec_.Start(arguments, true)) {
        return "parec could not be started: the package pulseaudio-utils is needed";
    }
    reader_ = std::thread([this] { Read(); });
    // A new null sink renders its first stretch of silence, which the monitor delivers, only a second or two
    // after it is made, and a stream that starts before then is heard only after it: the player starts once the
    // sink runs, as a sound card's would.
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kStartMs);
    while (Clock::now() < until) {
        {
            std::lock_guard guard(lock_);
            if (!samples_.empty()) return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "the monitor of the sound server's sink delivered nothing";
}

void MonitorRecording::Stop() {
    parec_.Stop();
    if (reader_.joinable()) reader_.join();
}

std::vector<int16_t> MonitorRecording::Samples(Clock::time_point& first) const {
    std::lock_guard guard(lock_);
    first = first_;
    return samples_;
}

// Runs on the reader thread until parec's output ends or fails.
void MonitorRecording::Read() {
    std::vector<char> chunk(1920);
    size_t carried = 0;
    for (;;) {
        const ssize_t got = read(parec_.Output(), chunk.data() + carried, chunk.size() - carried);
        if (got <= 0) return;
        const Clock::time_point now = Clock::now();
        const size_t bytes = carried + size_t(got);
        std::lock_guard guard(lock_);
        for (size_t at = 0; at + 1 < bytes; at += 2)
            samples_.push_back(int16_t(uint16_t(uint8_t(chunk[at])) | uint16_t(uint8_t(chunk[at + 1])) << 8));
        // A read may end in the middle of a sample: of 5 bytes, 4 make two samples and the fifth
        // moves to the front, where the next read continues behind it.
        carried = bytes % 2;
        if (carried != 0) chunk[0] = chunk[bytes - 1];
        // Counts back from now by the length of all samples so far: with 96000 samples at 48000 a
        // second, the first was made 2 seconds ago. Late delivery can only make this estimate too
        // late, so the earliest one is kept.
        const auto made =
            now - std::chrono::duration_cast<Clock::duration>(Seconds(double(samples_.size()) / kMonitorRate));
        if (samples_.size() == size_t(bytes / 2) || made < first_) first_ = made;
    }
}

}  // namespace soundtest
