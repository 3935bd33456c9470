// The main window's map commands on a recording page: the list/map swap, floating and docking, the side panels'
// care for the docked map, the record list's double click, the map-key button and the route replay's slider.
#include <QLineEdit>
#include <QPushButton>
#include <fstream>

#include "tests/ui/main/main_window_fixture.h"
#include "tests/ui/main/map_window_fakes.h"

namespace mainwindowtest {
namespace {

// Upper limit in milliseconds for waiting on the event loop. A wait ends as soon as its condition
// holds, so the full time is spent only when a test fails.
constexpr int kCapMs = 30'000;

class MapCommandsTest : public MainWindowTest {
protected:
    void SetUp() override {
        // The prompts and the map page are in place before Start, so nothing during start-up can
        // open a real message box or miss the file. The recording view maker is installed even
        // earlier, when the fixture's members are constructed.
        platform::SetPrompts(&prompts_);
        std::ofstream(folder_ / "mapdlg_osm.htm") << "map";
        Start();
        // The map as it is once a recording's pictures show.
        map().StartWebView();
        page_.ready = true;
    }
    // The window goes before the views it records into.
    void TearDown() override {
        // The window belongs to the base fixture, whose members are destroyed after those of this
        // class. Left to the destructors, it would outlive the page that its view writes to.
        window_->DestroyWindow();
        window_.reset();
    }
    CMainDlg& window() { return *window_; }
    CEdgeBrowserAppDlg& map() { return window_->mapWindow; }
    bool Ran(const QString& script) const {
        // Matches the whole script text, and looks back only as far as the last time a test
        // cleared the list.
        return std::find(page_.scripts.begin(), page_.scripts.end(), script) != page_.scripts.end();
    }
    // The window laid out for a client area of that size.
    void Resize(QSize size) {
        window().Move(QRect(window().Rect().topLeft(), size));
        const QRect first = ChannelWindowGeometry(size, window().ChannelLayout()).first;
        // The layout may follow the move later, so this waits until the first channel's place
        // matches the geometry computed for the new size. A failed ASSERT leaves only this helper,
        // so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(qttest::ProcessUntil([&] { return window().channelWindows[0].dockRect == first; }, kCapMs));
    }
    void ExpectViewFillsTheMap() {
        qttest::ProcessPending();
        // The view's bounds are relative to the map window, so they start at (0, 0) wherever the
        // map itself stands.
        EXPECT_EQ(page_.bounds, QRect(QPoint(0, 0), map().Rect().size()));
    }

    maptest::RecordingViews views_;
    // Refers into views_ and therefore has to stay declared after it, as members are initialised
    // in that order.
    maptest::RecordedPage& page_ = views_.page;
    qttest::FakePrompts prompts_;
};

TEST_F(MapCommandsTest, TheSwapOnALockedCardOnlySaysSo) {
    window().LockCard();
    window().recordList.Show(true);
    const QRect before = map().Rect();
    window().ToggleListAndMap();
    ASSERT_EQ(prompts_.shown.size(), 1u);
    EXPECT_EQ(prompts_.shown[0].text, "Password Protected!");
    EXPECT_EQ(map().Rect(), before);
    EXPECT_TRUE(window().recordList.IsVisible());
}

TEST_F(MapCommandsTest, TheMapTakesTheListsPlaceOrTheFirstChannelsAndItsViewFillsIt) {
    // A locked card would end the swap with a message, so it is unlocked first. Each window size
    // then goes through the three outcomes: map in the list's place, map in the first channel's
    // place, and no map.
    MainDlgTestAccess::Card(window()).cardUnlocked = 1;
    for (const QSize size : {QSize(1920, 1080), QSize(1024, 768)}) {
        ASSERT_NO_FATAL_FAILURE(Resize(size));
        // The list shown: the map comes in its place.
        window().recordList.Show(true);
        page_.scripts.clear();
        // The script is left waiting on purpose: the swap must run it on the page and then empty
        // it, so that it cannot run a second time.
        map().pendingScript = "refreshMap('  8.500000', '47.250000', 'running')";
        window().ToggleListAndMap();
        EXPECT_EQ(map().floating, 0);
        EXPECT_EQ(map().Rect(), MainDlgTestAccess::Skin(window()).mapArea);
        EXPECT_TRUE(map().IsVisible());
        EXPECT_FALSE(window().recordList.IsVisible());
        EXPECT_FALSE(window().InMapReplayMode());
        EXPECT_TRUE(Ran("OnSizeMap()"));
        EXPECT_TRUE(Ran("refreshMap('  8.500000', '47.250000', 'running')")) << "the pending script ran";
        EXPECT_TRUE(map().pendingScript.isEmpty());
        ExpectViewFillsTheMap();

        // Back: the map stands in the first channel's place while that channel shows nothing.
        window().channelWindows[0].Show(false);
        window().ToggleListAndMap();
        // The map goes to the channel's dock rectangle, which follows the window size; that is why
        // the test repeats with a second size.
        EXPECT_EQ(map().Rect(), window().channelWindows[0].dockRect) << size.width();
        EXPECT_TRUE(map().IsVisible());
        EXPECT_TRUE(window().InMapReplayMode());
        EXPECT_TRUE(window().recordList.IsVisible());
        ExpectViewFillsTheMap();

        // Once more with the channel on screen: the map goes, the list stays.
        window().recordList.Show(false);
        window().channelWindows[0].Show(true);
        window().ToggleListAndMap();
        EXPECT_FALSE(map().IsVisible());
        EXPECT_FALSE(window().InMapReplayMode());
        EXPECT_TRUE(window().recordList.IsVisible());
    }
}

TEST_F(MapCommandsTest, TheMapButtonFloatsTheMapOverTheWindowAndDocksItWhereItWas) {
    // Docking at a known place first gives the button something definite to save and, on the
    // second press, to return to.
    map().placement = MainDlgTestAccess::Skin(window()).mapArea;
    map().DockMapWindow();
    window().OnMapButton();
    qttest::ProcessPending();
    EXPECT_EQ(map().floating, 1);
    EXPECT_TRUE(map().Widget()->isWindow());
    // Where the window system puts a framed window is its own affair; the map asks for the main window's place.
    EXPECT_EQ(map().placement, window().Rect());
    EXPECT_EQ(map().savedPlacement, MainDlgTestAccess::Skin(window()).mapArea);
    EXPECT_TRUE(Ran("OnSizeMap()"));
    EXPECT_TRUE(map().IsVisible());
    ExpectViewFillsTheMap();

    // The second press must undo everything: the map becomes a child of the main window again
    // instead of a window of its own, at the saved place.
    window().OnMapButton();
    qttest::ProcessPending();
    EXPECT_EQ(map().floating, 0);
    EXPECT_FALSE(map().Widget()->isWindow());
    EXPECT_EQ(map().Widget()->parentWidget(), window().Widget());
    EXPECT_EQ(map().Rect(), MainDlgTestAccess::Skin(window()).mapArea);
    EXPECT_TRUE(map().IsVisible());
    ExpectViewFillsTheMap();
}

TEST_F(MapCommandsTest, ShowingTheSidePanelsLiftsADockedMapAboveTheToolPanel) {
    // The lowest line a docked map may reach while the tool panel shows. With a limit of 900, a
    // map ending at 940 must come to end at 900, while one ending at 890 stays where it is.
    const int limit = window().ClientRect().height() - window().ToolPanelHeight();
    struct Case {
        int bottom;
        int expectedBottom;
    };
    for (const Case c : {Case{limit + 40, limit}, Case{limit - 10, limit - 10}}) {
        map().placement = QRect(115, c.bottom - 302, 401, 302);
        map().DockMapWindow();
        page_.scripts.clear();
        MainDlgTestAccess::Play(window()).isPlaying = 1;
        // The menu button works as a switch, so the panels are marked as hidden to make this press
        // show them.
        MainDlgTestAccess::Layout(window()).panelsShown = 0;
        window().OnMenuButton();
        // The edge is computed as y plus height because QRect::bottom() gives one less.
        EXPECT_EQ(map().Rect().y() + map().Rect().height(), c.expectedBottom);
        EXPECT_EQ(map().placement, map().Rect());
        // The page is told about a new size only if the map had to move; an untouched map must
        // cause no script.
        EXPECT_EQ(Ran("OnSizeMap()"), c.bottom != c.expectedBottom);
    }
}

TEST_F(MapCommandsTest, TheRecordListsDoubleClickRunsThePendingScriptOnceTheMapIsReady) {
    for (const bool ready : {false, true}) {
        page_.ready = ready;
        page_.scripts.clear();
        map().pendingScript = "refreshMap('  8.500000', ' 5.500000', 'running')";
        window().OnRecordListDblClk();
        // A page that is not ready gets no script, yet the pending text is emptied in both cases,
        // so it is dropped and not kept for later.
        EXPECT_EQ(page_.scripts.size(), ready ? 1u : 0u);
        EXPECT_TRUE(map().pendingScript.isEmpty());
    }
}

TEST_F(MapCommandsTest, TheMapKeyButtonAsksForTheKeyAndCancelWritesNothing) {
    QString title;
    // The answer has to be set up before the command is sent, because SendCommand does not return
    // while the modal dialog is open. Controls are found by their numeric id as object name; 2 is
    // the usual id of Cancel.
    qttest::ModalAnswer answer([&](QWidget* dialog) {
        title = dialog->windowTitle();
        dialog->findChild<QLineEdit*>("1113")->setText("abc");
        dialog->findChild<QPushButton*>("2")->click();
    });
    window().SendCommand(CMainDlg::kMapKey);
    EXPECT_EQ(title, "Input Google Map Key");
    // A key had been typed before Cancel, so the missing file shows that the text was thrown away.
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "mapdlg_google.htm"));
}

TEST_F(MapCommandsTest, TheRouteReplayMovesThePositionSliderUnlessItsThumbIsHeldAndUnpauses) {
    engine::TrackSegment& segment = map().route.segments.emplace_back();
    segment.rangeEnd = 1;
    // Three points make the slider's range 0 to 3, while the last point shown has index 2.
    for (int i = 0; i < 3; ++i) {
        engine::TrackPoint point;
        point.latitude = 47 + i / 100.0;
        point.longitude = 8.5;
        segment.points.push_back(point);
    }
    for (const auto& [held, shown] : {std::pair{false, 2}, std::pair{true, 1}}) {
        SCOPED_TRACE(held ? "thumb held" : "thumb free");
        // The start value 1 differs from the last index 2, which tells the cases apart: a free
        // thumb ends at 2, a held one stays at 1. The pause must end in both.
        window().positionSlider.SetPos(1);
        MainDlgTestAccess::Play(window()).sliderDragging = held;
        MainDlgTestAccess::Play(window()).mapReplayMode = 1;
        MainDlgTestAccess::Play(window()).paused = 1;
        map().SetReplaySpeed(8);
        map().StartRoutePlayback(0);
        ASSERT_TRUE(qttest::ProcessUntil([&] { return !map().ReplayRunning(); }, kCapMs));
        // The replay may be over while its last updates are still queued for this thread, so they
        // are delivered before the slider is read.
        qttest::ProcessPending();
        EXPECT_EQ(window().positionSlider.minimum, 0);
        EXPECT_EQ(window().positionSlider.maximum, 3);
        EXPECT_EQ(window().positionSlider.GetPos(), shown);
        EXPECT_FALSE(window().IsPaused());
    }
}

}  // namespace
}  // namespace mainwindowtest
