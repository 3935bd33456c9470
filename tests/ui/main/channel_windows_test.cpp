// The channel windows docked in the main window and taken out full screen, their layout for one or two channels,
// and the window-button strip, on a main window whose engine has both channels made but not running.
#include <QAbstractButton>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>

#include "app/app_environment.h"
#include "tests/ui/main/fake_panel_owners.h"
#include "tests/ui/main/transport_fixture.h"
#include "ui/main/close_panel.h"

namespace transporttest {
namespace {

using platform::RectFromEdges;

// Five seconds past the first recording's start, so a seek that fell back to the start would not
// pass for one to the picture shown.
constexpr int32_t kPictureTime = int32_t(kFirstStart) + 5;

// The whole screen is meant, not the part a desktop leaves free of its bars, since a full-screen
// window covers it all.
QSize ScreenSize() { return QGuiApplication::primaryScreen()->geometry().size(); }

// sendEvent delivers the press before it returns, so the caller can check the outcome on its next
// line and the event can live on the stack. No release follows.
void SendKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// Channels are counted from 0 here, while captions count from 1: Channel(0) is captioned
// Channel-01.
class ChannelWindowTest : public TransportTest {
protected:
    // The base must run first, as the window and the engine come from it. Requests are cleared
    // after the picture is set, so that a test sees only those its own steps raise. Each channel
    // is then put at its dockRect and shown, the state ExpectDocked describes.
    void SetUp() override {
        TransportTest::SetUp();
        ShowPicture(kPictureTime);
        ClearRequests();
        for (CPanelDlg& channel : window().channelWindows) {
            channel.Move(channel.dockRect);
            // This empties the entry that TakeSoundFlush dereferences, so tests built on this
            // fixture may call TakeSoundFlush for channel 0 only.
            channel.Show(true);
        }
        // Channel 2 plays no sound, so has no sound to flush.
        EngineStateAccess::DropSoundChannel(engine(), 1);
    }

    CPanelDlg& Channel(int c) { return window().channelWindows[size_t(c)]; }
    QWidget* View(int c) { return Channel(c).Widget(); }
    // The same gesture goes both ways: it takes a docked channel full screen and docks a
    // full-screen one. A test must therefore keep track of which state it is in.
    void DoubleClick(int c) { qttest::SendMouse(View(c), QEvent::MouseButtonDblClick, {20, 20}); }

    // Docked means a child widget of the main window again, not merely a small window. The flag,
    // the Qt parent and the place are checked separately because each could be left behind by a
    // half-done return.
    void ExpectDocked(int c) {
        EXPECT_EQ(Channel(c).fullScreen, 0);
        EXPECT_FALSE(View(c)->isWindow());
        EXPECT_EQ(View(c)->parentWidget(), window().Widget());
        EXPECT_EQ(Channel(c).Rect(), Channel(c).dockRect);
        EXPECT_TRUE(Channel(c).IsVisible());
    }
    void ExpectFullScreen(int c) {
        EXPECT_EQ(Channel(c).fullScreen, 1);
        EXPECT_TRUE(View(c)->isWindow());
        EXPECT_EQ(View(c)->size(), ScreenSize());
        EXPECT_TRUE(Channel(c).IsVisible());
    }
};

// Each round ends docked, which is what lets the next round's double click go full screen again.
TEST_F(ChannelWindowTest, DoubleClickTakesAChannelFullScreenWithASeekAndEachWayBackDocksIt) {
    const std::pair<const char*, std::function<void()>> waysBack[] = {
        {"double click", [&] { DoubleClick(0); }},
        {"Escape", [&] { SendKey(View(0), Qt::Key_Escape); }},
        {"close button", [&] { View(0)->close(); }},
    };
    for (const auto& [name, goBack] : waysBack) {
        SCOPED_TRACE(name);
        // The requests and the sound flush are cleared in every round; otherwise those left by the
        // round before would satisfy the checks below.
        ClearRequests();
        EngineStateAccess::TakeSoundFlush(engine(), 0);
        DoubleClick(0);
        ExpectFullScreen(0);
        EXPECT_EQ(Channel(0).Text(), "Channel-01 1280x720");
        // Both channels and the sound realign on the picture shown.
        EXPECT_EQ(engine().PendingSeek().position.seconds, kPictureTime);
        EXPECT_TRUE(SeekRaised());
        EXPECT_TRUE(engine().SoundAwaitsJump());
        EXPECT_TRUE(engine().SoundFlushAsked(0));
        EXPECT_FALSE(engine().HasSoundChannel(1));

        // Return must leave the window full screen, which shows that Escape works as a particular
        // key and not as just any key press.
        SendKey(View(0), Qt::Key_Return);
        ExpectFullScreen(0);
        // For the close button this means that closing the view must not lose it: ExpectDocked
        // wants it visible and back inside the main window.
        goBack();
        ExpectDocked(0);
    }
}

TEST_F(ChannelWindowTest, CaptionNamesThePictureSizeOrBeforeTheFirstPictureTheScreens) {
    // The size is set before the double click because the caption is read right after going full
    // screen. The double click between the two halves docks the channel, so that the next one goes
    // full screen anew with 640 x 360 known.
    EngineStateAccess::SetPictureSize(engine(), 1, 0, 0);
    DoubleClick(1);
    const QSize screen = ScreenSize();
    EXPECT_EQ(Channel(1).Text(), QString::asprintf("Channel-02 %dx%d", screen.width(), screen.height()));
    DoubleClick(1);

    EngineStateAccess::SetPictureSize(engine(), 1, 640, 360);
    DoubleClick(1);
    EXPECT_EQ(Channel(1).Text(), "Channel-02 640x360");
}

// The kept height is width * frameHeight / frameWidth: 1280 * 1080 / 1920 = 720, and 1280 * 480 /
// 640 = 960, which may exceed the 900 asked for. With the ratio off, or either picture dimension
// 0, the 900 stays, so a zero width never becomes a divisor.
TEST(KeptClientHeight, FollowsThePicturesProportionsOnlyWhileKeptAndKnown) {
    struct Case {
        int keepRatio, frameWidth, frameHeight, kept;
    };
    for (const Case& c : {Case{1, 1920, 1080, 720}, Case{1, 640, 480, 960}, Case{0, 1920, 1080, 900},
                          Case{1, 0, 0, 900}, Case{1, 1920, 0, 900}}) {
        EXPECT_EQ(KeptClientHeight(1280, 900, c.frameWidth, c.frameHeight, c.keepRatio), c.kept)
            << c.keepRatio << " " << c.frameWidth << "x" << c.frameHeight;
    }
}

TEST_F(ChannelWindowTest, UserResizeOfAFullScreenWindowKeepsThePictureProportionsUnlessTurnedOff) {
    EngineStateAccess::SetPictureSize(engine(), 0, 1920, 1080);
    DoubleClick(0);
    // The width asked for is kept and the height follows the picture: 1280 * 1080 / 1920 = 720.
    View(0)->resize(1280, 900);
    EXPECT_EQ(View(0)->size(), QSize(1280, 720));

    // The window stays full screen while the setting changes, so the setting has to take effect at
    // the next resize. That resize is a real one, since the height stands at 720.
    WriteConfig("[Config]\nKeepRatio=0\n");
    View(0)->resize(1280, 900);
    EXPECT_EQ(View(0)->size(), QSize(1280, 900));

    // A docked window takes the size its place gives it.
    DoubleClick(0);
    // Emptying the configuration removes KeepRatio=0, so the 900 below comes from the window being
    // docked and not from the setting.
    WriteConfig("");
    Channel(0).Move(QRect(532, 23, 1280, 900));
    EXPECT_EQ(View(0)->size(), QSize(1280, 900));
}

// The distance moved is the drag's end minus its press: (30, 25) - (10, 10) = (20, 15) for the
// main window, then (40, 30) - (10, 10) = (30, 20) for the channel.
TEST_F(ChannelWindowTest, PressDragsTheMainWindowWhileDockedAndItselfWhileFullScreen) {
    QWidget* main = window().Widget();
    const QPoint mainStart = main->pos();
    qttest::Press(View(0), {10, 10});
    qttest::DragTo(View(0), {30, 25});
    qttest::Release(View(0), {30, 25});
    EXPECT_EQ(main->pos(), mainStart + QPoint(20, 15));

    DoubleClick(0);
    const QPoint channelStart = View(0)->pos();
    qttest::Press(View(0), {10, 10});
    qttest::DragTo(View(0), {40, 30});
    qttest::Release(View(0), {40, 30});
    EXPECT_EQ(View(0)->pos(), channelStart + QPoint(30, 20));
    // The main window still stands where the first drag left it, so the second drag moved the
    // channel alone.
    EXPECT_EQ(main->pos(), mainStart + QPoint(20, 15));
}

// The picture view covers the channel window where it draws, so the window's own painting is rendered alone.
TEST_F(ChannelWindowTest, PaintingAsksBothVideoThreadsToDrawTheirPictureAgain) {
    // A request may be left from showing the windows, so both are taken before the painting under
    // test.
    for (int c : {0, 1}) EngineStateAccess::TakeRepaint(engine(), c);
    QImage image(View(0)->size(), QImage::Format_RGB32);
    View(0)->render(&image, {}, {}, QWidget::DrawWindowBackground);
    // Only channel 0 was painted, yet both channels must be asked.
    EXPECT_TRUE(engine().RepaintAsked(0));
    EXPECT_TRUE(engine().RepaintAsked(1));
}

// With 1920 x 1080, h = 156 and w = 1365: both heights are 351 + 156 = 507 and the second top is
// 395 + 156 = 551. A single channel gets 723 + 2h = 1035. At height 783 the division drops a half,
// so h = 7 and the single height is 723 + 14 = 737, not 738.
TEST_F(ChannelWindowTest, LayoutPlacesTheChannelsForOneOrTwoChannelsInTheWindowsSize) {
    struct Case {
        QSize size;
        int layout;
        QRect first, second;
    };
    // h = (height - 768) / 2 and w = width - 555; the second channel is placed the same in either layout.
    const Case cases[] = {
        {{1920, 1080}, 2, QRect(532, 23, 1365, 507), QRect(532, 551, 1365, 507)},
        {{1920, 1080}, 1, QRect(532, 23, 1365, 1035), QRect(532, 551, 1365, 507)},
        {{1024, 768}, 2, QRect(532, 23, 469, 351), QRect(532, 395, 469, 351)},
        {{1038, 783}, 1, QRect(532, 23, 483, 737), QRect(532, 402, 483, 358)},
    };
    for (const Case& c : cases) {
        const ChannelRects rects = ChannelWindowGeometry(c.size, c.layout);
        EXPECT_EQ(rects.first, c.first) << c.size.width() << " " << c.layout;
        EXPECT_EQ(rects.second, c.second) << c.size.width() << " " << c.layout;
    }

    // LayoutChannelWindows works from these stored sizes, so the test sets them without resizing
    // the real window.
    MainDlgTestAccess::Layout(window()).sizeWidth = 1920;
    MainDlgTestAccess::Layout(window()).sizeHeight = 1080;
    for (int layout : {1, 2}) {
        MainDlgTestAccess::Layout(window()).channelLayout = layout;
        // Shown before each pass, so that layout 1 has to hide it for the visibility check to
        // hold.
        Channel(1).Show(true);
        window().LayoutChannelWindows();
        const ChannelRects rects = ChannelWindowGeometry({1920, 1080}, layout);
        EXPECT_EQ(Channel(0).Rect(), rects.first);
        EXPECT_EQ(Channel(0).dockRect, rects.first);
        EXPECT_EQ(Channel(1).IsVisible(), layout == 2);
        if (layout == 2) { EXPECT_EQ(Channel(1).dockRect, rects.second); }
    }
}

// Two colours that differ by no more than a stretch of the picture may make them differ.
bool NearlyEqual(QRgb a, QRgb b) {
    // Each colour part is compared on its own: a difference of 3 passes and 4 fails, however close
    // the other two are. Alpha is ignored.
    return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 && std::abs(qBlue(a) - qBlue(b)) <= 3;
}

// A picture stretched over an area shows, down the middle of the area, the picture's own middle column.
void ExpectStretchedOver(const QImage& screen, const QRect& area, const QImage& picture) {
    // The same fraction of both heights is compared, so the sizes need not match: in an area 507
    // high, 0.1 reads the row 50 below its top. The middle column stays the middle one however
    // wide the stretch.
    for (double at : {0.1, 0.5, 0.9}) {
        const QRgb shown = screen.pixel(area.center().x(), area.top() + int(at * area.height()));
        const QRgb own = picture.pixel(picture.width() / 2, int(at * picture.height()));
        EXPECT_TRUE(NearlyEqual(shown, own)) << std::hex << shown << " " << own << " at " << at;
    }
}

TEST_F(ChannelWindowTest, WhereTheChannelWindowsAreHiddenTheirPicturesShowAndTheMapsPictureFillsItsArea) {
    // Converted because the map is compared by whole-image equality, where a different pixel
    // format can make equal pictures differ.
    const QImage map = platform::LoadBitmap(1821).convertToFormat(QImage::Format_RGB32);
    // Layout 1 comes last because the check after the loop relies on it still being set.
    for (int layout : {2, 1}) {
        SCOPED_TRACE(layout);
        MainDlgTestAccess::Layout(window()).channelLayout = layout;
        for (CPanelDlg& channel : window().channelWindows) channel.Show(false);
        window().mapWindow.Show(false);
        const QImage screen = qttest::Render(window().Widget());
        const ChannelRects rects = ChannelWindowGeometry(window().LayoutSize(), layout);
        ExpectStretchedOver(screen, rects.first, platform::LoadBitmap(1819));
        if (layout == 2) ExpectStretchedOver(screen, rects.second, platform::LoadBitmap(1820));
        // The map is compared pixel for pixel at its own size from the area's top left corner,
        // with no tolerance, unlike the stretched channel pictures.
        EXPECT_EQ(screen.copy(QRect(MainDlgTestAccess::Skin(window()).mapArea.topLeft(), map.size())), map);
    }
    // With one channel laid out the second one's window is hidden by the painting.
    Channel(1).Show(true);
    qttest::Render(window().Widget());
    EXPECT_FALSE(Channel(1).IsVisible());
}

// A notice stays raised until it is taken, so the notices are taken between steps; otherwise one
// step's notice would vouch for the next.
TEST_F(ChannelWindowTest, DisplayInProportionMakesEveryLayoutAndDockingMeasureThePicturesAgain) {
    const auto noticesTaken = [&] {
        for (int c : {0, 1}) EngineStateAccess::TakeLayoutChange(engine(), c);
    };
    const auto noticed = [&] { return engine().LayoutChangeAsked(0) && engine().LayoutChangeAsked(1); };
    MainDlgTestAccess::Layout(window()).displayInProportion = 1;
    for (CPanelDlg& channel : window().channelWindows) channel.keepsProportion = true;
    window().LayoutChannelWindows();
    EXPECT_TRUE(engine().KeepsProportion(0));
    EXPECT_TRUE(engine().KeepsProportion(1));
    EXPECT_TRUE(noticed());
    noticesTaken();
    window().Relayout();
    EXPECT_TRUE(noticed());
    noticesTaken();
    // Docking one channel must raise the notice for both, as noticed() needs the two together.
    Channel(1).Dock();
    EXPECT_TRUE(noticed());

    noticesTaken();
    MainDlgTestAccess::Layout(window()).displayInProportion = 0;
    for (CPanelDlg& channel : window().channelWindows) channel.keepsProportion = false;
    window().LayoutChannelWindows();
    window().Relayout();
    Channel(1).Dock();
    EXPECT_FALSE(engine().KeepsProportion(0));
    // Neither channel may be asked. Negating noticed() would be weaker, as it would pass with one
    // notice raised.
    EXPECT_FALSE(engine().LayoutChangeAsked(0) || engine().LayoutChangeAsked(1));
}

// The real window is made 1920 x 1080 first and the stored size zeroed afterwards, so a layout
// that measured the window would show. The places expected are those of 1024 x 768, with width
// 1024 - 555 = 469.
TEST_F(ChannelWindowTest, LayoutWithNoSizeYetUsesTheStartSize) {
    window().Move(QRect(0, 0, 1920, 1080));
    MainDlgTestAccess::Layout(window()).sizeWidth = 0;
    MainDlgTestAccess::Layout(window()).sizeHeight = 0;
    window().LayoutChannelWindows();
    EXPECT_EQ(Channel(0).Rect(), QRect(532, 23, 469, 351));
    EXPECT_EQ(Channel(1).Rect(), QRect(532, 395, 469, 351));
}

// Resizes 100 ms apart are laid out once, some 0.6 s after the last; the sizes in between never are.
TEST_F(ChannelWindowTest, ABurstOfResizesIsLaidOutOnceAfterTheLast) {
    ticks_.reset();  // the resize stamps are real tick counts
    ASSERT_EQ(MainDlgTestAccess::Layout(window()).firstSize, 0) << "the start-up laid out the first size";
    // The list starts with the present place and grows only when the place changes, so two entries
    // at the end mean exactly one move.
    std::vector<QRect> places{Channel(0).Rect()};
    const auto notePlace = [&] {
        if (Channel(0).Rect() != places.back()) places.push_back(Channel(0).Rect());
    };
    for (QSize size : {QSize(1300, 900), QSize(1500, 950), QSize(1700, 1000)}) {
        window().OnSize(0, size.width(), size.height());
        // The condition never holds, so events run for the full 100 ms while each pass notes the
        // place. A layout made between resizes would be caught here.
        qttest::ProcessUntil([&] { notePlace(); return false; }, 100);
    }
    const ChannelRects last = ChannelWindowGeometry({1700, 1000}, window().ChannelLayout());
    // Were the start place already the final one, the wait below would end at once and prove
    // nothing.
    ASSERT_NE(places.front(), last.first);
    // The place is noted before it is compared, so the final one is in the list when the wait
    // ends.
    ASSERT_TRUE(qttest::ProcessUntil([&] { notePlace(); return Channel(0).Rect() == last.first; }, 5000));
    EXPECT_EQ(places.size(), 2u) << "one layout only";
    EXPECT_EQ(Channel(1).Rect(), last.second);
    // The stamp is back at 0 once the layout is done, so no resize is left waiting.
    EXPECT_EQ(MainDlgTestAccess::Layout(window()).resizeStamp.load(), 0u);
}

TEST_F(ChannelWindowTest, LayoutLeavesAFullScreenWindowInPlaceAndDocksItAtItsNewPlace) {
    DoubleClick(0);
    const QRect fullScreen = View(0)->geometry();
    MainDlgTestAccess::Layout(window()).sizeWidth = 1920;
    MainDlgTestAccess::Layout(window()).sizeHeight = 1080;
    MainDlgTestAccess::Layout(window()).channelLayout = 1;
    window().LayoutChannelWindows();
    // The layout must not touch the full-screen window, but the new place has to be remembered:
    // docking then gives the single-channel height 723 + 2 * 156 = 1035.
    EXPECT_EQ(View(0)->geometry(), fullScreen);
    DoubleClick(0);
    EXPECT_EQ(Channel(0).Rect(), QRect(532, 23, 1365, 1035));
}

// The strip on its own, its owner a stand-in.
class ClosePanelTest : public mainwindowtest::MainWindowTest {
protected:
    void SetUp() override {
        panel_.emplace(nullptr, owner_);
        ASSERT_TRUE(panel_->Create());
    }
    // Declared before the panel, so it is destroyed after it and the owner outlives the panel that
    // was given it.
    paneltest::FakeWindowButtonsOwner owner_;
    std::optional<CClosePanel> panel_;
};

TEST_F(ClosePanelTest, StacksItsThreeButtonsWithTooltipsInsideAnInsetRegion) {
    struct Row {
        int id;
        QRect rect;
        const char* tooltip;
    };
    for (const Row& row : {Row{1029, QRect(0, 0, 37, 37), "Close"}, Row{1776, QRect(0, 37, 37, 37), "Max"},
                           Row{1744, QRect(0, 74, 37, 37), "Menu"}}) {
        // Each button is 37 pixels high and starts where the one above ends: 0, 37, 74.
        EXPECT_EQ(panel_->Item(row.id).Rect(), row.rect) << row.id;
        EXPECT_EQ(panel_->Item(row.id).Widget()->toolTip(), row.tooltip) << row.id;
        // The cast is unchecked, so each id listed here must belong to a CVxSkinButton.
        EXPECT_GT(static_cast<CVxSkinButton&>(panel_->Item(row.id)).FrameWidth(), 0) << row.id;
    }
    const QRect client = panel_->ClientRect();
    EXPECT_EQ(panel_->Region(), QRegion(RectFromEdges(4, 4, client.width() - 4, client.height() - 4)));
}

TEST_F(ClosePanelTest, EveryButtonCallsItsOwnerOnEachClick) {
    // The names differ along the way: the button with the Menu id calls OnMinimize.
    const std::pair<int, const char*> routed[] = {
        {CClosePanel::kClose, "OnCloseButton"}, {CClosePanel::kFullScreen, "OnFullScreen"}, {CClosePanel::kMenu, "OnMinimize"}};
    // Two clicks must give exactly two calls, so a button that worked once, or called twice for
    // one click, would fail.
    for (const auto& [id, call] : routed) {
        static_cast<QAbstractButton*>(panel_->Item(id).Widget())->click();
        static_cast<QAbstractButton*>(panel_->Item(id).Widget())->click();
        EXPECT_EQ(owner_.calls.Count(call), 2) << id;
    }
}

// The strip on the main window.
class ClosePanelInTheMainWindowTest : public TransportTest {
protected:
    // The main window is both the panel's parent and its owner here, so the base must have made it
    // first.
    void SetUp() override {
        TransportTest::SetUp();
        panel_.emplace(window_.get(), *window_);
        ASSERT_TRUE(panel_->Create());
    }
    void TearDown() override {
        // The panel goes before the base's TearDown, while the window it was made on still stands.
        panel_.reset();
        TransportTest::TearDown();
    }
    std::optional<CClosePanel> panel_;
};

// Either open tool alone must hold the close back, so the first flag is cleared before the second
// is set. Only with both at 0 does the window go.
TEST_F(ClosePanelInTheMainWindowTest, CloseGoesThroughTheMainWindowsChecks) {
    MainDlgTestAccess::Card(window()).settingsOpen = 1;
    panel_->SendCommand(CMainDlg::kClose);
    EXPECT_TRUE(window().IsVisible());
    MainDlgTestAccess::Card(window()).settingsOpen = 0;
    MainDlgTestAccess::Card(window()).formatToolOpen = 1;
    panel_->SendCommand(CMainDlg::kClose);
    EXPECT_TRUE(window().IsVisible());
    MainDlgTestAccess::Card(window()).formatToolOpen = 0;
    panel_->SendCommand(CMainDlg::kClose);
    EXPECT_FALSE(window().IsVisible());
}

// The second command must restore the exact rectangle from before the first, so the place has to
// be remembered across full screen.
TEST_F(ClosePanelInTheMainWindowTest, MaxTogglesTheMainWindowsFullScreenAndMenuMinimisesIt) {
    const QRect before = window().Rect();
    panel_->SendCommand(CMainDlg::kFullScreen);
    EXPECT_NE(window().Rect(), before);
    panel_->SendCommand(CMainDlg::kFullScreen);
    EXPECT_EQ(window().Rect(), before);
    panel_->SendCommand(CMainDlg::kMenu);
    EXPECT_TRUE(window().Widget()->isMinimized());
}

}  // namespace
}  // namespace transporttest
