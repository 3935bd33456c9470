// One channel's audio thread fed straight from its queue, playing through the null sound device on a fake tick.
// The tick only moves when a test moves it: the test plays the buffer in steps shorter than the thread's lead and
// lets the thread write what the output took before the next step, so that the output never overtakes it however
// the threads are scheduled.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <memory>
#include <thread>
#include <vector>

#include "engine/audio/audio_ctx.h"
#include "engine/control/qlp_ctrl.h"
#include "engine/frames/frame_queues.h"
#include "engine/video/video_ctx.h"
#include "tests/engine/audio/sound_recording.h"
#include "tests/engine/audio/null_sound_fixture.h"

namespace audiotest {

class AudioThreadTest : public soundtest::NullSoundTest {
protected:
    static constexpr uint32_t kBlockMs = engine::CAudioCtx::kBlockBytes * 1000 / (2 * engine::CAudioCtx::kOutputRate);
    // The step of play: one block, less than the thread keeps written ahead of the output.
    static constexpr uint32_t kStepMs = kBlockMs;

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

    // Plays the buffer until the thread has decoded `bytes` of input since its start or last flush and has put the
    // block that holds the last of it into the buffer.
    bool PlayUntilDecoded(int32_t bytes) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!WriterCaughtUp() || audio->decodedBytes.load() < bytes || queue.Count() != 0) {
            if (std::chrono::steady_clock::now() > deadline || !Play(kStepMs)) return false;
        }
        return true;
    }

    // The thread only waits for the event when it has no room left: once it has taken the event twice, it has
    // finished the pass that the first one began and written all that the output's position allowed.
    bool WriterCaughtUp() {
        for (int pass = 0; pass < 2; ++pass) {
            const bool taken = Eventually([&] {
                audio->notifyEvent.Set();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return !audio->notifyEvent.Wait(0);
            });
            if (!taken) return false;
        }
        return true;
    }

    // Plays `milliseconds` of the buffer step by step, waiting each time until the null output has handed it all
    // out and the thread has written after it.
    bool Play(uint32_t milliseconds) {
        for (uint32_t played = 0; played < milliseconds;) {
            const uint32_t step = std::min(kStepMs, milliseconds - played);
            const int64_t wanted = capture->SampleCount() + int64_t(step) * engine::CAudioCtx::kOutputRate / 1000;
            Advance(step);
            played += step;
            if (!Eventually([&] { return capture->SampleCount() >= wanted; }) || !WriterCaughtUp()) return false;
        }
        return true;
    }

    // The first channel's video thread shows a picture of this time, as after a start or a seek.
    void ShowFirstChannelPicture(int32_t time) {
        ASSERT_TRUE(engine.CreateChannels());
        engine.videoCtx[0]->pictureSinceStart.store(1);
        engine.playTime[0].store(time);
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
