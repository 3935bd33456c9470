// The sound server killed and started again while the player plays, as a user meets it: the pictures play on
// meanwhile, and Pause and Play bring the sound back.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/synthetic/fixture_media.h"
#include "tests/xvfb/sound/sound_e2e.h"
#include "tests/xvfb/x_display.h"

namespace soundtest {
namespace {

// The server stays away longer than a client that tries once more after a while would wait.
constexpr int kServerAwayMs = 5000;
constexpr double kSoundBackWithin = 2.0;
// While it plays, the picture never stands still this long: as long as the player gives a connection to the server
// before it counts it as gone, and far longer than a busy machine holds a picture.
constexpr double kLongestStill = 2.0;
// The counting card's luma goes up by 4 with each picture of its second: a change of the mean grey of more than
// this is a new picture.
constexpr double kNewPictureGrey = 2.0;

// A second of 8 kHz sound: the demo's 440 Hz tone throughout.
std::vector<int16_t> ToneSecond() {
    std::vector<int16_t> second(synthetic::kSoundSampleRate);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = int16_t(std::lround(8000 * std::sin(2 * M_PI * 440 * double(i) / synthetic::kSoundSampleRate)));
    return second;
}

class ServerRestartTest : public PlayerWithSound {
protected:
    // Grabs the middle of channel 0's window as often as it can for `seconds`, noting when its picture changed.
    void Watch(double seconds) {
        QScreen* screen = QGuiApplication::primaryScreen();
        for (const double until = Now() + seconds; Now() < until;) {
            const QImage spot =
                screen->grabWindow(0, Spot().x(), Spot().y(), Spot().width(), Spot().height()).toImage();
            double grey = 0;
            for (int y = 0; y < spot.height(); ++y)
                for (int x = 0; x < spot.width(); ++x) grey += qGreen(spot.pixel(x, y));
            grey /= spot.width() * spot.height();
            if (!lastGrey_ || std::abs(grey - *lastGrey_) > kNewPictureGrey) changes_.push_back(Now());
            lastGrey_ = grey;
        }
    }

    void WatchUntilThePictureMoves() {
        ASSERT_TRUE(xtest::WaitUntil(
            [&] {
                Watch(0.05);
                return changes_.size() >= 3;
            },
            kStartMs))
            << "channel 0's picture never moved";
    }

    // The longest time from `from` to `to` without a new picture.
    double LongestStill(double from, double to) const {
        double longest = 0;
        double previous = from;
        for (double change : changes_) {
            if (change <= from || change >= to) continue;
            longest = std::max(longest, change - previous);
            previous = change;
        }
        return std::max(longest, to - previous);
    }

    // When the tone began in `monitor` from `from` on; none when it did not.
    std::optional<double> FirstTone(const MonitorRecording& monitor, double from) const {
        Clock::time_point first;
        const std::vector<int16_t> samples = monitor.Samples(first);
        const double firstAt = Since(origin_, first);
        const std::optional<size_t> at =
            FirstToneSample(samples, size_t(std::max(0.0, (from - firstAt) * kMonitorRate)));
        if (!at) return std::nullopt;
        return firstAt + double(*at) / kMonitorRate;
    }

    std::vector<double> changes_;
    std::optional<double> lastGrey_;
};

TEST_F(ServerRestartTest, PicturesPlayOnWhileTheServerIsAwayAndPausePlayBringsTheSoundBackOnceItIsBack) {
    std::filesystem::path card;
    ASSERT_NO_THROW(card = WriteSecondLoopCard(folder_.path(), "counting", ToneSecond(), "96+4*N", 120));
    ASSERT_NO_FATAL_FAILURE(StartPlayer(card));
    ASSERT_NO_FATAL_FAILURE(WatchUntilThePictureMoves());
    const double playing = Now();
    Watch(3);
    ASSERT_TRUE(FirstTone(monitor_, playing)) << "no sound before the server went away";

    monitor_.Stop();
    server_.Stop();
    const double awayAt = Now();
    Watch(kServerAwayMs / 1000.0);
    ASSERT_EQ(server_.Start(), "");
    ASSERT_TRUE(StartMonitorWhile([&] { Watch(0.1); }));
    Watch(1);

    const double pausedAt = ClickAndGoOn(kPauseButton);
    Watch(1);
    const double playedAt = ClickAndGoOn(kPlayButton);
    std::optional<double> back;
    for (const double until = playedAt + 4 * kSoundBackWithin; !back && Now() < until;) {
        Watch(0.1);
        back = FirstTone(monitor_, playedAt);
    }
    Watch(1);
    monitor_.Stop();

    ASSERT_TRUE(back) << "no sound within " << 4 * kSoundBackWithin << " s of Play";
    const auto moved = std::find_if(changes_.begin(), changes_.end(), [&](double change) { return change > playedAt; });
    ASSERT_NE(moved, changes_.end()) << "the picture never moved after Play";
    std::printf("sound back %.0f ms after Play, the picture moving %.0f ms after Play; it stood still at most %.0f ms "
                "while the server was away\n",
                (*back - playedAt) * 1000, (*moved - playedAt) * 1000, LongestStill(awayAt, pausedAt) * 1000);
    EXPECT_LE(*back - playedAt, kSoundBackWithin);
    EXPECT_LE(LongestStill(playing, pausedAt), kLongestStill) << "the picture stalled before the pause";
    EXPECT_LE(LongestStill(*moved, Now()), kLongestStill) << "the picture stalled after Play";
    ASSERT_EQ(player_.state(), QProcess::Running);
    EXPECT_TRUE(CloseWithin(10'000));
}

// The player started while no sound server runs plays its pictures, and is heard once a server starts, without any
// command: nothing decided at its start that there is no sound.
TEST_F(ServerRestartTest, APlayerStartedBeforeItsServerIsHeardOnceTheServerRuns) {
    std::filesystem::path card;
    ASSERT_NO_THROW(card = WriteSecondLoopCard(folder_.path(), "counting", ToneSecond(), "96+4*N", 120));
    monitor_.Stop();
    server_.Stop();
    ASSERT_NO_FATAL_FAILURE(StartPlayer(card));
    ASSERT_NO_FATAL_FAILURE(WatchUntilThePictureMoves());
    const double playing = Now();
    Watch(3);

    ASSERT_EQ(server_.Start(), "");
    const std::optional<double> sinkRuns = StartMonitorWhile([&] { Watch(0.1); });
    ASSERT_TRUE(sinkRuns);
    std::optional<double> heard;
    for (const double until = *sinkRuns + 4 * kSoundBackWithin; !heard && Now() < until;) {
        Watch(0.1);
        heard = FirstTone(monitor_, *sinkRuns);
    }
    Watch(1);
    monitor_.Stop();

    ASSERT_TRUE(heard) << "no sound within " << 4 * kSoundBackWithin << " s of the server's sink running";
    std::printf("started before its server: heard %.0f ms after the server's sink ran; the picture stood still at "
                "most %.0f ms\n", (*heard - *sinkRuns) * 1000, LongestStill(playing, Now()) * 1000);
    EXPECT_LE(*heard - *sinkRuns, kSoundBackWithin);
    EXPECT_LE(LongestStill(playing, Now()), kLongestStill) << "the picture stalled";
    ASSERT_EQ(player_.state(), QProcess::Running);
    EXPECT_TRUE(CloseWithin(10'000));
}

}  // namespace
}  // namespace soundtest
