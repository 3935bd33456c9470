// One channel's audio thread fed straight from its queue, playing through the null sound device on a fake tick.
// The tick only moves when a test moves it, so the thread writes its blocks ahead of a buffer that stands still
// until the test plays it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <memory>
#include <thread>
#include <vector>

#include "engine/audio/audio_ctx.h"
#include "engine/control/qlp_ctrl.h"
#include "engine/frames/frame_queues.h"
#include "tests/engine/audio/sound_recording.h"
#include "tests/engine/audio/null_sound_fixture.h"

namespace audiotest {

class AudioThreadTest : public soundtest::NullSoundTest {
protected:
    static constexpr uint32_t kBlockMs = 384;  // one block at 8000 samples/s

    AudioThreadTest() { queue.Reset(nullptr); }
    ~AudioThreadTest() override { audio.reset(); }

    // All at once: a thread that found only part of them would play filler in between, as it should.
    void Queue(const std::vector<engine::FramePacket>& records) {
        std::lock_guard whole(queue.lock);
        for (const engine::FramePacket& record : records) ASSERT_TRUE(queue.Push(record));
    }

    // Waits for a condition that the audio thread brings about; false only when it never does (a hang).
    static bool Eventually(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Wakes the thread block after block until it has decoded `bytes` of input since its start or last flush, and
    // has put the block that holds the last of it into the buffer.
    bool FillUntilDecoded(int32_t bytes) {
        return Eventually([&] {
            audio->notifyEvent.Set();
            return audio->decodedBytes.load() >= bytes && queue.Count() == 0;
        }) && FinishBlock();
    }

    // The thread only waits for the event between blocks: once it has taken the event, the block it was filling
    // is in the buffer.
    bool FinishBlock() {
        return Eventually([&] {
            audio->notifyEvent.Set();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return !audio->notifyEvent.Wait(0);
        });
    }

    // Plays `milliseconds` of the buffer and waits until the null output has handed it all out.
    bool Play(uint32_t milliseconds, uint32_t rate = engine::CAudioCtx::kPcmRate) {
        const size_t before = CapturedSamples().size();
        Advance(milliseconds);
        const size_t wanted = before + size_t(milliseconds) * rate / 1000;
        return Eventually([&] { return CapturedSamples().size() >= wanted; });
    }

    std::vector<int16_t> CapturedSamples() const {
        std::vector<int16_t> samples;
        for (const platform::SoundRun& run : capture->Runs())
            samples.insert(samples.end(), run.samples.begin(), run.samples.end());
        return samples;
    }

    engine::CQlpCtrl engine;
    engine::CABuffer2 queue;
    std::unique_ptr<engine::CAudioCtx> audio = std::make_unique<engine::CAudioCtx>(&engine);
};

}  // namespace audiotest
