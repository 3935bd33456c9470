#include "engine/video/video_ctx.h"

namespace engine {

CVideoCtx::CVideoCtx(CQlpCtrl* owner, int32_t channel, CVBuffer2* queue, platform::VideoSurface* window)
    : owner(owner), channel(channel), queue(queue), window(window) {}

CVideoCtx::~CVideoCtx() { StopAndJoin(); }

uint32_t CVideoCtx::Run() {
    while (running.load() == 1) platform::SleepMs(10);
    return 0;
}

}  // namespace engine
