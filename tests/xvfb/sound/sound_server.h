// A PulseAudio server of the caller's own, with a null sink as its only output, and a recording of that sink's
// monitor timed on CLOCK_MONOTONIC, so that what a program plays can be heard and timed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace soundtest {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC
using Seconds = std::chrono::duration<double>;

constexpr int kStartMs = 60'000;
constexpr int kMonitorRate = 48000;

// A program started with an argument vector, its standard output read by the caller.
class Child {
public:
    bool Start(const std::vector<std::string>& arguments, bool readOutput);
    int Output() const { return output_; }
    bool Running();
    // Sends `signal` to the program while it runs.
    void Signal(int signal);
    // Waits for the program to end; its exit status, -1 when it did not end normally.
    int Wait();
    void Stop();
    ~Child() { Stop(); }

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

// PulseAudio in a folder of its own, with a null sink as its only (and so default) output.
class SoundServer {
public:
    static constexpr char kSinkName[] = "vantor2_test";

    explicit SoundServer(const std::filesystem::path& folder) : folder_(folder) {}
    // Empty when it runs; otherwise why not.
    std::string Start();
    void Stop() { daemon_.Stop(); }
    std::string Address() const { return "unix:" + Socket(); }
    // The two ways a server stalls while its clients stay connected: its output suspended (it takes no sound and
    // plays none), or the whole server stopped (SIGSTOP) until it is let go on (SIGCONT). Empty when done.
    std::string SuspendOutput(bool suspend);
    void Freeze(bool freeze);
    // The indexes of the streams that play on the sink now (its sink inputs), as the running server lists them;
    // none when it could not be asked. Each stream made gets an index of its own.
    std::optional<std::vector<int>> Streams();

private:
    std::string Socket() const { return (folder_ / "native").string(); }

    std::filesystem::path folder_;
    Child daemon_;
};

// The sink's monitor, recorded as 16-bit mono by parec from the moment it starts; each chunk read is timed.
class MonitorRecording {
public:
    // Empty once the sink's monitor delivers sound; otherwise why not. A recording started again after Stop starts
    // afresh: its samples are timed by their count, which a stalled server would put out of step. A recording with
    // a long latency gets its sound in stretches of that length, timed only as closely, and early by as much as the
    // sink renders ahead for it: a null sink recorded that way, or with parec's default latency, renders hundreds of
    // milliseconds ahead (a click a stream plays 1 s after it starts is timed 0.2 to 0.7 s after its start), most
    // before any stream plays. Without a latency, parec asks for none and the server gives it its default.
    std::string Start(const std::string& server, std::optional<int> latencyMs = 10);
    void Stop();
    ~MonitorRecording() { Stop(); }

    // The samples so far, and the time of the first one: a chunk can be read no sooner than its last sample was
    // made, so the earliest such bound over all chunks is the closest.
    std::vector<int16_t> Samples(Clock::time_point& first) const;

private:
    void Read();

    Child parec_;
    std::thread reader_;
    mutable std::mutex lock_;
    std::vector<int16_t> samples_;
    Clock::time_point first_ = Clock::time_point::max();
};

}  // namespace soundtest
