// Sound that has no picture of its own to go with: the second camera's sound played alone, and a recording that
// holds sound but no pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "tests/support/synthetic/fixture_media.h"
#include "tests/xvfb/sound/sound_e2e.h"
#include "tests/xvfb/x_display.h"

namespace soundtest {
namespace {

constexpr size_t kWindow = kMonitorRate / 100;
// The longest silence the sound of a card without a gap may have.
constexpr double kLongestSilence = 0.060;
// How soon sound without pictures is heard after a seek and a resume, and after the window showed: playback starts
// only once it is shown, and the sound output opens then.
constexpr double kHeardWithin = 0.5;
constexpr double kHeardAfterShowWithin = 1.0;
// The sound-only card: its first half a 440 Hz tone, its second half an 880 Hz one, so that the sound of a seek into
// the second half is told from the sound before it.
constexpr int kCardSeconds = 60;
constexpr double kLowTone = 440;
constexpr double kHighTone = 880;

double PowerAt(const int16_t* samples, size_t count, double frequency) {
    const double w = 2 * M_PI * frequency / kMonitorRate;
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < count; ++i) {
        const double s = samples[i] + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
}

// A second of 8 kHz sound: a 440 Hz tone throughout.
std::vector<int16_t> ToneSecond() {
    std::vector<int16_t> second(synthetic::kSoundSampleRate);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] =
            int16_t(std::lround(6000 * std::sin(2 * M_PI * kLowTone * double(i) / synthetic::kSoundSampleRate)));
    return second;
}

class SoundAloneTest : public PlayerWithSound {
protected:
    // Listens for `seconds` from the first sound at `first` on, and expects no silence longer than kLongestSilence.
    void ExpectNoGapFor(double first, int seconds, const char* phase) {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        double firstAt = 0;
        const std::vector<int16_t> samples = Heard(firstAt);
        // From the first sound on, less the last window, which the recording may have cut.
        const size_t from = size_t((first - firstAt) * kMonitorRate);
        double endsAt = 0;
        const double longest = LongestSilence(samples, from, samples.size() - kWindow, &endsAt);
        std::printf("%s: longest silence %.0f ms, ending %.2f s after the first sound, over %.1f s\n", phase,
                    longest * 1000, endsAt, double(samples.size() - from) / kMonitorRate);
        EXPECT_GE(double(samples.size() - from) / kMonitorRate, seconds - 2.0)
            << phase << ": the monitor recorded too little";
        EXPECT_LE(longest, kLongestSilence + 1e-9)
            << phase << ": a silence ending " << endsAt << " s after the first sound";
    }


    // The start of the first 10-ms window from `from` on that is not silent and, with a frequency given, holds more
    // of it than of the other tone; none within 10 s.
    std::optional<double> FirstHeard(double from, std::optional<double> frequency = std::nullopt) const {
        const double until = from + 10;
        while (Now() < until) {
            double firstAt = 0;
            const std::vector<int16_t> samples = Heard(firstAt);
            for (size_t at = size_t(std::max(0.0, (from - firstAt) * kMonitorRate)); at + kWindow <= samples.size();
                 at += kWindow) {
                const int16_t* window = samples.data() + at;
                if (Silent(window, kWindow)) continue;
                if (frequency && PowerAt(window, kWindow, *frequency) <=
                                     PowerAt(window, kWindow, *frequency == kLowTone ? kHighTone : kLowTone))
                    continue;
                return firstAt + double(at) / kMonitorRate;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    }
};

// With only the second camera's sound on, the demo's sound plays on without a gap while channel 0 shows its
// pictures.
TEST_F(SoundAloneTest, TheSecondChannelsSoundAloneHasNoGap) {
    ASSERT_NO_FATAL_FAILURE(PlayTheDemo("[Channel-01]\r\nEnableAudio=0\r\n[Channel-02]\r\nEnableAudio=1\r\n"));
    const std::optional<double> first = FirstHeard(Now() - 1);
    ASSERT_TRUE(first) << "the second channel's sound was never heard";
    ExpectNoGapFor(*first, 12, "second channel alone");
}

// With only the second camera's sound on and no pictures of the first camera, the sound plays on without a gap: it
// is not held to a picture that never comes.
TEST_F(SoundAloneTest, TheSecondChannelsSoundPlaysOnWithoutTheFirstChannelsPictures) {
    std::filesystem::path card;
    ASSERT_NO_THROW(card = WriteSecondLoopCard(folder_.path(), "second-camera", ToneSecond(), "96+4*N", 60, true, 1));
    ASSERT_NO_FATAL_FAILURE(StartPlayer(card, "[Channel-01]\r\nEnableAudio=0\r\n[Channel-02]\r\nEnableAudio=1\r\n"));
    const std::optional<double> first = FirstHeard(Now() - 1);
    ASSERT_TRUE(first) << "the second channel's sound was never heard";
    ExpectNoGapFor(*first, 15, "second channel without the first one's pictures");
    EXPECT_TRUE(CloseWithin(10'000));
}

// A recording with sound and no pictures is heard soon after it starts, after a seek and after a resume: nothing
// waits for a picture that will never be shown.
TEST_F(SoundAloneTest, ARecordingWithoutPicturesIsHeardSoonAfterAStartASeekAndAResume) {
    std::vector<int16_t> sound(size_t(kCardSeconds) * synthetic::kSoundSampleRate);
    for (size_t i = 0; i < sound.size(); ++i) {
        const double frequency = i < sound.size() / 2 ? kLowTone : kHighTone;
        const double at = double(i) / synthetic::kSoundSampleRate;
        sound[i] = int16_t(std::lround(6000 * std::sin(2 * M_PI * frequency * at)));
    }
    std::filesystem::path card;
    ASSERT_NO_THROW(card = WriteSecondLoopCard(folder_.path(), "sound-only", sound, "0", kCardSeconds, false));

    ASSERT_NO_FATAL_FAILURE(StartPlayer(card));
    const double shownAt = Now();
    const std::optional<double> started = FirstHeard(shownAt, kLowTone);
    ASSERT_TRUE(started) << "nothing heard after the start";
    std::this_thread::sleep_for(std::chrono::seconds(2));

    // Into the second half of the recording, where the tone is higher.
    const double seekAt =
        ClickAndGoOn(QPoint(kPositionSlider.left() + kPositionSlider.width() * 4 / 5, kPositionSlider.center().y()));
    const std::optional<double> sought = FirstHeard(seekAt, kHighTone);
    ASSERT_TRUE(sought) << "the sound after the seek was never heard";
    std::this_thread::sleep_for(std::chrono::seconds(2));

    ClickAndGoOn(kPauseButton);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double playAt = ClickAndGoOn(kPlayButton);
    const std::optional<double> resumed = FirstHeard(playAt);
    ASSERT_TRUE(resumed) << "nothing heard after Play";

    std::printf("without pictures: first sound %.0f ms after the window showed, %.0f ms after a seek, %.0f ms after "
                "Play\n", (*started - shownAt) * 1000, (*sought - seekAt) * 1000, (*resumed - playAt) * 1000);
    EXPECT_LE(*started - shownAt, kHeardAfterShowWithin) << "after the start";
    EXPECT_LE(*sought - seekAt, kHeardWithin) << "after the seek";
    EXPECT_LE(*resumed - playAt, kHeardWithin) << "after Play";
    EXPECT_TRUE(CloseWithin(10'000));
}

}  // namespace
}  // namespace soundtest
