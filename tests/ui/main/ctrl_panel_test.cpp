#include <QAbstractButton>
#include "platform/qt/colour_key_effect.h"
#include "tests/ui/main/transport_fixture.h"

namespace transporttest {
namespace {

class ToolPanelTest : public TransportTest {
protected:
    CCtrlPanel& panel() { return window().ctrlPanel; }
    // A click on the button itself, as the user makes it.
    void Click(int id) { static_cast<QAbstractButton*>(panel().Button(id).Widget())->click(); }
};

constexpr int kLayoutOrder[] = {CCtrlPanel::kBackup,   CCtrlPanel::kSnapShot, CCtrlPanel::kConfiguration,
                                CCtrlPanel::kFormat,   CCtrlPanel::kCalendar, CCtrlPanel::kGsensor,
                                CCtrlPanel::kMap,      CCtrlPanel::kCompass,  CCtrlPanel::kMapKey};

TEST(ToolPanelLayout, ButtonStepGrowsWithTheWidthCutTowardZero) {
    const std::pair<int, int> cases[] = {{558, 65}, {1453, 165}, {400, 48}, {1000, 114}, {545, 64}, {2348, 265}};
    for (const auto& [width, step] : cases) EXPECT_EQ(CCtrlPanel::ButtonStep(width), step) << width;
}

TEST_F(ToolPanelTest, SkinsEveryButtonWithItsTooltipAndKeepsPlaybackHidden) {
    ASSERT_TRUE(panel().IsCreated());
    for (int id : kLayoutOrder) {
        EXPECT_GT(panel().Button(id).FrameWidth(), 0) << id;
        EXPECT_TRUE(panel().Button(id).IsVisible()) << id;
    }
    EXPECT_EQ(panel().Button(CCtrlPanel::kCalendar).Widget()->toolTip(), "Calendar Button");
    EXPECT_EQ(panel().Button(CCtrlPanel::kMapKey).Widget()->toolTip(), "Google Map Key");
    // The panel's own strips carry a mask as a fifth frame; the shared ones have four frames.
    EXPECT_EQ(panel().Button(CCtrlPanel::kCompass).FrameWidth(), 100);
    EXPECT_EQ(panel().Button(CCtrlPanel::kBackup).FrameWidth(), 80);
    EXPECT_FALSE(panel().Button(CCtrlPanel::kPlayback).IsVisible());
}

TEST_F(ToolPanelTest, WidthSpacesTheButtonsSideBySideOverlappingOrSpreadOut) {
    // A hidden window hears of its new size only when it is shown; the main window's own layout, which places
    // the panel too, is let finish first.
    ASSERT_TRUE(qttest::ProcessUntil([&] { return window().resizeStamp.load() == 0; }, 5000));
    panel().Show(true);
    for (int width : {558, 400, 1453}) {
        panel().Move(QRect(0, 0, width, 170));
        qttest::ProcessPending();
        const int step = CCtrlPanel::ButtonStep(width);
        int order = 0;
        for (int id : kLayoutOrder) {
            EXPECT_EQ(panel().Button(id).Rect(), QRect(20 + step * order++, 80, 65, 52)) << width << " " << id;
        }
    }
    panel().Move(QRect(0, 0, 558, 170));
    qttest::ProcessPending();
    EXPECT_EQ(panel().Button(CCtrlPanel::kSnapShot).Rect().left(), panel().Button(CCtrlPanel::kBackup).Rect().right() + 1);
}

TEST_F(ToolPanelTest, ResizeBeforeTheButtonsExistLeavesThemAlone) {
    CCtrlPanel uncreated(&window());
    uncreated.OnSize(0, 558, 170);
    EXPECT_FALSE(uncreated.Button(CCtrlPanel::kBackup).IsCreated());
    EXPECT_EQ(uncreated.Button(CCtrlPanel::kBackup).Rect(), QRect());
}

TEST_F(ToolPanelTest, BackupPausesRunningPlaybackWaitsAndShowsTheBackupMode) {
    // The time a backup press takes, its pause state after, and the source dialog's mode and visibility.
    const auto pressBackup = [this](uint8_t playing, uint8_t paused) {
        window().isPlaying = playing;
        window().paused = paused;
        window().diskDlg.ShowMode(0);
        window().diskDlg.Show(false);
        const uint32_t before = ticks_->now;
        Click(CCtrlPanel::kBackup);
        EXPECT_EQ(window().diskDlg.mode, 1);
        EXPECT_TRUE(window().diskDlg.IsVisible());
        return std::pair{ticks_->now - before, window().paused};
    };
    const auto [idleTime, idlePaused] = pressBackup(0, 0);
    EXPECT_EQ(idlePaused, 0) << "nothing plays: nothing to pause";
    const auto [runningTime, runningPaused] = pressBackup(1, 0);
    EXPECT_EQ(runningPaused, 1);
    EXPECT_EQ(engine().paused.load(), 1);
    EXPECT_EQ(runningTime - idleTime, 100u);
    const auto [pausedTime, stillPaused] = pressBackup(1, 1);
    EXPECT_EQ(stillPaused, 1) << "a second pause would resume";
    EXPECT_EQ(pausedTime - idleTime, 100u);
}

TEST_F(ToolPanelTest, PlaybackShowsTheSourceDialogInPlaybackMode) {
    window().isPlaying = 0;
    panel().SendCommand(CCtrlPanel::kPlayback);
    EXPECT_EQ(window().diskDlg.mode, 0);
    EXPECT_TRUE(window().diskDlg.IsVisible());
}

TEST_F(ToolPanelTest, ConfigurationRunsTheMainWindowsSettingsCommand) {
    window().cardUnlocked = 1;
    window().edrSpeedSetting = 80;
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

TEST_F(ToolPanelTest, FormatStopsPlaybackAndLeavesAnOpenFormatToolAlone) {
    window().formatToolOpen = 1;
    Click(CCtrlPanel::kFormat);
    EXPECT_EQ(window().isPlaying, 0);
    EXPECT_EQ(window().formatToolOpen, 1);
}

TEST_F(ToolPanelTest, SnapShotAsksBothChannelsForTheirPicture) {
    window().diskDlg.Item(CDiskDlg::kSnapshotPathEdit).SetText(QString::fromStdString((folder_.path() / "shots").string()));
    window().channelWindows[0].Show(true);
    window().paused = 1;
    Click(CCtrlPanel::kSnapShot);
    EXPECT_EQ(engine().videoCtx[0]->snapshotRequest.load(), 1);
    EXPECT_EQ(engine().videoCtx[1]->snapshotRequest.load(), 1);
}

TEST_F(ToolPanelTest, CalendarButtonTogglesTheCalendarPanel) {
    const int shown = window().calendarPanel.showState;
    Click(CCtrlPanel::kCalendar);
    EXPECT_NE(window().calendarPanel.showState, shown);
    Click(CCtrlPanel::kCalendar);
    EXPECT_EQ(window().calendarPanel.showState, shown);
}

TEST_F(ToolPanelTest, BlackOfThePanelShowsTheMainWindowBelow) {
    auto* effect = dynamic_cast<platform::ColourKeyEffect*>(panel().Widget()->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->Key() & RGB_MASK, 0u);
}

}  // namespace
}  // namespace transporttest
