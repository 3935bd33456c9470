/*
 * Checks how the window's transport commands change its play state, the engine's rate and pause,
 * the pending seek and the read-outs. Tests on TransportTest set a starting state, clear old
 * requests, run a command and read what it left waiting in the engine. Tests on
 * PlayingTransportTest let the engine's threads run and wait for pictures or a state to appear.
 * Throughout, speed index 3 is x1 and -1 is backward play, and the sign of the engine's rate gives
 * the direction. Further tests cover the configuration dialog, the marks and the car type, which
 * share the same window.
 */
#include "tests/engine/video/ffmpeg_log_capture.h"
#include "tests/support/config_ini.h"
#include "tests/ui/main/password_prompt.h"
#include "tests/ui/main/transport_fixture.h"

namespace transporttest {
namespace {

// Where playback stands before a command: the window's pause and speed, the engine's rate and pause.
struct PlayState {
    const char* name;
    uint8_t paused;
    // 0 to 6 is a place in the speed table, with 3 for x1 and 5 for x4; -1 stands for backward
    // play, which has no place there.
    int speedIndex;
    // Negative plays backward. A size of 1.1 instead of 1.0 marks a single frame step.
    double rate;
    // Kept apart from the window's pause because the two can differ: after a frame step back the
    // window is paused while the engine's flag is still clear.
    int enginePaused;
};
const PlayState kForward{"forward x1", 0, 3, 1.0, 0};
const PlayState kFast{"forward x4", 0, 5, 4.0, 0};
const PlayState kBackward{"backward", 0, -1, -1.0, 0};
const PlayState kPaused{"paused", 1, 3, 1.0, 1};
const PlayState kPausedBackward{"paused in backward play", 1, -1, -1.0, 1};
const PlayState kSteppedBack{"a frame back", 1, 3, -1.1, 0};

// The seek column holds one of these markers instead of a time, since the picture's time is known
// only once the fixture has listed the recordings. Recording times are large positive numbers, so
// the markers cannot be mistaken for one.
constexpr int32_t kNoSeek = 0;
constexpr int32_t kAtPicture = -1;       // a seek to the picture shown
constexpr int32_t kPastPicture = -2;     // a seek to one second past it

struct Expected {
    uint8_t paused;
    int speedIndex;
    double rate;
    int enginePaused;
    uint8_t pauseChange;  // a pause change waits for the reader
    int32_t seek;
    // The defaults describe a recording that stays open, so only the Stop rows spell out the last
    // two values.
    uint8_t isPlaying = 1;
    int stopped = 0;
};

struct Case {
    // Refers to one of the constants above, which outlive the table.
    const PlayState& start;
    const char* command;
    void (CMainDlg::*run)();
    Expected expected;
};

// Runs each row on the same window. Nothing is reset between rows except by the loop itself, so it
// sets every field that a row depends on before it runs the command.
TEST_F(TransportTest, CommandsMoveThePlayStateAsTheTableSays) {
    // A row reads as start, command, outcome. Play from x4, for example, expects no pause, index
    // 3, rate 1.0, no pause change and a seek: the speed falls back to x1 and reading goes on one
    // second past the picture.
    const Case cases[] = {
        {kForward, "Pause", &CMainDlg::TogglePause, {1, 3, 1.0, 1, 1, kNoSeek}},
        {kBackward, "Pause", &CMainDlg::TogglePause, {1, -1, -1.0, 1, 1, kNoSeek}},
        {kPaused, "Pause", &CMainDlg::TogglePause, {0, 3, 1.0, 0, 1, kNoSeek}},
        // Resuming plays forward at x1; turning round starts again at the picture shown.
        {kPausedBackward, "Pause", &CMainDlg::TogglePause, {0, -1, 1.0, 0, 1, kAtPicture}},
        {kSteppedBack, "Pause", &CMainDlg::TogglePause, {0, 3, 1.0, 0, 1, kAtPicture}},
        {kPaused, "Play", &CMainDlg::OnPlay, {0, 3, 1.0, 0, 1, kNoSeek}},
        {kFast, "Play", &CMainDlg::OnPlay, {0, 3, 1.0, 0, 0, kPastPicture}},
        {kBackward, "Play", &CMainDlg::OnPlay, {0, 3, 1.0, 0, 0, kPastPicture}},
        {kForward, "BackWardPlay", &CMainDlg::OnBackwardPlay, {0, -1, -1.0, 0, 1, kAtPicture}},
        {kPaused, "BackWardPlay", &CMainDlg::OnBackwardPlay, {0, -1, -1.0, 0, 1, kAtPicture}},
        {kBackward, "BackWardPlay", &CMainDlg::OnBackwardPlay, {0, -1, -1.0, 0, 1, kAtPicture}},
        {kBackward, "NextFrame", &CMainDlg::OnNextFrame, {1, -1, 1.1, 0, 1, kAtPicture}},
        {kForward, "PrevFrame", &CMainDlg::OnPrevFrame, {1, 3, -1.1, 0, 1, kAtPicture}},
        {kSteppedBack, "PrevFrame", &CMainDlg::OnPrevFrame, {1, 3, -1.1, 0, 1, kNoSeek}},
        {kPaused, "Stop", &CMainDlg::StopPlayback, {0, 3, 1.0, 0, 1, kNoSeek, 0, 1}},
        {kBackward, "Stop", &CMainDlg::StopPlayback, {0, 3, 1.0, 0, 1, kNoSeek, 0, 1}},
    };
    // One second into a three-second recording, so the picture and the second after it both lie
    // within the recording.
    const int32_t picture = RecordStart(1) + 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " from " + c.start.name);
        MainDlgTestAccess::Play(window()).isPlaying = 1;
        MainDlgTestAccess::Play(window()).stopped = 0;
        MainDlgTestAccess::Play(window()).paused = c.start.paused;
        MainDlgTestAccess::Play(window()).speedIndex = c.start.speedIndex;
        EngineStateAccess::SetPlayRate(engine(), c.start.rate);
        EngineStateAccess::SetPausedFlag(engine(), c.start.enginePaused == 1);
        ShowPicture(picture);
        // Comes last before the command: a seek or pause change left by the row before would
        // otherwise count as this command's.
        ClearRequests();

        (window().*c.run)();

        const Expected& e = c.expected;
        EXPECT_EQ(MainDlgTestAccess::Play(window()).paused, e.paused);
        EXPECT_EQ(MainDlgTestAccess::Play(window()).speedIndex, e.speedIndex);
        EXPECT_EQ(engine().PlayRate(), e.rate);
        EXPECT_EQ(engine().IsPaused(), e.enginePaused == 1);
        EXPECT_EQ(engine().PauseChangeWaits(), e.pauseChange == 1);
        EXPECT_EQ(MainDlgTestAccess::Play(window()).isPlaying, e.isPlaying);
        EXPECT_EQ(MainDlgTestAccess::Play(window()).stopped, e.stopped);
        if (e.seek == kNoSeek) {
            EXPECT_FALSE(SeekRaised());
        } else {
            EXPECT_TRUE(SeekRaised());
            // Turns the marker into a time: the picture itself when the direction changes, one
            // second later when forward play goes on.
            EXPECT_EQ(engine().PendingSeek().position.seconds, e.seek == kAtPicture ? picture : picture + 1);
        }
    }
}

// With the route replay on, the commands go to the map window rather than to the recording. The
// steps build on each other, so their order matters: each starts from the pause state that the one
// before left.
TEST_F(TransportTest, InMapReplayStopPauseNextFrameAndPlaySteerTheRouteReplay) {
    MainDlgTestAccess::Play(window()).mapReplayMode = 1;
    MainDlgTestAccess::Play(window()).paused = 1;
    EngineStateAccess::SetPausedFlag(engine(), true);
    window().StopPlayback();
    EXPECT_TRUE(window().mapWindow.ReplayStopped());
    EXPECT_TRUE(window().IsPlaying()) << "the recording stays open";
    EXPECT_FALSE(engine().IsPaused()) << "only the held pause is let go in the engine";

    // A rate that a frame step would not choose: it is still 2.0 after the next command, where a
    // step of the recording would have made it 1.1.
    EngineStateAccess::SetPlayRate(engine(), 2.0);
    window().OnNextFrame();
    EXPECT_TRUE(window().mapWindow.ReplayStepPending());
    EXPECT_EQ(engine().PlayRate(), 2.0);
    EXPECT_FALSE(window().IsPaused());

    window().TogglePause();
    EXPECT_TRUE(window().mapWindow.ReplayPaused());
    // The first Play only clears the window's pause, the second the replay's.
    window().OnPlay();
    EXPECT_FALSE(window().IsPaused());
    EXPECT_TRUE(window().mapWindow.ReplayPaused());
    window().OnPlay();
    EXPECT_FALSE(window().mapWindow.ReplayPaused());
    EXPECT_EQ(engine().PlayRate(), 1.0) << "the pause toggle's resume set it, Play leaves it";
}

// The neighbour is found from the picture shown. No reader follows the seeks here, so the test
// moves the picture by hand before it tries the other end.
TEST_F(TransportTest, RecordStepsSeekToTheNeighbourAndStopAtBothEnds) {
    ShowPicture(RecordStart(0) + 1);
    ClearRequests();
    window().OnPrevFile();
    EXPECT_FALSE(SeekRaised()) << "no recording before the first";

    MainDlgTestAccess::Play(window()).paused = 1;
    window().OnNextFile();
    EXPECT_TRUE(SeekRaised());
    EXPECT_EQ(engine().PendingSeek().position.seconds, RecordStart(1));
    EXPECT_FALSE(window().IsPaused()) << "a held pause is let go";

    ShowPicture(RecordStart(2) + 2);
    // Drops the seek to record 1 raised above, which would otherwise look like a step past the
    // last recording.
    ClearRequests();
    window().OnNextFile();
    EXPECT_FALSE(SeekRaised()) << "no recording after the last";
    window().OnPrevFile();
    EXPECT_EQ(engine().PendingSeek().position.seconds, RecordStart(1));
}

// Playback on the engine's threads, at the real tick.
class PlayingTransportTest : public TransportTest {
protected:
    // Both fields have to be set before the base SetUp, which reads them to choose the clock and
    // to write the backup. Thirty seconds leave the commands room to play in, and with starts 120
    // s apart the recordings still do not overlap.
    void SetUp() override {
        fakeTicks_ = false;
        recordingSeconds_ = 30;
        TransportTest::SetUp();
    }
};

// With no picture shown there is no playing record to step from. Next then starts the selected
// record 1 instead of going to record 2, and the x4 chosen before falls back to x1.
TEST_F(PlayingTransportTest, ARecordStepBeforeAnyPictureStopsAndStartsTheSelectedRecordingAgain) {
    window().SelectRecord(1);
    window().SetPlaySpeed(5);
    ASSERT_EQ(window().PlayingRecordIndex(), -1);
    window().OnNextFile();
    EXPECT_TRUE(window().IsPlaying());
    EXPECT_EQ(MainDlgTestAccess::Play(window()).stopped, 0);
    EXPECT_EQ(MainDlgTestAccess::Play(window()).speedIndex, 3);
    ASSERT_TRUE(engine().IsRunning());
    // Pictures come from the engine's threads, so the test keeps handling events until one is
    // shown or the time limit is reached.
    EXPECT_TRUE(qttest::ProcessUntil([&] { return window().PlayingRecordIndex() != -1; }, 30'000));
    EXPECT_EQ(window().PlayingRecordIndex(), 1);
}

// Each command of the transport table on a recording that plays: every picture is decoded from its key frame on,
// so FFmpeg has nothing to say, also when Play starts a stopped recording again.
TEST_F(PlayingTransportTest, NoTransportCommandHandsTheDecoderAFrameWithoutItsKeyFrame) {
    // Made before the recording is opened, so that messages from the first decoded picture on are
    // caught too.
    const videotest::FfmpegLogCapture ffmpegLog;
    // The state that ends a step. A step that plays or holds a picture must also show its count of
    // pictures, while a stop only waits for the engine to end.
    enum class Then { Plays, HoldsAPicture, Stops };
    struct Step {
        const char* command;
        void (CMainDlg::*run)();
        Then then;
        int pictures;  // that the channels show before the step counts as done
    };
    // Ten pictures make a group that starts with a key frame: a dozen show that playing went on past one. A single
    // step counts the pictures of both channels: they pause on one flag, which the first to step sets.
    const Step steps[] = {
        {"Pause", &CMainDlg::TogglePause, Then::HoldsAPicture, 0},
        {"Pause", &CMainDlg::TogglePause, Then::Plays, 24},
        {"BackWardPlay", &CMainDlg::OnBackwardPlay, Then::Plays, 4},
        {"Play", &CMainDlg::OnPlay, Then::Plays, 24},
        {"NextFile", &CMainDlg::OnNextFile, Then::Plays, 24},
        // A step back skips the pictures of the seconds the engine counted since: it may land far back.
        {"PrevFrame", &CMainDlg::OnPrevFrame, Then::HoldsAPicture, 1},
        {"NextFrame", &CMainDlg::OnNextFrame, Then::HoldsAPicture, 1},
        {"Pause", &CMainDlg::TogglePause, Then::Plays, 24},
        {"Stop", &CMainDlg::StopPlayback, Then::Stops, 0},
        {"Play", &CMainDlg::OnPlay, Then::Plays, 24},
        {"Stop", &CMainDlg::StopPlayback, Then::Stops, 0},
        {"Play", &CMainDlg::OnPlay, Then::Plays, 24},
        // A frame step on a stopped player has nothing to step; the Play after it plays.
        {"Stop", &CMainDlg::StopPlayback, Then::Stops, 0},
        {"NextFrame", &CMainDlg::OnNextFrame, Then::Stops, 0},
        {"Play", &CMainDlg::OnPlay, Then::Plays, 24},
        {"Stop", &CMainDlg::StopPlayback, Then::Stops, 0},
        {"PrevFrame", &CMainDlg::OnPrevFrame, Then::Stops, 0},
        {"Play", &CMainDlg::OnPlay, Then::Plays, 24},
    };
    // Two seconds in, so that playing backwards stays within the recording.
    ASSERT_TRUE(window().OpenRecord(1));
    ASSERT_TRUE(qttest::ProcessUntil([&] { return engine().FramesShown(0) >= 60; }, 30'000));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        const auto pictures = [&] { return engine().FramesShown(0) + engine().FramesShown(1); };
        // Counted before the command runs, so that only pictures shown from then on are credited
        // to it. The engine already runs in many steps, and its state alone would not show that
        // the command led to new pictures.
        const int shown = pictures();
        (window().*step.run)();
        const auto done = [&] {
            const bool shownEnough = pictures() >= shown + step.pictures;
            switch (step.then) {
            case Then::Plays: return shownEnough && engine().IsRunning();
            case Then::HoldsAPicture: return shownEnough && engine().IsPaused();
            case Then::Stops: return !engine().IsRunning();
            }
            // Not reached for the three values above; it gives the lambda a result on the path
            // after the switch.
            return false;
        };
        // Ends the whole test on a time-out, because each later step starts from the state this
        // one was to reach.
        ASSERT_TRUE(qttest::ProcessUntil(done, 30'000));
        if (step.then == Then::Plays) {
            // The wait looks at the engine alone, so the window's own pause flag has to be checked
            // separately.
            EXPECT_FALSE(MainDlgTestAccess::Play(window()).paused) << "the window plays too";
        }
    }
    // Comparing with an empty list rather than a count makes a failure print the messages
    // themselves.
    EXPECT_EQ(ffmpegLog.Messages(), std::vector<std::string>{});
}

// Playback is paused before the password is asked for, so a refusal leaves both the window and the
// engine paused. The settings entry still reads as the default of -1, which shows that nothing was
// written.
TEST_F(TransportTest, ConfigurationRefusedByThePasswordHasPausedPlaybackAlready) {
    const std::filesystem::path card = folder_.path() / "card";
    mainwindowtest::WriteAccounts(card, {"ann", ""}, {"pw0", ""});
    window().SetCardRoot(card.string() + "/");
    window().LockCard();
    window().SetPlaybackUnlocked(0);
    // Has to stand ready before the call below, which does not return until its modal prompt has
    // been answered.
    qttest::ModalAnswer answer(mainwindowtest::TypeIntoPrompt("ann", "pw0", false));
    window().OnConfiguration();
    EXPECT_EQ(answer.answered(), 1);
    EXPECT_TRUE(window().IsPaused());
    EXPECT_TRUE(engine().IsPaused());
    EXPECT_EQ(MainDlgTestAccess::Card(window()).settingsOpen, 0);
    EXPECT_EQ(ReadConfigInt("Config", "SetEDR_Speed", -1), -1) << "the settings never ran";
}

TEST_F(TransportTest, ConfigurationKeepsTheEdrSettingsAfterwardsAndHidesTheSourceDialog) {
    // With the card unlocked no password prompt comes first, so the one prepared answer goes to
    // the configuration dialog.
    MainDlgTestAccess::Card(window()).cardUnlocked = 1;
    window().SetSpeedUnit(80);
    MainDlgTestAccess::Card(window()).edrTempSetting = 45;
    window().diskDlg.Show(true);
    ASSERT_TRUE(window().diskDlg.IsVisible());
    // Puts unrelated lines into the file first, so that the check further down can tell whether
    // writing the two settings kept them.
    testsupport::WriteConfigWithOtherLines(ConfigFilePath());
    qttest::ModalAnswer cancel([](QWidget* settings) {
        EXPECT_EQ(settings->windowTitle(), "Configuration");
        // findChild searches by object name, so "2" is the name of the button. The click closes
        // the dialog and lets OnConfiguration go on; the speed and temperature are written all the
        // same.
        settings->findChild<QAbstractButton*>("2")->click();
    });
    window().OnConfiguration();
    EXPECT_EQ(cancel.answered(), 1);
    EXPECT_EQ(ReadConfigInt("Config", "SetEDR_Speed", -1), 80);
    EXPECT_EQ(ReadConfigInt("Config", "SetEDR_Temperature", -1), 45);
    EXPECT_TRUE(testsupport::KeepsOtherConfigLines(ConfigFilePath()));
    EXPECT_FALSE(window().diskDlg.IsVisible());
    EXPECT_EQ(MainDlgTestAccess::Card(window()).settingsOpen, 0);
}

TEST_F(TransportTest, SetPlaySpeedKeepsTheIndexInTheTableAndShowsItsLabel) {
    struct SpeedCase {
        int index;
        int applied;
        double rate;
        const char* label;
    };
    // Index 3 is left out because it is the one that seeks; it is tried after the loop, first
    // while playing and then while not.
    const SpeedCase cases[] = {{9, 6, 8.0, "X  8"}, {-2, 0, 0.125, "X1/8"}, {1, 1, 0.25, "X1/4"},
                               {2, 2, 0.5, "X1/2"}, {4, 4, 2.0, "X  2"}};
    for (const SpeedCase& c : cases) {
        ClearRequests();
        EXPECT_EQ(window().SetPlaySpeed(c.index), c.applied) << c.index;
        EXPECT_EQ(MainDlgTestAccess::Play(window()).speedIndex, c.applied);
        EXPECT_EQ(window().videoCtrlPanel.speedIndex, c.applied);
        EXPECT_EQ(window().speedSlider.GetPos(), c.applied);
        EXPECT_EQ(engine().PlayRate(), c.rate);
        EXPECT_EQ(window().videoCtrlPanel.playSpeedDisplay.GetText(), c.label);
        EXPECT_FALSE(SeekRaised()) << "only x1 seeks";
    }
    // Back at x1 while playing the reader goes on one second past the picture shown.
    ShowPicture(RecordStart(0) + 1);
    ClearRequests();
    window().SetPlaySpeed(3);
    EXPECT_EQ(window().videoCtrlPanel.playSpeedDisplay.GetText(), "X  1");
    EXPECT_EQ(engine().PendingSeek().position.seconds, RecordStart(0) + 2);
    // The seek on the return to x1 depends on this flag: with it cleared, the same call raises
    // none.
    MainDlgTestAccess::Play(window()).isPlaying = 0;
    ClearRequests();
    window().SetPlaySpeed(3);
    EXPECT_FALSE(SeekRaised());
}

// The control bar's read-out, its speed and the speed slider show the rate that plays: not a speed chosen while
// paused, which the resume does not play, nor one that backward play left behind, nor one that a recording chosen
// while paused leaves behind (its picture holds at the step rate and Play goes on from it at x1).
TEST_F(TransportTest, TheSpeedReadOutShowsTheRateThatPlays) {
    // Each case starts at x1, presses speed-up twice to reach index 5, or x4, and then runs a
    // command that plays at another rate. The display, the bar's index and the slider all have to
    // follow back to x1.
    struct Case {
        const char* name;
        uint8_t paused;
        void (CMainDlg::*command)();
        double rate;
    };
    const Case cases[] = {{"Play", 1, &CMainDlg::OnPlay, 1.0},
                          {"Pause", 1, &CMainDlg::TogglePause, 1.0},
                          {"BackWardPlay", 0, &CMainDlg::OnBackwardPlay, -1.0},
                          {"a recording chosen", 1, &CMainDlg::OnRecordListDblClk, 1.1}};
    // The double-click command works on the chosen row of this list, so the list needs its rows
    // and a selection before the loop.
    for (int row = 0; row < int(window().records.size()); ++row)
        window().recordList.InsertItem(row, QString::number(row));
    window().recordList.SelectOnly(2);
    VideoCtrlPanel& bar = window().videoCtrlPanel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings the controls back to x1, so that two speed-ups reach x4 in every case.
        window().SetPlaySpeed(3);
        MainDlgTestAccess::Play(window()).paused = c.paused;
        EngineStateAccess::SetPausedFlag(engine(), c.paused == 1);
        bar.OnSpeedUp();
        bar.OnSpeedUp();
        // Makes sure that the read-out really moved away from x1; otherwise the checks after the
        // command would pass without any change.
        ASSERT_EQ(bar.playSpeedDisplay.GetText(), "X  4");
        (window().*c.command)();
        EXPECT_EQ(engine().PlayRate(), c.rate);
        EXPECT_EQ(bar.playSpeedDisplay.GetText(), "X  1");
        EXPECT_EQ(bar.speedIndex, 3) << "its >> goes one step up from the speed that plays";
        EXPECT_EQ(window().speedSlider.GetPos(), 3);
    }
}

// At x2 a change from forward play raises no seek, but here the direction turns as well. The
// reader then has to start again at the picture shown, and not one second past it as on a return
// to x1.
TEST_F(TransportTest, ChangingFromBackwardPlayToX2StartsAtThePictureShown) {
    window().OnBackwardPlay();
    ShowPicture(RecordStart(1) + 2);
    ClearRequests();
    window().SetPlaySpeed(4);
    EXPECT_EQ(engine().PendingSeek().position.seconds, RecordStart(1) + 2);
    EXPECT_EQ(engine().PlayRate(), 2.0);
}

TEST_F(TransportTest, CtrlShiftKAndLStepTheSpeedWithTwoSeeksBackAtX1) {
    const auto press = [&](int key) { window().PreTranslateKey(key, Qt::ControlModifier | Qt::ShiftModifier); };
    // Both tables are indexed by the slider's place before the key. The ends hold: K at 0 stays at
    // 0 and L at 6 stays at 6.
    const int slower[] = {0, 0, 1, 2, 3, 4, 5};
    const int faster[] = {1, 2, 3, 4, 5, 6, 6};
    const int32_t picture = RecordStart(0) + 1;
    for (int from = 0; from <= 6; ++from) {
        for (const auto& [key, result] :
             {std::pair{int(Qt::Key_K), slower[from]}, std::pair{int(Qt::Key_L), faster[from]}}) {
            SCOPED_TRACE("key " + std::to_string(key) + " at index " + std::to_string(from));
            // The keys step from the slider's place, not from the speed index that the last key
            // left. Setting the slider alone is therefore enough, and it raises no seek of its
            // own.
            window().speedSlider.SetPos(from);
            ShowPicture(picture);
            ClearRequests();
            press(key);
            EXPECT_EQ(MainDlgTestAccess::Play(window()).speedIndex, result);
            // SetPlaySpeed seeks one second on, the key one more.
            const bool seekCell = (from == 4 && key == Qt::Key_K) || (from == 2 && key == Qt::Key_L);
            // Only 4 with K and 2 with L arrive at x1, and their two seeks add up to picture + 2.
            // In the other cells the pending seek reads 0, as ClearRequests left it.
            EXPECT_EQ(engine().PendingSeek().position.seconds, seekCell ? picture + 2 : 0);
        }
    }
}

// The key turns play round each time: the first press gives rate -1.0 and index -1, the second
// gives x1 forward at index 3.
TEST_F(TransportTest, CtrlShiftJPlaysBackwardThenForward) {
    const auto pressJ = [&] { window().PreTranslateKey(Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier); };
    pressJ();
    EXPECT_EQ(engine().PlayRate(), -1.0);
    EXPECT_EQ(MainDlgTestAccess::Play(window()).speedIndex, -1);
    pressJ();
    EXPECT_EQ(engine().PlayRate(), 1.0);
    EXPECT_EQ(MainDlgTestAccess::Play(window()).speedIndex, 3);
}

// A press at either end leaves the index where it is, at 0 or 6. The step up from 0 to 1 shows
// that the button works away from the ends.
TEST_F(TransportTest, SpeedButtonsStopAtTheSliderEnds) {
    window().SetPlaySpeed(0);
    window().OnSpeedDown();
    EXPECT_EQ(MainDlgTestAccess::Play(window()).speedIndex, 0);
    window().OnSpeedUp();
    EXPECT_EQ(MainDlgTestAccess::Play(window()).speedIndex, 1);
    window().SetPlaySpeed(6);
    window().OnSpeedUp();
    EXPECT_EQ(MainDlgTestAccess::Play(window()).speedIndex, 6);
}

TEST_F(TransportTest, MarkInAndOutSetTheRangeAndTheMarkBarAtThePresentTime) {
    // One offset is in seconds and the other in hours: 3600 + 1 * 3600 gives the 7200 that the
    // range values carry. The mark bar keeps the recording's own time, without the offset.
    MainDlgTestAccess::Card(window()).timeZoneSeconds = 3600;
    MainDlgTestAccess::Card(window()).dstHours = 1;
    // The bar's range spans all three recordings, so both marks fall inside it.
    window().markBar.SetRange(RecordStart(0), RecordStart(2));
    ShowPicture(RecordStart(1));
    window().OnMarkIn();
    engine().Seek(RecordStart(1) + 30);  // a pending seek counts as the present time
    window().OnMarkOut();
    EXPECT_EQ(window().diskDlg.rangeFrom, RecordStart(1) + 7200);
    EXPECT_EQ(window().diskDlg.rangeTo, RecordStart(1) + 30 + 7200);
    EXPECT_EQ(window().markBar.thumbValue[0], RecordStart(1));
    EXPECT_EQ(window().markBar.thumbValue[1], RecordStart(1) + 30);
}

// A stored car type outside 0..2 (the file is the user's) counts as the nearest one.
TEST_F(TransportTest, CarTypeCountsRoundThree) {
    for (const auto& [stored, next] :
         {std::pair{2, 0}, std::pair{0, 1}, std::pair{-5, 1}, std::pair{INT32_MAX, 0}, std::pair{INT32_MIN, 1}}) {
        // Written anew for each pass, since the command before has stored its own result in the
        // file.
        testsupport::WriteConfigWithOtherLines(ConfigFilePath(), "CarType=" + std::to_string(stored) + "\r\n");
        window().OnCarType();
        EXPECT_EQ(MainDlgTestAccess::Card(window()).carType, next) << stored;
        // The default of 99 is no car type, so a missing entry fails the check.
        EXPECT_EQ(ReadConfigInt("Config", "CarType", 99), next);
        EXPECT_TRUE(testsupport::KeepsOtherConfigLines(ConfigFilePath()));
    }
}

}  // namespace
}  // namespace transporttest
