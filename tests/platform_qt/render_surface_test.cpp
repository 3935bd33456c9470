#include "platform/qt/qt_video_surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "qt_test_support.h"

namespace {

using platform::QtVideoSurface;
using platform::SurfaceSize;
using qttest::PaintCounter;

// Four pixels a row in BGRA, with two more pixels of padding per row that must never show.
constexpr int kWidth = 4, kHeight = 2, kStride = 6 * 4;
constexpr uint32_t kColours[kHeight][kWidth] = {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF},
                                                {0xFF102030, 0xFF405060, 0xFF708090, 0xFF000000}};

std::vector<uint8_t> PictureBytes() {
    std::vector<uint8_t> bytes(size_t(kStride) * kHeight, 0x7F);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) std::memcpy(&bytes[size_t(y) * kStride + x * 4], &kColours[y][x], 4);
    return bytes;
}

platform::BgraPicture Picture(const std::vector<uint8_t>& bytes) { return {bytes.data(), kWidth, kHeight, kStride}; }

// The picture pixel that a point of a w x h view shows when the picture is stretched over it.
uint32_t Expected(int x, int y, int w, int h) { return kColours[y * kHeight / h][x * kWidth / w]; }

class RenderSurface : public ::testing::Test {
protected:
    // A hidden widget hears of its new size only when shown, as a channel window does.
    RenderSurface() {
        host.resize(160, 90);
        host.show();
    }
    QWidget host;
};

TEST_F(RenderSurface, DrawsWithQPainterWhereOpenGlIsMissing) {
    QtVideoSurface surface(&host);
    EXPECT_EQ(surface.Path(), QtVideoSurface::DrawPath::Raster);
    EXPECT_FALSE(surface.TakesYuv()) << "QPainter is given converted pictures";
}

TEST_F(RenderSurface, ShowsAPicturePresentedFromAnotherThreadStretchedOverTheChannelWindow) {
    QtVideoSurface surface(&host);
    qttest::ProcessPending();
    PaintCounter counter(surface.View());
    const std::vector<uint8_t> bytes = PictureBytes();
    bool presented = false;
    std::thread video([&] {
        presented = surface.Prepare(kWidth, kHeight) && surface.Upload(Picture(bytes)) && surface.Present();
    });
    video.join();
    ASSERT_TRUE(presented);
    EXPECT_TRUE(qttest::ProcessUntil([&] { return counter.paints > 0; })) << "the present asks for a paint";

    const QImage shown = qttest::Render(&host);
    ASSERT_EQ(shown.size(), QSize(160, 90));
    for (const QPoint at : {QPoint(0, 0), QPoint(39, 44), QPoint(40, 45), QPoint(100, 20), QPoint(159, 89)})
        EXPECT_EQ(shown.pixel(at), Expected(at.x(), at.y(), 160, 90)) << at.x() << "," << at.y();
}

// The channel window's painting asks the engine for the picture again: were it painted under every picture, the
// two would keep each other painting.
TEST_F(RenderSurface, APictureRepaintsTheViewAloneNotTheChannelWindowBehindIt) {
    QtVideoSurface surface(&host);
    const std::vector<uint8_t> bytes = PictureBytes();
    ASSERT_TRUE(surface.Prepare(kWidth, kHeight));
    qttest::ProcessPending();
    PaintCounter view(surface.View());
    PaintCounter behind(&host);
    for (int picture = 1; picture <= 3; ++picture) {
        ASSERT_TRUE(surface.Upload(Picture(bytes)));
        ASSERT_TRUE(surface.Present());
        EXPECT_TRUE(qttest::ProcessUntil([&] { return view.paints >= picture; }));
    }
    qttest::ProcessPending();
    EXPECT_EQ(view.paints, 3);
    EXPECT_EQ(behind.paints, 0);
}

TEST(SoftwareRendererTest, TellsMesasSoftwareRasterisersFromGraphicsProcessors) {
    struct Case {
        const char* renderer;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1650/PCIe/SSE2", false},
        {"virgl", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::IsSoftwareRenderer(c.renderer), c.software) << c.renderer;
}

TEST_F(RenderSurface, FollowsTheSizeOfItsChannelWindow) {
    QtVideoSurface surface(&host);
    EXPECT_EQ(surface.ClientSize(), (SurfaceSize{160, 90}));
    host.resize(64, 200);
    qttest::ProcessPending();
    EXPECT_EQ(surface.View()->geometry(), QRect(0, 0, 64, 200));
    EXPECT_EQ(surface.ClientSize(), (SurfaceSize{64, 200}));

    const std::vector<uint8_t> bytes = PictureBytes();
    ASSERT_TRUE(surface.Prepare(kWidth, kHeight));
    ASSERT_TRUE(surface.Upload(Picture(bytes)));
    ASSERT_TRUE(surface.Present());
    const QImage shown = qttest::Render(&host);
    for (const QPoint at : {QPoint(0, 0), QPoint(63, 199), QPoint(20, 120)})
        EXPECT_EQ(shown.pixel(at), Expected(at.x(), at.y(), 64, 200)) << at.x() << "," << at.y();
}

TEST_F(RenderSurface, LeavesTheMouseToTheChannelWindow) {
    QtVideoSurface surface(&host);
    qttest::ProcessPending();
    EXPECT_EQ(host.childAt(QPoint(10, 10)), nullptr) << "double clicks, drags and the wheel belong to the window";
}

TEST_F(RenderSurface, TakesPicturesOnlyWhilePrepared) {
    QtVideoSurface surface(&host);
    const std::vector<uint8_t> bytes = PictureBytes();
    EXPECT_FALSE(surface.Upload(Picture(bytes)));
    EXPECT_FALSE(surface.Present()) << "nothing uploaded";
    EXPECT_FALSE(surface.Prepare(0, 10));

    ASSERT_TRUE(surface.Prepare(kWidth, kHeight));
    platform::BgraPicture overlapping = Picture(bytes);
    overlapping.strideBytes = kWidth * 4 - 1;
    EXPECT_FALSE(surface.Upload(overlapping));
    ASSERT_TRUE(surface.Upload(Picture(bytes)));

    surface.Release();
    EXPECT_FALSE(surface.Present()) << "the picture went with the release";
    const QImage shown = qttest::Render(&host);
    EXPECT_NE(shown.pixel(0, 0), kColours[0][0]);
}

TEST_F(RenderSurface, OutlivesItsView) {
    QtVideoSurface surface(&host);
    const std::vector<uint8_t> bytes = PictureBytes();
    ASSERT_TRUE(surface.Prepare(kWidth, kHeight));
    delete surface.View();
    EXPECT_EQ(surface.View(), nullptr);
    EXPECT_TRUE(surface.Upload(Picture(bytes)));
    EXPECT_FALSE(surface.Present()) << "there is nowhere to show it";
    qttest::ProcessPending();
}

TEST_F(RenderSurface, StandsAloneAsAWindowOfItsOwn) {
    QtVideoSurface surface;
    QWidget* view = surface.View();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isWindow());
    view->show();
    view->resize(40, 30);
    qttest::ProcessPending();
    EXPECT_EQ(surface.ClientSize(), (SurfaceSize{40, 30}));
    const std::vector<uint8_t> bytes = PictureBytes();
    ASSERT_TRUE(surface.Prepare(kWidth, kHeight));
    ASSERT_TRUE(surface.Upload(Picture(bytes)));
    ASSERT_TRUE(surface.Present());
    EXPECT_EQ(qttest::Render(view).pixel(39, 29), kColours[1][3]);
}

// The picture the view shows keeps its memory while the next one is written into memory lent for it; the view
// paints the next only once it is presented, not as soon as it is handed over (the video thread hands each picture
// over right after it presented the one before, and a paint still on its way would skip that one), and the
// pictures after it reuse the memory of those gone.
TEST_F(RenderSurface, PaintsThePresentedPictureWhileTheNextIsWrittenAndHandedOver) {
    QtVideoSurface surface(&host);
    ASSERT_TRUE(surface.Prepare(kWidth, kHeight));
    const std::vector<uint8_t> bytes = PictureBytes();
    const auto write = [&](platform::PooledPicture& lent, uint8_t fill) {
        std::memset(lent.pixels(), fill, size_t(lent.strideBytes) * kHeight);
    };
    platform::PooledPicture first = surface.Lend(kWidth, kHeight);
    ASSERT_TRUE(first);
    const uint8_t* firstMemory = first.pixels();
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(first.pixels() + size_t(y) * first.strideBytes, &bytes[size_t(y) * kStride], kWidth * 4);
    ASSERT_TRUE(surface.Show(std::move(first)));
    ASSERT_TRUE(surface.Present());

    platform::PooledPicture next = surface.Lend(kWidth, kHeight);
    ASSERT_TRUE(next);
    EXPECT_NE(next.pixels(), firstMemory);
    write(next, 0x40);
    const QImage whileWriting = qttest::Render(&host);
    for (const QPoint at : {QPoint(0, 0), QPoint(100, 60), QPoint(159, 89)})
        EXPECT_EQ(whileWriting.pixel(at), Expected(at.x(), at.y(), 160, 90)) << at.x() << "," << at.y();

    ASSERT_TRUE(surface.Show(std::move(next)));
    EXPECT_EQ(qttest::Render(&host).pixel(0, 0), Expected(0, 0, 160, 90)) << "painted before it was presented";
    ASSERT_TRUE(surface.Present());
    EXPECT_EQ(qttest::Render(&host).pixel(80, 45), 0xFF404040u);

    std::set<const uint8_t*> memory;
    for (int picture = 0; picture < 50; ++picture) {
        platform::PooledPicture lent = surface.Lend(kWidth, kHeight);
        ASSERT_TRUE(lent);
        memory.insert(lent.pixels());
        write(lent, uint8_t(picture));
        ASSERT_TRUE(surface.Show(std::move(lent)));
        if (picture % 10 == 0) qttest::Render(&host);
    }
    EXPECT_LE(memory.size(), 4u);
}

// A presented picture is said to be on the screen once the view painted it; a view that is not shown paints nothing
// and keeps nobody waiting; a released surface says nothing more.
TEST_F(RenderSurface, APresentedPictureIsOnTheScreenOnceItIsPaintedOrWhileTheViewIsHidden) {
    QtVideoSurface surface(&host);
    qttest::ProcessPending();
    const std::vector<uint8_t> bytes = PictureBytes();
    int onScreen = 0;
    const auto count = [&] { ++onScreen; };
    ASSERT_TRUE(surface.Prepare(kWidth, kHeight) && surface.Upload(Picture(bytes)) && surface.Present());
    surface.WhenOnScreen(count);
    EXPECT_EQ(onScreen, 0) << "not painted yet";
    ASSERT_TRUE(qttest::ProcessUntil([&] { return onScreen == 1; }, 5000));

    host.hide();
    ASSERT_TRUE(surface.Upload(Picture(bytes)) && surface.Present());
    surface.WhenOnScreen(count);
    EXPECT_EQ(onScreen, 2);
    host.show();
    ASSERT_TRUE(surface.Upload(Picture(bytes)) && surface.Present());
    surface.WhenOnScreen(count);
    EXPECT_EQ(onScreen, 2) << "shown again, the view has still to paint it";
    EXPECT_TRUE(qttest::ProcessUntil([&] { return onScreen == 3; }, 5000));

    ASSERT_TRUE(surface.Upload(Picture(bytes)) && surface.Present());
    surface.WhenOnScreen(count);
    surface.Release();
    qttest::ProcessPending();
    EXPECT_EQ(onScreen, 3) << "released before it was painted";
}

// A view that its window clips away, as in a window made tiny, is never painted: its picture keeps nobody waiting,
// and once the window shows the view again a picture is painted before it is said to be on the screen.
TEST(RenderSurfaceClipped, APictureOfAViewItsWindowClipsAwayKeepsNobodyWaiting) {
    QWidget window;
    window.resize(1, 1);
    QWidget host(&window);
    host.setGeometry(10, 10, 160, 90);
    window.show();
    QtVideoSurface surface(&host);
    qttest::ProcessPending();
    PaintCounter counter(surface.View());
    const std::vector<uint8_t> bytes = PictureBytes();
    int onScreen = 0;
    ASSERT_TRUE(surface.Prepare(kWidth, kHeight) && surface.Upload(Picture(bytes)) && surface.Present());
    surface.WhenOnScreen([&] { ++onScreen; });
    EXPECT_TRUE(qttest::ProcessUntil([&] { return onScreen == 1; }, 5000));
    EXPECT_EQ(counter.paints, 0);

    window.resize(200, 120);
    qttest::ProcessPending();
    const int paintsBefore = counter.paints;
    ASSERT_TRUE(surface.Upload(Picture(bytes)) && surface.Present());
    surface.WhenOnScreen([&] { ++onScreen; });
    EXPECT_TRUE(qttest::ProcessUntil([&] { return onScreen == 2; }, 5000));
    EXPECT_GT(counter.paints, paintsBefore) << "said to be on the screen before it was painted";
}

}  // namespace
