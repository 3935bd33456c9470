/*
 * Checks the main window from start-up to teardown: what its settings file puts into the engine,
 * where the skin places the controls, how keys and buttons become commands, and in what order
 * closing takes things apart. Most tests call Start, then compare public members of the window and
 * the engine's per-channel attachment with expected values; flags with no public way in are
 * reached through MainDlgTestAccess and EngineStateAccess. Settings must be written before the
 * window is made, because start-up is when they are applied; the engine's delay setting is the
 * exception tested here. The tests with worker threads share atomics with them and rely on the
 * window's own shutdown to wake and join those threads.
 */
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "app/time_zones.h"
#include "platform/qt/resources.h"
#include "tests/ui/engine_state_access.h"
#include "tests/ui/main/main_window_fixture.h"

namespace mainwindowtest {
namespace {

using platform::RectFromEdges;

QSize ScreenSize() { return QGuiApplication::primaryScreen()->geometry().size(); }

// The window overhangs the primary screen by 7 pixels on every side, so the size grows by 14. A
// 1920 by 1080 screen gives 1934 by 1094 at (-7, -7).
QRect FullScreenRect() {
    const QSize screen = ScreenSize();
    return QRect(-7, -7, screen.width() + 14, screen.height() + 14);
}

TEST_F(MainWindowTest, StartsWithItsEngineTimerAndChannelViews) {
    CMainDlg& window = Start({"-F"});
    ASSERT_TRUE(window.engine);
    // TimerInterval yields an optional, so this checks both that the timer runs and that it ticks
    // once every 1000 ms.
    EXPECT_EQ(window.TimerInterval(CMainDlg::kTimerId), 1000);
    EXPECT_EQ(window.Text(), "Vantor2 Player");
    for (int c = 0; c < 2; ++c) {
        // Each channel view must exist and be attached to the engine while still hidden: the
        // engine holds the view's own surface and sends its messages to the main window, not to
        // the view.
        EXPECT_TRUE(window.channelWindows[c].IsCreated());
        EXPECT_FALSE(window.channelWindows[c].IsVisible());
        EXPECT_EQ(window.channelWindows[c].channel, c);
        EXPECT_NE(window.engine->Attachment(c).surface, nullptr);
        EXPECT_EQ(window.engine->Attachment(c).surface, window.channelWindows[c].Surface());
        EXPECT_EQ(window.engine->Attachment(c).messageTarget, &window);
    }
    // Nothing was opened, so the source dialog waits in backup-file mode, hidden.
    EXPECT_EQ(window.diskDlg.sourceKind, CDiskDlg::kBackupFile);
    EXPECT_FALSE(window.diskDlg.IsVisible());
    EXPECT_EQ(window.compassPanel.shownState, 0);
    EXPECT_EQ(window.calendarPanel.showState, 0);
}

TEST_F(MainWindowTest, StartsWithoutTheDataAccessComponentAndLeavesTheApartmentItEntered) {
    // The depth is taken before Start, so the final comparison shows that the window leaves
    // exactly as many apartments as it entered, whatever the test process had entered earlier.
    const int depth = platform::ComApartmentDepth();
    CMainDlg& window = Start();
    EXPECT_FALSE(window.adoConnection.connection);
    EXPECT_FALSE(window.adoConnection.IsOpen());
    EXPECT_GT(platform::ComApartmentDepth(), depth);
    // From the reset on, the reference taken from Start dangles, so only the depth may be read
    // afterwards.
    window_->DestroyWindow();
    window_.reset();
    EXPECT_EQ(platform::ComApartmentDepth(), depth);
}

TEST_F(MainWindowTest, ChannelAndCameraSettingsReachTheEngineAndTheWindow) {
    {
        // Without channel settings only the first channel has sound, while both show their picture
        // uncropped. The five camera levels default to 1, 11, 21, 31 and 41, the same for both
        // channels.
        CMainDlg& window = Start();
        const engine::CropRect none;
        EXPECT_EQ(window.engine->Attachment(0).sound, 1);
        EXPECT_EQ(window.engine->Attachment(1).sound, 0);
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(window.engine->Attachment(c).picture, 1);
            EXPECT_EQ(window.engine->Attachment(c).crop, none);
            EXPECT_EQ(window.CardCameraLevels()[c], (std::array<int, 5>{1, 11, 21, 31, 41}));
        }
        // The first window is taken down before the settings change, so the second Start reads the
        // new file with no older window still running.
        window.DestroyWindow();
    }
    // Sections count channels from 1 while the code counts from 0, so [Channel-02] lands in
    // Attachment(1). Camera keys count from 1 as well: key 3 of [Camera-2] replaces the third
    // level, 21, with 99 and leaves its neighbours alone.
    WriteConfig(
        "[Channel-01]\nEnableAudio=0\n[Channel-02]\nEnableAudio=1\nEnableVideo=0\nCut_Left=8\nCut_Top=2\n"
        "Cut_Right=-6\nCut_Bottom=-4\n[Camera-2]\n3=99\n");
    CMainDlg& window = Start();
    EXPECT_EQ(window.engine->Attachment(0).sound, 0);
    EXPECT_EQ(window.engine->Attachment(1).sound, 1);
    EXPECT_EQ(window.engine->Attachment(1).picture, 0);
    EXPECT_EQ(window.engine->Attachment(1).crop, (engine::CropRect{8, 2, -6, -4}));
    EXPECT_EQ(window.CardCameraLevels()[0], (std::array<int, 5>{1, 11, 21, 31, 41}));
    EXPECT_EQ(window.CardCameraLevels()[1], (std::array<int, 5>{1, 11, 99, 31, 41}));
}

// Crop insets come from a file the user edits: any number is cut to the largest inset, which the wheel zoom can
// count with.
TEST_F(MainWindowTest, CropSettingsAreCutToTheLargestInset) {
    // The values cover both ends of 32 bits, a number too long for 32 bits, a hexadecimal one and
    // values close to the limit. The long one must saturate instead of wrapping, and the
    // hexadecimal one must not be read as 0. The -7 lies inside the limit and has to come through
    // unchanged.
    WriteConfig(
        "[Channel-01]\nCut_Left=2147483647\nCut_Top=-2147483648\nCut_Right=99999999999\nCut_Bottom=-7\n"
        "[Channel-02]\nCut_Left=-99999\nCut_Top=16384\nCut_Right=-16385\nCut_Bottom=0x7FFFFFFF\n");
    CMainDlg& window = Start();
    constexpr int32_t k = engine::kLargestCropInset;
    const engine::CropRect expected[] = {{k, -k, k, -7}, {-k, k, -k, k}};
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(window.engine->Attachment(c).crop, expected[c]);
        // With every inset at its limit or, for one edge, at -7, a step in must change nothing,
        // and a single step out must drop the crop altogether. Insets larger than the limit would
        // break the wheel's count here.
        window.engine->ZoomChannel(c, 0, 0, 1);
        EXPECT_EQ(window.engine->Attachment(c).crop, expected[c]) << "zoomed in further than the wheel goes";
        window.engine->ZoomChannel(c, 0, 0, -1);
        EXPECT_EQ(window.engine->Attachment(c).crop, engine::CropRect{});
    }
}

TEST_F(MainWindowTest, TheGsensorDebugLogIsWrittenIntoTheProgramFolder) {
    // The log is opened during start-up, so the switch has to be in the file before Start.
    // Checking both the open stream and the path shows that the log goes to the program folder and
    // not to the working directory.
    WriteConfig("[Config]\nDebug_output_gsensor=1\n");
    CMainDlg& window = Start();
    EXPECT_TRUE(MainDlgTestAccess::Telemetry(window).gsensorLogFile.is_open());
    EXPECT_TRUE(std::filesystem::is_regular_file(folder_ / "output_gsensor.csv"));
}

TEST_F(MainWindowTest, TheEngineReadsItsDelaySettingWheneverItAsks) {
    CMainDlg& window = Start();
    EXPECT_EQ(window.engine->AsyncDelaySetting(), 0);
    // The window is already running here, so the answer can change from 0 to 3 only if the engine
    // goes back to the file for each question instead of keeping the value from start-up.
    WriteConfig("[Config]\nAsyncDelayTime=3\n");
    EXPECT_EQ(window.engine->AsyncDelaySetting(), 3);
}

TEST_F(MainWindowTest, TimeZoneSettingPicksARowOfTheTableOrTheLocalZone) {
    struct Case {
        const char* tz;
        const char* setting;
        int seconds;
    };
    // POSIX zone strings count westward, so JST-9 means nine hours ahead of UTC, 32400 seconds,
    // and XST-8:45 means 31500. Setting 0 follows that local zone, setting 9 ignores it and gives
    // 19800, and setting 41 is expected to give the local 32400 again.
    const Case cases[] = {
        {"JST-9", "0", 9 * 3600},
        {"JST-9", "9", 5 * 3600 + 30 * 60},  // row 9 is +05:30
        {"JST-9", "41", 9 * 3600},
        {"XST-8:45", "0", 8 * 3600 + 45 * 60},
    };
    for (const Case& c : cases) {
        // The zone must be in the environment before the window is constructed, and it is put back
        // when the loop body ends, so one case cannot colour the next.
        testsupport::ScopedEnv tz("TZ", c.tz);
        WriteConfig(std::string("[Config]\nTimeZone=") + c.setting + "\n");
        CMainDlg window;  // its construction fills the local row
        // Start is not used here, so the engine that receives the zone has to be supplied by hand
        // before the setting is applied.
        window.engine = std::make_unique<engine::CQlpCtrl>();
        window.ApplyTimeZoneSetting();
        EXPECT_EQ(window.TimeZoneSeconds(), c.seconds) << c.tz << " " << c.setting;
        // One choice is visible in four places that must agree: the offset in seconds, the same
        // offset plus a fixed bias as the code, the engine's zone, and the table row remembered by
        // index.
        EXPECT_EQ(window.TimeZoneCode(), c.seconds + kTimeZoneValueBias) << c.tz << " " << c.setting;
        EXPECT_EQ(window.engine->TimeZone(), c.seconds) << c.tz << " " << c.setting;
        EXPECT_EQ(TimeZoneTable[MainDlgTestAccess::Card(window).timeZoneIndex].seconds, c.seconds)
            << c.tz << " " << c.setting;
    }
}

// The skin's table rows with the place of those the user sees after start-up.
struct TableButton {
    int id;
    bool shown;
    QRect rect;
};

TEST_F(MainWindowTest, SkinLayoutLeavesElevenButtonsVisibleAndTheSlidersChainedAndSet) {
    CMainDlg& window = Start();
    // Eleven rows are shown and fourteen hidden. The hidden ones carry an empty rectangle because
    // their place is not compared; only their visibility is.
    const TableButton table[] = {
        {1033, true, RectFromEdges(14, 242, 94, 292)},  {1030, true, RectFromEdges(14, 368, 94, 418)},
        {1099, true, RectFromEdges(14, 431, 94, 481)},  {1031, true, RectFromEdges(14, 493, 94, 543)},
        {1034, true, RectFromEdges(14, 557, 94, 607)},  {1029, true, RectFromEdges(14, 92, 94, 132)},
        {1028, true, RectFromEdges(14, 168, 94, 208)},  {1049, true, RectFromEdges(14, 620, 94, 670)},
        {1780, true, RectFromEdges(14, 678, 94, 728)},  {1788, true, RectFromEdges(14, 305, 94, 355)},
        {2156, true, RectFromEdges(480, 20, 519, 57)},  {1023, false, {}}, {1022, false, {}}, {1025, false, {}},
        {1024, false, {}}, {1020, false, {}}, {1021, false, {}}, {1026, false, {}}, {1027, false, {}},
        {1225, false, {}}, {1226, false, {}}, {1776, false, {}}, {2216, false, {}}, {1744, false, {}},
        {1048, false, {}},
    };
    for (const TableButton& button : table) {
        EXPECT_EQ(window.Button(button.id).IsVisible(), button.shown) << button.id;
        if (button.shown) {
            EXPECT_EQ(window.Button(button.id).Rect(), button.rect) << button.id;
        }
    }
    EXPECT_EQ(window.Button(2216).Rect(), window.Button(1048).Rect());  // rows 24 and 27 share their place
    EXPECT_EQ(window.Button(1029).Widget()->toolTip(), "Close");
    for (platform::Window* hidden : std::initializer_list<platform::Window*>{
             &window.speedSlider, &window.positionSlider, &window.markBar, &window.verticalVolumeSlider,
             &window.volumeSlider, &window.volumeBar, &window.speedDisplay, &window.browser.monthCalendar,
             &window.browser.hourGrids[0], &window.browser.minuteGrids[1], &window.recordList}) {
        EXPECT_FALSE(hidden->IsVisible()) << hidden->ControlId();
    }

    // The skin has no thumb 185 for the vertical volume slider; the volumes all end at 27.
    EXPECT_TRUE(platform::LoadBitmap(185).isNull());
    EXPECT_EQ(window.volumeBar.GetPos(), 27);
    EXPECT_EQ(window.volumeBar.GetRangeMax(), 27);
    EXPECT_EQ(window.videoCtrlPanel.volumeSlider.GetPos(), 27);
    EXPECT_EQ(window.verticalVolumeSlider.GetPos(), 27);
    EXPECT_EQ(window.volumeBar.Rect(), QRect(123, 592, 744, 60));
    // The main window's slider and the one on the G-sensor panel are linked, so both must start
    // with the same range; a position passed along the chain would otherwise mean something
    // different on each.
    for (const CVxSkinSldButton* slider : {&window.positionSlider, &window.gsensorPanel.positionSlider}) {
        EXPECT_EQ(slider->minimum, 0);
        EXPECT_EQ(slider->maximum, 100);
    }
    for (const CVxSkinSldButton2* bar : {&window.markBar, &window.gsensorPanel.markBar}) {
        EXPECT_EQ(bar->minimum, 0);
        EXPECT_EQ(bar->maximum, 1);
        EXPECT_EQ(bar->thumbValue, (std::array<int, 2>{0, 1}));
    }
    EXPECT_EQ(window.positionSlider.chained, &window.gsensorPanel.positionSlider);
    EXPECT_EQ(window.markBar.chained, &window.gsensorPanel.markBar);
    EXPECT_EQ(window.speedSlider.sliderId, 3);
    // The speed positions run up to 6, the x8 step. The middle ones double each time: 2 is x1/2, 3
    // is x1, 4 is x2 and 5 is x4.
    EXPECT_EQ(window.speedSlider.maximum, 6);
    EXPECT_FALSE(window.speedSlider.thumb.isNull());

    // The strip lies outside the window, at the size of its picture, and the panel's strip follows it.
    const GsensorBar& strip = window.gsensorStrip;
    // Both sides build the rectangle from corner points, so Qt's inclusive bottom-right corner
    // cannot upset the comparison. The edges lie 510 apart across (-489 + 999) and 284 apart down
    // (-715 + 999).
    EXPECT_EQ(QRect(QPoint(strip.left, strip.top), QPoint(strip.right, strip.bottom)),
              QRect(QPoint(-999, -999), QPoint(-489, -715)));
    EXPECT_EQ(strip.columns, 333);
    EXPECT_EQ(strip.xOffset, 0);
    // The link is checked from both ends: the main strip points forward to the panel's strip, and
    // that one points back.
    EXPECT_EQ(strip.chained, &window.gsensorPanel.strip);
    EXPECT_EQ(window.gsensorPanel.strip.chainedBy, &strip);

    EXPECT_EQ(window.speedDisplay.Rect(), QRect(1490, 983, 140, 70));
    // The skin's "000" lasts until the read-outs are first drawn, with the speed of the map's fix.
    window.RedrawOverlay();
    // The number is padded with spaces to three characters, so a speed of zero reads as two spaces
    // and a 0.
    EXPECT_EQ(window.speedDisplay.GetText(), "  0");
    // The two picture areas stand one above the other with the same left and right edges and the
    // same height: 529 - 23 and 1057 - 551 are both 506.
    EXPECT_EQ(MainDlgTestAccess::Skin(window).channelRectA, RectFromEdges(532, 23, 1896, 529));
    EXPECT_EQ(MainDlgTestAccess::Skin(window).channelRectB, RectFromEdges(532, 551, 1896, 1057));
    EXPECT_EQ(window.settingsList.GetItemText(0, 0), "Video Format");
    EXPECT_EQ(window.settingsList.GetItemText(5, 0), "Audio Recording");
    EXPECT_EQ(window.Rect(), FullScreenRect());
}

TEST_F(MainWindowTest, DrawsTheSkinBackgroundAndTheButtonStrips) {
    CMainDlg& window = Start();
    const QImage shot = qttest::Render(window.Widget());
    // The conversion to RGB32 makes every pixel opaque, so that the alpha stored in the picture
    // file cannot make equal colours compare as different.
    const QImage background = platform::LoadBitmap(2064).convertToFormat(QImage::Format_RGB32);
    // Points of the skin that no child window covers: the docked map takes the skin's map area.
    for (QPoint point : {QPoint(100, 40), QPoint(450, 790), QPoint(110, 20)}) {
        EXPECT_EQ(shot.pixel(point), background.pixel(point)) << point.x() << "," << point.y();
    }
    const QImage close = platform::LoadBitmap(136).convertToFormat(QImage::Format_RGB32);
    // The button stands at (14, 92), so window pixel (54, 112) must match pixel (40, 20) of the
    // strip, which lies in its first frame.
    EXPECT_EQ(shot.pixel(14 + 40, 92 + 20), close.pixel(40, 20));  // frame 0 of the close button's strip
}

TEST_F(MainWindowTest, FullScreenTwiceReturnsTo1024By768AtTheOrigin) {
    CMainDlg& window = Start();
    ASSERT_EQ(window.Rect(), FullScreenRect());
    window.OnFullScreen();
    EXPECT_EQ(window.Rect(), QRect(0, 0, 1024, 768));
    // Moving the window while it is small shows that the small size is fixed and not remembered:
    // leaving full screen again gives 1024 by 768 at the origin, not the 900 by 700 set here.
    window.Move(QRect(40, 30, 900, 700));
    window.OnFullScreen();
    EXPECT_EQ(window.Rect(), FullScreenRect());
    window.OnFullScreen();
    EXPECT_EQ(window.Rect(), QRect(0, 0, 1024, 768));
}

class KeysTest : public MainWindowTest {
protected:
    // The commands sent to the window, by id.
    void CountCommands(CMainDlg& window) {
        // Ids are appended as the commands arrive, so a test can compare their order and number in
        // one go. The handlers keep a pointer to the fixture and must not run after it is gone.
        for (int id : {CMainDlg::kPause, CMainDlg::kStop, CMainDlg::kPlay, CMainDlg::kBackwardPlay}) {
            window.HandleCommand(id, [this, id] { commands_.push_back(id); });
        }
    }
    static void Press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // sendEvent delivers at once and does not take ownership, which is why the event may live
        // on the stack. It also passes through application-wide event filters, as a real key press
        // would.
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(widget, &press);
    }

    std::vector<int> commands_;
};

TEST_F(KeysTest, SpaceEscapeAndEnterAreSwallowedAndF6TogglesTheVersionPanel) {
    CMainDlg& window = Start();
    int closes = 0;
    window.HandleCommand(CMainDlg::kClose, [&] { ++closes; });
    QWidget* closeButton = window.Button(CMainDlg::kClose).Widget();
    // The close button gets the focus because that is the worst case: a Space or Enter that
    // slipped through could press it and close the window.
    closeButton->setFocus();
    for (int key : {int(Qt::Key_Space), int(Qt::Key_Escape), int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        Press(closeButton, key);
        // The same key is also given straight to the window's filter, where true means that the
        // key goes no further.
        EXPECT_TRUE(window.PreTranslateKey(key, Qt::NoModifier)) << key;
    }
    // A close command might only have been queued, so pending events are run before the count is
    // read.
    qttest::ProcessPending();
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(window.IsVisible());

    ASSERT_TRUE(window.versionInfo.IsCreated());
    EXPECT_FALSE(window.versionInfo.IsVisible());
    Press(closeButton, Qt::Key_F6);
    EXPECT_EQ(window.versionInfo.shownState, CVersionInfo::kShown);
    EXPECT_TRUE(window.versionInfo.IsVisible());
    const QPoint offCentre = window.versionInfo.Rect().center() - window.Rect().center();
    EXPECT_LE(offCentre.manhattanLength(), 2);  // halves are truncated
    Press(closeButton, Qt::Key_F6);
    EXPECT_EQ(window.versionInfo.shownState, CVersionInfo::kHidden);
    EXPECT_FALSE(window.versionInfo.IsVisible());
}

TEST_F(KeysTest, CtrlShiftLettersSendTransportCommandsAndStepTheSpeed) {
    CMainDlg& window = Start();
    CountCommands(window);
    const auto ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    EXPECT_FALSE(window.PreTranslateKey(Qt::Key_G, ctrlShift));
    EXPECT_FALSE(window.PreTranslateKey(Qt::Key_G, Qt::ControlModifier));  // Ctrl alone: nothing
    EXPECT_FALSE(window.PreTranslateKey(Qt::Key_G, Qt::ShiftModifier));
    window.PreTranslateKey(Qt::Key_F, ctrlShift);
    window.PreTranslateKey(Qt::Key_J, ctrlShift);
    window.PreTranslateKey(Qt::Key_J, ctrlShift);
    window.PreTranslateKey(Qt::Key_H, ctrlShift);
    // The list must match in order and length, so a command sent by either of the two presses with
    // only one modifier would show up as an extra entry.
    EXPECT_EQ(commands_, (std::vector<int>{CMainDlg::kStop, CMainDlg::kPause, CMainDlg::kBackwardPlay,
                                           CMainDlg::kPlay, CMainDlg::kPlay}));

    // From x2 one step slower is x1, which also moves the seek one second on from the picture shown.
    EngineStateAccess::SetPlayTime(*window.engine, 0, 1000);
    window.speedSlider.SetPos(4);
    window.PreTranslateKey(Qt::Key_K, ctrlShift);
    EXPECT_EQ(window.engine->PendingSeek().position.seconds, 1001);
    EXPECT_TRUE(window.engine->SeekWaits());
    window.speedSlider.SetPos(6);
    window.PreTranslateKey(Qt::Key_K, ctrlShift);  // x8 to x4: no seek
    window.speedSlider.SetPos(2);
    window.PreTranslateKey(Qt::Key_L, ctrlShift);  // x1/2 to x1: a second from the pending seek
    EXPECT_EQ(window.engine->PendingSeek().position.seconds, 1002);
}

// Answers every message box with OK and counts them.
class AnswerOk final : public platform::UserPrompts {
public:
    int MessageBox(QWidget*, const QString&, const QString&, unsigned) override {
        ++asked;
        return platform::kIdOk;
    }
    // The remaining prompts act as if the user had chosen nothing.
    std::optional<std::filesystem::path> PickOpenFile(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<std::filesystem::path> PickFolder(QWidget*, const QString&) override { return {}; }
    bool OpenUrl(const QString&) override { return false; }
    int asked = 0;
};

TEST_F(MainWindowTest, CloseButtonWaitsForTheFormatToolAndTheSettingsAndAsksDuringABackup) {
    CMainDlg& window = Start();
    // Either flag alone must block closing. One is tried through the handler and the other through
    // the command id, so both ways in are covered.
    MainDlgTestAccess::Card(window).formatToolOpen = 1;
    window.OnCloseButton();
    EXPECT_TRUE(window.IsVisible());
    MainDlgTestAccess::Card(window).formatToolOpen = 0;
    MainDlgTestAccess::Card(window).settingsOpen = 1;
    window.SendCommand(CMainDlg::kClose);
    EXPECT_TRUE(window.IsVisible());
    MainDlgTestAccess::Card(window).settingsOpen = 0;

    // A backup runs: Cancel keeps the window and the copy.
    qttest::FakePrompts cancel;
    platform::SetPrompts(&cancel);
    window.SetFolderBackupRunning(1);
    // Written by the worker and read by this thread, hence atomic. It turns false only after the
    // worker's endless sleep has been broken off, so it tells whether the backup was really
    // stopped.
    std::atomic<bool> copying{true};
    ASSERT_TRUE(window.diskDlg.workers.Start([&] {
        window.diskDlg.workers.Sleep(platform::kWaitForever);
        copying.store(false);
    }));
    window.OnCancel();  // the window manager's close
    ASSERT_EQ(cancel.shown.size(), 1u);
    // The flags also hold other bits, such as an icon, so the button bits are masked out before
    // they are compared.
    EXPECT_EQ(cancel.shown[0].flags & platform::mb::kButtonMask, platform::mb::kOkCancel);
    EXPECT_TRUE(window.IsVisible());
    EXPECT_TRUE(copying.load());

    // OK stops the copy, then closes.
    AnswerOk ok;
    platform::SetPrompts(&ok);
    window.OnCloseButton();
    EXPECT_EQ(ok.asked, 1);
    // No waiting is needed here: the close handler must have stopped and joined the worker before
    // it returned.
    EXPECT_FALSE(copying.load());
    EXPECT_EQ(window.diskDlg.workers.Running(), 0);
    EXPECT_FALSE(window.FolderBackupRunning());
    EXPECT_FALSE(window.IsVisible());
}

TEST_F(MainWindowTest, TeardownStopsTheTimerAndJoinsTheWorkersBeforeTheEngineGoes) {
    CMainDlg& window = Start();
    // Both flags start as false, so a worker that was never woken, or woke too late, fails the
    // test just as a wrong order does.
    struct Seen {
        std::atomic<bool> engineThere{false};
        std::atomic<bool> timerStopped{false};
    };
    Seen ownWorker, sourceWorker;
    auto watch = [&window](platform::WorkerGroup& group, Seen& seen) {
        return [&window, &group, &seen] {
            // The sleep ends only when teardown stops the group, so what follows records the state
            // of the window at that very moment: the engine must still exist and the timer must
            // already be gone.
            group.Sleep(platform::kWaitForever);
            seen.engineThere.store(window.engine != nullptr);
            // Read here without the user-interface thread's help: DestroyWindow waits for this worker.
            seen.timerStopped.store(!window.TimerInterval(CMainDlg::kTimerId).has_value());
        };
    };
    // One worker runs in the main window's group and one in the source dialog's, because teardown
    // has to join both groups before it frees the engine.
    ASSERT_TRUE(window.workers.Start(watch(window.workers, ownWorker)));
    ASSERT_TRUE(window.diskDlg.workers.Start(watch(window.diskDlg.workers, sourceWorker)));

    window.DestroyWindow();
    for (const Seen* seen : {&ownWorker, &sourceWorker}) {
        EXPECT_TRUE(seen->engineThere.load());
        EXPECT_TRUE(seen->timerStopped.load());
    }
    EXPECT_EQ(window.engine, nullptr);
    EXPECT_FALSE(window.channelWindows[0].IsCreated());
    EXPECT_FALSE(window.channelWindows[1].IsCreated());
    EXPECT_FALSE(window.IsCreated());
    // The channel views outlive the window, as the engine they were handed to might still use them.
    EXPECT_NE(window.channelWindows[0].Surface(), nullptr);
}

}  // namespace
}  // namespace mainwindowtest
