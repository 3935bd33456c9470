/*
 * Checks a tool panel of skinned buttons in two settings. ToolPanelTest holds the panel alone and
 * gives it a fake owner that counts calls, so layout, tooltips and the way from a button to an
 * owner method can be read directly. ToolPanelInTheMainWindowTest presses the same buttons inside
 * a main window and checks what the press changes in playback, card, dialog and engine state. Both
 * classes click through the button's Qt widget, so a press takes the path from widget to panel to
 * owner.
 */
#include <QAbstractButton>

#include "platform/qt/colour_key_effect.h"
#include "tests/ui/main/fake_panel_owners.h"
#include "tests/ui/main/transport_fixture.h"

namespace transporttest {
namespace {

// A click on the button itself, as the user makes it.
void Click(CCtrlPanel& panel, int id) { static_cast<QAbstractButton*>(panel.Button(id).Widget())->click(); }

// The panel on its own, its owner a stand-in.
class ToolPanelTest : public mainwindowtest::MainWindowTest {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can use the buttons
    // without asking first whether Create worked.
    void SetUp() override {
        panel_.emplace(nullptr, owner_);
        ASSERT_TRUE(panel_->Create());
    }
    CCtrlPanel& panel() { return *panel_; }
    // The member hides the free Click of the namespace, so the call has to name transporttest to
    // reach it.
    void Click(int id) { transporttest::Click(panel(), id); }

    // Declared before the panel, which is built on it: members are destroyed in reverse order, so
    // the owner outlives the panel.
    paneltest::FakeToolPanelOwner owner_;
    std::optional<CCtrlPanel> panel_;
};

// What the main window makes of its tool panel's buttons.
class ToolPanelInTheMainWindowTest : public TransportTest {
protected:
    CCtrlPanel& panel() { return window().ctrlPanel; }
    void Click(int id) { transporttest::Click(panel(), id); }
};

// The visible buttons from left to right; the position in this array sets the x expected in the
// spacing test. Playback is left out because it stays hidden and takes no place in the row.
constexpr int kLayoutOrder[] = {CCtrlPanel::kBackup,   CCtrlPanel::kSnapShot, CCtrlPanel::kConfiguration,
                                CCtrlPanel::kFormat,   CCtrlPanel::kCalendar, CCtrlPanel::kGsensor,
                                CCtrlPanel::kMap,      CCtrlPanel::kCompass,  CCtrlPanel::kMapKey};

// The cases fit 65 + (width - 558) * 100 / 895 in integer arithmetic. Width 400 gives -15800 / 895
// = -17.65, cut to -17, so the step is 48; rounding down would give 47. Width 545 tells the two
// apart as well: -1.45 becomes -1 and the step 64.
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
    // Both widths fit a strip of 400 pixels: 400 / 5 is 80 with the mask frame, 400 / 4 is 100
    // without it.
    EXPECT_EQ(panel().Button(CCtrlPanel::kBackup).FrameWidth(), 80);
    EXPECT_FALSE(panel().Button(CCtrlPanel::kPlayback).IsVisible());
}

TEST_F(ToolPanelTest, WidthSpacesTheButtonsSideBySideOverlappingOrSpreadOut) {
    // A hidden window hears of its new size only when it is shown.
    panel().Show(true);
    // With buttons 65 wide, the step of 65 at width 558 puts them edge to edge, 48 at width 400
    // makes neighbours overlap by 17, and 165 at width 1453 leaves gaps of 100.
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
    // QRect::right() is left + width - 1, hence the + 1: backup covers 20 to 84 and the snapshot
    // button starts at 85.
    EXPECT_EQ(panel().Button(CCtrlPanel::kSnapShot).Rect().left(), panel().Button(CCtrlPanel::kBackup).Rect().right() + 1);
}

TEST_F(ToolPanelTest, ResizeBeforeTheButtonsExistLeavesThemAlone) {
    CCtrlPanel uncreated(nullptr, owner_);
    // OnSize is called by hand on a panel without Create, as a resize may come before the buttons
    // have widgets to move.
    uncreated.OnSize(0, 558, 170);
    EXPECT_FALSE(uncreated.Button(CCtrlPanel::kBackup).IsCreated());
    EXPECT_EQ(uncreated.Button(CCtrlPanel::kBackup).Rect(), QRect());
}

TEST_F(ToolPanelInTheMainWindowTest, BackupPausesRunningPlaybackWaitsAndShowsTheBackupMode) {
    // The time a backup press takes, its pause state after, and the source dialog's mode and visibility.
    const auto pressBackup = [this](uint8_t playing, uint8_t paused) {
        window().play.isPlaying = playing;
        window().play.paused = paused;
        // Mode and visibility are reset before each press, so what is found afterwards comes from
        // this press and not from the one before.
        window().diskDlg.ShowMode(0);
        window().diskDlg.Show(false);
        const uint32_t before = ticks_->now;
        Click(CCtrlPanel::kBackup);
        EXPECT_EQ(window().diskDlg.mode, 1);
        EXPECT_TRUE(window().diskDlg.IsVisible());
        return std::pair{ticks_->now - before, window().play.paused};
    };
    // The idle press is the baseline: taking its time off the later ones leaves just the wait that
    // running playback adds.
    const auto [idleTime, idlePaused] = pressBackup(0, 0);
    EXPECT_EQ(idlePaused, 0) << "nothing plays: nothing to pause";
    const auto [runningTime, runningPaused] = pressBackup(1, 0);
    EXPECT_EQ(runningPaused, 1);
    EXPECT_TRUE(engine().IsPaused());
    EXPECT_EQ(runningTime - idleTime, 100u);
    // The engine is still paused from the press before. The wait of 100 ticks is due here too,
    // though no pause is sent.
    const auto [pausedTime, stillPaused] = pressBackup(1, 1);
    EXPECT_EQ(stillPaused, 1) << "a second pause would resume";
    EXPECT_EQ(pausedTime - idleTime, 100u);
}

TEST_F(ToolPanelInTheMainWindowTest, PlaybackShowsTheSourceDialogInPlaybackMode) {
    window().play.isPlaying = 0;
    // The command is sent straight to the panel, since the playback button is hidden and a user
    // could not click it.
    panel().SendCommand(CCtrlPanel::kPlayback);
    EXPECT_EQ(window().diskDlg.mode, 0);
    EXPECT_TRUE(window().diskDlg.IsVisible());
}

TEST_F(ToolPanelInTheMainWindowTest, ConfigurationRunsTheMainWindowsSettingsCommand) {
    window().card.cardUnlocked = 1;
    window().card.edrSpeedSetting = 80;
    window().diskDlg.Show(true);
    QString shown;
    // The answer has to be set up before the click, because the settings dialog is modal and the
    // click does not return until it is closed.
    qttest::ModalAnswer cancel([&](QWidget* settings) {
        shown = settings->windowTitle();
        settings->findChild<QAbstractButton*>("2")->click();
    });
    Click(CCtrlPanel::kConfiguration);
    EXPECT_EQ(shown, "Configuration");
    // The speed reaches the config file although the dialog was left through its cancel button.
    // The default of -1 would show a missing key.
    EXPECT_EQ(ReadConfigInt("Config", "SetEDR_Speed", -1), 80);
    EXPECT_FALSE(window().diskDlg.IsVisible());
}

TEST_F(ToolPanelInTheMainWindowTest, FormatStopsPlaybackAndLeavesAnOpenFormatToolAlone) {
    // Marks a format tool as open already, so the click has to stop playback and then leave the
    // flag as it is.
    window().card.formatToolOpen = 1;
    Click(CCtrlPanel::kFormat);
    EXPECT_EQ(window().play.isPlaying, 0);
    EXPECT_EQ(window().card.formatToolOpen, 1);
}

TEST_F(ToolPanelInTheMainWindowTest, SnapShotAsksBothChannelsForTheirPicture) {
    // Points the snapshot path into the test's own folder, so that pictures do not land elsewhere.
    window().diskDlg.Item(CDiskDlg::kSnapshotPathEdit).SetText(QString::fromStdString((folder_.path() / "shots").string()));
    window().channelWindows[0].Show(true);
    window().play.paused = 1;
    Click(CCtrlPanel::kSnapShot);
    EXPECT_EQ(engine().videoCtx[0]->snapshotRequest.load(), 1);
    EXPECT_EQ(engine().videoCtx[1]->snapshotRequest.load(), 1);
}

TEST_F(ToolPanelInTheMainWindowTest, CalendarButtonTogglesTheCalendarPanel) {
    // Compared with the state at the start rather than with a fixed value, so the test holds
    // whether the panel begins shown or hidden.
    const int shown = window().calendarPanel.showState;
    Click(CCtrlPanel::kCalendar);
    EXPECT_NE(window().calendarPanel.showState, shown);
    Click(CCtrlPanel::kCalendar);
    EXPECT_EQ(window().calendarPanel.showState, shown);
}

TEST_F(ToolPanelInTheMainWindowTest, OneCalendarClickShowsThePanelAgainAfterTheWindowManagerClosedIt) {
    CalendarPanel& calendar = window().calendarPanel;
    if (!calendar.IsVisible()) Click(CCtrlPanel::kCalendar);
    ASSERT_TRUE(calendar.IsVisible());
    // The close goes past the calendar button. If the button trusted a state noted at its last
    // click, the next click would hide a panel that is already gone, and the user would need two.
    calendar.Widget()->close();  // what the window manager's close button sends
    qttest::ProcessPending();
    ASSERT_FALSE(calendar.IsVisible());
    Click(CCtrlPanel::kCalendar);
    EXPECT_TRUE(calendar.IsVisible());
    Click(CCtrlPanel::kCalendar);
    EXPECT_FALSE(calendar.IsVisible());
}

TEST_F(ToolPanelTest, EveryRoutedButtonCallsItsOwnerOnEachClick) {
    const std::pair<int, const char*> routed[] = {
        {CCtrlPanel::kBackup, "OnBackupButton"},     {CCtrlPanel::kPlayback, "OnPlaybackButton"},
        {CCtrlPanel::kConfiguration, "OnConfiguration"}, {CCtrlPanel::kFormat, "OnFormat"},
        {CCtrlPanel::kSnapShot, "OnSnapShot"},       {CCtrlPanel::kCalendar, "OnCalendarButton"},
        {CCtrlPanel::kGsensor, "OnGsensorButton"},   {CCtrlPanel::kCompass, "OnCompassButton"},
        {CCtrlPanel::kMapKey, "OnMapKeyImport"},
    };
    for (const auto& [id, call] : routed) {
        // Two clicks show that a button does not stay pressed or work just once. Playback is
        // hidden but can still be clicked here, since Qt's click() refuses only a disabled button.
        Click(id);
        Click(id);
        EXPECT_EQ(owner_.calls.Count(call), 2) << id;
    }
    Click(CCtrlPanel::kMap);
    // Nine routed buttons with two clicks each make 18 calls. The total also catches a button that
    // calls a second owner method besides its own.
    EXPECT_EQ(owner_.calls.Total(), 2 * int(std::size(routed))) << "the map button has no command";
}

TEST_F(ToolPanelTest, BlackOfThePanelShowsTheMainWindowBelow) {
    auto* effect = dynamic_cast<platform::ColourKeyEffect*>(panel().Widget()->graphicsEffect());
    // The cast gives null both for no effect and for one of another type; the assertion stops the
    // test before the pointer is used.
    ASSERT_NE(effect, nullptr);
    // The mask drops the alpha byte, so just the colour itself has to be black.
    EXPECT_EQ(effect->Key() & RGB_MASK, 0u);
}

}  // namespace
}  // namespace transporttest
