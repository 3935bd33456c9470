// The system's default audio output through Qt Multimedia, as the sound device of the engine.
#pragma once

#include <memory>

#include "platform/core/sound_output.h"

namespace platform {

// The system's default output; nullptr when there is none or no application object.
std::unique_ptr<SoundDevice> OpenQtSoundDevice();

// Makes OpenSoundDevice use OpenQtSoundDevice, unless the null device is chosen (see InstallSoundDevice). Called
// once on the application's thread at start-up, after the application object exists.
void InstallQtSoundDevice();

}  // namespace platform
