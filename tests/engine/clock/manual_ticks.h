// A millisecond tick that only moves when a test moves it; installed for as long as it lives.
#pragma once

#include <cstdint>

#include "platform/core/threads.h"

class ManualTicks final : public platform::TickSource {
public:
    explicit ManualTicks(uint32_t start) : now(start) { platform::SetTickSource(this); }
    ~ManualTicks() override { platform::SetTickSource(nullptr); }
    ManualTicks(const ManualTicks&) = delete;
    ManualTicks& operator=(const ManualTicks&) = delete;

    uint32_t Now() override { return now; }
    void Sleep(uint32_t milliseconds) override { now += milliseconds; }

    uint32_t now;
};
