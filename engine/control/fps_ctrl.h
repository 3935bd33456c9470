// The frame clock of one channel. The video thread steps it after every paced picture and waits the delay it
// computes; the engine control object creates it with the channels and resets its reference point when
// playback starts, stops or seeks.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/core/threads.h"

namespace engine {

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
};

}  // namespace engine
