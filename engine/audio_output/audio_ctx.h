// The audio thread of one channel. Decoding and sound output come with the audio thread; until then the body only
// idles, so that the engine starts and stops it like the real one.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/thread/my_thread.h"
#include "platform/core/video_surface.h"

namespace engine {

class CABuffer2;

class CAudioCtx : public CMyThread {
public:
    explicit CAudioCtx(CQlpCtrl* owner) : owner(owner) {}
    ~CAudioCtx() override;

    // Records the channel and its queue and starts the thread, unless the channel's sound is disabled (true, no
    // thread). False when the thread cannot be started.
    bool StartForChannel(platform::VideoSurface* window, int32_t channel, CABuffer2* queue);
    uint32_t Run() override;
    // Volume in hundredths of a decibel, -10000 silent.
    void SetVolume(int32_t hundredthsDb) { dsVolume.store(hundredthsDb); }

    CQlpCtrl* const owner;
    std::atomic<int32_t> channel{-1};      // written by the controlling side at start
    CABuffer2* queue = nullptr;            // controlling side, before the thread starts
    std::atomic<int32_t> dsVolume{0};      // written by the engine and the main window
    std::atomic<int32_t> latencyMs{700};   // written by the reader
    std::atomic<uint8_t> flushRequest{0};  // set by every seek, cleared by the audio thread
};

}  // namespace engine
