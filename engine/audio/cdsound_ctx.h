// The sound device part of a channel's audio thread: the device, opened once, and the looping buffers made on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/audio/sound_stream_buffer.h"
#include "platform/core/sound_output.h"
#include "platform/core/threads.h"

namespace engine {

class CDSoundCtx {
public:
    CDSoundCtx() = default;
    CDSoundCtx(const CDSoundCtx&) = delete;
    CDSoundCtx& operator=(const CDSoundCtx&) = delete;
    virtual ~CDSoundCtx();

    // Opens the sound device chosen at start-up; true at once when it is open. Without a sound device the null
    // device stands in, so that playback goes on silently with the same timing.
    bool Create();
    // A new looping buffer (see SoundStreamBuffer::Create); nullptr before Create or when the device opens no stream.
    std::unique_ptr<SoundStreamBuffer> CreateStreamBuffer(platform::AutoResetEvent& notify,
                                                          const std::atomic<int32_t>& volume);

    std::unique_ptr<platform::SoundDevice> device;  // the owning thread's only; null until Create
};

}  // namespace engine
