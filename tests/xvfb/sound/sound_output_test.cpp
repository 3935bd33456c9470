// The system's sound output on a real sound server, below the player: what every pause and seek asks of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>

#include "platform/core/sound_output.h"
#include "platform/qt/qt_sound_output.h"
#include "tests/support/temp_folder.h"
#include "tests/xvfb/sound/sound_e2e.h"
#include "tests/xvfb/x_display.h"

namespace soundtest {
namespace {

constexpr uint32_t kRate = 32000;
constexpr int kStarts = 40;
constexpr int kTakenWithinMs = 3000;

// Silence, counted as the output takes it.
class CountingSource final : public platform::SoundSource {
public:
    void Read(uint8_t* out, size_t bytes) override {
        std::fill(out, out + bytes, uint8_t{0});
        taken += bytes;
    }
    std::atomic<uint64_t> taken{0};
};

// Each pause and seek stops the output and the next play starts it again: however often, it goes on taking sound.
TEST(SoundOutputOnAServer, TakesSoundAfterEveryStartHoweverOftenItIsStoppedAndStartedAgain) {
    testsupport::TempFolder folder;
    SoundServer server(folder.path());
    const std::string serverProblem = server.Start();
    ASSERT_EQ(serverProblem, "");
    // Before the media backend first looks for a server.
    setenv("PULSE_SERVER", server.Address().c_str(), 1);
    const std::unique_ptr<platform::SoundDevice> device = platform::OpenQtSoundDevice();
    ASSERT_TRUE(device) << "no sound output on the test's server";
    CountingSource source;
    const std::unique_ptr<platform::SoundOutput> output = device->OpenStream(kRate, 1, source);
    ASSERT_TRUE(output);
    // A tenth of a second of sound each time: far less than the output asks for at once, once it is fed at all.
    const uint64_t tenth = kRate * 2 / 10;
    for (int start = 1; start <= kStarts; ++start) {
        const uint64_t before = source.taken.load();
        output->Start();
        ASSERT_TRUE(xtest::WaitUntil([&] { return source.taken.load() - before >= tenth; }, kTakenWithinMs))
            << "start " << start << " took " << source.taken.load() - before << " bytes";
        output->Stop();
    }
    server.Stop();
}

}  // namespace
}  // namespace soundtest
