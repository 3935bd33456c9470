// The demo on an output that renders far ahead of its clock, as network, wireless and power-saving outputs do: the
// test server's null sink while another client records it with a long latency, or while nothing records it. One
// stream plays the whole tone, also once the server plays again after it was stopped or started again.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/xvfb/sound/sound_e2e.h"

namespace soundtest {
namespace {

constexpr int kLongLatencyMs = 2000;
constexpr double kPlaySeconds = 12;
// A sink that renders this far ahead plays a new stream's first sound a while after the stream starts, and the
// recording hands its sound over as late.
constexpr double kToneWithin = 4;
constexpr size_t kWindow = kMonitorRate / 10;

enum class Break { None, ServerStopped, ServerRestarted };

struct RenderAheadCase {
    const char* name;
    int recordingLatencyMs;  // 0: nothing records the sink while the player plays
    Break how;
};

class RenderAheadTest : public PlayerWithSound, public testing::WithParamInterface<RenderAheadCase> {
protected:
    // Plays on for `seconds`, noting each stream the server lists meanwhile; it never lists more than one at once.
    void PlayOn(double seconds) {
        for (const double until = Now() + seconds; Now() < until;) {
            const std::optional<std::vector<int>> listed = server_.Streams();
            ASSERT_TRUE(listed) << "pactl could not list the sink's streams";
            EXPECT_LE(listed->size(), 1u) << "streams on the sink at once";
            streams_.insert(listed->begin(), listed->end());
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }

    // From the first 100-ms window of `recording` that holds the demo's tone on, every window holds it, for all but
    // kToneWithin of the time played.
    static void ExpectTheWholeTone(const MonitorRecording& recording, const char* phase) {
        Clock::time_point first;
        const std::vector<int16_t> samples = recording.Samples(first);
        std::optional<size_t> toneFrom;
        std::string gaps;
        int missing = 0;
        for (size_t at = 0; at + kWindow <= samples.size(); at += kWindow) {
            const bool tone = HoldsTone(samples.data() + at, kWindow);
            if (!toneFrom && tone) toneFrom = at;
            if (!toneFrom || tone) continue;
            ++missing;
            if (gaps.size() < 200) gaps += std::to_string(at * 1000 / kMonitorRate) + " ";
        }
        ASSERT_TRUE(toneFrom) << phase << ": the tone was never heard";
        const double toneAt = double(*toneFrom) / kMonitorRate;
        const double toned = double(samples.size() - *toneFrom) / kMonitorRate;
        std::printf("%s: the tone from %.1f s of the recording on, %d of %d windows of 100 ms without it\n", phase,
                    toneAt, missing, int(toned * 10));
        EXPECT_GE(toned, kPlaySeconds - kToneWithin) << phase << ": the tone came late";
        EXPECT_EQ(missing, 0) << phase << ": no tone in the windows starting at (ms of the recording) " << gaps;
    }

    std::set<int> streams_;
};

TEST_P(RenderAheadTest, OneStreamPlaysTheWholeTone) {
    const RenderAheadCase& how = GetParam();
    monitor_.Stop();
    MonitorRecording recording;
    if (how.recordingLatencyMs != 0) {
        ASSERT_EQ(recording.Start(server_.Address(), how.recordingLatencyMs), "");
    }
    ASSERT_NO_FATAL_FAILURE(PlayTheDemo());
    ASSERT_NO_FATAL_FAILURE(PlayOn(kPlaySeconds));
    if (how.how == Break::None) {
        // Heard at last at a sound card's latency, once the player played a while unrecorded.
        if (how.recordingLatencyMs == 0) {
            ASSERT_EQ(recording.Start(server_.Address()), "");
            ASSERT_NO_FATAL_FAILURE(PlayOn(kPlaySeconds));
        }
        ExpectTheWholeTone(recording, how.name);
        EXPECT_EQ(streams_.size(), 1u) << "streams made for the player";
        EXPECT_TRUE(CloseWithin(10'000));
        return;
    }

    recording.Stop();
    if (how.how == Break::ServerStopped) {
        server_.Freeze(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5500));
        server_.Freeze(false);
    } else {
        server_.Stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(5500));
        ASSERT_EQ(server_.Start(), "");
    }
    streams_.clear();
    ASSERT_EQ(recording.Start(server_.Address(), how.recordingLatencyMs), "");
    ASSERT_NO_FATAL_FAILURE(PlayOn(kPlaySeconds));
    ExpectTheWholeTone(recording, how.name);
    // The stream that the stopped server held was made anew once, as on a server started again.
    EXPECT_EQ(streams_.size(), 1u) << "streams made for the player once the server played again";
    EXPECT_TRUE(CloseWithin(10'000));
}

INSTANTIATE_TEST_SUITE_P(Outputs, RenderAheadTest,
                         testing::Values(RenderAheadCase{"RecordedWithALongLatency", kLongLatencyMs, Break::None},
                                         RenderAheadCase{"NotRecorded", 0, Break::None},
                                         RenderAheadCase{"ServerStopped", kLongLatencyMs, Break::ServerStopped},
                                         RenderAheadCase{"ServerRestarted", kLongLatencyMs, Break::ServerRestarted}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace soundtest
