#include "platform/qt/qt_sound_output.h"

#include <gtest/gtest.h>

#include "platform/core/sound_output.h"
#include "qt_test_support.h"

namespace {

// Test runs forbid device nodes, so the system's audio output is never opened here: the engine must get the
// null device, which keeps playback going silently.
TEST(QtSoundOutput, WithoutASoundDeviceTheNullDeviceIsChosen) {
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(platform::OpenQtSoundDevice(), nullptr);

    platform::InstallQtSoundDevice();
    std::unique_ptr<platform::SoundDevice> device = platform::OpenSoundDevice();
    platform::SetSoundDeviceFactory({});
    EXPECT_NE(dynamic_cast<platform::NullSoundDevice*>(device.get()), nullptr);
}

}  // namespace
