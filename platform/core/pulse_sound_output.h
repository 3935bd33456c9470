// The sound server of the desktop (PulseAudio, or PipeWire in its stead) through its own client library, as the
// sound device of the engine.
#pragma once

#include "platform/core/sound_output.h"

namespace platform {

// Gives devices on the server's default output, whether a server answers or not: each stream keeps a connection of
// its own and plays into a null output that stands in while no server answers, or while the server takes no sound
// (its output suspended, the server held up), and plays on the server's output as soon as it does again. That no
// sound is heard is said once on stderr for all the streams of the factory's devices, and again only after one
// played once more.
SoundDeviceFactory PulseSoundDevices();

}  // namespace platform
