// A fake tick and a null sound device that records what it plays, installed for one test.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/core/sound_output.h"
#include "platform/core/threads.h"

namespace soundtest {

class FakeTicks final : public platform::TickSource {
public:
    uint32_t Now() override { return now.load(); }
    void Sleep(uint32_t milliseconds) override { now += milliseconds; }
    std::atomic<uint32_t> now{5000};
};

// Buffers made in a test must be gone before the fixture puts the real tick back: keep them in the test body.
class NullSoundTest : public ::testing::Test {
protected:
    NullSoundTest() {
        platform::SetTickSource(&ticks);
        platform::SetSoundDeviceFactory(
            [capture = capture] { return std::make_unique<platform::NullSoundDevice>(capture); });
    }
    ~NullSoundTest() override {
        platform::SetSoundDeviceFactory({});
        platform::SetTickSource(nullptr);
    }

    void Advance(uint32_t milliseconds) { ticks.now += milliseconds; }

    FakeTicks ticks;
    std::shared_ptr<platform::SoundCapture> capture = std::make_shared<platform::SoundCapture>();
    platform::AutoResetEvent notify;
    std::atomic<int32_t> volume{0};
};

}  // namespace soundtest
