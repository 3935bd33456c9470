// The frame clock of one channel. The video thread paces its pictures with it; the engine control object creates
// it with the channels and forgets its reference point when playback starts, stops or seeks.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/core/threads.h"

namespace engine {

class CFpsCtrl {
public:
    CFpsCtrl(int32_t channel, double intervalMs) : channel(channel), intervalMs(intervalMs) {}
    virtual ~CFpsCtrl() = default;

    // Takes the next picture's media time (low 32 bits) and pacing step; updates delayMs. Part of the pacing.
    void Step(uint32_t timeLow, int32_t pacingStep);

    std::atomic<int32_t> step{0};                  // video thread
    const int32_t channel;
    std::atomic<uint64_t> refTimeUs{UINT64_MAX};   // video threads; reset by the engine and the reader
    std::atomic<int64_t> refTick{-1};              // video threads; reset by the engine and the reader
    std::atomic<double> rate{0.0};                 // video threads
    int32_t frameCount = 0;                        // video thread of the channel
    int32_t delayMs = 0;                           // video thread of the channel
    int32_t startTick = 0;                         // video thread of the channel
    std::atomic<double> intervalMs;                // video thread of the channel
    platform::AutoResetEvent event;                // what the video thread waits on between pictures
    uint32_t rebaseTime = 0;                       // video thread of the channel
    int32_t rebaseTick = 0;                        // video thread of the channel
    double fraction = 0.0;                         // video thread of the channel
    int32_t lastTick = -1;                         // video thread of the channel
    int32_t elapsedMs = 0;                         // video thread of the channel
    uint32_t lastTimeUs = 0;                       // video thread of the channel
    int32_t extraWaitMs = 0;                       // video thread of the channel (pacing)
    int32_t lastDeltaMs = 0;                       // video thread of the channel (pacing)
};

}  // namespace engine
