// The position knob of the playback control bar dragged with the real pointer while the demo plays: held, it follows
// the pointer and playback leaves it there; let go, playback goes on from where it was dropped. The drag goes left,
// against playback, so that playback never brings the knob under the pointer by itself.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QStyleHints>
#include <cstdlib>
#include <optional>

#include "platform/qt/resources.h"
#include "tests/xvfb/demo_player.h"
#include "tests/xvfb/player_controls.h"
#include "tests/xvfb/x_display.h"
#include "ui/main/main_dlg.h"

namespace {

using namespace xtest::controls;

// How long the player gets to show what is looked for; a broken player fails at this deadline.
constexpr int kPlayingMs = 60'000;
constexpr int kThumbBitmap = 183;
// The drag as a user makes it: the pointer goes this far in steps of 4 pixels with the button held.
constexpr int kDragPixels = 100;
constexpr int kStepPixels = 4;
// Seeked this far along the track (per cent), the knob has room for the drag to the left, and the recording plays
// on for many seconds after the seek and after the drop.
constexpr int kSeekShare = 60;
// The held knob is watched over this many of the ticks by which the window follows playback.
constexpr int kHeldTicks = 3;
// How far, summed over red, green and blue, a pixel of the knob on the screen may be from its picture's.
constexpr int kNearestColourDistance = 96;
// Playback moves the knob a pixel in a third of a second, far less often than the screen is grabbed.
constexpr int kSteadyGrabs = 100;

class PositionKnobTest : public xtest::DemoPlayerTest {
protected:
    // The knob's left edge on the screen: where the track's middle row comes nearest to the thumb's picture, when
    // it comes near. The bar is drawn slightly see-through over the dark window, so the thumb shows a little darker
    // than its picture.
    std::optional<int> KnobIn(const QImage& screen) const {
        const QRect track = OnScreen(kPositionSlider);
        const int y = track.top() + track.height() / 2;
        const int thumbRow = (thumb_.height() - track.height()) / 2 + track.height() / 2;
        std::optional<int> nearest;
        int nearestDistance = kNearestColourDistance * thumb_.width();
        for (int x = track.left(); x + thumb_.width() <= track.right() + 1; ++x) {
            int distance = 0;
            for (int i = 0; i < thumb_.width(); ++i) {
                const QRgb shown = screen.pixel(x + i, y);
                const QRgb drawn = thumb_.pixel(i, thumbRow);
                distance += std::abs(qRed(shown) - qRed(drawn)) + std::abs(qGreen(shown) - qGreen(drawn)) +
                            std::abs(qBlue(shown) - qBlue(drawn));
            }
            if (distance < nearestDistance) {
                nearest = x;
                nearestDistance = distance;
            }
        }
        return nearest;
    }

    // The knob's place once two grabs in a row agree on it, so that a grab in the middle of a repaint proves nothing.
    std::optional<int> SteadyKnob() const {
        std::optional<int> previous = KnobIn(xtest::GrabScreen());
        for (int grab = 0; grab < kSteadyGrabs; ++grab) {
            const std::optional<int> now = KnobIn(xtest::GrabScreen());
            if (now == previous) return now;
            previous = now;
        }
        return std::nullopt;
    }

    bool KnobUnder(int pointerX) {
        const std::optional<int> knob = SteadyKnob();
        return knob && *knob <= pointerX && pointerX < *knob + thumb_.width();
    }

    const QImage thumb_ = platform::LoadBitmap(kThumbBitmap).convertToFormat(QImage::Format_RGB32);
};

TEST_F(PositionKnobTest, TheHeldKnobFollowsThePointerAndItsReleaseSeeksWhereItWasDropped) {
    ASSERT_FALSE(thumb_.isNull());
    ASSERT_NO_FATAL_FAILURE(StartOnTheDemo("[Config]\r\nAutoPlayFirstRecord=1\r\n"));
    const QRect track = OnScreen(kPositionSlider);
    const int trackY = track.center().y();

    // The demo plays once the knob moves on its own; a click then seeks to the track's later part, wherever playback
    // has got to.
    std::optional<int> knob;
    ASSERT_TRUE(xtest::WaitUntil([&] { return (knob = SteadyKnob()).has_value(); }, kPlayingMs))
        << "the knob is nowhere on the track";
    const int first = *knob;
    ASSERT_TRUE(xtest::WaitUntil([&] { return (knob = SteadyKnob()) && *knob != first; }, kPlayingMs))
        << "the demo does not play";
    const QPoint seek(track.left() + track.width() * kSeekShare / 100, trackY);
    xtest::ClickAt(seek);
    QElapsedTimer sinceClick;
    sinceClick.start();
    ASSERT_TRUE(xtest::WaitUntil(
        [&] {
            knob = SteadyKnob();
            return knob && std::abs(*knob + thumb_.width() / 2 - seek.x()) <= thumb_.width();
        },
        kPlayingMs))
        << "the click did not put the knob where it was clicked";
    // A press sooner after the click would be taken for its double click.
    const int doubleClickMs = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    xtest::WaitUntil([&] { return sinceClick.elapsed() > doubleClickMs; }, kPlayingMs);

    // Pressed in its middle, dragged left and held.
    const QPoint press(*knob + thumb_.width() / 2, trackY);
    xtest::Xdotool(xtest::PointerMovedTo(press, {"mousedown", "1"}));
    for (int moved = kStepPixels; moved <= kDragPixels; moved += kStepPixels) {
        xtest::Xdotool({"mousemove", "--sync", QString::number(press.x() - moved), QString::number(trackY)});
    }
    const int pointerX = press.x() - kDragPixels;
    const bool followed = xtest::WaitUntil([&] { return KnobUnder(pointerX); }, kPlayingMs);
    const std::optional<int> held = SteadyKnob();
    const bool moved =
        followed && xtest::WaitUntil([&] { return SteadyKnob() != held; }, kHeldTicks * CMainDlg::kTimerMs);
    xtest::Xdotool({"mouseup", "1"});
    ASSERT_TRUE(followed && held) << "the held knob stays at " << held.value_or(-1) - track.left()
                                  << " on the track, the pointer is at " << pointerX - track.left();
    ASSERT_FALSE(moved) << "playback moved the held knob";

    // Let go, playback goes on from the drop: the knob's next place is a little right of it. Had the release not
    // seeked, the knob would go back the drag's length to where playback was.
    std::optional<int> next;
    ASSERT_TRUE(xtest::WaitUntil(
        [&] {
            next = SteadyKnob();
            return next && next != held;
        },
        kPlayingMs))
        << "the knob stays where it was dropped";
    EXPECT_GT(*next, *held) << "the knob went back after the release";
    EXPECT_LT(*next, *held + kDragPixels / 3) << "the knob went on from somewhere else than the drop";
}

}  // namespace
