#include "platform/core/pulse_sound_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

struct NoServerCase {
    const char* setting;  // VANTOR2_SOUND
    int expectLines;      // on stderr
};

class SoundServerChoice : public testing::TestWithParam<NoServerCase> {
protected:
    ~SoundServerChoice() override { platform::SetSoundDeviceFactory({}); }
};

// Where no sound server answers, or the null device is chosen (as tests do, so that they never touch the
// system's server), the engine gets the null device, which keeps playback going silently: said once when there
// is no server, and nothing said when null was chosen.
TEST_P(SoundServerChoice, GivesTheNullDeviceWithoutAServerOrWhenNullIsChosen) {
    testsupport::TempFolder folder;
    testsupport::ScopedEnv setting("VANTOR2_SOUND", GetParam().setting);
    testsupport::ScopedEnv server("PULSE_SERVER", "unix:" + (folder / "no-server").string());
    testing::internal::CaptureStderr();
    platform::InstallSoundDevice(&platform::OpenPulseSoundDevice);
    for (int i = 0; i < 2; ++i) {
        const std::unique_ptr<platform::SoundDevice> device = platform::OpenSoundDevice();
        EXPECT_NE(dynamic_cast<platform::NullSoundDevice*>(device.get()), nullptr);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(int(std::count(said.begin(), said.end(), '\n')), GetParam().expectLines) << said;
}

INSTANTIATE_TEST_SUITE_P(Settings, SoundServerChoice,
                         testing::Values(NoServerCase{"null", 0}, NoServerCase{"", 1}),
                         [](const auto& info) { return std::string(*info.param.setting ? "Null" : "Unset"); });

}  // namespace
