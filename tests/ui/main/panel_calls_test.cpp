// What the main window makes of the calls its panels make: the tool panel's buttons, the control bar's and the
// G-sensor panel's sliders, sound and "Mark Save", each panel made and owned by the window. The panels on their
// own, with stand-in owners, are tested beside their sources' tests.
#include <QAbstractButton>
#include <QImage>
#include <functional>

#include "tests/ui/main/transport_fixture.h"

namespace transporttest {
namespace {

// A window with its panels, for the panels that share the main window's position slider.
class SliderPanelInTheMainWindowTest : public TransportTest {
protected:
    // The panel's position slider pressed (by `press`) and let go, as the main window takes it: the panel's range
    // bar, both thumbs out of the window's range, is pulled into it and copied to the window's with its active
    // thumb; the window stops following playback while the slider is held and seeks where it is let go.
    template <class Panel>
    void ExpectPositionSliderDrivesTheWindow(Panel& panel, int activeThumb, const std::function<void()>& press) {
        const int32_t start = RecordStart(0);
        window().markBar.SetRange(start, start + 10);
        panel.markBar.thumbValue = {start - 5, start + 50};
        panel.markBar.activeThumb = activeThumb;
        press();
        EXPECT_TRUE(MainDlgTestAccess::Play(window()).sliderDragging);
        EXPECT_EQ(window().markBar.thumbValue[0], start);
        EXPECT_EQ(window().markBar.thumbValue[1], start + 10);
        EXPECT_EQ(panel.markBar.thumbValue[0], start);
        EXPECT_EQ(panel.markBar.thumbValue[1], start + 10);
        EXPECT_EQ(window().markBar.activeThumb, activeThumb);

        window().positionSlider.SetRange(start, start + 3);
        ClearRequests();
        panel.OnSliderRelease(1, start + 2);
        EXPECT_EQ(engine().PendingSeek().position.seconds, start + 2);
        EXPECT_FALSE(MainDlgTestAccess::Play(window()).sliderDragging);
    }
};

// What the main window makes of its tool panel's buttons.
class ToolPanelInTheMainWindowTest : public TransportTest {
protected:
    CCtrlPanel& panel() { return window().ctrlPanel; }
    void Click(int id) { static_cast<QAbstractButton*>(panel().Button(id).Widget())->click(); }
};

TEST_F(ToolPanelInTheMainWindowTest, BackupPausesRunningPlaybackWaitsAndShowsTheBackupMode) {
    // The time a backup press takes, its pause state after, and the source dialog's mode and visibility.
    const auto pressBackup = [this](uint8_t playing, uint8_t paused) {
        MainDlgTestAccess::Play(window()).isPlaying = playing;
        MainDlgTestAccess::Play(window()).paused = paused;
        window().diskDlg.ShowMode(0);
        window().diskDlg.Show(false);
        const uint32_t before = ticks_->now;
        Click(CCtrlPanel::kBackup);
        EXPECT_EQ(window().diskDlg.mode, 1);
        EXPECT_TRUE(window().diskDlg.IsVisible());
        return std::pair{ticks_->now - before, MainDlgTestAccess::Play(window()).paused};
    };
    const auto [idleTime, idlePaused] = pressBackup(0, 0);
    EXPECT_EQ(idlePaused, 0) << "nothing plays: nothing to pause";
    const auto [runningTime, runningPaused] = pressBackup(1, 0);
    EXPECT_EQ(runningPaused, 1);
    EXPECT_TRUE(engine().IsPaused());
    EXPECT_EQ(runningTime - idleTime, 100u);
    const auto [pausedTime, stillPaused] = pressBackup(1, 1);
    EXPECT_EQ(stillPaused, 1) << "a second pause would resume";
    EXPECT_EQ(pausedTime - idleTime, 100u);
}

TEST_F(ToolPanelInTheMainWindowTest, PlaybackShowsTheSourceDialogInPlaybackMode) {
    MainDlgTestAccess::Play(window()).isPlaying = 0;
    panel().SendCommand(CCtrlPanel::kPlayback);
    EXPECT_EQ(window().diskDlg.mode, 0);
    EXPECT_TRUE(window().diskDlg.IsVisible());
}

TEST_F(ToolPanelInTheMainWindowTest, ConfigurationRunsTheMainWindowsSettingsCommand) {
    MainDlgTestAccess::Card(window()).cardUnlocked = 1;
    window().SetSpeedUnit(80);
    window().diskDlg.Show(true);
    QString shown;
    qttest::ModalAnswer cancel([&](QWidget* settings) {
        shown = settings->windowTitle();
        settings->findChild<QAbstractButton*>("2")->click();
    });
    Click(CCtrlPanel::kConfiguration);
    EXPECT_EQ(shown, "Configuration");
    EXPECT_EQ(ReadConfigInt("Config", "SetEDR_Speed", -1), 80);
    EXPECT_FALSE(window().diskDlg.IsVisible());
}

TEST_F(ToolPanelInTheMainWindowTest, FormatStopsPlaybackAndLeavesAnOpenFormatToolAlone) {
    MainDlgTestAccess::Card(window()).formatToolOpen = 1;
    Click(CCtrlPanel::kFormat);
    EXPECT_FALSE(window().IsPlaying());
    EXPECT_EQ(MainDlgTestAccess::Card(window()).formatToolOpen, 1);
}

TEST_F(ToolPanelInTheMainWindowTest, SnapShotAsksBothChannelsForTheirPicture) {
    window().diskDlg.Item(CDiskDlg::kSnapshotPathEdit).SetText(QString::fromStdString((folder_.path() / "shots").string()));
    window().channelWindows[0].Show(true);
    MainDlgTestAccess::Play(window()).paused = 1;
    Click(CCtrlPanel::kSnapShot);
    EXPECT_TRUE(engine().SnapshotAsked(0));
    EXPECT_TRUE(engine().SnapshotAsked(1));
}

TEST_F(ToolPanelInTheMainWindowTest, CalendarButtonTogglesTheCalendarPanel) {
    const int shown = window().calendarPanel.showState;
    Click(CCtrlPanel::kCalendar);
    EXPECT_NE(window().calendarPanel.showState, shown);
    Click(CCtrlPanel::kCalendar);
    EXPECT_EQ(window().calendarPanel.showState, shown);
}

TEST_F(ToolPanelInTheMainWindowTest, OneClickShowsAPanelAgainAfterTheWindowManagerClosedIt) {
    const std::pair<int, platform::Window*> panels[] = {{CCtrlPanel::kCalendar, &window().calendarPanel},
                                                        {CCtrlPanel::kCompass, &window().compassPanel},
                                                        {CCtrlPanel::kGsensor, &window().gsensorPanel}};
    for (const auto& [button, panel] : panels) {
        SCOPED_TRACE(button);
        if (!panel->IsVisible()) Click(button);
        ASSERT_TRUE(panel->IsVisible());
        panel->Widget()->close();  // what the window manager's close button sends
        qttest::ProcessPending();
        ASSERT_FALSE(panel->IsVisible());
        Click(button);
        EXPECT_TRUE(panel->IsVisible());
        Click(button);
        EXPECT_FALSE(panel->IsVisible());
    }
}

// What the main window makes of its control bar's calls.
class ControlBarInTheMainWindowTest : public SliderPanelInTheMainWindowTest {
protected:
    VideoCtrlPanel& bar() { return window().videoCtrlPanel; }
};

TEST_F(ControlBarInTheMainWindowTest, SpeedButtonsStepFromTheSpeedSetElsewhereAndStopAtTheEnds) {
    window().SetPlaySpeed(0);
    bar().OnSpeedDown();
    EXPECT_EQ(bar().speedIndex, 0);
    EXPECT_EQ(bar().playSpeedDisplay.GetText(), "X1/8");
    window().SetPlaySpeed(6);
    bar().OnSpeedUp();
    EXPECT_EQ(bar().speedIndex, 6);
    window().SetPlaySpeed(1);
    bar().OnSpeedUp();
    EXPECT_EQ(bar().speedIndex, 2);
    EXPECT_EQ(MainDlgTestAccess::Play(window()).speedIndex, 2);
}

TEST_F(ControlBarInTheMainWindowTest, SoundOffSilencesBothChannelsAndHoldsTheVolumeBarsAtZero) {
    window().SetVolumeLevel(20);
    bar().OnSoundButton();
    EXPECT_EQ(engine().PlayingVolume(1), engine::kSilentVolume);
    window().volumeSlider.SetPos(40);
    bar().volumeSlider.SetPos(15);
    bar().OnVolumeSliderPos();
    EXPECT_EQ(window().volumeSlider.GetPos(), 0);
    EXPECT_EQ(bar().volumeSlider.GetPos(), 0);
}

TEST_F(ControlBarInTheMainWindowTest, SliderPressAndReleaseCopyTheRangeBarKeptWithinItsRange) {
    ExpectPositionSliderDrivesTheWindow(bar(), 0, [this] { bar().OnSliderPress(VideoCtrlPanel::kPositionSlider, 0); });
}

TEST_F(ControlBarInTheMainWindowTest, MarkSaveChecksTheRecordingThatWasPlayingBeforeItStopped) {
    ListRecordingsInSourceDialog();
    ShowPicture(RecordStart(1) + 1);
    bar().OnMarkSave();
    EXPECT_FALSE(window().IsPlaying());
    ExpectOnlyRowChecked(1);
}

TEST_F(ControlBarInTheMainWindowTest, FrameStepButtonsOfTheBarAndTheWindowStepOnEachClick) {
    const auto click = [](CVxSkinButton& button) { static_cast<QAbstractButton*>(button.Widget())->click(); };
    for (CVxSkinButton* button : {&bar().Button(VideoCtrlPanel::kNextFrame), &bar().Button(VideoCtrlPanel::kPrevFrame),
                                  &window().Button(CMainDlg::kNextFrame), &window().Button(CMainDlg::kPrevFrame)}) {
        MainDlgTestAccess::Play(window()).paused = 0;
        click(*button);
        EXPECT_TRUE(window().IsPaused()) << button->ControlId();
        MainDlgTestAccess::Play(window()).paused = 0;
        click(*button);
        EXPECT_TRUE(window().IsPaused()) << button->ControlId();
    }
}

// What the main window makes of its G-sensor panel.
class GsensorPanelInTheMainWindowTest : public SliderPanelInTheMainWindowTest {
protected:
    GsensorPanel& panel() { return window().gsensorPanel; }
};

TEST_F(GsensorPanelInTheMainWindowTest, SliderMessagesPullTheMarkBarIntoItsRangeBeforeTheMainWindowTakesIt) {
    ExpectPositionSliderDrivesTheWindow(panel(), 1, [this] { panel().OnSliderPress(GsensorPanel::kPositionSlider); });
}

TEST_F(GsensorPanelInTheMainWindowTest, ShowsTheTracesTheMainWindowsStripIsFed) {
    const int32_t start = RecordStart(0);
    window().gsensorStrip.SetRange(start, 30);  // short: the timer moves the cursor
    for (int second = 0; second < 20; ++second) {
        window().gsensorStrip.AddSample(256, 0, 0, start + second);
        window().gsensorStrip.SetCursorTime(start + second + 1);
        window().gsensorStrip.Recompute(start + second);
    }
    EXPECT_EQ(panel().strip.currentColumn, 228);  // 20 * 343 / 30: the timer put the cursor there
    panel().Toggle(5);
    qttest::ProcessPending();
    const QImage picture = panel().Widget()->grab().toImage();
    // X trace of +0.5 g: 256 * 30 * 2 / 512 = 30 pixels above the mid line 150 + 14.
    EXPECT_EQ(picture.pixel(52 + 100, 134), qRgb(255, 0, 0));
    EXPECT_NE(picture.pixel(52 + 300, 134), qRgb(255, 0, 0));
}

// In the full-screen window of a 1920 x 1080 screen; the smaller window's place is the window modes' test's.
TEST_F(GsensorPanelInTheMainWindowTest, ItsButtonOpensItInTheMainWindowsLowerLeftCornerClearOfTheCloseAndPlayButtons) {
    window().Move(QRect(-7, -7, 1934, 1094));
    window().OnGsensorButton();
    ASSERT_TRUE(panel().IsVisible());
    const QRect place = panel().Rect();
    const QRect main = window().Rect();
    EXPECT_TRUE(main.contains(place));
    EXPECT_LT(place.left() - main.left(), 20);
    EXPECT_LT(main.bottom() - place.bottom(), 20);
    const QPoint origin = window().Widget()->mapToGlobal(QPoint(0, 0));
    for (int covered : {int(CMainDlg::kClose), int(CMainDlg::kPlayback)})
        EXPECT_FALSE(place.intersects(window().Item(covered).Rect().translated(origin))) << covered;
    window().OnGsensorButton();
    EXPECT_FALSE(panel().IsVisible());
}

TEST_F(GsensorPanelInTheMainWindowTest, MarkSaveBacksUpTheRecordingThatWasPlaying) {
    ListRecordingsInSourceDialog();
    ShowPicture(RecordStart(1) + 1);
    panel().OnMarkSave();
    EXPECT_FALSE(window().IsPlaying());
    ExpectOnlyRowChecked(1);
}

}  // namespace
}  // namespace transporttest
