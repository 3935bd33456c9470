// Commands the benchmarks run as whole processes, each timed and measured by the system's own accounting.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct ProcessTimes {
    double wallSeconds = 0;
    double cpuSeconds = 0;     // user and system time of the processes
    int64_t pageFaults = 0;    // minor and major, all of them
};

inline double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// Starts a command with its standard output to `output` (or /dev/null).
inline pid_t Spawn(std::vector<std::string> arguments, const std::string& output = "/dev/null") {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " + arguments[0]);
    return child;
}

// Starts the commands together and waits for all of them.
inline ProcessTimes RunTogether(const std::vector<std::vector<std::string>>& commands,
                                const std::string& output = "/dev/null") {
    const auto started = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    for (const auto& command : commands) children.push_back(Spawn(command, output));
    ProcessTimes times;
    for (pid_t child : children) {
        int status = 0;
        rusage usage{};
        if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("a command failed");
        times.cpuSeconds += Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
        times.pageFaults += usage.ru_minflt + usage.ru_majflt;
    }
    times.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return times;
}

// The largest resident size a command reached, in MiB. Measured by /usr/bin/time, which starts the command from its
// own small process: a child started straight from a benchmark inherits the benchmark's resident size as its peak.
inline double PeakMiB(std::vector<std::string> command, const std::string& report) {
    command.insert(command.begin(), {"/usr/bin/time", "-f", "%M", "-o", report});
    RunTogether({command});
    std::ifstream in(report);
    double kib = 0;
    in >> kib;
    return kib / 1024;
}

inline std::vector<std::string> Ffmpeg(std::vector<std::string> arguments) {
    std::vector<std::string> command{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

}  // namespace bench
