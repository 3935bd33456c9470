/*
 * Checks which sound device the engine is given for a setting of VANTOR2_SOUND, with and without a
 * device from the system. Each table row installs a factory that counts its calls, opens a device
 * three times, and compares the kind of device, whether the factory was asked and how many lines
 * went to stderr. The factory is shared by the whole process, so the fixture takes it out again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/core/sound_output.h"
#include "tests/support/scoped_env.h"

namespace {

using platform::NullSoundDevice;
using platform::SoundDevice;

// Stands for the system's output; only its identity matters here.
class SystemDevice final : public SoundDevice {
public:
    std::unique_ptr<platform::SoundOutput> OpenStream(uint32_t, uint16_t, platform::SoundSource&) override {
        return nullptr;
    }
};

struct ChoiceCase {
    const char* setting;  // VANTOR2_SOUND
    bool systemHasDevice;
    bool expectSystem;   // the system's device is handed out
    bool expectSystemAsked;
    int expectLines;     // on stderr over three openings
};

// GoogleTest finds this by its parameter type and uses it to name the row when a test fails.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << '"' << c.setting << '"' << (c.systemHasDevice ? " with a device" : " without a device");
}

class SoundDeviceChoice : public testing::TestWithParam<ChoiceCase> {
protected:
    // The factory refers to locals of the test body, so it must not stay for a later test.
    ~SoundDeviceChoice() override { platform::SetSoundDeviceFactory({}); }
};

TEST_P(SoundDeviceChoice, ChoosesTheDeviceAndSaysOnceWhenThereIsNone) {
    const ChoiceCase& c = GetParam();
    testsupport::ScopedEnv setting("VANTOR2_SOUND", c.setting);
    int asked = 0;
    platform::InstallSoundDevice([&]() -> std::unique_ptr<SoundDevice> {
        ++asked;
        return c.systemHasDevice ? std::make_unique<SystemDevice>() : nullptr;
    });
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<SoundDevice> device = platform::OpenSoundDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(dynamic_cast<SystemDevice*>(device.get()) != nullptr, c.expectSystem);
        EXPECT_EQ(dynamic_cast<NullSoundDevice*>(device.get()) != nullptr, !c.expectSystem);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(asked > 0, c.expectSystemAsked);
    // Three openings without a device give one line, not three.
    EXPECT_EQ(int(std::count(said.begin(), said.end(), '\n')), c.expectLines) << said;
    if (c.expectLines > 0) {
        EXPECT_NE(said.find("without sound"), std::string::npos) << said;
    }
}

// The setting is compared by case: "null" keeps the system from being asked, while "NULL" is
// treated like any other value.
INSTANTIATE_TEST_SUITE_P(
    Settings, SoundDeviceChoice,
    testing::Values(ChoiceCase{"null", true, false, false, 0}, ChoiceCase{"null", false, false, false, 0},
                    ChoiceCase{"", true, true, true, 0}, ChoiceCase{"", false, false, true, 1},
                    ChoiceCase{"pulse", true, true, true, 0}, ChoiceCase{"NULL", false, false, true, 1}),
    [](const auto& info) {
        // A test name cannot show an empty setting, so "unset" stands for it, as in
        // "unsetWithDevice".
        return std::string(*info.param.setting ? info.param.setting : "unset") +
               (info.param.systemHasDevice ? "WithDevice" : "WithoutDevice");
    });

}  // namespace
