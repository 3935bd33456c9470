// The video thread of one channel. Decoding and presentation come with the video thread; until then the body
// only idles so that the engine starts and stops it like the real one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/thread/my_thread.h"
#include "engine/render/direct3d12.h"
#include "platform/core/video_surface.h"

namespace engine {

class CVBuffer2;

class CVideoCtx : public CMyThread {
public:
    CVideoCtx(CQlpCtrl* owner, int32_t channel, CVBuffer2* queue, platform::VideoSurface* window);
    ~CVideoCtx() override;

    uint32_t Run() override;

    CQlpCtrl* const owner;
    const int32_t channel;
    CVBuffer2* const queue;
    platform::VideoSurface* const window;
    CDirect3D12 renderer;
    std::atomic<int32_t> frameWidth{0};   // written by the video thread
    std::atomic<int32_t> frameHeight{0};  // written by the video thread
};

}  // namespace engine
