// The player's window, panels and dialogs on a real X server without a window manager, where nothing but the program
// itself stacks and places its windows: at start-up, and when the window changes between full screen and 1024 x 768.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <utility>

#include "tests/xvfb/demo_player.h"
#include "tests/xvfb/player_controls.h"
#include "tests/xvfb/x_display.h"

namespace {

using namespace xtest::controls;

// How long the player gets to start and to show what is looked for; a broken player fails at these deadlines.
constexpr int kStartMs = 60'000;
constexpr QSize kSmallWindow(1024, 768);
// Longer than any picture of the demo stays on the screen while it plays, however slowly.
constexpr qint64 kStillMs = 3000;
constexpr QSize kCompassSize(226, 283);
const QString kMainTitle = QStringLiteral("Vantor2 Player");

// A point of the control bar's background below where the smaller window puts the G-sensor panel: its double click
// switches between full screen and 1024 x 768.
constexpr QPoint kLowControlBarBackground(115, 540);
// A point in the left quarter of the close and Backup buttons of the strip down the window's left edge.
constexpr QPoint kCloseButtonLeft(30, 112);
constexpr QPoint kBackupButtonLeft(30, 392);

// The bounds of the pixels in which two pictures of the same size differ.
QRect DifferingArea(const QImage& a, const QImage& b) {
    QRect area;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

class WindowModesTest : public xtest::DemoPlayerTest {
protected:
    void SwitchWindowMode(bool small) {
        xtest::DoubleClickAt(OnScreen(kLowControlBarBackground));
        ASSERT_TRUE(xtest::WaitUntil(
            [&] {
                main_ = Find(kMainTitle);
                return main_ && (main_->size() == kSmallWindow) == small;
            },
            kStartMs))
            << "the window did not change its mode";
    }

    // The transport, the volume slider and the Setup, Format, G-sensor and Compass buttons stay in sight.
    void ExpectClearOfTheControls(const QRect& panel) const {
        for (const QPoint control : {kPauseButton, kPlayButton, kStopButton, kBackwardButton, kPrevFrameButton,
                                     kNextFrameButton, kPrevFileButton, kNextFileButton, kVolumeSlider, kSetupButton,
                                     kFormatButton, kGsensorButton, kCompassButton}) {
            EXPECT_FALSE(panel.contains(OnScreen(control)))
                << "the panel covers the control at " << control.x() << "," << control.y();
        }
    }
};

TEST_F(WindowModesTest, TheDialogOfAFirstStartShowsAboveTheWindow) {
    ASSERT_NO_FATAL_FAILURE(StartOnTheDemo(nullptr));
    std::optional<QRect> playback;
    ASSERT_TRUE(xtest::WaitUntil([&] { return (playback = Find("Playback")).has_value(); }, kStartMs))
        << "the Playback dialog did not show";
    EXPECT_EQ(xtest::WindowTitleAt(playback->center()).toStdString(), "Playback") << "the window covers the dialog";
}

// The G-sensor panel opens in the lower left corner of the full-screen window; the smaller window moves it inside
// itself, clear of the controls, and the full-screen window puts it back. The compass keeps its place throughout.
TEST_F(WindowModesTest, APanelMovedIntoTheSmallerWindowLeavesTheControlsInSightAndGoesBackWhenItGrows) {
    ASSERT_NO_FATAL_FAILURE(StartOnTheDemo("[Config]\r\nAutoPlayFirstRecord=1\r\n"));
    xtest::ClickAt(OnScreen(kCompassButton));
    xtest::ClickAt(OnScreen(kGsensorButton));
    std::optional<QRect> compass, gsensor;
    ASSERT_TRUE(xtest::WaitUntil(
        [&] {
            compass = Find({}, kCompassSize);
            gsensor = Find("G-Sensor");
            return compass && gsensor;
        },
        kStartMs))
        << "the compass or the G-sensor panel did not open";
    const QRect compassPlace = *compass;
    const QRect gsensorPlace = *gsensor;

    ASSERT_NO_FATAL_FAILURE(SwitchWindowMode(true));
    gsensor = Find("G-Sensor");
    ASSERT_TRUE(gsensor.has_value());
    EXPECT_TRUE(main_->contains(*gsensor)) << "the G-sensor panel lies outside the window";
    ExpectClearOfTheControls(*gsensor);
    EXPECT_EQ(Find({}, kCompassSize), compassPlace);

    ASSERT_NO_FATAL_FAILURE(SwitchWindowMode(false));
    EXPECT_EQ(Find("G-Sensor"), gsensorPlace) << "the G-sensor panel did not go back";
    EXPECT_EQ(Find({}, kCompassSize), compassPlace);
}

// Opened in the smaller window, the G-sensor panel lies inside it, clear of the controls.
TEST_F(WindowModesTest, TheGsensorPanelOpenedInTheSmallerWindowLeavesTheControlsInSight) {
    ASSERT_NO_FATAL_FAILURE(StartOnTheDemo("[Config]\r\nAutoPlayFirstRecord=1\r\n"));
    ASSERT_NO_FATAL_FAILURE(SwitchWindowMode(true));
    xtest::ClickAt(OnScreen(kGsensorButton));
    std::optional<QRect> gsensor;
    ASSERT_TRUE(xtest::WaitUntil([&] { return (gsensor = Find("G-Sensor")).has_value(); }, kStartMs))
        << "the G-sensor panel did not open";
    EXPECT_TRUE(main_->contains(*gsensor)) << "the G-sensor panel lies outside the window";
    ExpectClearOfTheControls(*gsensor);
}

// Paused with the record browser open, the full-screen window that comes back from 1024 x 768 shows what it showed
// before: the channels where a start puts them, the browser's grids and calendar over the second one.
TEST_F(WindowModesTest, BackAtFullScreenTheWindowShowsWhatItShowedBeforeTheSmallerWindow) {
    ASSERT_NO_FATAL_FAILURE(StartOnTheDemo("[Config]\r\nAutoPlayFirstRecord=1\r\n"));
    xtest::ClickAt(OnScreen(kListsViewButton));
    // The browser shows the demo's hour once the first recording plays.
    const auto browserShown = [&] {
        const QImage hours = xtest::GrabScreen().copy(OnScreen(kMorningHours));
        for (int x = 0; x < hours.width(); ++x) {
            if ((hours.pixel(x, hours.height() / 2) & 0xFFFFFF) == 0x00FF00) return true;
        }
        return false;
    };
    ASSERT_TRUE(xtest::WaitUntil(browserShown, kStartMs)) << "the record browser shows no recorded hour";
    xtest::ClickAt(OnScreen(kPauseButton));
    // Where the mode switches leave the pointer (the smaller window lies at the screen's origin), so that no control
    // shows the pointer over it in one of the shots only.
    xtest::Xdotool(xtest::PointerMovedTo(kLowControlBarBackground, {"getmouselocation"}));
    // A slow player may show no new picture between two shots while it still plays: the pause counts once the
    // screen held still for a while.
    QImage before = xtest::GrabScreen();
    QElapsedTimer still;
    still.start();
    ASSERT_TRUE(xtest::WaitUntil(
        [&] {
            if (QImage now = xtest::GrabScreen(); now != before) {
                before = std::move(now);
                still.restart();
            }
            return still.elapsed() >= kStillMs;
        },
        kStartMs))
        << "the paused window does not hold still";

    ASSERT_NO_FATAL_FAILURE(SwitchWindowMode(true));
    ASSERT_NO_FATAL_FAILURE(SwitchWindowMode(false));
    QImage after;
    const bool same = xtest::WaitUntil([&] { return (after = xtest::GrabScreen()) == before; }, kStartMs);
    const QRect differing = same ? QRect() : DifferingArea(before, after);
    EXPECT_TRUE(same) << "the window differs from before in " << differing.width() << " x " << differing.height()
                      << " at " << differing.x() << "," << differing.y();
}

// The Backup dialog of the smaller window lies inside it and leaves the close and Backup buttons in sight; Escape
// closes it, and never the window.
TEST_F(WindowModesTest, TheBackupDialogOfTheSmallerWindowFitsLeavesItsButtonsInSightAndClosesWithEscape) {
    ASSERT_NO_FATAL_FAILURE(StartOnTheDemo("[Config]\r\nAutoPlayFirstRecord=1\r\n"));
    ASSERT_NO_FATAL_FAILURE(SwitchWindowMode(true));
    xtest::ClickAt(OnScreen(kBackupButton));
    std::optional<QRect> backup;
    ASSERT_TRUE(xtest::WaitUntil([&] { return (backup = Find("Backup")).has_value(); }, kStartMs))
        << "the Backup dialog did not open";
    EXPECT_TRUE(main_->contains(*backup)) << "the Backup dialog lies outside the window";
    for (const QPoint button : {kCloseButtonLeft, kBackupButtonLeft}) {
        EXPECT_EQ(xtest::WindowTitleAt(OnScreen(button)), kMainTitle)
            << "the dialog covers the button at " << button.x() << "," << button.y();
    }

    xtest::Xdotool({"key", "Escape"});
    EXPECT_TRUE(xtest::WaitUntil([&] { return !Find("Backup"); }, kStartMs)) << "Escape did not close the dialog";
    // The window takes the next Escape; the dialog opened after it shows that the player has handled it.
    xtest::Xdotool({"key", "Escape"});
    xtest::ClickAt(OnScreen(kBackupButton));
    EXPECT_TRUE(xtest::WaitUntil([&] { return Find("Backup").has_value(); }, kStartMs))
        << "the Backup dialog did not open again";
    EXPECT_EQ(player_.state(), QProcess::Running) << "Escape closed the player";
}

}  // namespace
