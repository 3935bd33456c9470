/*
 * Runs one channel's audio thread as an idle loop that ends once running is no longer 1, and calls
 * StopAndJoin in the destructor, before this class's own members are destroyed.
 */
#include "engine/audio_output/audio_ctx.h"

#include "engine/control/qlp_ctrl.h"

namespace engine {

CAudioCtx::~CAudioCtx() { StopAndJoin(); }

bool CAudioCtx::StartForChannel(platform::VideoSurface* /*window*/, int32_t channelNumber, CABuffer2* audioQueue) {
    channel.store(channelNumber);
    queue = audioQueue;
    if (channelNumber < 0 || channelNumber >= kEngineChannels) return false;
    if (owner->enableAudio[size_t(channelNumber)].load() == 0) return true;
    return Start();
}

uint32_t CAudioCtx::Run() {
    while (running.load() == 1) platform::SleepMs(10);
    return 0;
}

}  // namespace engine
