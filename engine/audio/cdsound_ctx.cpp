/*
 * Opens a sound device once and keeps it for the stream buffers made on it; a failed open leaves
 * the pointer null, so Create can be called again.
 */
#include "engine/audio/cdsound_ctx.h"

namespace engine {

CDSoundCtx::~CDSoundCtx() = default;

bool CDSoundCtx::Create() {
    if (!device) device = platform::OpenSoundDevice();
    return device != nullptr;
}

std::unique_ptr<SoundStreamBuffer> CDSoundCtx::CreateStreamBuffer(platform::AutoResetEvent& notify,
                                                                  const std::atomic<int32_t>& volume) {
    if (!device) return nullptr;
    return SoundStreamBuffer::Create(*device, notify, volume);
}

}  // namespace engine
