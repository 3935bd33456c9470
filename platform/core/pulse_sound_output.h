// The sound server of the desktop (PulseAudio, or PipeWire in its stead) through its own client library, as the
// sound device of the engine.
#pragma once

#include <memory>

#include "platform/core/sound_output.h"

namespace platform {

// The server's default output; nullptr when no server answers within a moment or it has no output. Each stream
// keeps a connection of its own: when the server goes away it plays on through a null output, says so once on
// stderr, and plays on the server's default output again as soon as the server is back.
std::unique_ptr<SoundDevice> OpenPulseSoundDevice();

}  // namespace platform
