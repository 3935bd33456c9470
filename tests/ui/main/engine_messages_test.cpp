/*
 * Checks how the main window answers the engine: picture sizes, the end of a copy, telemetry
 * trailers and the request for the next recording. The tests call the handlers or send the
 * messages themselves, then read the window's private state through access helpers. Time comes
 * from a manual tick counter, which two tests start just below the 32-bit limit so that intervals
 * run across the wrap. Handlers keep state between calls, such as the last redraw, the hold-off
 * and the guard, so the steps of a test build on each other.
 */
#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/control/engine_messages.h"
#include "tests/ui/engine_state_access.h"
#include "tests/ui/main/main_window_fixture.h"

namespace mainwindowtest {
namespace {

// The fake prompts keep the reports instead of showing them, so the tests can compare their text
// and no message box waits for a user.
class EngineMessagesTest : public MainWindowTest {
protected:
    EngineMessagesTest() { platform::SetPrompts(&prompts_); }

    CMainDlg& StartQuietly() { return Start({"no-scan"}); }

    // Builds a trailer that passes the magic check. Sample i is (600 + i, 1, 2), so each row of
    // the debug table can be traced to its sample: two samples give 600 and 601.
    static engine::PageTrailer Trailer(int samples) {
        engine::PageTrailer trailer;
        trailer.setMagic(engine::kPageTrailerMagic);
        trailer.setDate({224, 3, 5, 10, 20, 30});
        trailer.setSampleCount(uint8_t(samples));
        for (int i = 0; i < samples; ++i) trailer.setSample(size_t(i), {int16_t(600 + i), 1, 2});
        return trailer;
    }

    // Closing the log first writes out its buffered rows, which the reading stream would otherwise
    // miss. Nothing can be logged afterwards, so this comes last in a test.
    std::string DebugTable(CMainDlg& window) {
        MainDlgTestAccess::Telemetry(window).gsensorLogFile.close();
        std::ifstream file(folder_ / "gsensor.csv");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    qttest::FakePrompts prompts_;
};

TEST_F(EngineMessagesTest, VideoSizeTitlesAChannelWindowOfItsOwn) {
    CMainDlg& window = StartQuietly();
    const QString docked = window.channelWindows[1].Text();
    window.OnEngineVideoSize(0, 1);
    EXPECT_EQ(window.channelWindows[1].Text(), docked);  // a docked window shows no title

    // The flag makes the channel a window of its own, and from here on the size message sets its
    // title. The title counts from 1, so index 1 reads Channel-02.
    window.channelWindows[1].fullScreen = 1;
    window.OnEngineVideoSize(0, 1);
    EXPECT_EQ(window.channelWindows[1].Text(), "Channel-02 0x0");  // no video context yet

    // The picture size belongs to a channel's video context, so the channels have to be created
    // before a size can be set.
    ASSERT_TRUE(window.engine->CreateChannels());
    EngineStateAccess::SetPictureSize(*window.engine, 1, 1920, 1080);
    window.OnEngineVideoSize(0, 1);
    EXPECT_EQ(window.channelWindows[1].Text(), "Channel-02 1920x1080");
    // Index 2 is past the two channels; the call just has to return without reaching for a window.
    window.OnEngineVideoSize(0, 2);  // no such channel
}

TEST_F(EngineMessagesTest, EndOfACopyReportsItsOutcomeUnlessAnExportRuns) {
    CMainDlg& window = StartQuietly();
    window.SetCardRoot("/media/CARD/");
    window.diskDlg.Item(CDiskDlg::kBackupFolderEdit).SetText("/media/USB/BlackBox");
    struct Case {
        intptr_t lParam;
        uint8_t exportBusy;
        const char* report;  // none: nothing happens
    } cases[] = {
        {engine::kCopyEndComplete, 0, "Backup \"/media/CARD/\" to \"/media/USB/BlackBox\" Completed!"},
        {engine::kCopyEndFailed, 0, "Backup \"/media/CARD/\" to \"/media/USB/BlackBox\" Failed!"},
        {0, 0, nullptr},
        {1, 0, nullptr},
        {engine::kCopyEndComplete, 1, nullptr},
        {engine::kCopyEndFailed, 1, nullptr},
    };
    // Every round starts with no report and a running backup, since a reported end clears the
    // running flag. Values that name no known end, and ends during an export, must leave the flag
    // set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lParam);
        prompts_.shown.clear();
        MainDlgTestAccess::Play(window).backupRunning = 1;
        window.diskDlg.exportBusy = c.exportBusy;
        window.Send(engine::WM_ENGINE_STREAM_END, 0, c.lParam);
        if (c.report) {
            ASSERT_EQ(prompts_.shown.size(), 1u);
            EXPECT_EQ(prompts_.shown[0].text, c.report);
            EXPECT_FALSE(window.BackupRunning());
        } else {
            EXPECT_TRUE(prompts_.shown.empty());
            EXPECT_TRUE(window.BackupRunning());
        }
    }
}

TEST_F(EngineMessagesTest, TelemetryFeedsTheDebugTableAndSpacesTheReadOutsAcrossTheTickWrap) {
    CMainDlg& window = StartQuietly();
    MainDlgTestAccess::Card(window).timeZoneSeconds = 0;
    MainDlgTestAccess::Telemetry(window).gsensorLogFile.open(folder_ / "gsensor.csv");
    // 40 ticks before the counter wraps. The last redraw is set 60 ticks earlier, which is too
    // soon for another one, yet the two samples below are logged all the same.
    ManualTicks& ticks = InstallManualTicks(UINT32_MAX - 40);
    MainDlgTestAccess::Telemetry(window).lastTelemetryRedraw = UINT32_MAX - 100;

    window.TakeTelemetry(Trailer(2));
    // 60 ms since the last redraw
    EXPECT_EQ(MainDlgTestAccess::Telemetry(window).lastTelemetryRedraw, UINT32_MAX - 100);
    // From UINT32_MAX - 100 it is 100 ticks to the limit, one more to 0 and 60 beyond, 161 in all.
    // Unsigned subtraction gives just that, where comparing the raw values would put the redraw in
    // the future.
    ticks.now = 60;  // 161 ms since, across the wrap
    window.TakeTelemetry(Trailer(0));
    EXPECT_EQ(MainDlgTestAccess::Telemetry(window).lastTelemetryRedraw, 60u);
    EXPECT_EQ(MainDlgTestAccess::Telemetry(window).telemetryCopy.sampleCount(), 0);

    MainDlgTestAccess::Play(window).folderBackupRunning = 1;  // a copy's trailers only move the progress
    // 940 ticks after the last redraw, so time is no obstacle and only the running folder backup
    // can hold the redraw back.
    ticks.now = 1000;
    window.TakeTelemetry(Trailer(1));
    EXPECT_EQ(MainDlgTestAccess::Telemetry(window).lastTelemetryRedraw, 60u);
    MainDlgTestAccess::Play(window).folderBackupRunning = 0;

    engine::PageTrailer notATrailer = Trailer(1);
    // The time is long due here as well; the wrong magic alone makes the window ignore the page.
    notATrailer.setMagic(0x12345678);
    window.TakeTelemetry(notATrailer);
    EXPECT_EQ(MainDlgTestAccess::Telemetry(window).lastTelemetryRedraw, 60u);

    const std::string table = DebugTable(window);
    EXPECT_NE(table.find(",  600, 1 , 2 \n"), std::string::npos);
    EXPECT_NE(table.find(",  601, 1 , 2 \n"), std::string::npos);
    // Two rows from the first trailer and none besides. The trailer during the backup and the one
    // with the wrong magic held one sample each and would have raised the count.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 2);
}

TEST_F(EngineMessagesTest, TelemetryMovesTheSpeedReadOutsAndTheCompassToTheTrailersFix) {
    CMainDlg& window = StartQuietly();
    // The compass is opened first, so that the pictures taken before and after can differ.
    window.OnCompassButton();
    ManualTicks& ticks = InstallManualTicks(10'000);
    MainDlgTestAccess::Telemetry(window).lastTelemetryRedraw = 0;
    const QImage compassBefore = qttest::Render(window.compassPanel.Widget());

    // The recorder's own sentence in area 1 runs on into area 2; the RMC sentence there is not read.
    engine::PageTrailer trailer = Trailer(0);
    // Position is in millionths of a degree, course and speed in tenths: E008541234 is 8.541234,
    // 900 is 90 degrees and 270 is 27 knots. 27 * 1.852 gives 50 km/h. Reading the RMC sentence
    // instead would give a latitude of 48.1173 and a heading of 10.
    trailer.setGpsText(0, "$,DEMO01,10:20:30,0,A,E008541234,N47376912,900,270,0,0,10000000");
    trailer.setGpsText(1, "$GPRMC,102030.000,A,4807.0380,N,01131.0000,E,5.0,10.0,050324,,,A*00");
    window.TakeTelemetry(trailer);
    EXPECT_DOUBLE_EQ(window.mapWindow.fix.latitude, 47.376912);
    EXPECT_DOUBLE_EQ(window.mapWindow.fix.longitude, 8.541234);
    EXPECT_DOUBLE_EQ(window.mapWindow.fix.heading, 90);
    EXPECT_EQ(window.speedDisplay.GetText(), QStringLiteral(" 50"));  // 27 knots
    EXPECT_EQ(window.videoCtrlPanel.speedDisplay.GetText(), QStringLiteral(" 50"));
    EXPECT_NE(qttest::Render(window.compassPanel.Widget()), compassBefore);

    // Moves past the spacing between redraws, or the second fix would not reach the read-outs.
    ticks.now += 1000;
    trailer.setGpsText(0, "$GPRMC,102031.000,A,4807.0380,N,01131.0000,E,10.0,180.0,050324,,,A*00");
    window.TakeTelemetry(trailer);
    EXPECT_DOUBLE_EQ(window.mapWindow.fix.heading, 180);
    // 10 knots are 18.52 km/h, shown as 19: the value is rounded, not cut, and padded to three
    // characters.
    EXPECT_EQ(window.speedDisplay.GetText(), QStringLiteral(" 19"));
}

TEST_F(EngineMessagesTest, TelemetryOfAStoppedReaderIsNoPageAndWorkersOnlyPost) {
    CMainDlg& window = StartQuietly();
    MainDlgTestAccess::Telemetry(window).telemetryCopy = Trailer(0);
    window.OnTelemetry(0, 0);
    // With no reader there is no page to copy, so the old trailer is replaced by an empty one with
    // a magic of 0.
    EXPECT_EQ(MainDlgTestAccess::Telemetry(window).telemetryCopy.magic(), 0u);  // no reader runs

    MainDlgTestAccess::Telemetry(window).telemetryCopy = Trailer(0);
    std::thread worker([&] { window.OnTelemetry(0, 0); });
    // After the join the copy can be read without a race. The posted message still waits, because
    // this thread has not run its event loop since.
    worker.join();
    // untouched by the worker's call
    EXPECT_EQ(MainDlgTestAccess::Telemetry(window).telemetryCopy.magic(), engine::kPageTrailerMagic);
    ASSERT_TRUE(qttest::ProcessUntil([&] { return MainDlgTestAccess::Telemetry(window).telemetryCopy.magic() == 0; }));
}

TEST_F(EngineMessagesTest, NextRecordOpensOncePerHoldOffAndGuard) {
    CMainDlg& window = StartQuietly();
    ManualTicks& ticks = InstallManualTicks(UINT32_MAX - 10);
    // The two time spans do not touch, so the time of the shown picture picks out one recording.
    ListRecordings(window.records, {{nullptr, 1'000'000, 1'000'180, 0, 1}, {nullptr, 1'000'600, 1'000'900, 0, 40}});

    // Taken as plain numbers, 89 lies before the current tick and the hold-off would seem over.
    // The signed difference is 100, so the request is refused and the guard stays clear.
    MainDlgTestAccess::Play(window).holdOffUntil = ticks.now + 100;  // wraps to 89: still ahead
    EXPECT_EQ(window.Send(WM_PLAY_NEXT_RECORD, 0, 0), 0);
    EXPECT_EQ(MainDlgTestAccess::Play(window).nextRecordGuard.load(), 0);

    // Now exactly at the end of the hold-off, which no longer blocks; only the guard can refuse
    // this request.
    ticks.now += 100;
    MainDlgTestAccess::Play(window).nextRecordGuard = 1;
    EXPECT_EQ(window.Send(WM_PLAY_NEXT_RECORD, 0, 0), 0);

    MainDlgTestAccess::Play(window).nextRecordGuard = 0;
    // Nothing plays, so the next one is the first recording.
    EXPECT_EQ(window.Send(WM_PLAY_NEXT_RECORD, 0, 0), 1);
    EXPECT_EQ(MainDlgTestAccess::Play(window).selectedRecord, 0);
    EXPECT_EQ(MainDlgTestAccess::Play(window).nextRecordGuard.load(), 1);
    EXPECT_GT(platform::TicksAfter(MainDlgTestAccess::Play(window).holdOffUntil, ticks.now), 0);

    // The first recording plays: the next one opens.
    ASSERT_TRUE(window.engine->CreateChannels());
    EngineStateAccess::SetShownPicture(*window.engine, 0, 1'000'100);
    // An accepted request sets the guard and nothing here clears it again, so the test does so
    // before each further request.
    MainDlgTestAccess::Play(window).nextRecordGuard = 0;
    ticks.now = MainDlgTestAccess::Play(window).holdOffUntil;
    EXPECT_EQ(window.Send(WM_PLAY_NEXT_RECORD, 0, 0), 1);
    EXPECT_EQ(MainDlgTestAccess::Play(window).selectedRecord, 1);

    // The last recording plays: nothing opens, but the guard and the hold-off are set all the same.
    EngineStateAccess::SetShownPicture(*window.engine, 0, 1'000'700);
    MainDlgTestAccess::Play(window).nextRecordGuard = 0;
    ticks.now = MainDlgTestAccess::Play(window).holdOffUntil;
    // The result 0 has two meanings: refused by guard or hold-off, or accepted with nothing left
    // to open. The guard and the new deadline below tell them apart.
    EXPECT_EQ(window.Send(WM_PLAY_NEXT_RECORD, 0, 0), 0);
    EXPECT_EQ(MainDlgTestAccess::Play(window).selectedRecord, 1);
    EXPECT_EQ(MainDlgTestAccess::Play(window).nextRecordGuard.load(), 1);
    EXPECT_EQ(MainDlgTestAccess::Play(window).holdOffUntil, ticks.now + 5000);

    window.records.Clear();  // past the last recording
    MainDlgTestAccess::Play(window).nextRecordGuard = 0;
    ticks.now = MainDlgTestAccess::Play(window).holdOffUntil;
    EXPECT_EQ(window.Send(WM_PLAY_NEXT_RECORD, 0, 0), 0);
    EXPECT_EQ(MainDlgTestAccess::Play(window).nextRecordGuard.load(), 1);
    EXPECT_EQ(MainDlgTestAccess::Play(window).holdOffUntil, ticks.now + 5000);
}

}  // namespace
}  // namespace mainwindowtest
