#include "platform/core/pulse_sound_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

class SoundServerChoice : public testing::Test {
protected:
    ~SoundServerChoice() override { platform::SetSoundDeviceFactory({}); }

    testsupport::TempFolder folder_;
    testsupport::ScopedEnv server_{"PULSE_SERVER", "unix:" + (folder_ / "no-server").string()};
};

class CountingSource final : public platform::SoundSource {
public:
    void Read(uint8_t* out, size_t bytes) override {
        std::fill(out, out + bytes, uint8_t{0});
        taken.fetch_add(bytes);
    }
    std::atomic<uint64_t> taken{0};
};

// Where the null device is chosen, as tests do so that they never touch the system's server, the engine gets it
// and nothing is said.
TEST_F(SoundServerChoice, GivesTheNullDeviceWhenNullIsChosen) {
    testsupport::ScopedEnv setting("VANTOR2_SOUND", "null");
    testing::internal::CaptureStderr();
    platform::InstallSoundDevice(platform::PulseSoundDevices());
    const std::unique_ptr<platform::SoundDevice> device = platform::OpenSoundDevice();
    EXPECT_NE(dynamic_cast<platform::NullSoundDevice*>(device.get()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Where no server answers at the start, the engine still gets the server's device, so that a server that starts
// later is used: meanwhile its started streams take the sound at their pace, as if heard, and that nothing is heard
// is said once for all of them.
TEST_F(SoundServerChoice, WithoutAServerStartedStreamsTakeTheSoundAndItIsSaidOnceThatNoneIsHeard) {
    testsupport::ScopedEnv setting("VANTOR2_SOUND", "");
    testing::internal::CaptureStderr();
    platform::InstallSoundDevice(platform::PulseSoundDevices());
    CountingSource sources[2];
    std::unique_ptr<platform::SoundDevice> devices[2];
    std::unique_ptr<platform::SoundOutput> outputs[2];
    for (int i = 0; i < 2; ++i) {
        devices[i] = platform::OpenSoundDevice();
        ASSERT_EQ(dynamic_cast<platform::NullSoundDevice*>(devices[i].get()), nullptr);
        outputs[i] = devices[i]->OpenStream(8000, 1, sources[i]);
        ASSERT_NE(outputs[i], nullptr);
        outputs[i]->Start();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((sources[0].taken.load() == 0 || sources[1].taken.load() == 0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (auto& output : outputs) output.reset();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_GT(sources[0].taken.load(), 0u);
    EXPECT_GT(sources[1].taken.load(), 0u);
    EXPECT_EQ(int(std::count(said.begin(), said.end(), '\n')), 1) << said;
    EXPECT_NE(said.find("No sound output answers"), std::string::npos) << said;
}

}  // namespace
