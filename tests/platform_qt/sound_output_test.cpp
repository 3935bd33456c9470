#include "platform/qt/qt_sound_output.h"

#include <gtest/gtest.h>

#include "platform/core/sound_output.h"
#include "qt_test_support.h"
#include "tests/support/scoped_env.h"

namespace {

// Tests choose the null device, so the system's audio output is never opened here and no sound server is waited
// for: the engine gets the null device, which keeps playback going silently, and nothing is said about it.
TEST(QtSoundOutput, TheNullSettingKeepsTheSystemsOutputClosed) {
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    testsupport::ScopedEnv silent("VANTOR2_SOUND", "null");
    testsupport::ScopedEnv disksOnly("VANTOR2_NO_DEVICES", "0");
    testing::internal::CaptureStderr();
    platform::InstallQtSoundDevice();
    std::unique_ptr<platform::SoundDevice> device = platform::OpenSoundDevice();
    platform::SetSoundDeviceFactory({});
    EXPECT_NE(dynamic_cast<platform::NullSoundDevice*>(device.get()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
