// A millisecond tick that only moves when a test moves it; installed for as long as it lives.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/core/threads.h"

class ManualTicks final : public platform::TickSource {
public:
    explicit ManualTicks(uint32_t start) : now(start) {}
    ManualTicks(const ManualTicks&) = delete;
    ManualTicks& operator=(const ManualTicks&) = delete;

    uint32_t Now() override { return now; }
    void Sleep(uint32_t milliseconds) override { now += milliseconds; }

    // The engine's threads read it while the test moves it.
    std::atomic<uint32_t> now;

private:
    platform::TickSourceInstallation installation_{*this};
};
