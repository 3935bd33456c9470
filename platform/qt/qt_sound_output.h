// The system's default audio output through Qt Multimedia, as the sound device of the engine.
#pragma once

#include <memory>

#include "platform/core/sound_output.h"

namespace platform {

// nullptr when there is no audio output, no application object, or when device nodes are forbidden
// (VANTOR2_NO_DEVICES=1); OpenSoundDevice then falls back to the null device.
std::unique_ptr<SoundDevice> OpenQtSoundDevice();

// Makes OpenSoundDevice use OpenQtSoundDevice. Called once on the application's thread at start-up, after the
// application object exists.
void InstallQtSoundDevice();

}  // namespace platform
