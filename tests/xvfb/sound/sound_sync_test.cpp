// Sound against picture at a steady pace: clicks heard against the flashes seen, and the demo's tone without a gap.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "tests/support/synthetic/fixture_media.h"
#include "tests/xvfb/sound/sound_e2e.h"
#include "tests/xvfb/x_display.h"

namespace soundtest {
namespace {

// The playing time each goal is judged over.
constexpr double kPlaySeconds = 30;
// Sound minus picture, in seconds: every second within kEarliest..kLatest, their median within this.
constexpr double kMedianLimit = 0.040;

// One grab of the middle of the channel window: when, and whether it was white.
struct Look {
    double time;
    bool white;
};

class SoundAndPictureTest : public PlayerWithSound {
protected:
    // Grabs the middle of channel 0's window as often as it can for `seconds`, each grab timed at its middle.
    void Watch(double seconds) {
        const double until = Now() + seconds;
        QScreen* screen = QGuiApplication::primaryScreen();
        while (Now() < until) {
            const double before = Now();
            const QImage spot = screen->grabWindow(0, Spot().x(), Spot().y(), Spot().width(), Spot().height()).toImage();
            const double after = Now();
            int bright = 0;
            for (int y = 0; y < spot.height(); ++y)
                for (int x = 0; x < spot.width(); ++x) bright += qGray(spot.pixel(x, y)) > 128 ? 1 : 0;
            looks_.push_back({(before + after) / 2, bright * 2 > spot.width() * spot.height()});
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    }

    // When the flashes began: between the last dark grab and the first white one.
    std::vector<double> FlashTimes() const {
        std::vector<double> flashes;
        for (size_t i = 1; i < looks_.size(); ++i) {
            if (looks_[i].white && !looks_[i - 1].white) flashes.push_back((looks_[i - 1].time + looks_[i].time) / 2);
        }
        return flashes;
    }

    std::vector<double> Clicks() const {
        Clock::time_point first;
        const std::vector<int16_t> samples = monitor_.Samples(first);
        return ClickTimes(samples, first, origin_);
    }

    // Sound minus picture for each flash from `from` to `to`; a flash without a click within half a second gives
    // none and fails. Flashes whose click may be heard only after the span are left out.
    std::vector<double> Offsets(double from, double to, const char* phase) const {
        const std::vector<double> clicks = Clicks();
        std::vector<double> offsets;
        for (double flash : FlashTimes()) {
            if (flash < from || flash > to - kLatest) continue;
            const auto nearest = std::min_element(clicks.begin(), clicks.end(), [&](double a, double b) {
                return std::abs(a - flash) < std::abs(b - flash);
            });
            if (nearest == clicks.end() || std::abs(*nearest - flash) > 0.5) {
                ADD_FAILURE() << phase << ": no click is heard with the flash at " << flash - from << " s";
                continue;
            }
            offsets.push_back(*nearest - flash);
        }
        // Every click of the span comes with its flash too: those whose flash may fall outside the span are left
        // out at both ends.
        const std::vector<double> flashes = FlashTimes();
        for (double click : clicks) {
            if (click < from + kLatest || click > to + kEarliest) continue;
            const bool seen =
                std::any_of(flashes.begin(), flashes.end(), [&](double flash) { return std::abs(click - flash) <= 0.5; });
            EXPECT_TRUE(seen) << phase << ": the click at " << click - from << " s comes with no flash";
        }
        return offsets;
    }

    // Checks and reports sound minus picture over a span.
    void ExpectInStep(double from, double to, const char* phase, size_t atLeast) {
        // What was seen and heard, in milliseconds from the start of the span, for a failure's reader.
        std::string seen, heard;
        for (double flash : FlashTimes())
            if (flash >= from - 1 && flash <= to) seen += std::to_string(int((flash - from) * 1000)) + " ";
        for (double click : Clicks())
            if (click >= from - 1 && click <= to) heard += std::to_string(int((click - from) * 1000)) + " ";
        std::printf("%s: flashes at %s\n%s: clicks at %s\n", phase, seen.c_str(), phase, heard.c_str());
        std::vector<double> offsets = Offsets(from, to, phase);
        ASSERT_GE(offsets.size(), atLeast) << phase << ": too few flashes were seen";
        std::sort(offsets.begin(), offsets.end());
        const double median = offsets[offsets.size() / 2];
        std::printf("%s: sound minus picture min %+.0f ms, median %+.0f ms, max %+.0f ms over %zu seconds\n", phase,
                    offsets.front() * 1000, median * 1000, offsets.back() * 1000, offsets.size());
        for (double offset : offsets) {
            EXPECT_GE(offset, kEarliest) << phase;
            EXPECT_LE(offset, kLatest) << phase;
        }
        EXPECT_LE(std::abs(median), kMedianLimit) << phase;
    }

    std::vector<Look> looks_;
};

// A card of one recording of channel 0: black pictures at 30 a second, white for 200 ms from each whole second (a
// window that repaints less often than the pictures come still shows each flash), and 8 kHz PCM sound that is
// silent but for a click of 20 ms at each whole second.
std::filesystem::path WriteFlashAndClickCard(const std::filesystem::path& folder) {
    std::vector<int16_t> second(synthetic::kSoundSampleRate, 0);
    AddClick(second);
    return WriteSecondLoopCard(folder, "flash-and-click", second, "if(lt(N,6),235,16)", 90);
}

// At 1x every click is heard with its flash, sound minus picture within -45..+125 ms each second (median within
// +-40 ms); after a pause, a seek and each return from 2x to 1x the two are in step again within a second.
TEST_F(SoundAndPictureTest, ClicksAreHeardWithTheirFlashesAlsoAfterAPauseASeekAndTwiceTheSpeed) {
    std::filesystem::path card;
    ASSERT_NO_THROW(card = WriteFlashAndClickCard(folder_.path()));
    ASSERT_NO_FATAL_FAILURE(StartPlayer(card));
    // The first flash starts the clock of the goal; the sound gets its first second to come in.
    ASSERT_TRUE(xtest::WaitUntil(
        [&] {
            Watch(0.05);
            return !FlashTimes().empty();
        },
        kStartMs))
        << "channel 0 never flashed";
    const double started = FlashTimes().front();
    Watch(kPlaySeconds + started - Now());
    ExpectInStep(started + 1, started + kPlaySeconds, "1x for 30 s", size_t(kPlaySeconds) - 2);

    struct Action {
        const char* name;
        std::function<void()> act;
        double watch;  // seconds of play after it
        int times = 1;
    };
    const Action actions[] = {
        {"pause and play on", [&] {
             Click(kPauseButton);
             Watch(2);
             Click(kPlayButton);
         }, 5},
        {"seek", [&] { Click(QPoint(kPositionSlider.left() + kPositionSlider.width() / 5, kPositionSlider.center().y())); }, 5},
        // The timer's tick comes at any moment after the click: a few times over, one that starts the place over
        // again would be caught.
        {"2x back to 1x", [&] {
             Click(kSpeedUpButton);
             Watch(3);
             Click(kSpeedDownButton);
         }, 5, 3},
    };
    for (const Action& action : actions) {
        for (int time = 0; time < action.times; ++time) {
            action.act();
            const double done = Now();
            Watch(action.watch);
            ExpectInStep(done + 1, done + action.watch, action.name, size_t(action.watch) - 2);
        }
    }
}

// The demo's 440 Hz tone is heard in every 100-ms window of 30 s at 1x after its first second.
TEST_F(SoundAndPictureTest, TheDemosToneIsHeardWithoutAGap) {
    ASSERT_NO_FATAL_FAILURE(PlayTheDemo());
    const double started = Now();
    std::this_thread::sleep_for(std::chrono::milliseconds(int(kPlaySeconds * 1000) + 300));

    Clock::time_point first;
    const std::vector<int16_t> samples = monitor_.Samples(first);
    const size_t window = kMonitorRate / 10;
    int silent = 0;
    std::string gaps;
    for (double at = started + 1; at + 0.1 <= started + kPlaySeconds; at += 0.1) {
        const double fromFirst = at - Since(origin_, first);
        ASSERT_GE(fromFirst, 0);
        const size_t index = size_t(fromFirst * kMonitorRate);
        ASSERT_LE(index + window, samples.size()) << "the recording ends early";
        if (!HoldsTone(samples.data() + index, window)) {
            ++silent;
            if (gaps.size() < 200) gaps += std::to_string(int((at - started) * 1000)) + " ";
        }
    }
    std::printf("demo: %d of %d windows of 100 ms without the tone\n", silent, int((kPlaySeconds - 1) * 10));
    EXPECT_EQ(silent, 0) << "no tone in the windows starting at (ms): " << gaps;
}

}  // namespace
}  // namespace soundtest
