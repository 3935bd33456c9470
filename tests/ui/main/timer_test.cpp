/*
 * Fires the main window's timers by hand on the fake tick and checks what they do to the slider,
 * its date, the engine's entry, the overlay, the browser request and a held frame button. A test
 * shows a picture or sets play fields directly, fires the timer and reads the fields back. Ticks
 * are unsigned 32-bit values, so the hold-off and the redraw limit are also tried across the wrap
 * to 0. What one tick remembers, such as the last speed index or browser time, decides what the
 * next one does, so the order of ticks within a test counts.
 */
#include "tests/ui/main/transport_fixture.h"
#include "ui/storage/format_dlg.h"

namespace transporttest {
namespace {

class TimerTest : public TransportTest {
protected:
    void SetUp() override {
        TransportTest::SetUp();
        // Without a zone offset the slider's date shows the recording's own time: record 0 starts
        // at 10:20:30, so record 1 starts at 10:22:30.
        MainDlgTestAccess::Card(window()).timeZoneSeconds = 0;
        window().positionSlider.SetRange(RecordStart(1), RecordStart(1) + 3);
        window().positionSlider.SetPos(RecordStart(1));
        // The last redraw is dated now and the clock then moves on 1000 ms, so a test's first tick
        // is already past the 450 ms redraw limit.
        MainDlgTestAccess::Telemetry(window()).lastOverlayRedraw = ticks_->now;
        ticks_->now += 1000;
    }

    // One tick of timer 1, a second after the last.
    void Tick() {
        window().OnTimer(CMainDlg::kTimerId);
        // The clock moves only after the timer has run, so a redraw bears the tick from before the
        // call; tests save that value first.
        ticks_->now += 1000;
    }
    bool OverlayRedrawnAt(uint32_t tick) { return MainDlgTestAccess::Telemetry(window()).lastOverlayRedraw == tick; }
    QString DateText() { return window().positionSlider.Widget()->toolTip(); }
};

TEST_F(TimerTest, FollowsThePictureWithTheSliderItsDateTheStripAndTheEngineEntry) {
    ShowPicture(RecordStart(1) + 2);
    const uint32_t tick = ticks_->now;
    Tick();
    EXPECT_EQ(window().positionSlider.GetPos(), RecordStart(1) + 2);
    EXPECT_EQ(DateText(), "2024-03-05 10:22:32");
    EXPECT_EQ(engine().PlayingEntry(), 1);
    EXPECT_EQ(MainDlgTestAccess::Play(window()).lastRecordIndex, 1);
    EXPECT_TRUE(OverlayRedrawnAt(tick));

    // A picture past the recording's end selects nothing new, but the slider grows to it.
    ShowPicture(RecordStart(1) + 40);
    Tick();
    // The picture lies 40 s after the start of a 3 s recording and well before the next one at 120
    // s, so only the maximum moves, from start + 3 to start + 40.
    EXPECT_EQ(window().positionSlider.maximum, RecordStart(1) + 40);
    EXPECT_EQ(window().positionSlider.minimum, RecordStart(1));
    EXPECT_EQ(window().positionSlider.GetPos(), RecordStart(1) + 40);
}

TEST_F(TimerTest, MovesTheOpenFormatToolsProgressBarButNotDuringAHoldOff) {
    CFormatDlg tool(&window(), window());
    ASSERT_TRUE(tool.Create());
    MainDlgTestAccess::Card(window()).formatDlg = &tool;
    tool.progress = 37;
    Tick();
    EXPECT_EQ(tool.progressBar.GetPos(), 37);
    tool.progress = 80;
    // The tick fires at once, 500 ms before the hold-off ends, so the 80 does not reach the bar.
    MainDlgTestAccess::Play(window()).holdOffUntil = ticks_->now + 500;
    Tick();
    EXPECT_EQ(tool.progressBar.GetPos(), 37);
    // The tool dies with this test body while the window lives on in the fixture, so the window
    // must not keep the pointer.
    MainDlgTestAccess::Card(window()).formatDlg = nullptr;
}

TEST_F(TimerTest, HoldOffAcrossTheTickWrapKeepsTheWholeTickBack) {
    ticks_->now = UINT32_MAX - 200;
    MainDlgTestAccess::Telemetry(window()).lastOverlayRedraw = ticks_->now - 1000;
    // The sum wraps to 299, a smaller number than the present tick: a plain less-than would take
    // the hold-off for over.
    MainDlgTestAccess::Play(window()).holdOffUntil = ticks_->now + 500;
    ShowPicture(RecordStart(1) + 2);
    window().OnTimer(CMainDlg::kTimerId);
    EXPECT_EQ(window().positionSlider.GetPos(), RecordStart(1));
    EXPECT_EQ(MainDlgTestAccess::Telemetry(window()).lastOverlayRedraw, UINT32_MAX - 1200);
    // The tick is now 300, one past the end of the hold-off at 299.
    ticks_->now += 501;
    window().OnTimer(CMainDlg::kTimerId);
    EXPECT_EQ(window().positionSlider.GetPos(), RecordStart(1) + 2);
    EXPECT_TRUE(OverlayRedrawnAt(300));
}

TEST_F(TimerTest, AHeldThumbOrTheRouteReplayKeepTheSliderButTheOverlayIsRedrawn) {
    ShowPicture(RecordStart(1) + 2);
    // Each pass sets just one of the two flags, so each has to keep the slider back on its own.
    for (const auto& [dragging, mapReplay] : {std::pair{1, 0}, std::pair{0, 1}}) {
        MainDlgTestAccess::Play(window()).sliderDragging = dragging;
        MainDlgTestAccess::Play(window()).mapReplayMode = uint8_t(mapReplay);
        // A marker text: a tick that dated the slider would replace it.
        window().positionSlider.SetToolTip("Position");
        const uint32_t tick = ticks_->now;
        Tick();
        EXPECT_EQ(window().positionSlider.GetPos(), RecordStart(1));
        EXPECT_EQ(DateText(), "Position");
        EXPECT_EQ(engine().PlayingEntry(), -1);
        EXPECT_TRUE(OverlayRedrawnAt(tick));
    }
}

TEST_F(TimerTest, OverlayIsRedrawnAtMostEvery450MsAlsoAcrossTheWrap) {
    ticks_->now = UINT32_MAX - 100;
    MainDlgTestAccess::Play(window()).holdOffUntil = ticks_->now;  // the opening's hold-off is over
    MainDlgTestAccess::Telemetry(window()).lastOverlayRedraw = ticks_->now;
    // The tick wraps to 349. Exactly 450 ms have passed, which is not enough yet; one more, at
    // tick 350, brings the redraw.
    ticks_->now += 450;
    window().OnTimer(CMainDlg::kTimerId);
    EXPECT_EQ(MainDlgTestAccess::Telemetry(window()).lastOverlayRedraw, UINT32_MAX - 100);
    ticks_->now += 1;
    window().OnTimer(CMainDlg::kTimerId);
    EXPECT_TRUE(OverlayRedrawnAt(350));
}

TEST_F(TimerTest, BrowserFollowsOnlyWhenAskedAndTheMinuteChanged) {
    ShowPicture(RecordStart(1) + 2);  // 10:22:32
    MainDlgTestAccess::Play(window()).lastBrowserTime = RecordStart(1) - 30;  // 10:22:00
    MainDlgTestAccess::Play(window()).browserRefresh = {0, 1};
    Tick();
    EXPECT_EQ(MainDlgTestAccess::Play(window()).browserRefresh[1], 1) << "same minute: the request waits";
    EXPECT_EQ(MainDlgTestAccess::Play(window()).lastBrowserTime, RecordStart(1) - 30);

    ShowPicture(RecordStart(2));  // 10:24:30
    Tick();
    EXPECT_EQ(MainDlgTestAccess::Play(window()).browserRefresh[1], 0);
    EXPECT_EQ(MainDlgTestAccess::Play(window()).lastBrowserTime, RecordStart(2));

    // At 10:25:30 the minute has changed again, but the tick before cleared the request.
    ShowPicture(RecordStart(2) + 60);
    Tick();
    EXPECT_EQ(MainDlgTestAccess::Play(window()).lastBrowserTime, RecordStart(2)) << "not asked";
}

TEST_F(TimerTest, ReturnToX1SeeksToThePresentTimeOnce) {
    window().SetPlaySpeed(4);
    // Index 4 is x2 and 3 is x1. With 4 planted as the index last seen by a tick, the next tick
    // has to find the return to x1 by itself.
    MainDlgTestAccess::Play(window()).lastSpeedIndex = 4;
    MainDlgTestAccess::Play(window()).isPlaying = 0;  // the speed change itself seeks only while playing
    window().SetPlaySpeed(3);
    ShowPicture(RecordStart(1) + 2);
    ClearRequests();
    const uint32_t before = ticks_->now;
    Tick();
    EXPECT_TRUE(SeekRaised());
    EXPECT_EQ(engine().PendingSeek().position.seconds, RecordStart(1) + 2);
    // Tick() adds 1000 ms of its own; the other 100 pass inside OnTimer.
    EXPECT_EQ(ticks_->now - before, 1100u) << "the tick waited 100 ms first";
    EXPECT_EQ(MainDlgTestAccess::Play(window()).lastSpeedIndex, 3);
    ClearRequests();
    Tick();
    EXPECT_FALSE(SeekRaised());
}

// While playing, the speed change itself seeks on its return to x1: the next tick starts nothing over again.
TEST_F(TimerTest, ReturnToX1WhilePlayingSeeksOnceAtTheSpeedChange) {
    MainDlgTestAccess::Play(window()).isPlaying = 1;
    ShowPicture(RecordStart(1) + 2);
    window().SetPlaySpeed(4);
    Tick();
    // Without the 4 remembered here, the last tick would have no speed change to react to and its
    // check would prove nothing.
    ASSERT_EQ(MainDlgTestAccess::Play(window()).lastSpeedIndex, 4);
    ClearRequests();
    window().SetPlaySpeed(3);
    EXPECT_TRUE(SeekRaised());
    // The speed change aims one second past the picture, unlike the tick's seek in the test
    // before, which goes to the picture's own time.
    EXPECT_EQ(engine().PendingSeek().position.seconds, RecordStart(1) + 3);
    ClearRequests();
    Tick();
    EXPECT_FALSE(SeekRaised()) << "the tick sought again";
}

TEST_F(TimerTest, HoldingAFrameButtonRepeatsItsStepFasterAndFaster) {
    Hold(CMainDlg::kNextFrame, true);
    window().OnTimer(CMainDlg::kTimerId);
    ASSERT_EQ(MainDlgTestAccess::Play(window()).frameStepRepeatRunning, 1);
    EXPECT_EQ(window().TimerInterval(CMainDlg::kFrameStepTimerId), CMainDlg::kFrameStepTimerMs);

    // The repeat timer fires every 10 ms; note the waits between the steps it takes.
    std::vector<uint32_t> waits;
    uint32_t last = ticks_->now;
    // The 16 expected waits add up to 5950 ms, or 595 firings, so the limit of 800 only ends the
    // loop when steps fail to come.
    for (int i = 0; i < 800 && waits.size() < 16; ++i) {
        ticks_->now += 10;
        // Takes away the pause change of an earlier step, so that one found after the call belongs
        // to this firing.
        EngineStateAccess::TakePauseChange(engine());
        window().OnTimer(CMainDlg::kFrameStepTimerId);
        if (engine().PauseChangeWaits()) {
            waits.push_back(ticks_->now - last);
            last = ticks_->now;
        }
    }
    const std::vector<uint32_t> expected = {1210, 970, 770, 620, 500, 400, 320, 260, 210, 170,
                                            130, 110, 90, 70, 60, 60};
    EXPECT_EQ(waits, expected);
    EXPECT_EQ(engine().PlayRate(), 1.1);
    EXPECT_TRUE(window().IsPaused());

    Hold(CMainDlg::kNextFrame, false);
    // The repeat ends at this firing, which finds the button up.
    window().OnTimer(CMainDlg::kFrameStepTimerId);
    EXPECT_EQ(MainDlgTestAccess::Play(window()).frameStepRepeatRunning, 0);
    EXPECT_FALSE(window().TimerInterval(CMainDlg::kFrameStepTimerId).has_value());
}

}  // namespace
}  // namespace transporttest
