// Commands the benchmarks run as whole processes, each timed and measured by the system's own accounting.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// This process's environment with the settings ("NAME=value") put in, for a child.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings) {
    std::vector<std::string> environment(settings);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string setting = *entry;
        const std::string name = setting.substr(0, setting.find('=') + 1);
        const bool replaced = std::any_of(settings.begin(), settings.end(),
                                          [&](const std::string& mine) { return mine.starts_with(name); });
        if (!replaced) environment.push_back(setting);
    }
    return environment;
}

inline std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts a command with its standard output to `output` (or /dev/null), with the settings ("NAME=value") put in
// its environment.
inline pid_t Spawn(std::vector<std::string> arguments, const std::string& output = "/dev/null",
                   const std::vector<std::string>& settings = {}) {
    std::vector<std::string> environment = EnvironmentWith(settings);
    const std::vector<char*> argv = Pointers(arguments);
    const std::vector<char*> envp = Pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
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
