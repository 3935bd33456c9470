// The frame clock of one channel. The video thread steps it after every paced picture and waits the delay it
// computes; the engine control object creates it with the channels and resets its reference point when
// playback starts, stops or seeks.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/core/threads.h"

namespace engine {

// The first picture of each start and seek of a channel, which its sound and its pacing wait for until it is on the
// screen. Each start and seek has a number of its own, so that the picture of an earlier one never ends the wait
// of a later one; a start or seek of which no picture comes (the reader queued none of the channel) keeps nobody
// waiting.
class FirstPicture {
public:
    enum class WaitEnd {
        OnScreen,   // or given up on by the thread that shows it
        NoPicture,  // none is coming
        Cancelled,  // a later start or seek began, or the waiter is to stop
        TimedOut,
    };
    // How long a first picture may take to reach the screen before the pictures, and the sound that waits for
    // them, go on without it.
    static constexpr std::chrono::milliseconds kLimit{2000};

    // A start or a seek: its first picture is awaited once the reader queues a picture of the channel.
    void Begin();
    // The number of the latest start or seek.
    uint32_t Current() const;
    // The reader queued a picture of the channel: the latest start or seek has one coming.
    void Coming();
    // The first picture of `number` is on the screen, or nobody is to wait for it any longer.
    void Settle(uint32_t number);
    // Waits at most `limit` while a picture of `number` is coming and not settled. `stop` is asked at every wake;
    // Interrupt wakes the waiters for it.
    WaitEnd Await(uint32_t number, const std::function<bool()>& stop = {}, std::chrono::milliseconds limit = kLimit);
    void Interrupt();

private:
    WaitEnd Outcome(uint32_t number, const std::function<bool()>& stop) const;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Under mutex_. Numbers count up from 1 and are compared wrap-safe.
    uint32_t current_ = 1;
    uint32_t coming_ = 0;   // the latest number with a picture queued
    uint32_t settled_ = 0;  // the latest number settled
};

class CFpsCtrl {
public:
    static constexpr uint64_t kNoTime = UINT64_MAX;
    static constexpr int32_t kNoTick = -1;

    CFpsCtrl(int32_t channel, double intervalMs) : channel(channel), intervalMs(intervalMs) {}
    virtual ~CFpsCtrl() = default;
    CFpsCtrl(const CFpsCtrl&) = delete;
    CFpsCtrl& operator=(const CFpsCtrl&) = delete;

    // One paced picture: the low 32 bits of its media time and the pacing step (frames per key-frame interval,
    // negative backwards). Updates delayMs from the wall time since the previous step.
    void Step(uint32_t timeUs, int32_t pacingStep);
    // The milliseconds to wait before the next picture, 0 for none: the delay with the pacing's correction, which
    // is used up. The next step leaves what the correction added out of the time it measures.
    int64_t TakeWait();
    // Starts measuring afresh from this picture (after a seek, at the start).
    void Rebase(uint32_t timeUs, int32_t tick);
    // Forgets the reference point; the next picture re-bases the clock.
    void ResetReference() {
        refTimeUs.store(kNoTime);
        refTick.store(-1);
    }

    const int32_t channel;
    std::atomic<uint64_t> refTimeUs{kNoTime};  // the engine, the pacing and the audio thread when they prime
    std::atomic<int64_t> refTick{-1};          // the engine, the pacing and the audio thread when they prime
    std::atomic<double> rate{0.0};             // both video threads, before each pacing call
    std::atomic<double> intervalMs;            // the channel's video thread; nominal milliseconds per picture
    std::atomic<int32_t> startTick{0};         // the channel's video thread

    // Stepped and read by the channel's video thread only.
    int32_t step = 0;
    int32_t frameCount = 0;     // timestamped steps taken
    int32_t delayMs = 0;        // wait before the next picture
    int32_t extraWaitMs = 0;    // correction added by the pacing
    int32_t correctionMs = 0;   // what the correction changed of the last wait
    int32_t lastDeltaMs = 0;    // drift last measured by the pacing
    uint32_t rebaseTimeUs = 0;  // where the clock was last re-based
    int32_t rebaseTick = 0;
    double fraction = 0.0;      // fractions of milliseconds carried between steps
    int32_t lastTick = kNoTick;
    int32_t elapsedMs = 0;      // wall time between the last two steps without a timestamp
    uint32_t lastTimeUs = 0;

    platform::AutoResetEvent event;  // what the video thread waits on between pictures
    FirstPicture firstPicture;
};

}  // namespace engine
