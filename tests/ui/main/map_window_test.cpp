// The map window on a recording page: what its scripts say and when, which page it loads, how its view follows
// its size, and the route replay on its worker.
#include <gtest/gtest.h>

#include <QLabel>
#include <QString>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>

#include "app/app_environment.h"
#include "tests/platform_qt/qt_test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/main/map_window_fakes.h"
#include "ui/main/edge_browser_app_dlg.h"

namespace {

using maptest::FakeMapOwner;
using maptest::RecordingViews;

// Drives the map window with a recorded page in place of a web engine and a fake owner in place of
// the window that shows its read-outs. The fixture points ProgramFolder at a temp folder; tests
// open the window, feed it sentences or track points, then compare the scripts on the page and the
// points the owner was shown. A replay runs on a worker but its points arrive through the Qt event
// queue, so replay tests must pump events before they look. Holds in the owner and waits that pass
// at once make those runs repeatable; kCapMs bounds the pumping.
constexpr int kCapMs = 30'000;

// An RMC sentence at a position given in whole and half degrees (north, east).
std::string Rmc(const char* latitude, const char* longitude) {
    // The digits are degrees followed by minutes: 0530.000 is 5 + 30/60 = 5.5 and 4715.000 is
    // 47.25. The closing *6A stays the same while the position changes, so the tests count on
    // AddRouteFix taking a sentence whose checksum does not match.
    return std::string("$GPRMC,123519,A,") + latitude + ",N," + longitude + ",E,010.0,090.0,230394,003.1,W,A*6A";
}

// A program folder of its own, with the page files a map window could load.
class MapWindowTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so VANTOR2_HOME already names the temp folder
    // when the new AppEnvironment is made. The old value is kept because ProgramFolder is a global
    // that outlives the test.
    MapWindowTest() {
        saved_ = ProgramFolder;
        ProgramFolder = AppEnvironment();
        for (const char* page : {"mapdlg_osm.htm", "mapdlg_google.htm"}) std::ofstream(folder_.path() / page) << "map";
    }
    // The window goes first, while the page, the owner and the temp ProgramFolder it worked with
    // are still in place; only then does the global get its old value back.
    ~MapWindowTest() override {
        map_.DestroyWindow();
        ProgramFolder = saved_;
    }

    // Binary mode keeps the \r\n of the test texts as written; text mode on Windows would turn it
    // into \r\r\n.
    void WriteConfig(const std::string& text) { std::ofstream(folder_.path() / "Config.ini", std::ios::binary) << text; }

    CEdgeBrowserAppDlg& Open() {
        // EXPECT and not ASSERT: a gtest ASSERT returns without a value, which does not compile in
        // a function that returns a reference.
        EXPECT_TRUE(map_.Create());
        map_.StartWebView();
        return map_;
    }

    testsupport::TempFolder folder_;
    // Declaration order matters from folder_ down: home_ needs its path, page_ refers into views_,
    // and map_ takes owner_, so map_ comes last and is destroyed first.
    testsupport::ScopedEnv home_{"VANTOR2_HOME", folder_.path().string()};
    AppEnvironment saved_;
    RecordingViews views_;
    maptest::RecordedPage& page_ = views_.page;
    FakeMapOwner owner_;
    CEdgeBrowserAppDlg map_{nullptr, owner_};
};

// page_.ready is left as it was made, where later tests set it to get scripts recorded. The empty
// pendingScript shows that the scripts are not queued for later either. Both sentences still reach
// map.fix, which ends at the second position.
TEST_F(MapWindowTest, ScriptsMadeBeforeThePageLoadedAreDroppedWhileTheFixStillMoves) {
    CEdgeBrowserAppDlg& map = Open();
    map.ResetMap();
    ASSERT_TRUE(map.AddRouteFix(Rmc("0530.000", "00830.000"), 0));
    ASSERT_TRUE(map.AddRouteFix(Rmc("4715.000", "00830.000"), 0));
    EXPECT_TRUE(page_.scripts.empty());
    EXPECT_TRUE(map.pendingScript.isEmpty());
    EXPECT_DOUBLE_EQ(map.fix.latitude, 47.25);
    EXPECT_DOUBLE_EQ(map.fix.longitude, 8.5);
}

// The first fix after a reset sends clearPaths() and no position, so the same sentence is given
// twice to see 5.5 north reach the page. From the second fix on, a sentence that is taken adds one
// refreshMap call.
TEST_F(MapWindowTest, AResetClearsThePageAndTheFirstFixOnlyClearsItsPaths) {
    CEdgeBrowserAppDlg& map = Open();
    page_.ready = true;
    map.ResetMap();
    EXPECT_EQ(page_.scripts, (std::vector<QString>{"setMap()", "refreshMap('0','0','clear')"}));
    EXPECT_EQ(owner_.overlayRedraws, 2) << "both refreshes of the reset redraw the read-outs";

    page_.scripts.clear();
    ASSERT_TRUE(map.AddRouteFix(Rmc("0530.000", "00830.000"), 0));
    EXPECT_EQ(page_.scripts, std::vector<QString>{"clearPaths()"});
    ASSERT_TRUE(map.AddRouteFix(Rmc("0530.000", "00830.000"), 0));
    ASSERT_TRUE(map.AddRouteFix(Rmc("4715.000", "00830.000"), 0));
    EXPECT_EQ(page_.scripts, (std::vector<QString>{"clearPaths()", "refreshMap('  8.500000', ' 5.500000', 'running')",
                                                    "refreshMap('  8.500000', '47.250000', 'running')"}));
    EXPECT_TRUE(map.pendingScript.isEmpty());

    // Status V in an RMC sentence marks the position as not valid, so AddRouteFix returns false
    // and the script count stays at the three made before.
    EXPECT_FALSE(map.AddRouteFix("$GPRMC,123519,V,4715.000,N,00830.000,E,010.0,090.0,230394,,,A*6A", 0));
    EXPECT_EQ(page_.scripts.size(), 3u) << "a refused sentence leaves the page alone";
}

// Longitude is padded to ten characters and latitude to nine, so 8.5 gets two leading spaces and
// 5.5 gets one. These are least widths: -122.419400 takes eleven characters and -33.500000 takes
// ten, and neither is cut.
TEST(MapRefreshScriptTest, WritesBothCoordinatesWithSixDecimalsRightAlignedAndTheStatus) {
    struct Case {
        double longitude, latitude;
        const char* status;
        const char* script;
    };
    const Case cases[] = {
        {8.5, 5.5, "running", "refreshMap('  8.500000', ' 5.500000', 'running')"},
        {8.5, 47.25, "running", "refreshMap('  8.500000', '47.250000', 'running')"},
        {-122.4194, -33.5, "stopped", "refreshMap('-122.419400', '-33.500000', 'stopped')"},
        {0, 0, "running", "refreshMap('  0.000000', ' 0.000000', 'running')"},
    };
    for (const Case& c : cases) EXPECT_EQ(MapRefreshScript(c.longitude, c.latitude, c.status), c.script);
}

TEST_F(MapWindowTest, LoadsTheMapPageOfTheSettingFromTheProgramFolderNotTheCurrentOne) {
    // Pages of the same names in the folder the player was started from must not be the ones loaded.
    testsupport::TempFolder startedFrom;
    for (const char* name : {"mapdlg_osm.htm", "mapdlg_google.htm"}) std::ofstream(startedFrom.path() / name) << "decoy";
    const std::filesystem::path before = std::filesystem::current_path();
    // From here a relative page path would resolve to a decoy, so comparing the loaded path with
    // folder_ tells the two folders apart.
    std::filesystem::current_path(startedFrom.path());

    struct Case {
        const char* config;
        const char* page;
    };
    // Without a setting, and with the value 2 that names neither page, the window falls back to
    // the same page as 0.
    const Case cases[] = {
        {"", "mapdlg_osm.htm"},
        {"[Config]\r\nUsedMapType=0\r\n", "mapdlg_osm.htm"},
        {"[Config]\r\nUsedMapType=1\r\n", "mapdlg_google.htm"},
        {"[Config]\r\nUsedMapType=2\r\n", "mapdlg_osm.htm"},
    };
    for (const Case& c : cases) {
        // The file is rewritten before each window is made and ProgramFolder is not reloaded, so
        // the window has to read the setting from disk itself.
        WriteConfig(c.config);
        CEdgeBrowserAppDlg map(nullptr, owner_);
        ASSERT_TRUE(map.Create());
        map.StartWebView();
        EXPECT_EQ(page_.loaded, folder_.path() / c.page) << c.config;
        map.DestroyWindow();
    }
    // The current folder belongs to the whole process, so later tests would inherit startedFrom if
    // it were left set.
    std::filesystem::current_path(before);
}

// The line the window shows in place of the map, when it shows one.
QString Notice(CEdgeBrowserAppDlg& map) {
    // isVisible() is true only when the label and its parents are shown, so a test must call
    // Show(true) on the window before it asks for the line.
    for (QLabel* label : map.Widget()->findChildren<QLabel*>()) {
        if (label->isVisible()) return label->text();
    }
    // A null QString compares equal to "", which is what the case with a loading page expects.
    return {};
}

// Where the map cannot be shown the window says why in one line, in the user's language, and no box interrupts
// playback; the fixes go on reaching the read-outs.
TEST_F(MapWindowTest, SaysInOneLineWhyTheMapCannotBeShown) {
    qttest::FakePrompts prompts;
    platform::SetPrompts(&prompts);
    struct Case {
        const char* name;
        std::function<void()> before;      // before the window is made
        std::function<void(maptest::RecordedPage&)> after;  // once it is shown
        const char* line;
        // Web views made by the end of the case. It stays 0 when the page or the engine is
        // missing, since no view is made then, and is 1 when the engine fails only after the view
        // exists.
        int views;
    };
    const Case cases[] = {
        {"the map page is missing", [&] { std::filesystem::remove(folder_.path() / "mapdlg_osm.htm"); }, nullptr,
         "No map: its page is missing", 0},
        {"a folder in place of the page",
         [&] {
             std::filesystem::remove(folder_.path() / "mapdlg_osm.htm");
             std::filesystem::create_directory(folder_.path() / "mapdlg_osm.htm");
         },
         nullptr, "No map: its page is missing", 0},
        {"no web engine", [] { platform::SetWebViewMaker({}); }, nullptr, "No map: the web engine did not start", 0},
        {"the engine fails after the view was made", nullptr, [](maptest::RecordedPage& page) { page.fail(); },
         "No map: the web engine did not start", 1},
        {"the page loads", nullptr, nullptr, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made before c.before() runs, so that the case without an engine can clear the maker
        // afterwards. A new one per case starts the view count at zero and puts a maker back for
        // the cases that follow.
        RecordingViews views;
        if (c.before) c.before();
        CEdgeBrowserAppDlg map(nullptr, owner_);
        ASSERT_TRUE(map.Create());
        map.Show(true);
        map.StartWebView();
        if (c.after) c.after(views.page);
        qttest::ProcessPending();
        EXPECT_EQ(views.page.views, c.views);
        EXPECT_EQ(Notice(map), c.line);
        if (*c.line) {
            QLabel* label = map.Widget()->findChild<QLabel*>();
            EXPECT_EQ(label->geometry(), map.ClientRect()) << "the line stands in the middle of the window";
        }
        map.ResetMap();
        EXPECT_TRUE(map.AddRouteFix(Rmc("4715.000", "00830.000"), 0));
        EXPECT_DOUBLE_EQ(map.fix.latitude, 47.25);
        map.DestroyWindow();
        // remove_all copes with each state a case can leave here: a file, a folder or nothing. The
        // page is then written again, so the next case starts with a page that can load.
        std::filesystem::remove_all(folder_.path() / "mapdlg_osm.htm");
        std::ofstream(folder_.path() / "mapdlg_osm.htm") << "map";
    }
    EXPECT_TRUE(prompts.shown.empty());
    platform::SetPrompts(nullptr);
}

TEST_F(MapWindowTest, TheWebViewComesOnlyWhenStartedAndOnce) {
    ASSERT_TRUE(map_.Create());
    EXPECT_EQ(page_.views, 0);
    EXPECT_FALSE(map_.WebViewStarted());
    // Create alone makes no view. The second StartWebView call finds the first one's view and
    // leaves the count at 1.
    map_.StartWebView();
    map_.StartWebView();
    EXPECT_EQ(page_.views, 1);
    EXPECT_TRUE(map_.WebViewStarted());
    EXPECT_EQ(page_.loaded, folder_.path() / "mapdlg_osm.htm");
}

TEST_F(MapWindowTest, TheLineIsInTheUsersLanguage) {
    std::filesystem::create_directories(folder_.path() / "Language");
    std::ofstream(folder_.path() / "Language" / "de_DE.ini")
        << "[Language String]\r\nNo map: its page is missing=Keine Karte: ihre Seite fehlt\r\n";
    WriteConfig("[Config]\r\nLanguage_File=de_DE\r\n");
    // Both files must be written by now: Config.ini names the language file, and its entries are
    // looked up by the English line.
    LoadLanguageFiles();
    std::filesystem::remove(folder_.path() / "mapdlg_osm.htm");
    CEdgeBrowserAppDlg& map = Open();
    map.Show(true);
    EXPECT_EQ(Notice(map), "Keine Karte: ihre Seite fehlt");
}

TEST_F(MapWindowTest, TheViewFillsTheWindowWhereverItIsPlacedAndFloats) {
    CEdgeBrowserAppDlg& map = Open();
    ASSERT_EQ(page_.views, 1);
    // The second and third places share a corner and differ in size, so a view that followed only
    // moves would fail. The bounds are relative to the window, hence a corner of 0,0 for each
    // place.
    for (const QRect& place : {QRect(115, 72, 401, 302), QRect(532, 23, 469, 351), QRect(532, 23, 1364, 507)}) {
        map.placement = place;
        map.FloatMapWindow();
        qttest::ProcessPending();
        EXPECT_EQ(map.floating, 1);
        EXPECT_TRUE(map.Widget()->isWindow());
        EXPECT_EQ(page_.bounds, QRect(QPoint(0, 0), place.size())) << place.x() << "," << place.y();
    }
}

TEST(ViewComponentTest, ScalesTheSizesInSinglePrecisionAndKeepsTheCorner) {
    struct Case {
        QRect bounds;
        float scale, zoom;
        QRect scaled;
    };
    // Width and height are multiplied by scale and zoom and the fraction is cut, not rounded: 401
    // x 0.5 = 200.5 gives 200, and 7 x 1.5 x 1.5 = 15.75 gives 15.
    const Case cases[] = {
        {QRect(10, 20, 401, 302), 1.0f, 1.0f, QRect(10, 20, 401, 302)},
        {QRect(10, 20, 401, 303), 0.5f, 1.0f, QRect(10, 20, 200, 151)},
        {QRect(0, 0, 3, 7), 1.5f, 1.5f, QRect(0, 0, 6, 15)},
        // 10 x 0.7f is 6.99999988 exactly, which single precision rounds to 7 before the cut; double would give 6.
        {QRect(5, 5, 10, 10), 0.7f, 1.0f, QRect(5, 5, 7, 7)},
    };
    for (const Case& c : cases) EXPECT_EQ(ScaledBounds(c.bounds, c.scale, c.zoom), c.scaled) << c.scale << c.zoom;

    maptest::RecordedPage page;
    maptest::RecordingWebView view(page);
    // A rectangle that is not empty goes in first, so the empty one seen after construction must
    // come from ViewComponent itself.
    page.bounds = QRect(1, 1, 1, 1);
    ViewComponent component(view);
    EXPECT_TRUE(page.bounds.isEmpty()) << "no place until the window's first layout";
    component.SetBounds(QRect(0, 0, 640, 480));
    EXPECT_EQ(page.bounds, QRect(0, 0, 640, 480));
}

// Waits of the route replay that pass at once and are written down.
class RecordedWaits final : public platform::TickSource {
public:
    RecordedWaits() { platform::SetTickSource(this); }
    ~RecordedWaits() override { platform::SetTickSource(nullptr); }

    uint32_t Now() override { return 0; }
    void Sleep(uint32_t) override {}
    // The replay's worker calls this while Waits() is read on the test's thread, hence the lock in
    // both. The zero returned makes the wait pass at once; the milliseconds asked for are what the
    // pace test compares.
    std::chrono::microseconds WaitDuration(uint32_t milliseconds) override {
        std::lock_guard lock(mutex_);
        waits_.push_back(milliseconds);
        return std::chrono::microseconds(0);
    }
    std::vector<uint32_t> Waits() {
        std::lock_guard lock(mutex_);
        return waits_;
    }

private:
    std::mutex mutex_;
    std::vector<uint32_t> waits_;
};

engine::TrackPoint Point(double latitude, double longitude, uint8_t noFix = 0) {
    engine::TrackPoint point;
    point.latitude = latitude;
    point.longitude = longitude;
    // Not zero, so that a speed of 0 in map_.fix after a replay shows that the end of the replay
    // cleared it.
    point.speed = 30;
    point.heading = 90;
    point.noFix = noFix;
    return point;
}

class RouteReplayTest : public MapWindowTest {
protected:
    void SetUp() override {
        Open();
        page_.ready = true;
    }
    // A segment without a time range, which the ordinals pass over, and one of `points` points along a meridian.
    void FillRoute(int points) {
        // Its start and end are both 5, an empty range, so ordinal 0 means the segment at index 1.
        // Tests that use this route thereby check that ordinals are not plain indexes.
        map_.route.segments.push_back({{Point(1, 1)}, 5, 5});
        engine::TrackSegment& segment = map_.route.segments.emplace_back();
        segment.rangeStart = 100;
        segment.rangeEnd = 200;
        for (int i = 0; i < points; ++i) segment.points.push_back(Point(47 + i / 100.0, 8.5));
    }
    // Ends the worker while waits_ still exists. The base destructor also destroys the window, but
    // it runs after the members of this class are gone, too late for a worker still asking for its
    // waits.
    void TearDown() override { map_.DestroyWindow(); }
    // The worker has ended and everything it handed over has run.
    bool Finished() {
        // The worker can end with points still in the event queue, so one more round of events
        // follows before the results are read.
        if (!qttest::ProcessUntil([&] { return !map_.ReplayRunning(); }, kCapMs)) return false;
        qttest::ProcessPending();
        return true;
    }
    std::vector<QString> RouteScripts() const {
        std::vector<QString> route;
        for (const QString& script : page_.scripts) {
            if (script.contains("running")) route.push_back(script);
        }
        return route;
    }

    RecordedWaits waits_;
};

TEST_F(RouteReplayTest, AnEmptyStoreEndsTheReplayAtOnce) {
    // Called directly on the test's thread first: with no segment to play it returns 0 without
    // waiting for anything.
    EXPECT_EQ(map_.RoutePlaybackThread(), 0);
    map_.StartRoutePlayback(0);
    ASSERT_TRUE(qttest::ProcessUntil([&] { return !map_.ReplayRunning(); }, kCapMs));
    qttest::ProcessPending();
    EXPECT_EQ(owner_.replayedPoints, -1) << "the slider keeps its range";
    EXPECT_TRUE(owner_.shownPoints.empty());
}

TEST_F(RouteReplayTest, ShowsEachPointWithAFixAtThePaceOfThePlayRate) {
    // The wait is 200 ms divided by the rate: 200 / 8 = 25 and 200 / 0.125 = 1600. Three points
    // give two waits, because the one without a fix is passed over without a wait.
    const std::pair<double, uint32_t> rates[] = {{8.0, 25}, {1.0, 200}, {0.125, 1600}};
    map_.route.segments.push_back({{Point(47, 8.5), Point(0, 0, 1), Point(47.25, 8.5)}, 100, 200});
    for (const auto& [rate, pace] : rates) {
        // The recorder keeps the waits of all rates in one list, so only those added after this
        // mark belong to the current one.
        const size_t waitsBefore = waits_.Waits().size();
        owner_.shownPoints.clear();
        page_.scripts.clear();
        map_.SetReplaySpeed(rate);
        map_.StartRoutePlayback(0);
        ASSERT_TRUE(Finished()) << rate;
        const std::vector<uint32_t> waits = waits_.Waits();
        EXPECT_EQ(std::vector<uint32_t>(waits.begin() + long(waitsBefore), waits.end()),
                  (std::vector<uint32_t>{pace, pace}))
            << rate;
        EXPECT_EQ(owner_.replayedPoints, 3);
        EXPECT_EQ(owner_.shownPoints, (std::vector<int>{0, 2})) << "the point without a fix is passed over";
        EXPECT_EQ(RouteScripts(), (std::vector<QString>{"refreshMap('  8.500000', '47.000000', 'running')",
                                                        "refreshMap('  8.500000', '47.250000', 'running')"}));
        EXPECT_TRUE(map_.ReplayFinished());
        EXPECT_EQ(map_.ReplaySegment(), -1);
        EXPECT_EQ(map_.fix.speedKnots, 0);
    }
    // The result is the same step as for a rate of 1.
    EXPECT_EQ(ReplayStepMs(0), 200u) << "a rate of 0 never divides";
}

TEST_F(RouteReplayTest, APausedReplayStepsOnePointAtATimeAndGoesOnWhenResumed) {
    FillRoute(4);
    // The owner's hold stops the worker at a known place, so the pause is in force before the
    // release lets it go on. Without it the replay, whose waits take no time, could be over before
    // PauseReplay is called.
    owner_.Hold(1);
    map_.StartRoutePlayback(0);
    ASSERT_TRUE(owner_.WaitUntilHeld());
    map_.PauseReplay();
    owner_.Release();
    ASSERT_TRUE(qttest::ProcessUntil([&] { return owner_.shownPoints.size() == 1; }, kCapMs));

    map_.StepReplay();
    ASSERT_TRUE(qttest::ProcessUntil([&] { return owner_.shownPoints.size() == 2; }, kCapMs));
    EXPECT_TRUE(map_.ReplayPaused()) << "the step holds the replay again";
    EXPECT_FALSE(map_.ReplayStepPending());
    EXPECT_TRUE(map_.ReplayRunning());

    map_.ResumeReplay();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(owner_.shownPoints, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(map_.ReplaySegment(), -1);
}

TEST_F(RouteReplayTest, AJumpGoesOnFromThatPointAndOnePastTheEndShowsTheLast) {
    FillRoute(6);
    owner_.Hold(1);
    map_.StartRoutePlayback(0);
    ASSERT_TRUE(owner_.WaitUntilHeld());
    // The jump replaces the next point, so 1 to 3 are left out and the replay runs on from 4 to
    // the end.
    map_.JumpReplay(4);
    owner_.Release();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(owner_.shownPoints, (std::vector<int>{0, 4, 5}));

    owner_.shownPoints.clear();
    owner_.Hold(4);
    map_.StartRoutePlayback(0);
    ASSERT_TRUE(owner_.WaitUntilHeld());
    // Six points have the indexes 0 to 5, so 6 lies one past the end and is brought back to 5.
    map_.JumpReplay(6);
    owner_.Release();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(owner_.shownPoints, (std::vector<int>{0, 5})) << "the slider's end is the last point";
}

TEST_F(RouteReplayTest, LeavingTheMapEndsTheReplayAfterThePointShown) {
    FillRoute(5);
    // Set before the start, yet point 0 is still shown: the mode ends the replay after a point and
    // does not keep it from starting.
    owner_.inReplayMode = false;
    map_.StartRoutePlayback(0);
    ASSERT_TRUE(Finished());
    EXPECT_EQ(owner_.shownPoints, std::vector<int>{0});
}

TEST_F(RouteReplayTest, ARestartOrTheWindowGoingEndsTheRunningReplayAndWaitsForIt) {
    FillRoute(3);
    owner_.Hold(1);
    map_.StartRoutePlayback(0);
    ASSERT_TRUE(owner_.WaitUntilHeld());
    // Paused before the release, the first replay still has two of its three points to go and
    // cannot finish by itself, so the restart below has to end it.
    map_.PauseReplay();
    owner_.Release();

    // The first replay's point 0 was handed over but has not run when the second replay starts: it is dropped.
    owner_.Hold(2);
    map_.StartRoutePlayback(0);
    EXPECT_EQ(map_.ReplaySegment(), 1) << "ordinal 0 is the first segment with a time range";
    EXPECT_FALSE(map_.ReplayPaused()) << "the new replay starts unpaused";
    ASSERT_TRUE(owner_.WaitUntilHeld());
    qttest::ProcessPending();
    // A point left over from the first replay would make this {0, 0} and the script count two.
    EXPECT_EQ(owner_.shownPoints, std::vector<int>{0});
    EXPECT_EQ(RouteScripts().size(), 1u);

    map_.PauseReplay();
    owner_.Release();
    // The worker is paused at this point, so DestroyWindow has to wake it as well as wait for it.
    // No events are pumped before the checks, which shows that the wait happens inside the call.
    map_.DestroyWindow();
    EXPECT_FALSE(map_.ReplayRunning());
    EXPECT_TRUE(map_.ReplayFinished());
}

}  // namespace
