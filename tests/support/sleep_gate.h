// A tick source that holds the sleeps of every thread but the one that made it, so that a test can catch an
// engine thread at one of its sleeps and act while it waits there. Asked to, it stretches their timed waits to the
// longest hold as well, so that only what sets the awaited event ends them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/core/threads.h"

namespace testsupport {

class SleepGate final : public platform::TickSource {
public:
    enum class Holds { Sleeps, SleepsAndTimedWaits };

    // Installs itself as the process's tick source for as long as it lives. A held sleep ends when the gate opens
    // or after `longest`, whichever comes first; a stretched timed wait ends when its event comes or after
    // `longest`, also once the gate is open.
    explicit SleepGate(std::chrono::milliseconds longest, Holds holds = Holds::Sleeps);
    ~SleepGate() override;
    SleepGate(const SleepGate&) = delete;
    SleepGate& operator=(const SleepGate&) = delete;

    uint32_t Now() override;
    void Sleep(uint32_t milliseconds) override;
    std::chrono::microseconds WaitDuration(uint32_t milliseconds) override;

    // Waits until another thread is held at a sleep; false after 30 s.
    bool WaitForHeldSleep();
    // Lets every held sleep end and every later one pass.
    void Open();

private:
    const std::chrono::milliseconds longest_;
    const Holds holds_;
    const std::thread::id owner_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable changed_;
    int held_ = 0;       // under mutex_
    bool open_ = false;  // under mutex_
    std::optional<platform::TickSourceInstallation> installation_;
};

}  // namespace testsupport
