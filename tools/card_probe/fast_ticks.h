// A tick source on which time runs a fixed number of times faster than real time, for playing without waiting.
//
// The engine paces pictures by the tick and sleeps through SleepMs, but the clock's wait between two pictures is a
// real-time wait on an event. With the tick running fast, every measured step looks long, the computed delays
// stay at or below zero and that wait is skipped; the sleeps shrink by the same factor. The engine's timing stays
// consistent because all of it is measured on this one tick.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/core/threads.h"

namespace cardprobe {

class FastTicks final : public platform::TickSource {
public:
    // Installs itself as the process's tick source for as long as it lives.
    explicit FastTicks(uint32_t speedUp);
    ~FastTicks() override;
    FastTicks(const FastTicks&) = delete;
    FastTicks& operator=(const FastTicks&) = delete;

    uint32_t Now() override;
    void Sleep(uint32_t milliseconds) override;

private:
    const uint32_t speedUp_;
    const std::chrono::steady_clock::time_point start_;
};

}  // namespace cardprobe
