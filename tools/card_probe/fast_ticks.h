// A tick source on which time runs a fixed number of times faster than real time, for playing without waiting.
//
// The engine measures, sleeps and waits for its events on the tick, so all of its timing shrinks by the same
// factor and stays consistent.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/core/threads.h"

namespace cardprobe {

class FastTicks final : public platform::TickSource {
public:
    // Installs itself as the process's tick source for as long as it lives.
    explicit FastTicks(uint32_t speedUp);
    FastTicks(const FastTicks&) = delete;
    FastTicks& operator=(const FastTicks&) = delete;

    uint32_t Now() override;
    void Sleep(uint32_t milliseconds) override;
    std::chrono::microseconds WaitDuration(uint32_t milliseconds) override;

private:
    const uint32_t speedUp_;
    const std::chrono::steady_clock::time_point start_;
    platform::TickSourceInstallation installation_{*this};
};

}  // namespace cardprobe
