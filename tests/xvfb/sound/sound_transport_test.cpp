// The sound through the transport commands as a user drives them on a real sound server: how it starts, pauses and
// comes back with the picture, a storm of commands, and a sound server that goes away and comes back.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/synthetic/fixture_media.h"
#include "tests/xvfb/sound/sound_e2e.h"
#include "tests/xvfb/x_display.h"

namespace soundtest {
namespace {

constexpr int kFps = 30;
// The counting card's luma: 96 + 4 n for picture n of its second, shown as grey (luma - 16) * 255 / 219, brighter
// than any grey of the window around the pictures.
constexpr int kFirstLuma = 96;
constexpr int kLumaStep = 4;
// A sample of the counting card's tone or click; anything quieter than kQuiet counts as silence.
constexpr int kAudible = 1000;
constexpr int kQuiet = 64;
// Sound minus picture may be kEarliest early at a start, as at a steady pace; the picture may stand still this
// long before the sound starts.
constexpr double kLongestStill = 0.3;
// At a start the first sound and the first picture come within this long of each other; at a resume the picture
// moves on within this long after the first sound (the median of the resumes).
constexpr double kTogetherWithin = 0.1;
// The grabs of the screen take a while: a picture shown this long before the end of a span may not be seen.
constexpr double kLastPictureGrabbedWithin = 0.2;
// Pause is judged where the player took it, which the screen and the sound show, not from the click: a loaded
// machine takes the click later, and its screen may show the pictures in hand a while after the sound stopped.
// Play comes once the picture stood still and the sound was silent for kPausedFor; a pause not taken within
// kPauseTakenWithin of the click is none. The sound stops within kPauseSilenceWithin of the still picture.
constexpr double kPausedFor = 1.5;
constexpr double kPauseTakenWithin = 30;
constexpr double kPauseSilenceWithin = 0.1;
// Play after a storm of commands is heard within this long.
constexpr int kSoundBackMs = 3000;

// One grab of the middle of channel 0's window: when, and the number of the picture within its second that it
// showed (-1: no picture, the window dark).
struct Look {
    double time;
    int picture;
};

// A second of 8 kHz sound: a quiet 440 Hz tone throughout and a click at its start.
std::vector<int16_t> ToneAndClickSecond() {
    std::vector<int16_t> second(synthetic::kSoundSampleRate);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = int16_t(std::lround(3000 * std::sin(2 * M_PI * 440 * double(i) / synthetic::kSoundSampleRate)));
    AddClick(second);
    return second;
}

class TransportSoundTest : public PlayerWithSound {
protected:
    // The number of the picture the spot shows, from its mean grey; -1 when it is dark or not grey (the blue of a
    // window without a picture).
    static int PictureOf(const QImage& spot) {
        double red = 0, green = 0, blue = 0;
        for (int y = 0; y < spot.height(); ++y) {
            for (int x = 0; x < spot.width(); ++x) {
                const QRgb pixel = spot.pixel(x, y);
                red += qRed(pixel);
                green += qGreen(pixel);
                blue += qBlue(pixel);
            }
        }
        const double count = spot.width() * spot.height();
        if (std::max({red, green, blue}) - std::min({red, green, blue}) > 12 * count) return -1;
        const double luma = 16 + green / count * 219 / 255;
        if (luma < kFirstLuma - kLumaStep / 2.0) return -1;
        return std::clamp(int(std::lround((luma - kFirstLuma) / kLumaStep)), 0, kFps - 1);
    }

    // Grabs the spot as often as it can for `seconds`.
    void Watch(double seconds) {
        const double until = Now() + seconds;
        QScreen* screen = QGuiApplication::primaryScreen();
        while (Now() < until) {
            const double before = Now();
            const QImage spot =
                screen->grabWindow(0, Spot().x(), Spot().y(), Spot().width(), Spot().height()).toImage();
            looks_.push_back({(before + Now()) / 2, PictureOf(spot)});
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The first look from `from` on that shows a picture other than `other` (-2: any picture), or none.
    std::optional<Look> FirstPictureOtherThan(double from, int other) const {
        for (const Look& look : looks_) {
            if (look.time >= from && look.picture >= 0 && look.picture != other) return look;
        }
        return std::nullopt;
    }

    // When the picture shown last was first seen from `from` on; `from` when it showed before.
    double LastPictureChange(double from) const {
        double changed = from;
        int previous = -1;
        for (const Look& look : looks_) {
            if (look.picture < 0 || look.picture == previous) continue;
            if (look.time >= from) changed = look.time;
            previous = look.picture;
        }
        return changed;
    }

    // When a pause was seen taken: the picture stood still from `pictureStill` and the sound stopped at
    // `soundStopped`.
    struct Paused {
        double pictureStill;
        double soundStopped;
    };

    // Grabs the spot until, from `from` on, the picture was seen standing still and the sound heard silent for
    // `seconds` each; none when that did not come within `within` of `from`. A grab or a recording held up by a
    // busy machine saw nothing of the time it waited: the stillness counts up to the last grab, the silence up to
    // the last sample recorded.
    std::optional<Paused> WatchUntilPaused(double from, double seconds, double within) {
        while (Now() < from + within) {
            Watch(0.05);
            double firstAt = 0;
            const size_t samples = Heard(firstAt).size();
            const double heardUntil = firstAt + double(samples) / kMonitorRate;
            const Paused paused{LastPictureChange(from), LastLoud(from, heardUntil, kQuiet).value_or(from)};
            if (looks_.back().time - paused.pictureStill >= seconds && heardUntil - paused.soundStopped >= seconds)
                return paused;
        }
        return std::nullopt;
    }

    int PictureAt(double time) const {
        int shown = -1;
        for (const Look& look : looks_) {
            if (look.time > time) break;
            shown = look.picture;
        }
        return shown;
    }

    // The first time from `from` to `to` at which a sample is louder than `level`, or none.
    std::optional<double> FirstLoud(double from, double to, int level) const {
        double firstAt = 0;
        const std::vector<int16_t> samples = Heard(firstAt);
        for (size_t i = size_t(std::max(0.0, (from - firstAt) * kMonitorRate)); i < samples.size(); ++i) {
            const double at = firstAt + double(i) / kMonitorRate;
            if (at > to) break;
            if (std::abs(int(samples[i])) > level) return at;
        }
        return std::nullopt;
    }

    // The last time from `from` to `to` at which a sample is louder than `level`, or none.
    std::optional<double> LastLoud(double from, double to, int level) const {
        double firstAt = 0;
        const std::vector<int16_t> samples = Heard(firstAt);
        std::optional<double> last;
        for (size_t i = size_t(std::max(0.0, (from - firstAt) * kMonitorRate)); i < samples.size(); ++i) {
            const double at = firstAt + double(i) / kMonitorRate;
            if (at > to) break;
            if (std::abs(int(samples[i])) > level) last = at;
        }
        return last;
    }

    // The start of the first silence from `from` on, or none.
    std::optional<double> FirstSilent(double from) const {
        double firstAt = 0;
        const std::vector<int16_t> samples = Heard(firstAt);
        const std::optional<size_t> at = FirstSilence(samples, size_t(std::max(0.0, (from - firstAt) * kMonitorRate)));
        if (!at) return std::nullopt;
        return firstAt + double(*at) / kMonitorRate;
    }

    // Where each second began on the screen: a picture first seen at t shows n / 30 s after its second's start,
    // so the earliest such start over a second's pictures is the closest to it.
    std::vector<double> SecondStarts(double from, double to) const {
        std::vector<double> starts;
        int previous = -1;
        for (const Look& look : looks_) {
            if (look.time < from || look.time > to || look.picture < 0 || look.picture == previous) continue;
            const double start = look.time - double(look.picture) / kFps;
            if (previous < 0 || look.picture < previous) {
                starts.push_back(start);
            } else {
                starts.back() = std::min(starts.back(), start);
            }
            previous = look.picture;
        }
        return starts;
    }

    // Every click heard from `from` to `to` comes with the start of its second on the screen.
    void ExpectClicksInStep(double from, double to, const char* phase) const {
        double firstAt = 0;
        const std::vector<int16_t> samples = Heard(firstAt);
        const std::vector<double> starts = SecondStarts(from - 1, to + 1);
        int checked = 0;
        std::string offsets;
        for (double click : ClickTimes(samples, origin_ + std::chrono::duration_cast<Clock::duration>(Seconds(firstAt)), origin_)) {
            // A click at the very end of the span may come before the pictures of its second were grabbed.
            if (click < from || click > to - kLastPictureGrabbedWithin) continue;
            const auto nearest = std::min_element(starts.begin(), starts.end(), [&](double a, double b) {
                return std::abs(a - click) < std::abs(b - click);
            });
            ASSERT_NE(nearest, starts.end()) << phase << ": no picture was seen";
            const double offset = click - *nearest;
            offsets += std::to_string(int(offset * 1000)) + " ";
            EXPECT_GE(offset, kEarliest) << phase << ": a click " << click - from << " s in";
            EXPECT_LE(offset, kLatest) << phase << ": a click " << click - from << " s in";
            ++checked;
        }
        std::printf("%s: sound minus picture (ms) %s\n", phase, offsets.c_str());
        EXPECT_GE(checked, int(to - from) - 1) << phase << ": too few clicks were heard";
    }

    // Once a picture showed, the window never goes dark again, and no picture comes before one shown already.
    void ExpectPicturesGoForward(double from, double to, const char* phase) const {
        int previous = -1;
        for (const Look& look : looks_) {
            if (look.time < from || look.time > to || look.picture == previous) continue;
            if (previous >= 0) {
                ASSERT_GE(look.picture, 0) << phase << ": the window went dark " << look.time - from << " s in";
                const int step = (look.picture - previous + kFps) % kFps;
                ASSERT_LT(step, kFps / 2) << phase << ": picture " << look.picture << " after " << previous << ", "
                                          << look.time - from << " s in";
            }
            previous = look.picture;
        }
    }

    // Sound and picture start together from `from` on, where the picture `stillPicture` stood still (-1: none
    // was shown): the sound comes within kLongestStill of the first new picture and is not heard over a still one;
    // at a start the first sound and the first picture come within kTogetherWithin of each other, and at a resume
    // how long after the first sound the picture moved on is noted in resumeLags_. The sound starts with the picture
    // before the one that moves it on, in step as at a steady pace. Returns when the picture moved on.
    double ExpectStartTogether(double from, int stillPicture, const char* phase) {
        const std::optional<Look> first = FirstPictureOtherThan(from, stillPicture >= 0 ? stillPicture : -2);
        const std::optional<double> sound = FirstLoud(from, from + 10, kAudible);
        if (!first || !sound) {
            ADD_FAILURE() << phase << (first ? ": no sound was heard" : ": no picture was shown");
            return from;
        }
        const std::optional<Look> moving = FirstPictureOtherThan(first->time, first->picture);
        const double movedAt = stillPicture >= 0 ? first->time : moving ? moving->time : from;
        std::printf("%s: first picture %+.0f ms, moving on %+.0f ms, first sound %+.0f ms after the command\n",
                    phase, (first->time - from) * 1000, (movedAt - from) * 1000, (*sound - from) * 1000);
        EXPECT_GE(*sound - (movedAt - 1.0 / kFps), kEarliest) << phase << ": sound over a still picture";
        EXPECT_LE(*sound - first->time, kLongestStill) << phase << ": the sound came late";
        if (stillPicture < 0) {
            EXPECT_LE(std::abs(*sound - first->time), kTogetherWithin) << phase << ": the first sound and picture";
        } else {
            resumeLags_.push_back(movedAt - *sound);
        }
        return movedAt;
    }

    // The player on a counting card of two minutes with a quiet tone and a click each second, once channel 0 shows
    // a picture.
    void PlayTheCountingCard() {
        std::filesystem::path card;
        ASSERT_NO_THROW(card = WriteSecondLoopCard(folder_.path(), "counting", ToneAndClickSecond(),
                                                   std::to_string(kFirstLuma) + "+" + std::to_string(kLumaStep) + "*N",
                                                   120));
        ASSERT_NO_FATAL_FAILURE(StartPlayer(card));
        ASSERT_TRUE(xtest::WaitUntil(
            [&] {
                Watch(0.05);
                return FirstPictureOtherThan(0, -2).has_value();
            },
            kStartMs))
            << "channel 0 never showed a picture";
    }

    // How many times a second the picture changed from `from` to `to`.
    double PicturesPerSecond(double from, double to) const {
        int changes = 0;
        int previous = -1;
        for (const Look& look : looks_) {
            if (look.time < from || look.time > to || look.picture < 0) continue;
            if (previous >= 0 && look.picture != previous) ++changes;
            previous = look.picture;
        }
        return changes / (to - from);
    }

    std::vector<Look> looks_;
    std::vector<double> resumeLags_;
};

// At the start and at each Play after a pause, sound and picture start together and stay in step; Pause silences
// the sound at once and holds zero samples, with a still picture, until Play; backwards nothing is heard.
TEST_F(TransportSoundTest, SoundAndPictureStartTogetherAndPauseSilencesTheSoundAtOnce) {
    std::filesystem::path card;
    ASSERT_NO_THROW(card = WriteSecondLoopCard(folder_.path(), "counting", ToneAndClickSecond(),
                                               std::to_string(kFirstLuma) + "+" + std::to_string(kLumaStep) + "*N",
                                               120));
    const double launched = Now();
    ASSERT_NO_FATAL_FAILURE(StartPlayer(card));
    ASSERT_TRUE(xtest::WaitUntil(
        [&] {
            Watch(0.05);
            return FirstPictureOtherThan(launched, -2).has_value();
        },
        kStartMs))
        << "channel 0 never showed a picture";
    Watch(5);
    const double startedAt = ExpectStartTogether(launched, -1, "start");
    ExpectPicturesGoForward(launched, Now(), "start");
    ExpectClicksInStep(startedAt, Now(), "start");

    for (int cycle = 0; cycle < 3; ++cycle) {
        const std::string phase = "pause " + std::to_string(cycle + 1);
        const double pausedAt = ClickAndGoOn(kPauseButton);
        const std::optional<Paused> paused = WatchUntilPaused(pausedAt, kPausedFor, kPauseTakenWithin);
        ASSERT_TRUE(paused) << phase << ": the picture and the sound did not stop within " << kPauseTakenWithin
                            << " s of the click";
        const double playedAt = ClickAndGoOn(kPlayButton);
        Watch(3.5);
        std::printf("%s: the picture still %.0f ms after the click, the sound stopped %+.0f ms after it\n",
                    phase.c_str(), (paused->pictureStill - pausedAt) * 1000,
                    (paused->soundStopped - paused->pictureStill) * 1000);
        EXPECT_LE(paused->soundStopped - paused->pictureStill, kPauseSilenceWithin)
            << phase << ": sound over the still picture";
        const int still = PictureAt(playedAt);
        const std::string resume = "play " + std::to_string(cycle + 1);
        const double resumedAt = ExpectStartTogether(playedAt, still, resume.c_str());
        ExpectPicturesGoForward(pausedAt, Now(), resume.c_str());
        ExpectClicksInStep(resumedAt, Now(), resume.c_str());
    }
    ASSERT_FALSE(resumeLags_.empty()) << "no Play after a pause was measured: each lacked a still picture, a new "
                                         "picture or the sound";
    std::sort(resumeLags_.begin(), resumeLags_.end());
    EXPECT_LE(resumeLags_[resumeLags_.size() / 2], kTogetherWithin) << "the picture moved on late after Play";
    // Played backwards there is no sound: once the sound stopped for the command, the output stays silent.
    const double backwardsAt = ClickAndGoOn(kBackwardButton);
    std::optional<double> silentFrom;
    ASSERT_TRUE(xtest::WaitUntil(
        [&] {
            Watch(0.05);
            return (silentFrom = FirstSilent(backwardsAt)).has_value();
        },
        int(kPauseTakenWithin * 1000)))
        << "the sound went on after backward play began";
    Watch(*silentFrom + 2.5 - Now());
    const std::optional<double> heardBackwards = LastLoud(*silentFrom, Now(), kQuiet);
    EXPECT_FALSE(heardBackwards) << "sound " << *heardBackwards - *silentFrom
                                 << " s after it stopped for backward play";
    EXPECT_TRUE(CloseWithin(10'000));
}

// Each seek lands once, by the position slider or by the return from 2x to 1x: from the moment the sound is back
// after it, the sound goes on for 7 s without a silence longer than 30 ms, and neither the sound nor the picture
// jumps again: the clicks come a second apart, and so do the starts of the seconds on the screen.
TEST_F(TransportSoundTest, EachSeekLandsOnceTheSoundGoesOnWithoutAHoleOrAJump) {
    constexpr double kListenSeconds = 7;
    constexpr double kLongestSilence = 0.030;
    constexpr double kBackWithin = 3;
    constexpr double kLandedWithin = 0.5;
    // A second on the screen is found from pictures grabbed a few milliseconds apart, a click to the sample.
    constexpr double kClickSpread = 0.010;
    constexpr double kSecondSpread = 0.050;
    ASSERT_NO_FATAL_FAILURE(PlayTheCountingCard());
    Watch(2);
    // Places along the slider; none: 2x for a while and back to 1x.
    const std::optional<double> seeks[] = {0.6, std::nullopt, 0.2, 0.45, std::nullopt, 0.1, 0.7};
    for (const std::optional<double>& along : seeks) {
        const std::string phase = along ? "seek to " + std::to_string(*along).substr(0, 4) : "2x back to 1x";
        if (!along) {
            Click(kSpeedUpButton);
            Watch(2);
        }
        const double seekAt = ClickAndGoOn(
            along ? QPoint(kPositionSlider.left() + int(kPositionSlider.width() * *along), kPositionSlider.center().y())
                  : kSpeedDownButton);
        // The seek drops the sound of the place before: the sound is back at its first sample after that silence,
        // or at the command when the new place's sound followed the old one too closely to leave any.
        std::optional<double> back;
        for (const double until = seekAt + kBackWithin; !back && Now() < until;) {
            Watch(0.05);
            double firstAt = 0;
            const std::vector<int16_t> samples = Heard(firstAt);
            const std::optional<size_t> dropped =
                FirstSilence(samples, size_t(std::max(0.0, (seekAt - firstAt) * kMonitorRate)));
            if (dropped) back = FirstLoud(firstAt + double(*dropped) / kMonitorRate, Now(), kQuiet);
        }
        if (!back && !LastLoud(seekAt, Now(), kQuiet)) FAIL() << phase << ": no sound within " << kBackWithin << " s";
        if (!back) back = seekAt;
        Watch(*back + kListenSeconds + 0.1 - Now());

        double firstAt = 0;
        const std::vector<int16_t> samples = Heard(firstAt);
        const size_t from = size_t((*back - firstAt) * kMonitorRate);
        double endsAt = 0;
        const double longest = LongestSilence(samples, from, from + size_t(kListenSeconds * kMonitorRate), &endsAt);
        const auto spread = [](const std::vector<double>& times) {
            double worst = 0;
            for (size_t i = 1; i < times.size(); ++i) worst = std::max(worst, std::abs(times[i] - times[i - 1] - 1));
            return worst;
        };
        std::vector<double> clicks;
        // Once the seek has surely landed.
        const Clock::time_point first = origin_ + std::chrono::duration_cast<Clock::duration>(Seconds(firstAt));
        for (double click : ClickTimes(samples, first, origin_))
            if (click > *back + kLandedWithin && click < *back + kListenSeconds) clicks.push_back(click);
        const std::vector<double> seconds = SecondStarts(*back + kLandedWithin, *back + kListenSeconds);
        std::printf("%s: sound back %.0f ms after the click; longest silence %.0f ms, ending %.2f s after; clicks "
                    "%.0f ms and seconds on the screen %.0f ms off a second apart at most\n",
                    phase.c_str(), (*back - seekAt) * 1000, longest * 1000, endsAt, spread(clicks) * 1000,
                    spread(seconds) * 1000);
        EXPECT_LE(longest, kLongestSilence + 1e-9) << phase;
        EXPECT_GE(clicks.size(), size_t(kListenSeconds) - 2) << phase;
        EXPECT_LE(spread(clicks), kClickSpread) << phase << ": the sound jumped";
        EXPECT_GE(seconds.size(), size_t(kListenSeconds) - 2) << phase;
        std::string apart;
        for (size_t i = 1; i < seconds.size(); ++i)
            apart += std::to_string(int((seconds[i] - seconds[i - 1]) * 1000)) + " ";
        EXPECT_LE(spread(seconds), kSecondSpread) << phase << ": the picture jumped; its seconds started " << apart
                                                  << "ms apart";
    }
    EXPECT_TRUE(CloseWithin(10'000));
}

// How the sound server breaks off while the player plays.
enum class ServerBreak {
    OutputSuspended,  // its output suspended: it takes no sound and plays none, its clients connected
    ServerStopped,    // the whole server stopped (SIGSTOP) until it is let go on (SIGCONT), its clients connected
    ServerRestarted,  // the server killed, and started again after a while
};

struct BreakCase {
    const char* name;
    ServerBreak how;
    bool seekMeanwhile = false;  // a seek while the server takes no sound
};

class ServerBreakTest : public TransportSoundTest, public testing::WithParamInterface<BreakCase> {
protected:
    void SetBroken(bool broken) {
        switch (GetParam().how) {
        case ServerBreak::OutputSuspended: ASSERT_EQ(server_.SuspendOutput(broken), ""); break;
        case ServerBreak::ServerStopped: server_.Freeze(broken); break;
        case ServerBreak::ServerRestarted:
            if (broken) {
                server_.Stop();
            } else {
                ASSERT_EQ(server_.Start(), "");
            }
            break;
        }
    }
};

// The sound server breaks off for 5.5 s while the player plays, and the user may seek meanwhile: the pictures keep
// their rate meanwhile and afterwards, and once the server plays again every click is heard with the start of its
// second on the screen, from the first one on.
TEST_P(ServerBreakTest, PicturesKeepTheirRateAndTheSoundIsInStepOnceTheServerPlaysAgain) {
    constexpr double kBreakSeconds = 5.5;
    constexpr double kWatchAfter = 8;
    // Of the rate before the break: the grabs catch nearly every picture of a 30-fps card.
    constexpr double kLeastRateShare = 0.8;
    ASSERT_NO_FATAL_FAILURE(PlayTheCountingCard());
    Watch(4);
    const double before = PicturesPerSecond(Now() - 3, Now());

    // The monitor stalls with the server; it is started again once the server plays, so that its samples are timed
    // right. Another recording of the sink goes on meanwhile, as long as the server does: the sink plays at the
    // latency of a sound card's all along, and its latency does not change under the player as the monitor starts
    // again.
    MonitorRecording listener;
    ASSERT_EQ(listener.Start(server_.Address()), "");
    monitor_.Stop();
    const double brokenAt = Now();
    ASSERT_NO_FATAL_FAILURE(SetBroken(true));
    // The pictures go forward from the seek on, once it has surely landed.
    double forwardFrom = brokenAt;
    if (GetParam().seekMeanwhile) {
        Watch(2);
        Click(QPoint(kPositionSlider.left() + kPositionSlider.width() / 2, kPositionSlider.center().y()));
        forwardFrom = Now() + 1;
        Watch(kBreakSeconds - 2);
    } else {
        Watch(kBreakSeconds);
    }
    ASSERT_NO_FATAL_FAILURE(SetBroken(false));
    const double backAt = Now();
    // The server plays again once its sink does, which its monitor shows.
    const std::optional<double> playsAgainAt = StartMonitorWhile([&] { Watch(0.1); });
    ASSERT_TRUE(playsAgainAt);
    Watch(*playsAgainAt + kWatchAfter - Now());

    const double during = PicturesPerSecond(brokenAt, backAt);
    const double after = PicturesPerSecond(backAt, Now());
    std::printf("%s: pictures a second %.1f before the break, %.1f during it, %.1f in the %.1f s after it; the "
                "server played again %.0f ms after it was back\n",
                GetParam().name, before, during, after, Now() - backAt, (*playsAgainAt - backAt) * 1000);
    EXPECT_GE(during, kLeastRateShare * before) << "the pictures slowed down while the server was off";
    EXPECT_GE(after, kLeastRateShare * before) << "the pictures slowed down after the server was back";
    ExpectClicksInStep(*playsAgainAt, Now(), GetParam().name);
    ExpectPicturesGoForward(forwardFrom, Now(), GetParam().name);
    ASSERT_EQ(player_.state(), QProcess::Running);
    EXPECT_TRUE(CloseWithin(10'000));
}

INSTANTIATE_TEST_SUITE_P(Breaks, ServerBreakTest,
                         testing::Values(BreakCase{"OutputSuspended", ServerBreak::OutputSuspended},
                                         BreakCase{"ServerStopped", ServerBreak::ServerStopped},
                                         BreakCase{"ServerRestarted", ServerBreak::ServerRestarted},
                                         BreakCase{"SeekWhileOutputSuspended", ServerBreak::OutputSuspended, true},
                                         BreakCase{"SeekWhileServerStopped", ServerBreak::ServerStopped, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The server stopped for 1.8 s, again and again, while the speed goes up and down twice each time: every stream
// that the player gives up meanwhile is deleted from the server once it answers, and the player never holds more
// than one there.
TEST_F(TransportSoundTest, StreamsGivenUpWhileTheServerIsStoppedAreDeletedOnceItAnswers) {
    constexpr int kFreezes = 6;
    ASSERT_NO_FATAL_FAILURE(PlayTheDemo());
    monitor_.Stop();
    const auto wait = [](int milliseconds) { xtest::WaitUntil([] { return false; }, milliseconds); };
    wait(2000);
    for (int freeze = 1; freeze <= kFreezes; ++freeze) {
        server_.Freeze(true);
        wait(100);
        for (const QPoint& button : {kSpeedUpButton, kSpeedDownButton, kSpeedUpButton, kSpeedDownButton}) {
            Click(button);
            wait(400);
        }
        server_.Freeze(false);
        wait(1000);
        const std::optional<std::vector<int>> streams = server_.Streams();
        ASSERT_TRUE(streams) << "pactl could not list the sink's streams";
        EXPECT_LE(streams->size(), 1u) << "streams on the sink after freeze " << freeze;
    }
    wait(2000);
    const std::optional<std::vector<int>> streams = server_.Streams();
    ASSERT_TRUE(streams) << "pactl could not list the sink's streams";
    EXPECT_EQ(streams->size(), 1u) << "streams on the sink at the end";
    ASSERT_EQ(player_.state(), QProcess::Running);
    EXPECT_TRUE(CloseWithin(10'000));
}

// Random record switches, pauses, plays, seeks, speed changes and frame steps every 0.3 to 1 s for 90 s: the player
// plays on through all of them, is heard at the next Play at 1x and closes at once afterwards.
TEST_F(TransportSoundTest, AStormOfCommandsLeavesThePlayerPlayingAndItClosesAtOnce) {
    ASSERT_NO_FATAL_FAILURE(PlayTheDemo());

    const QPoint buttons[] = {kPauseButton,     kPlayButton,      kPlayButton,       kStopButton,
                              kBackwardButton,  kPrevFrameButton, kNextFrameButton,  kPrevFileButton,
                              kNextFileButton,  kPrevFileButton,  kNextFileButton,   kSpeedDownButton,
                              kSpeedUpButton};
    const unsigned seed = std::random_device{}();
    std::printf("storm seed %u\n", seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, int(std::size(buttons)));  // the last one: a seek
    std::uniform_int_distribution<int> along(0, kPositionSlider.width() - 1);
    std::uniform_int_distribution<int> pauseMs(300, 1000);
    const double until = Now() + 90;
    int commands = 0;
    QPoint last;
    while (Now() < until) {
        const int choice = pick(random);
        QPoint point = choice < int(std::size(buttons))
                           ? buttons[choice]
                           : QPoint(kPositionSlider.left() + along(random), kPositionSlider.center().y());
        // The pointer has to move for each click to be told apart from the one before.
        if (point == last) point.rx() += 1;
        Click(point);
        last = point;
        ++commands;
        xtest::WaitUntil([] { return false; }, pauseMs(random));
        ASSERT_EQ(player_.state(), QProcess::Running) << "the player ended after " << commands << " commands";
    }
    std::printf("the player took %d commands\n", commands);
    // A Play after a frame step only ends the step's pause, which after a Stop leaves the player stopped: a second
    // Play starts the recording at 1x.
    Click(kPlayButton);
    xtest::WaitUntil([] { return false; }, 500);
    const double playedAt = Now();
    Click(kPlayButton);
    EXPECT_TRUE(xtest::WaitUntil([&] { return FirstLoud(playedAt, Now(), kAudible).has_value(); }, kSoundBackMs))
        << "no sound within " << kSoundBackMs << " ms of Play after the storm";
    EXPECT_TRUE(CloseWithin(5'000)) << "the player did not close within 5 s";
    EXPECT_EQ(player_.exitStatus(), QProcess::NormalExit);
}

// A sound server that goes away is told of once on the standard error; once it is back, the next seek plays the
// sound again.
TEST_F(TransportSoundTest, ALostSoundServerIsToldOfOnceAndTheSoundComesBackWithTheNextSeek) {
    ASSERT_NO_FATAL_FAILURE(PlayTheDemo());
    xtest::WaitUntil([] { return false; }, 2000);

    monitor_.Stop();
    server_.Stop();
    xtest::WaitUntil([] { return false; }, 2000);
    ASSERT_EQ(player_.state(), QProcess::Running) << "the player ended with the sound server";
    ASSERT_TRUE(server_.Start().empty());
    // Let the sound system notice the server again, then seek twice, as a user who hears nothing would.
    xtest::WaitUntil([] { return false; }, 4000);
    MonitorRecording again;
    ASSERT_TRUE(again.Start(server_.Address()).empty());
    Click(QPoint(kPositionSlider.left() + kPositionSlider.width() / 3, kPositionSlider.center().y()));
    xtest::WaitUntil([] { return false; }, 4000);
    Click(QPoint(kPositionSlider.left() + kPositionSlider.width() / 2, kPositionSlider.center().y()));
    xtest::WaitUntil([] { return false; }, 4000);

    Clock::time_point first;
    const std::vector<int16_t> samples = again.Samples(first);
    const size_t window = kMonitorRate / 10;
    const size_t lastSecond = samples.size() >= size_t(kMonitorRate) ? samples.size() - size_t(kMonitorRate) : 0;
    int toned = 0;
    for (size_t at = lastSecond; at + window <= samples.size(); at += window)
        toned += HoldsTone(samples.data() + at, window) ? 1 : 0;
    EXPECT_GE(toned, 9) << "the tone did not come back: " << toned << " of 10 windows of the last second";
    again.Stop();

    ASSERT_EQ(player_.state(), QProcess::Running);
    EXPECT_TRUE(CloseWithin(10'000));
    const std::string errors = PlayerErrors();
    const std::string told = "The sound output was lost";
    size_t times = 0;
    for (size_t at = errors.find(told); at != std::string::npos; at = errors.find(told, at + 1)) ++times;
    EXPECT_EQ(times, 1u) << errors;
}

}  // namespace
}  // namespace soundtest
