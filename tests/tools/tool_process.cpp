/*
 * Starts a program with its output and errors on two pipes, collects both, then waits for its exit
 * code. RunTool sets up the pipes and the child, and Drain reads until both pipes have ended. The
 * order matters: the parent gives up its write ends before draining, and drains before waiting.
 */
#include "tests/tools/tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

extern char** environ;

namespace toolstest {
namespace {

// Reads both pipes to their ends. Pipes rather than files: a run under a file size limit (a full disk) can still
// say everything it has to say.
void Drain(int outPipe, int errPipe, std::string& out, std::string& err) {
    std::array<pollfd, 2> pipes{pollfd{outPipe, POLLIN, 0}, pollfd{errPipe, POLLIN, 0}};
    std::array<std::string*, 2> texts{&out, &err};
    char buffer[4096];
    // Both pipes are served in turn; reading one to its end first could hang on a child blocked by
    // the other being full.
    while (pipes[0].fd >= 0 || pipes[1].fd >= 0) {
        if (poll(pipes.data(), pipes.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (size_t i = 0; i < pipes.size(); ++i) {
            // Any event leads to a read, as a closed pipe may report a hang-up without POLLIN.
            if (pipes[i].fd < 0 || pipes[i].revents == 0) continue;
            const ssize_t got = read(pipes[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                texts[i]->append(buffer, size_t(got));
            } else if (got == 0 || errno != EINTR) {
                close(pipes[i].fd);
                // poll skips negative descriptors, and two of them end the loop.
                pipes[i].fd = -1;
            }
        }
    }
}

}  // namespace

ToolRun RunTool(const std::string& program, const std::vector<std::string>& arguments,
                const std::filesystem::path& scratch) {
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // Taken once `words` is complete, since growing it could move the strings.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    ToolRun run;
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps these descriptors out of the program; the copies made as 1 and 2 below
    // stay open.
    if (pipe2(outPipe, O_CLOEXEC) != 0) return run;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, scratch.c_str());
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a write end, its reads would never see the end of the pipe.
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return run;
    }
    Drain(outPipe[0], errPipe[0], run.out, run.err);
    int status = 0;
    // A child killed by a signal leaves the exit code at -1.
    if (waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

}  // namespace toolstest
