// The view modes, the single-channel cycle and the channel presence check, on a main window whose engine has both
// channels made but not running: a test says which channel has shown a picture.
#include <QScreen>

#include "app/app_environment.h"
#include "tests/support/config_ini.h"
#include "tests/ui/main/transport_fixture.h"

namespace transporttest {
namespace {

using platform::RectFromEdges;

// The two channels stand 2 seconds apart, so the position of a seek tells which channel it was
// taken from.
constexpr int32_t kChannel1Time = int32_t(kFirstStart) + 5;
constexpr int32_t kChannel2Time = int32_t(kFirstStart) + 7;
const QRect kNormalChannel1 = RectFromEdges(514, 326, 1167, 687);
const QRect kNormalChannel2 = RectFromEdges(1179, 326, 1832, 687);

QSize ScreenSize() { return QGuiApplication::primaryScreen()->geometry().size(); }

class ViewModeTest : public TransportTest {
protected:
    // The base set-up has to come first, as it makes the window and engine used here. Requests are
    // cleared after the play times are set, so a seek seen in a test was raised by that test.
    void SetUp() override {
        TransportTest::SetUp();
        ShowPicture(kChannel1Time);
        EngineStateAccess::SetPlayTime(engine(), 1, kChannel2Time);
        ClearRequests();
        for (CPanelDlg& channel : window().channelWindows) channel.Show(true);
    }

    CPanelDlg& Channel(int c) { return window().channelWindows[size_t(c)]; }
    // Shown with a size: a window the mode leaves out is hidden or has an empty place.
    bool OnScreen(int c) { return Channel(c).IsVisible() && !Channel(c).Rect().isEmpty(); }
    uint8_t Solo(int c) { return engine().IsSoloChannel(c) ? 1 : 0; }
    void AwaitFirstPicture(int c, bool waiting) { EngineStateAccess::SetAwaitingFirstPicture(engine(), c, waiting); }
};

TEST_F(ViewModeTest, AnyModeWhileNothingPlaysGivesTheNormalView) {
    // With playback off, modes 1 to 5 must neither leave the normal layout nor raise a seek. Mode
    // 6 gives the same layout but does raise one.
    MainDlgTestAccess::Play(window()).isPlaying = 0;
    for (int mode = 1; mode <= 6; ++mode) {
        SCOPED_TRACE(mode);
        window().SetViewMode(mode);
        EXPECT_EQ(window().Rect(), QRect(0, 0, 1920, 1080));
        EXPECT_EQ(Channel(0).dockRect, kNormalChannel1);
        EXPECT_EQ(Channel(1).dockRect, kNormalChannel2);
        EXPECT_EQ(Channel(0).Rect(), kNormalChannel1);
        EXPECT_EQ(window().mapWindow.placement, RectFromEdges(1179, 700, 1832, 1061));
        EXPECT_FALSE(window().videoCtrlPanel.IsVisible());
        EXPECT_EQ(Solo(0), 0);
        EXPECT_EQ(Solo(1), 0);
        EXPECT_EQ(SeekRaised(), mode == 6);
        ClearRequests();
    }
}

TEST_F(ViewModeTest, FullScreenModesPlaceTheChannelsOnTheScreenWithoutResettingTheQueues) {
    struct Case {
        int mode;
        QRect channel1, channel2;  // empty: not on screen
        uint8_t solo1, solo2;
    };
    const int w = ScreenSize().width();
    const int h = ScreenSize().height();
    // Modes 3 and 4 leave both channels off the screen and neither of them solo. Mode 5 gives each
    // channel a quarter, side by side in the upper half.
    const Case cases[] = {
        {1, QRect(0, 0, w, h), QRect(), 1, 0},
        {2, QRect(), QRect(0, 0, w, h), 0, 1},
        {3, QRect(), QRect(), 0, 0},
        {4, QRect(), QRect(), 0, 0},
        {5, RectFromEdges(0, 0, w / 2, h / 2), RectFromEdges(w / 2, 0, w, h / 2), 0, 0},
    };
    const uint8_t payload[4] = {};
    // One picture waits in channel 1's queue through all the mode changes. A mode change raises a
    // seek but must leave the queue alone, so the count has to stay 1.
    engine::FramePacket queued;
    queued.type = engine::kPacketKeyFrame;
    queued.data = payload;
    queued.length = sizeof payload;
    ASSERT_TRUE(EngineStateAccess::QueuePicture(engine(), 0, queued));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        window().SetViewMode(c.mode);
        EXPECT_EQ(window().Rect(), QRect(QPoint(0, 0), ScreenSize()));
        EXPECT_TRUE(window().videoCtrlPanel.IsVisible());
        EXPECT_EQ(OnScreen(0), !c.channel1.isEmpty());
        EXPECT_EQ(OnScreen(1), !c.channel2.isEmpty());
        if (!c.channel1.isEmpty()) { EXPECT_EQ(Channel(0).Rect(), c.channel1); }
        if (!c.channel2.isEmpty()) { EXPECT_EQ(Channel(1).Rect(), c.channel2); }
        for (int ch : {0, 1}) EXPECT_FALSE(Channel(ch).IsEnabled());
        EXPECT_EQ(Solo(0), c.solo1);
        EXPECT_EQ(Solo(1), c.solo2);
        EXPECT_FALSE(window().Button(CMainDlg::kPlay).IsVisible());
        // The seek goes to channel 1's time in every one of these modes, even in mode 2, where
        // channel 2 alone is on the screen.
        EXPECT_EQ(engine().PendingSeek().position.seconds, kChannel1Time);
        EXPECT_TRUE(SeekRaised());
        EXPECT_EQ(engine().QueuedPictures(0), 1) << "the reader empties the queues, not the window";
        ClearRequests();
        window().SetViewMode(6);  // clears the channels shown alone
    }

    EXPECT_EQ(Channel(0).Rect(), kNormalChannel1);
    EXPECT_EQ(Channel(1).Rect(), kNormalChannel2);
    // The full-screen modes disabled both channel windows; the return to mode 6 has to enable them
    // again, or they would take no mouse or key input.
    for (int ch : {0, 1}) EXPECT_TRUE(Channel(ch).IsEnabled());
    EXPECT_FALSE(window().videoCtrlPanel.IsVisible());
    EXPECT_TRUE(window().Button(CMainDlg::kPlay).IsVisible());
    for (int id : {CMainDlg::kQuarterView, CMainDlg::kChannel1View, CMainDlg::kChannel2View,
                   CMainDlg::kChannel3View}) {
        EXPECT_FALSE(window().Button(id).IsVisible()) << id;
    }
}

TEST_F(ViewModeTest, HiddenViewButtonsOfTheWindowAndTheBarChooseTheirModes) {
    const QRect whole(QPoint(0, 0), ScreenSize());
    const QRect topLeft = RectFromEdges(0, 0, whole.width() / 2, whole.height() / 2);
    const QRect topRight = RectFromEdges(whole.width() / 2, 0, whole.width(), whole.height() / 2);
    struct Case {
        platform::Dialog* dialog;
        int id;
        QRect channel1, channel2;
    };
    // The commands are sent straight to the dialogs because the buttons are hidden. The views
    // follow one another without a reset between them, so each must also undo the one before; the
    // last, 1102, brings back the normal places.
    const Case cases[] = {
        {&window(), CMainDlg::kChannel1View, whole, QRect()},
        {&window(), CMainDlg::kChannel2View, QRect(), whole},
        {&window(), CMainDlg::kChannel3View, QRect(), QRect()},
        {&window(), CMainDlg::kQuarterView, topLeft, topRight},
        {&window().videoCtrlPanel, 2212, whole, QRect()},
        {&window().videoCtrlPanel, 2213, QRect(), whole},
        {&window().videoCtrlPanel, 2214, QRect(), QRect()},
        {&window().videoCtrlPanel, 1102, kNormalChannel1, kNormalChannel2},
    };
    for (const Case& c : cases) {
        c.dialog->SendCommand(c.id);
        // An empty rectangle can still carry a position, and QRect compares that too. Any empty
        // one is therefore turned into QRect() before the comparison.
        EXPECT_EQ(Channel(0).Rect().isEmpty() ? QRect() : Channel(0).Rect(), c.channel1) << c.id;
        EXPECT_EQ(Channel(1).Rect().isEmpty() ? QRect() : Channel(1).Rect(), c.channel2) << c.id;
    }
}

TEST_F(ViewModeTest, ChangingTheViewDocksAFullScreenChannelFirst) {
    // A full-screen channel no longer sits in its docked place. The view change must clear
    // fullScreen and make the window its parent again before the normal rectangle can apply.
    Channel(1).ToggleFullScreen();
    window().SetViewMode(6);
    EXPECT_EQ(Channel(1).fullScreen, 0);
    EXPECT_EQ(Channel(1).Widget()->parentWidget(), window().Widget());
    EXPECT_EQ(Channel(1).Rect(), kNormalChannel2);
}

TEST_F(ViewModeTest, SingleChannelButtonCyclesChannel1Channel2BothSeekingFromTheChannelShown) {
    struct Step {
        int state;
        bool shown1, shown2;
        int32_t seek;
    };
    // The seek time comes from the view before the press. Going from channel 1 to channel 2 still
    // seeks to channel 1's time; going from channel 2 to both uses channel 2's; from both, channel
    // 1's is used.
    for (const Step& step : {Step{1, true, false, kChannel1Time}, Step{2, false, true, kChannel1Time},
                             Step{3, true, true, kChannel2Time}, Step{1, true, false, kChannel1Time}}) {
        SCOPED_TRACE(step.state);
        window().SendCommand(CMainDlg::kSingleChannel);
        EXPECT_EQ(MainDlgTestAccess::Layout(window()).singleChannelState, step.state);
        EXPECT_EQ(Channel(0).IsVisible(), step.shown1);
        EXPECT_EQ(Channel(1).IsVisible(), step.shown2);
        EXPECT_EQ(engine().PendingSeek().position.seconds, step.seek);
        EXPECT_TRUE(SeekRaised());
        ClearRequests();
    }
    // The pending position lies 60 seconds past channel 2's time and matches neither channel, so
    // finding it unchanged shows that the button did not replace it.
    engine().Seek(kChannel2Time + 60);
    window().OnSingleChannelMode();
    EXPECT_EQ(engine().PendingSeek().position.seconds, kChannel2Time + 60) << "a pending seek is kept";
}

TEST_F(ViewModeTest, PresenceCheckHidesAChannelWithoutPicturesUntilOneComes) {
    // Starts from a two-channel layout in a 1920 by 1080 window, the size from which the channel
    // rectangles below follow.
    MainDlgTestAccess::Layout(window()).channelLayout = 2;
    MainDlgTestAccess::Layout(window()).sizeWidth = 1920;
    MainDlgTestAccess::Layout(window()).sizeHeight = 1080;
    AwaitFirstPicture(1, true);
    testsupport::WriteConfigWithOtherLines(ConfigFilePath());
    // The guard stays at 1 for as long as the check is waiting and is released only when the check
    // has run.
    MainDlgTestAccess::Play(window()).nextRecordGuard.store(1);
    MainDlgTestAccess::Layout(window()).presenceDelay.store(1);
    window().ChannelPresenceThread();
    // The check waits 3 s on a timer of the window; meanwhile nothing changes.
    EXPECT_EQ(window().TimerInterval(CMainDlg::kPresenceTimerId), 3000);
    EXPECT_TRUE(Channel(1).IsVisible());
    EXPECT_EQ(MainDlgTestAccess::Play(window()).nextRecordGuard.load(), 1);

    // The tick is delivered by hand, so the test need not wait 3 seconds. The timer has to be gone
    // afterwards, which makes the wait a single one.
    window().OnTimer(CMainDlg::kPresenceTimerId);
    EXPECT_EQ(window().TimerInterval(CMainDlg::kPresenceTimerId), std::nullopt);
    EXPECT_EQ(MainDlgTestAccess::Layout(window()).presenceDelay.load(), 0);
    EXPECT_EQ(MainDlgTestAccess::Play(window()).nextRecordGuard.load(), 0);
    EXPECT_FALSE(Channel(1).IsVisible());
    EXPECT_TRUE(Channel(0).IsVisible());
    EXPECT_EQ(window().ChannelLayout(), 1);
    EXPECT_EQ(GetConfigString("Config", "NowChn"), "1");
    // Channel 1 takes over the whole column: its height of 1035 is the two places of 507 used with
    // both channels plus the gap of 21 between them.
    EXPECT_EQ(Channel(0).Rect(), QRect(532, 23, 1365, 1035));
    EXPECT_EQ(MainDlgTestAccess::Layout(window()).presenceRecheck.load(), 1);

    // The timer tick runs the check again at once, each second, until the picture comes.
    window().OnTimer(CMainDlg::kTimerId);
    EXPECT_FALSE(Channel(1).IsVisible());
    // From here channel 2 counts as having shown a picture. The next tick must show it, write 2 to
    // NowChn and clear presenceRecheck, which ends the repeated checks.
    AwaitFirstPicture(1, false);
    window().OnTimer(CMainDlg::kTimerId);
    EXPECT_TRUE(Channel(1).IsVisible());
    EXPECT_EQ(window().ChannelLayout(), 2);
    EXPECT_EQ(GetConfigString("Config", "NowChn"), "2");
    EXPECT_EQ(Channel(0).Rect(), QRect(532, 23, 1365, 507));
    EXPECT_EQ(Channel(1).Rect(), QRect(532, 551, 1365, 507));
    EXPECT_EQ(MainDlgTestAccess::Layout(window()).presenceRecheck.load(), 0);
    EXPECT_TRUE(testsupport::KeepsOtherConfigLines(ConfigFilePath()));
}

TEST_F(ViewModeTest, PresenceCheckAfterPlaybackStoppedOnlyClearsItsFlags) {
    // Channel 2 has no picture yet, which would get it hidden during playback. With isPlaying at 0
    // it must stay visible, while the recheck flag is still cleared so that the ticks do not go on
    // checking.
    AwaitFirstPicture(1, true);
    MainDlgTestAccess::Layout(window()).presenceRecheck.store(1);
    MainDlgTestAccess::Play(window()).isPlaying = 0;
    window().ChannelPresenceThread();
    EXPECT_EQ(MainDlgTestAccess::Layout(window()).presenceRecheck.load(), 0);
    EXPECT_TRUE(Channel(1).IsVisible());
}

TEST_F(ViewModeTest, RestoringTheMinimisedWindowChecksPresenceWithoutWaiting) {
    window().Widget()->showMinimized();
    MainDlgTestAccess::Layout(window()).presenceDelay.store(1);
    // No timer tick is delivered here, so the restore itself has to bring presenceDelay down to 0.
    window().Widget()->showNormal();
    EXPECT_EQ(MainDlgTestAccess::Layout(window()).presenceDelay.load(), 0);
}

TEST_F(ViewModeTest, DoubleClickOnTheMainWindowTogglesItsFullScreen) {
    // The second double click must give back exactly this rectangle, so the window has to remember
    // its place from before the first.
    const QRect before = window().Rect();
    qttest::SendMouse(window().Widget(), QEvent::MouseButtonDblClick, {300, 5});
    EXPECT_NE(window().Rect(), before);
    qttest::SendMouse(window().Widget(), QEvent::MouseButtonDblClick, {300, 5});
    EXPECT_EQ(window().Rect(), before);
}

}  // namespace
}  // namespace transporttest
