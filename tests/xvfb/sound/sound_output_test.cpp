// The system's sound output on a real sound server, below the player: what every pause and seek asks of it, and a
// server that goes away and comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/sound_output.h"
#include "platform/core/pulse_sound_output.h"
#include "tests/support/temp_folder.h"
#include "tests/xvfb/sound/sound_e2e.h"
#include "tests/xvfb/x_display.h"

namespace soundtest {
namespace {

constexpr uint32_t kRate = 32000;
constexpr int kStarts = 40;
constexpr int kTakenWithinMs = 3000;

// The demo's 440 Hz tone, counted as the output takes it.
class CountingSource final : public platform::SoundSource {
public:
    void Read(uint8_t* out, size_t bytes) override {
        for (size_t at = 0; at + 1 < bytes; at += 2, ++sample_) {
            const auto value = int16_t(std::lround(8000 * std::sin(2 * M_PI * 440 * double(sample_) / kRate)));
            out[at] = uint8_t(uint16_t(value) & 0xFF);
            out[at + 1] = uint8_t(uint16_t(value) >> 8);
        }
        taken += bytes;
    }
    std::atomic<uint64_t> taken{0};

private:
    uint64_t sample_ = 0;  // read by one thread at a time
};

// When the tone began in `monitor` from `from` on (seconds of the steady clock's epoch); none when it did not.
std::optional<double> FirstTone(const MonitorRecording& monitor, double from) {
    Clock::time_point first;
    const std::vector<int16_t> samples = monitor.Samples(first);
    const double firstAt = Seconds(first.time_since_epoch()).count();
    const std::optional<size_t> at = FirstToneSample(samples, size_t(std::max(0.0, (from - firstAt) * kMonitorRate)));
    if (!at) return std::nullopt;
    return firstAt + double(*at) / kMonitorRate;
}

// The system's sound output on a server of the test's own, taking the tone.
struct OutputOnOwnServer {
    testsupport::TempFolder folder;
    SoundServer server{folder.path()};
    CountingSource source;
    std::unique_ptr<platform::SoundDevice> device;
    std::unique_ptr<platform::SoundOutput> output;  // goes first, before the source it reads

    void Open() {
        ASSERT_EQ(server.Start(), "");
        // Before the client library first looks for a server.
        setenv("PULSE_SERVER", server.Address().c_str(), 1);
        device = platform::PulseSoundDevices()();
        output = device->OpenStream(kRate, 1, source);
        ASSERT_TRUE(output);
    }
};

double NowSeconds() { return Seconds(Clock::now().time_since_epoch()).count(); }

// Each pause and seek stops the output and the next play starts it again: however often, it goes on taking sound.
TEST(SoundOutputOnAServer, TakesSoundAfterEveryStartHoweverOftenItIsStoppedAndStartedAgain) {
    OutputOnOwnServer own;
    ASSERT_NO_FATAL_FAILURE(own.Open());
    SoundServer& server = own.server;
    CountingSource& source = own.source;
    platform::SoundOutput* const output = own.output.get();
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

// An output closed after it played, while its server still runs, leaves nothing of its stream behind: the stream
// that its last stop kept goes with it. In the address sanitizer's build, the leak check at the end of the suite
// finds one left behind (the tests after this one overwrite the last copies of its address).
TEST(SoundOutputOnAServer, LeavesNoStreamBehindWhenClosedAfterItPlayed) {
    OutputOnOwnServer own;
    ASSERT_NO_FATAL_FAILURE(own.Open());
    own.output->Start();
    ASSERT_TRUE(xtest::WaitUntil([&] { return own.source.taken.load() >= kRate * 2 / 10; }, kTakenWithinMs));
    own.output->Stop();
    own.output.reset();
    own.server.Stop();
}

// Each start is heard until its stop also while the sink is recorded with a long latency, as a screen recorder
// records it: a null sink with no stream to play then renders nothing for up to that latency, and a stream made
// anew at every start was asked for its first buffer only and heard a second or two later.
TEST(SoundOutputOnAServer, IsHeardAfterEveryStartAlsoWhileRecordedWithALongLatency) {
    constexpr int kPlays = 10;
    constexpr int kPlayMs = 1500;
    constexpr int kRecordingLatencyMs = 2000;
    // Of the 100-ms windows played, those that must hold the tone: all but the start of each play and what the
    // recording's timing shifts.
    constexpr double kHeardShare = 0.75;
    OutputOnOwnServer own;
    ASSERT_NO_FATAL_FAILURE(own.Open());
    MonitorRecording monitor;
    ASSERT_EQ(monitor.Start(own.server.Address(), kRecordingLatencyMs), "");
    for (int play = 0; play < kPlays; ++play) {
        own.output->Start();
        xtest::WaitUntil([] { return false; }, kPlayMs);
        own.output->Stop();
    }
    // The recording's last stretch.
    xtest::WaitUntil([] { return false; }, kRecordingLatencyMs + 500);
    Clock::time_point first;
    const std::vector<int16_t> samples = monitor.Samples(first);
    const size_t window = kMonitorRate / 10;
    int heard = 0;
    for (size_t at = 0; at + window <= samples.size(); at += window)
        heard += HoldsTone(samples.data() + at, window) ? 1 : 0;
    const int played = kPlays * kPlayMs / 100;
    std::printf("the tone was heard in %d of the %d windows of 100 ms played\n", heard, played);
    EXPECT_GE(heard, int(played * kHeardShare));
    monitor.Stop();
    own.server.Stop();
}

struct ServerBackCase {
    const char* name;
    bool pausedWhileAway;  // stopped while the server is away and started once it is back, as Pause and Play do
};

class SoundOutputServerBack : public testing::TestWithParam<ServerBackCase> {};

// The server goes away while the output plays: the output says so once, goes on taking sound at its pace (so that
// the pictures never wait for it), and is heard again soon after the server is back: on its own, or at the next
// start after a stop.
TEST_P(SoundOutputServerBack, TakesSoundWhileTheServerIsAwayAndIsHeardAgainOnceItIsBack) {
    // Away longer than a client that tries once more after a while would wait.
    constexpr int kAwayMs = 5000;
    constexpr double kHeardWithin = 2.0;
    OutputOnOwnServer own;
    ASSERT_NO_FATAL_FAILURE(own.Open());
    SoundServer& server = own.server;
    CountingSource& source = own.source;
    platform::SoundOutput* const output = own.output.get();
    testing::internal::CaptureStderr();
    output->Start();
    ASSERT_TRUE(xtest::WaitUntil([&] { return source.taken.load() > 0; }, kTakenWithinMs));

    server.Stop();
    xtest::WaitUntil([] { return false; }, 1000);
    const uint64_t awayFrom = source.taken.load();
    xtest::WaitUntil([] { return false; }, kAwayMs - 1000);
    const double secondsTaken = double(source.taken.load() - awayFrom) / (kRate * 2);
    EXPECT_GE(secondsTaken, (kAwayMs - 1000) / 1000.0 * 0.8) << "taken while the server was away";
    EXPECT_LE(secondsTaken, (kAwayMs - 1000) / 1000.0 * 1.2 + 0.1) << "taken while the server was away";
    if (GetParam().pausedWhileAway) output->Stop();

    ASSERT_EQ(server.Start(), "");
    MonitorRecording monitor;
    ASSERT_EQ(monitor.Start(server.Address()), "");
    const double from = NowSeconds();
    if (GetParam().pausedWhileAway) output->Start();
    std::optional<double> heard;
    xtest::WaitUntil([&] { return (heard = FirstTone(monitor, from)).has_value(); }, kTakenWithinMs * 3);
    ASSERT_TRUE(heard) << "the tone never came back";
    std::printf("%s: heard %.0f ms after the server's sink ran\n", GetParam().name, (*heard - from) * 1000);
    EXPECT_LE(*heard - from, kHeardWithin);
    // Before the server goes for good at the end, which the output may tell of again.
    const std::string said = testing::internal::GetCapturedStderr();
    output->Stop();
    monitor.Stop();
    server.Stop();

    EXPECT_EQ(int(std::count(said.begin(), said.end(), '\n')), 1) << said;
    EXPECT_NE(said.find("without sound"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Resumes, SoundOutputServerBack,
                         testing::Values(ServerBackCase{"OnItsOwn", false}, ServerBackCase{"AtTheNextStart", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace soundtest
