// The whole road from the demo recording on the command line to pictures in both channel windows.
#include <QCoreApplication>
#include <QEvent>
#include <fstream>
#include <string>

#include "engine/video/video_ctx.h"
#include "tests/support/distinct_colours.h"
#include "tests/support/synthetic/demo_recording.h"
#include "tests/support/synthetic/fixture_media.h"
#include "tests/ui/main/main_window_fixture.h"
#include "tests/ui/main/map_window_fakes.h"

namespace mainwindowtest {
namespace {

class DemoTest : public MainWindowTest {
protected:
    CMainDlg& StartOnTheDemo() {
        const std::filesystem::path demo = folder_ / "demo.sd";
        synthetic::WriteRawBackup(synthetic::DemoRequest(), demo);
        return Start({"-f", QString::fromStdString(demo.string())});
    }

    static bool BothChannelsShowAPicture(CMainDlg& window) {
        return qttest::ProcessUntil(
            [&] { return window.engine->FramesShown(0) > 0 && window.engine->FramesShown(1) > 0; },
            30'000);
    }
};

TEST_F(DemoTest, FromTheCommandLineItsFirstRecordingPlaysOnBothChannelSurfaces) {
    CMainDlg& window = StartOnTheDemo();
    ASSERT_EQ(window.records.size(), 3u);
    EXPECT_EQ(window.DiskNumber(), -1);
    EXPECT_EQ(window.diskDlg.sourceKind, CDiskDlg::kBackupFile);
    EXPECT_FALSE(window.IsPlaying());  // no Config.ini asks for the first recording

    ASSERT_TRUE(window.OpenRecord(0));
    EXPECT_TRUE(window.channelWindows[0].IsVisible());
    EXPECT_TRUE(window.channelWindows[1].IsVisible());
    ASSERT_TRUE(BothChannelsShowAPicture(window));
    for (int c = 0; c < 2; ++c) {
        const QImage shown = window.channelWindows[c].Surface()->View()->grab().toImage();
        EXPECT_GE(testsupport::DistinctColours(shown, 8), 8) << "channel " << c << " shows no picture";
    }
    window.engine->StopEngine();
}

// The first start of run.sh: its Config.ini asks for the first recording at once, which plays as soon as the window
// is on the screen.
TEST_F(DemoTest, FirstRecordingPlaysAtOnceWhenTheSettingAsks) {
    WriteConfig("[Config]\r\nAutoPlayFirstRecord=1\r\n");
    CMainDlg& window = StartOnTheDemo();
    ASSERT_TRUE(qttest::ProcessUntil([&] { return window.IsPlaying(); }, 30'000));
    EXPECT_EQ(MainDlgTestAccess::Play(window).selectedRecord, 0);
    EXPECT_TRUE(BothChannelsShowAPicture(window));
    window.engine->StopEngine();
}

// The window's painting follows the playback (position slider, read-outs), and what it sets draws over the window
// again: only what changed may repaint, or the window keeps repainting itself as fast as it can.
TEST_F(DemoTest, WhilePlayingTheWindowRepaintsOnlyWhereSomethingChanged) {
    WriteConfig("[Config]\r\nAutoPlayFirstRecord=1\r\n");
    CMainDlg& window = StartOnTheDemo();
    ASSERT_TRUE(BothChannelsShowAPicture(window));
    qttest::PaintCounter counter(window.Widget());
    const int shownBefore = window.engine->FramesShown(0);
    qttest::ProcessUntil([] { return false; }, 2000);
    EXPECT_GT(window.engine->FramesShown(0), shownBefore) << "the demo stopped playing";
    // The slider's thumb and the speed read-out move a few times a second at most.
    EXPECT_LT(counter.paints, 40);
    window.engine->StopEngine();
}

// Counts the paint events of every widget of the application, by the widgets' classes.
class AllPaints final : public QObject {
public:
    AllPaints() { QCoreApplication::instance()->installEventFilter(this); }
    ~AllPaints() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && object->isWidgetType()) {
            painted += std::string(object->metaObject()->className()) + ' ';
        }
        return false;
    }
    std::string painted;
};

// Paused, nothing moves: no tick of the timer or of the telemetry repaints anything, the open panels included.
TEST_F(DemoTest, WhilePausedNothingRepaints) {
    WriteConfig("[Config]\r\nAutoPlayFirstRecord=1\r\n");
    CMainDlg& window = StartOnTheDemo();
    ASSERT_TRUE(BothChannelsShowAPicture(window));
    window.OnCompassButton();
    window.OnGsensorButton();
    ASSERT_TRUE(window.compassPanel.IsVisible());
    ASSERT_TRUE(window.gsensorPanel.IsVisible());
    window.TogglePause();
    ASSERT_TRUE(window.IsPaused());
    // What was on its way when the pause came shows first.
    qttest::ProcessUntil([] { return false; }, 1500);
    AllPaints paints;
    qttest::ProcessUntil([] { return false; }, 2500);  // two ticks of the timer at least
    EXPECT_EQ(paints.painted, "");
    window.engine->StopEngine();
}

// Notes whether a channel's view was painted while its channel showed a picture.
class PicturePainted final : public QObject {
public:
    explicit PicturePainted(const std::unique_ptr<CMainDlg>& window) : window_(window) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PicturePainted() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Paint || !window_ || !window_->engine) return false;
        for (int c = 0; c < 2; ++c) {
            const platform::QtVideoSurface* surface = window_->channelWindows[size_t(c)].Surface();
            if (surface && object == surface->View() && window_->engine->ChannelShowsPicture(c)) painted = true;
        }
        return false;
    }
    bool painted = false;

private:
    const std::unique_ptr<CMainDlg>& window_;
};

// The map's web engine is slow to start and holds the window's thread meanwhile: the map's view is made only once a
// channel's first picture was painted.
TEST_F(DemoTest, TheMapsWebViewIsMadeOnlyOnceAChannelPaintedAPicture) {
    WriteConfig("[Config]\r\nAutoPlayFirstRecord=1\r\n");
    std::ofstream(folder_ / "mapdlg_osm.htm") << "map";
    maptest::RecordedPage page;
    PicturePainted picturePainted(window_);
    bool paintedBefore = false;
    platform::SetWebViewMaker([&](QWidget*, const std::filesystem::path&) {
        paintedBefore = picturePainted.painted;
        return std::make_unique<maptest::RecordingWebView>(page);
    });
    // The window and its view go before the page they record into.
    struct WindowFirst {
        std::unique_ptr<CMainDlg>& window;
        ~WindowFirst() {
            if (window) window->DestroyWindow();
            window.reset();
            platform::SetWebViewMaker({});
        }
    } windowFirst{window_};
    CMainDlg& window = StartOnTheDemo();
    ASSERT_TRUE(qttest::ProcessUntil([&] { return page.views > 0; }, 30'000)) << "the map never started";
    EXPECT_EQ(page.views, 1);
    EXPECT_TRUE(paintedBefore);
    window.engine->StopEngine();
}

// "DisplayInProportion" set: each channel shows the demo's 16:9 picture at its proportions between black bars.
TEST_F(DemoTest, PicturesKeepTheirProportionsWhenTheSettingAsks) {
    WriteConfig("[Config]\r\nAutoPlayFirstRecord=1\r\nDisplayInProportion=1\r\n");
    CMainDlg& window = StartOnTheDemo();
    ASSERT_TRUE(BothChannelsShowAPicture(window));
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(window.engine->KeepsProportion(c));
        QWidget* view = window.channelWindows[c].Surface()->View();
        const platform::SurfaceRect area = platform::FitPicture({view->width(), view->height()}, 1280, 720);
        ASSERT_TRUE(area.x > 2 || area.y > 2) << "the window has the picture's own proportions";
        // A bar pixel beside the picture, whichever side the bars are on.
        const QPoint bar = area.x > 2 ? QPoint(1, view->height() / 2) : QPoint(view->width() / 2, 1);
        QImage shown;
        // The picture shown first may have been presented before the setting reached the channel.
        EXPECT_TRUE(qttest::ProcessUntil(
            [&] {
                shown = view->grab().toImage();
                return QColor(shown.pixel(bar)) == QColor(Qt::black);
            },
            10'000));
        const QImage picture = shown.copy(area.x + 2, area.y + 2, area.width - 4, area.height - 4);
        EXPECT_GE(testsupport::DistinctColours(picture, 8), 8);
    }
    window.engine->StopEngine();
}

}  // namespace
}  // namespace mainwindowtest
