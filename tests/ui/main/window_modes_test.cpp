// The main window when it changes between full screen and 1024 x 768: the channels are laid out for its size, the
// record browser stays over them, the pop-up panels it moves keep the controls in sight and go back to their places,
// and the dialogs lie inside it.
#include <QWidget>

#include "tests/ui/main/main_window_fixture.h"

namespace mainwindowtest {
namespace {

// The full-screen window of a 1920 x 1080 screen and the smaller one, as the full-screen command moves the window
// between them (the test screen is smaller than either).
constexpr QRect kFullScreen(-7, -7, 1934, 1094);
constexpr QRect kSmallWindow(0, 0, 1024, 768);
// A relayout comes some 0.6 s after the window's size changed; a broken one fails at this deadline.
constexpr int kLayoutMs = 30'000;

void MoveWindow(CMainDlg& window, const QRect& place) {
    window.Move(place);
    window.KeepPanelsInside();
}

// Whether the channel windows come to lie where a window of that size places them, with no relayout pending.
bool LaidOutFor(CMainDlg& window, QSize size) {
    const ChannelRects rects = ChannelWindowGeometry(size, window.ChannelLayout());
    return qttest::ProcessUntil(
        [&] {
            return MainDlgTestAccess::Layout(window).resizeStamp.load() == 0 &&
                   window.channelWindows[0].Rect() == rects.first && window.channelWindows[1].Rect() == rects.second;
        },
        kLayoutMs);
}

QRect OnScreen(const platform::Window& control) {
    const QWidget* widget = control.Widget();
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// The controls a panel must leave in sight: the transport buttons, the volume slider, and the Setup, Format,
// G-sensor and Compass buttons.
void ExpectClearOfTheControls(CMainDlg& window, const QRect& panel) {
    std::vector<const platform::Window*> controls{&window.videoCtrlPanel.volumeSlider};
    for (int id : {VideoCtrlPanel::kPrevFile, VideoCtrlPanel::kPrevFrame, VideoCtrlPanel::kBackwardPlay,
                   VideoCtrlPanel::kPause, VideoCtrlPanel::kStop, VideoCtrlPanel::kPlay, VideoCtrlPanel::kNextFrame,
                   VideoCtrlPanel::kNextFile}) {
        controls.push_back(&window.videoCtrlPanel.Button(id));
    }
    for (int id : {CMainDlg::kConfiguration, CMainDlg::kFormat, CMainDlg::kGsensor, CMainDlg::kCompass}) {
        controls.push_back(&window.Button(id));
    }
    for (const platform::Window* control : controls) {
        EXPECT_FALSE(panel.intersects(OnScreen(*control))) << "covers control " << control->ControlId();
    }
}

TEST(FitPanelInside, ClampsThePanelThenMovesItClearOfTheGuardedControlsWhereItFits) {
    const QRect window(0, 0, 1000, 800);
    const QRegion guarded = QRegion(QRect(10, 500, 80, 200)) + QRegion(QRect(100, 600, 400, 100));
    const struct {
        const char* name;
        QRect place;
        QRegion guarded;
        QPoint fitted;
    } cases[] = {
        {"inside and clear", QRect(600, 100, 200, 150), guarded, {600, 100}},
        {"below, clamped clear of the controls", QRect(600, 900, 200, 150), guarded, {600, 650}},
        {"below, clamped over the controls: right of them", QRect(0, 900, 400, 300), guarded, {500, 500}},
        {"no room right of them: the right edge, above those there", QRect(0, 900, 600, 300), guarded, {400, 300}},
        {"no room anywhere clear of them: clamped", QRect(0, 900, 950, 700), guarded, {0, 100}},
        {"larger than the window: its first edges", QRect(-50, -50, 1200, 900), QRegion(), {0, 0}},
        {"beyond the left and top edges", QRect(-300, -20, 200, 100), guarded, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitPanelInside(c.place, window, c.guarded), QRect(c.fitted, c.place.size())) << c.name;
    }
}

// The G-sensor panel opens in the full-screen window's lower left corner, the compass where the skin puts it.
TEST_F(MainWindowTest, APanelMovedIntoTheSmallerWindowLeavesTheControlsInSightAndGoesBackWhenItGrows) {
    CMainDlg& window = Start();
    MoveWindow(window, kFullScreen);
    window.OnCompassButton();
    window.OnGsensorButton();
    ASSERT_TRUE(window.gsensorPanel.IsVisible());
    ASSERT_TRUE(window.compassPanel.IsVisible());
    const QRect gsensorPlace = window.gsensorPanel.Rect();
    const QRect compassPlace = window.compassPanel.Rect();

    MoveWindow(window, kSmallWindow);
    const QRect fitted = window.gsensorPanel.Rect();
    EXPECT_TRUE(window.Rect().contains(fitted));
    ExpectClearOfTheControls(window, fitted);
    // The skin's place of the compass lies inside the smaller window too.
    EXPECT_EQ(window.compassPanel.Rect(), compassPlace);

    MoveWindow(window, kFullScreen);
    EXPECT_EQ(window.gsensorPanel.Rect(), gsensorPlace);
    EXPECT_EQ(window.compassPanel.Rect(), compassPlace);

    // A panel the user moved after the window shrank has a place of its own, which the larger window keeps.
    MoveWindow(window, kSmallWindow);
    const QRect moved = window.gsensorPanel.Rect().translated(0, -20);
    window.gsensorPanel.Move(moved);
    MoveWindow(window, kFullScreen);
    EXPECT_EQ(window.gsensorPanel.Rect(), moved);
}

// Opened in the smaller window, the G-sensor panel takes the place a panel the window moved takes, and keeps it
// when the window grows.
TEST_F(MainWindowTest, APanelOpenedInTheSmallerWindowOpensInsideItClearOfTheControls) {
    CMainDlg& window = Start();
    MoveWindow(window, kSmallWindow);
    window.OnGsensorButton();
    ASSERT_TRUE(window.gsensorPanel.IsVisible());
    const QRect place = window.gsensorPanel.Rect();
    EXPECT_TRUE(window.Rect().contains(place));
    ExpectClearOfTheControls(window, place);

    MoveWindow(window, kFullScreen);
    EXPECT_EQ(window.gsensorPanel.Rect(), place);
}

// The full-screen command lays the channels out for the size the window takes, as the start-up does: back from
// 1024 x 768 they are where they were at start.
TEST_F(MainWindowTest, TheFullScreenCommandLaysTheChannelsOutForTheWindowsOwnSizeAsTheStartDoes) {
    CMainDlg& window = Start();
    ASSERT_TRUE(LaidOutFor(window, window.Rect().size())) << "at start";
    const QRect atStart[2] = {window.channelWindows[0].Rect(), window.channelWindows[1].Rect()};
    window.OnFullScreen();
    ASSERT_EQ(window.Rect(), kSmallWindow);
    EXPECT_TRUE(LaidOutFor(window, kSmallWindow.size())) << "in the smaller window";
    window.OnFullScreen();
    EXPECT_TRUE(LaidOutFor(window, window.Rect().size())) << "back at full screen";
    EXPECT_EQ(window.channelWindows[0].Rect(), atStart[0]);
    EXPECT_EQ(window.channelWindows[1].Rect(), atStart[1]);
}

// The record browser stands over the second channel's picture, its grids clear of the bottom eighth where the
// recorder writes its clock, and it stays on top when the window is laid out again.
TEST_F(MainWindowTest, TheRecordBrowserStaysOverTheSecondChannelWhenTheWindowIsLaidOutAgain) {
    CMainDlg& window = Start();
    for (CPanelDlg& channel : window.channelWindows) channel.Show(true);  // as playback shows them
    MoveWindow(window, kFullScreen);
    ASSERT_TRUE(LaidOutFor(window, kFullScreen.size()));
    window.OnShowListsView();
    for (const QRect& place : {kSmallWindow, kFullScreen}) {
        MoveWindow(window, place);
        ASSERT_TRUE(LaidOutFor(window, place.size())) << place.width();
    }
    const QRect channel = window.channelWindows[1].Rect();
    const int clockTop = channel.bottom() - channel.height() / 8;
    RecordBrowserView& browser = window.browser;
    for (const platform::Window* grid :
         {&browser.hourGrids[0], &browser.hourGrids[1], &browser.minuteGrids[0], &browser.minuteGrids[1]}) {
        EXPECT_TRUE(channel.contains(grid->Rect())) << grid->ControlId();
        EXPECT_LT(grid->Rect().bottom(), clockTop) << grid->ControlId();
    }
    for (const platform::Window* control : std::initializer_list<const platform::Window*>{
             &browser.hourGrids[0], &browser.hourGrids[1], &browser.minuteGrids[0], &browser.minuteGrids[1],
             &browser.monthCalendar}) {
        ASSERT_TRUE(control->IsVisible()) << control->ControlId();
        const QWidget* top = window.Widget()->childAt(control->Rect().center());
        EXPECT_TRUE(top == control->Widget() || control->Widget()->isAncestorOf(top))
            << control->ControlId() << " is covered by " << (top ? top->metaObject()->className() : "nothing");
    }
}

// The Backup dialog, opened in either window, lies inside the smaller one and leaves part of the buttons that close
// it (the close button and Backup) in sight.
TEST_F(MainWindowTest, TheBackupDialogLiesInsideTheSmallerWindowAndLeavesItsButtonsInSight) {
    for (const bool openedInFullScreen : {false, true}) {
        SCOPED_TRACE(openedInFullScreen ? "opened in full screen" : "opened in the smaller window");
        CMainDlg& window = Start();
        MoveWindow(window, kFullScreen);
        if (openedInFullScreen) window.OnBackupButton();
        MoveWindow(window, kSmallWindow);
        if (!openedInFullScreen) window.OnBackupButton();
        ASSERT_TRUE(window.diskDlg.IsVisible());
        const QRect dialog = window.diskDlg.Widget()->frameGeometry();
        EXPECT_TRUE(window.Rect().contains(dialog));
        for (int id : {CMainDlg::kClose, CMainDlg::kBackup}) {
            const QRect button = OnScreen(window.Button(id));
            EXPECT_FALSE(dialog.contains(QPoint(button.left() + button.width() / 4, button.center().y()))) << id;
        }
        window_->DestroyWindow();
        window_.reset();
    }
}

}  // namespace
}  // namespace mainwindowtest
