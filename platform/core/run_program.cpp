/*
 * Starts a child process with its output on a pipe, collects that output until the pipe ends, and
 * then reaps the child for its exit code.
 */
#include "platform/core/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace platform {

namespace {

// Closes the descriptors it holds when it goes.
struct Pipe {
    int ends[2] = {-1, -1};
    ~Pipe() {
        for (int end : ends) {
            if (end >= 0) close(end);
        }
    }
    // The -1 keeps the destructor from closing the same number again, which another open may have
    // been given by then.
    void CloseEnd(int which) {
        close(ends[which]);
        ends[which] = -1;
    }
};

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& arguments) {
    ProgramRun run;
    if (arguments.empty()) return run;
    Pipe output;
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copies made on 1 and 2
    // stay open there.
    if (pipe2(output.ends, O_CLOEXEC) != 0) return run;
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output.ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output.ends[1], 2);
    pid_t child = -1;
    const int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, the read loop below would never see the end of the
    // output.
    output.CloseEnd(1);
    if (started != 0) return run;

    char buffer[4096];
    // Reading comes before waitpid because a child that fills the pipe blocks until someone
    // empties it.
    for (;;) {
        const ssize_t n = read(output.ends[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        run.output.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return run;
    }
    // An exit with 3 gives 3; a child ended by a signal leaves -1.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

}  // namespace platform
