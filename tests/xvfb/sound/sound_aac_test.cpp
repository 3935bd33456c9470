// AAC sound as the recorder writes it, 16 kHz mono in ADTS frames, heard at its own speed and pitch with the pictures
// at theirs, alone and between recordings of G.711 sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/synthetic/fixture_media.h"
#include "tests/xvfb/sound/sound_e2e.h"
#include "tests/xvfb/x_display.h"

namespace soundtest {
namespace {

using synthetic::SoundCodec;

constexpr int kToneHertz = 440;

class AacSoundTest : public PlayerWithSound, public testing::WithParamInterface<std::vector<SoundCodec>> {};

// The tone's pitch from the rises through zero in `seconds` of the monitor from `from` on.
double PitchAt(const std::vector<int16_t>& samples, size_t from, double seconds) {
    const size_t to = std::min(samples.size(), from + size_t(seconds * kMonitorRate));
    int rises = 0;
    for (size_t i = from + 1; i < to; ++i) rises += samples[i - 1] < 0 && samples[i] >= 0 ? 1 : 0;
    return rises / (double(to - from) / kMonitorRate);
}

// After the first second, every click is heard with its flash and, within a recording, 1 s after the one before; the
// flashes are seen 1 s apart, and the tone after each click is at its pitch, also across a change of codec between
// recordings.
TEST_P(AacSoundTest, ToneClicksAndPicturesKeepTheirPaceAndStayInStep) {
    const std::vector<SoundCodec>& sounds = GetParam();
    constexpr int kSeconds = 16;  // a whole number of AAC frames
    std::filesystem::path card;
    std::vector<ToneRecording> recordings;
    for (SoundCodec sound : sounds) recordings.push_back({sound, kSeconds, kToneHertz});
    ASSERT_NO_THROW(card = WriteToneCard(folder_.path(), recordings));
    ASSERT_NO_FATAL_FAILURE(StartPlayer(card));
    ASSERT_TRUE(AwaitFirstFlash()) << "channel 0 never flashed";
    const double started = flashes_.front();
    const double played = kSeconds * double(sounds.size()) - 1;
    WatchFlashes(started + played - Now());

    Clock::time_point first;
    const std::vector<int16_t> samples = monitor_.Samples(first);
    const double firstAt = Since(origin_, first);
    std::vector<double> clicks = ClickTimes(samples, first, origin_);
    // The sound gets its first second to come in; the last click may come after the last flash.
    std::erase_if(clicks, [&](double click) { return click < started + 0.5 || click > started + played - 0.5; });
    std::string heard, seen;
    for (double click : clicks) heard += std::to_string(int((click - started) * 1000)) + " ";
    for (double flash : flashes_) seen += std::to_string(int((flash - started) * 1000)) + " ";
    std::printf("clicks at %s\nflashes at %s\n", heard.c_str(), seen.c_str());
    EXPECT_GE(clicks.size(), size_t(played) - 2) << "too few clicks were heard";

    Spread offset, clickGap, flashGap, pitch;
    for (size_t i = 0; i < clicks.size(); ++i) {
        const auto nearest = std::min_element(flashes_.begin(), flashes_.end(), [&](double a, double b) {
            return std::abs(a - clicks[i]) < std::abs(b - clicks[i]);
        });
        ASSERT_NE(nearest, flashes_.end());
        offset.Add(clicks[i] - *nearest);
        EXPECT_GE(clicks[i] - *nearest, kEarliest) << "the click " << clicks[i] - started << " s in";
        EXPECT_LE(clicks[i] - *nearest, kLatest) << "the click " << clicks[i] - started << " s in";
        // The sound the decoder still holds as a change of codec comes is not heard: across the change the sound
        // is judged against the pictures only.
        const auto recordingOf = [&](double click) { return int((click - started + 0.5) / kSeconds); };
        if (i > 0 && recordingOf(clicks[i]) == recordingOf(clicks[i - 1])) {
            clickGap.Add(clicks[i] - clicks[i - 1]);
            EXPECT_NEAR(clicks[i] - clicks[i - 1], 1, 0.05) << "the click " << clicks[i] - started << " s in";
        }
        // Between the click and the end of its recording's second.
        const double toneFrom = clicks[i] + 0.1 - firstAt;
        const double hertz = PitchAt(samples, size_t(toneFrom * kMonitorRate), 0.3);
        pitch.Add(hertz);
        EXPECT_NEAR(hertz, kToneHertz, 10) << "the second from " << clicks[i] - started << " s";
    }
    for (size_t i = 2; i < flashes_.size(); ++i) {
        if (flashes_[i] > started + played) break;
        flashGap.Add(flashes_[i] - flashes_[i - 1]);
        EXPECT_NEAR(flashes_[i] - flashes_[i - 1], 1, 0.1) << "the flash " << flashes_[i] - started << " s in";
    }
    std::printf("%zu clicks: sound minus picture %+.0f..%+.0f ms, clicks %.3f..%.3f s apart, flashes %.3f..%.3f s "
                "apart, tone %.0f..%.0f Hz\n",
                clicks.size(), offset.least * 1000, offset.most * 1000, clickGap.least, clickGap.most,
                flashGap.least, flashGap.most, pitch.least, pitch.most);
}

INSTANTIATE_TEST_SUITE_P(Recordings, AacSoundTest,
                         testing::Values(std::vector<SoundCodec>{SoundCodec::Aac, SoundCodec::Aac},
                                         std::vector<SoundCodec>{SoundCodec::MuLaw, SoundCodec::Aac,
                                                                 SoundCodec::MuLaw}),
                         [](const auto& info) { return info.index == 0 ? "Aac" : "MuLawAacMuLaw"; });

// On an output that renders far ahead of its clock (the sink recorded with a long latency), the change from 8 kHz
// mu-law to 16 kHz AAC between two recordings leaves no gap in the sound, which one stream plays throughout.
class RateChangeTest : public PlayerWithSound {};

TEST_F(RateChangeTest, OnAnOutputThatRendersAheadItLeavesNoGap) {
    constexpr int kSeconds = 8;
    std::filesystem::path card;
    ASSERT_NO_THROW(card = WriteToneCard(folder_.path(), {{SoundCodec::MuLaw, kSeconds}, {SoundCodec::Aac, kSeconds}}));
    monitor_.Stop();
    MonitorRecording recording;
    ASSERT_EQ(recording.Start(server_.Address(), 2000), "");
    ASSERT_NO_FATAL_FAILURE(StartPlayer(card));
    std::set<int> streams;
    for (const double until = Now() + 2 * kSeconds + 4; Now() < until;) {
        const std::optional<std::vector<int>> listed = server_.Streams();
        ASSERT_TRUE(listed) << "pactl could not list the sink's streams";
        streams.insert(listed->begin(), listed->end());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    Clock::time_point first;
    const std::vector<int16_t> samples = recording.Samples(first);
    const std::optional<size_t> tone = FirstToneSample(samples, 0);
    ASSERT_TRUE(tone) << "the tone was never heard";
    // From the first second heard to the last but one of the second recording.
    const size_t from = *tone + kMonitorRate, to = *tone + size_t(2 * kSeconds - 1) * kMonitorRate;
    ASSERT_LE(to, samples.size()) << "the recording ends early";
    double endsAt = 0;
    const double gap = LongestSilence(samples, from, to, &endsAt);
    std::printf("longest silence %.2f s, ending %.2f s into the sound; %zu streams\n", gap, endsAt + 1, streams.size());
    // The decoder opened on the first frame of AAC gives nothing for it: 64 ms.
    EXPECT_LT(gap, 0.1);
    EXPECT_EQ(streams.size(), 1u) << "streams made for the player";
}

}  // namespace
}  // namespace soundtest
