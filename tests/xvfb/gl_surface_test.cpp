// The channel views on a real X server: OpenGL draws the pictures with the program's built-in shaders, keeps
// their proportions when asked, and a view whose shaders do not build falls back to QPainter, saying so once.
#include <gtest/gtest.h>

#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <functional>
#include <vector>

#include "engine/video/video_decoder.h"
#include "platform/qt/qt_video_surface.h"
#include "tests/xvfb/x_display.h"

namespace {

using platform::QtVideoSurface;

constexpr QRgb kLeft = 0xFFFF0000, kRight = 0xFF0000FF;  // a 4 x 2 picture: red left half, blue right half
constexpr QRgb kBlack = 0xFF000000;

constexpr int kShowMs = 10'000;

class GlSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xtest::OnXServer()) GTEST_FAIL() << "DISPLAY names no X server";
        host_.setWindowFlags(Qt::FramelessWindowHint);
        host_.setGeometry(40, 40, 200, 50);
        host_.show();
        ASSERT_TRUE(xtest::WaitUntil([&] { return host_.windowHandle() && host_.windowHandle()->isExposed(); }, kShowMs));
    }

    // Shows the picture through the surface as the renderer does and returns the host's part of the screen once
    // the picture's middle shows and the host's left edge has the colour it should then have.
    QImage Present(QtVideoSurface& surface, bool keepProportion) {
        std::vector<uint8_t> bytes;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                const QRgb colour = x < 2 ? kLeft : kRight;
                bytes.insert(bytes.end(), {uint8_t(qBlue(colour)), uint8_t(qGreen(colour)), uint8_t(qRed(colour)), 255});
            }
        }
        EXPECT_TRUE(surface.Prepare(4, 2));
        EXPECT_TRUE(surface.Upload({bytes.data(), 4, 2, 16}));
        surface.KeepProportion(keepProportion);
        EXPECT_TRUE(surface.Present());
        QImage shown;
        xtest::WaitUntil(
            [&] {
                shown = xtest::GrabScreen().copy(host_.geometry());
                return shown.pixel(98, 25) == kLeft && shown.pixel(102, 25) == kRight &&
                       shown.pixel(2, 25) == (keepProportion ? kBlack : kLeft);
            },
            kShowMs);
        return shown;
    }

    QWidget host_;
};

TEST_F(GlSurfaceTest, DrawsThePictureThroughOpenGlWithTheBuiltInShaders) {
    QtVideoSurface surface(&host_, platform::BuiltInShaders(), platform::DrawPath::OpenGl);
    ASSERT_EQ(surface.Path(), QtVideoSurface::DrawPath::OpenGl) << "Mesa's OpenGL is missing";
    const QImage stretched = Present(surface, false);
    EXPECT_EQ(stretched.pixel(2, 25), kLeft);
    EXPECT_EQ(stretched.pixel(197, 25), kRight);

    // 200 x 50 holds a 2:1 picture as 100 x 50 in the middle, black bars left and right.
    const QImage kept = Present(surface, true);
    EXPECT_EQ(kept.pixel(2, 25), kBlack);
    EXPECT_EQ(kept.pixel(52, 25), kLeft);
    EXPECT_EQ(kept.pixel(147, 25), kRight);
    EXPECT_EQ(kept.pixel(197, 25), kBlack);
    EXPECT_EQ(surface.Path(), QtVideoSurface::DrawPath::OpenGl);
}

// Colour patches as the decoder gives them (luma, blue and red difference), each 2 x 2 pixels of a 4:2:0 picture:
// black and white at the limits of the range and beyond them, grey, BT.601's saturated primaries and secondaries
// and a skin tone.
struct Patch {
    uint8_t y, u, v;
};
constexpr Patch kPatches[] = {{16, 128, 128}, {235, 128, 128}, {0, 128, 128},  {255, 128, 128},
                              {126, 128, 128}, {81, 90, 240},  {145, 54, 34},  {41, 240, 110},
                              {210, 16, 146},  {170, 166, 16}, {106, 202, 222}, {150, 110, 160}};
constexpr int kPatchCount = int(std::size(kPatches));

// The patches in the decoder's frame and converted by the video thread's conversion, as a window that takes BGRA
// is given them.
struct PatchPicture {
    PatchPicture() {
        EXPECT_TRUE(engine::OpenDecoder(decoder, 2 * kPatchCount, 2, 32, AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P));
        AVFrame* frame = decoder.frame;
        frame->width = 2 * kPatchCount;
        frame->height = 2;
        frame->format = AV_PIX_FMT_YUV420P;
        EXPECT_EQ(av_frame_get_buffer(frame, 0), 0);
        for (int i = 0; i < kPatchCount; ++i) {
            for (int row = 0; row < 2; ++row) {
                frame->data[0][row * frame->linesize[0] + 2 * i] = kPatches[i].y;
                frame->data[0][row * frame->linesize[0] + 2 * i + 1] = kPatches[i].y;
            }
            frame->data[1][i] = kPatches[i].u;
            frame->data[2][i] = kPatches[i].v;
        }
        EXPECT_TRUE(engine::ConvertPicture(decoder));
    }
    ~PatchPicture() { engine::CloseDecoder(decoder); }

    // Patch i as the conversion coloured it.
    QRgb Converted(int i) const {
        const uint8_t* bgra = decoder.pixels.data() + size_t(2 * i) * 4;
        return qRgb(bgra[2], bgra[1], bgra[0]);
    }

    engine::VideoDecoderState decoder;
};

bool Near(QRgb a, QRgb b) {
    constexpr int kTolerance = 2;
    return std::abs(qRed(a) - qRed(b)) <= kTolerance && std::abs(qGreen(a) - qGreen(b)) <= kTolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= kTolerance;
}

// Hands the patches' planes to the surface and expects the host to show them in the conversion's colours.
void ShowPatchPlanes(QtVideoSurface& surface, const QWidget& host, const std::function<bool()>& ready = [] {
    return true;
}) {
    PatchPicture patches;
    ASSERT_TRUE(surface.Prepare(2 * kPatchCount, 2));
    platform::PooledPicture planes = surface.Lend(2 * kPatchCount, 2);
    ASSERT_TRUE(engine::CopyPlanes(patches.decoder, planes));
    ASSERT_TRUE(surface.Show(planes));
    ASSERT_TRUE(surface.Present());

    // The patches stretched over the 200 pixels of the host, sampled in the middle of each.
    const auto shownPatch = [&](const QImage& shown, int i) {
        return shown.pixel((2 * i + 1) * 200 / (2 * kPatchCount), 25);
    };
    QImage shown;
    xtest::WaitUntil(
        [&] {
            if (!ready()) return false;
            shown = xtest::GrabScreen().copy(host.geometry());
            for (int i = 0; i < kPatchCount; ++i) {
                if (!Near(shownPatch(shown, i), patches.Converted(i))) return false;
            }
            return true;
        },
        kShowMs);
    for (int i = 0; i < kPatchCount; ++i) {
        EXPECT_PRED2(Near, shownPatch(shown, i), patches.Converted(i))
            << "patch " << i << ": " << std::hex << shownPatch(shown, i) << " against " << patches.Converted(i);
    }
}

TEST_F(GlSurfaceTest, TheShaderColoursTheDecodersPlanesAsTheVideoThreadsConversionDoes) {
    QtVideoSurface surface(&host_, platform::BuiltInShaders(), platform::DrawPath::OpenGl);
    ASSERT_EQ(surface.Path(), QtVideoSurface::DrawPath::OpenGl) << "Mesa's OpenGL is missing";
    ASSERT_TRUE(surface.TakesYuv());
    ShowPatchPlanes(surface, host_);
}

// Planes handed to an OpenGL view whose shaders then fail are still shown, converted, by the QPainter view that
// takes its place; from then on the surface takes converted pictures only.
TEST_F(GlSurfaceTest, PlanesGivenBeforeAFallBackShowInTheirColoursWithQPainter) {
    testing::internal::CaptureStderr();
    QtVideoSurface surface(&host_, "not a shader", platform::DrawPath::OpenGl);
    ASSERT_TRUE(surface.TakesYuv());
    ShowPatchPlanes(surface, host_, [&] { return surface.Path() == QtVideoSurface::DrawPath::Raster; });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(surface.Path(), QtVideoSurface::DrawPath::Raster);
    EXPECT_FALSE(surface.TakesYuv());
}

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
    int paints = 0;
};

// The channel window's painting asks the engine for the picture again: were it painted under every picture, the
// two would keep each other painting.
TEST_F(GlSurfaceTest, APictureRepaintsTheOpenGlViewAloneNotTheChannelWindowBehindIt) {
    QtVideoSurface surface(&host_, platform::BuiltInShaders(), platform::DrawPath::OpenGl);
    ASSERT_EQ(surface.Path(), QtVideoSurface::DrawPath::OpenGl) << "Mesa's OpenGL is missing";
    Present(surface, false);
    PaintCounter view(surface.View());
    PaintCounter behind(&host_);
    for (int picture = 1; picture <= 3; ++picture) {
        ASSERT_TRUE(surface.Present());
        EXPECT_TRUE(xtest::WaitUntil([&] { return view.paints >= picture; }, kShowMs));
    }
    xtest::WaitUntil([] { return false; }, 200);
    EXPECT_EQ(view.paints, 3);
    EXPECT_EQ(behind.paints, 0);
}

// The draw path is chosen, and each fallback said, once a process. The tests of that are suites of their own: CTest
// runs each suite in a process of its own, where their views are the first to choose or to fall back.
using GlSurfaceChoiceTest = GlSurfaceTest;
using GlSurfaceShaderFailureTest = GlSurfaceTest;

// Mesa's software rasteriser draws every OpenGL view, and the whole window around it, for each picture: the
// channel views draw with QPainter there, and the program says so once.
TEST_F(GlSurfaceChoiceTest, OnASoftwareRasteriserTheViewsDrawWithQPainterAndTheChoiceIsSaidOnce) {
    testing::internal::CaptureStderr();
    QtVideoSurface first(&host_);
    QtVideoSurface second(&host_);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first.Path(), QtVideoSurface::DrawPath::Raster);
    EXPECT_EQ(second.Path(), QtVideoSurface::DrawPath::Raster);
    EXPECT_EQ(platform::CheapestDrawPath(), platform::DrawPath::Raster);
    const std::string line = "OpenGL draws in software here (llvmpipe";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)) << said;
}

TEST_F(GlSurfaceShaderFailureTest, AViewWhoseShadersDoNotBuildFallsBackToQPainterAndSaysSoOnce) {
    testing::internal::CaptureStderr();
    QtVideoSurface first(&host_, "not a shader", platform::DrawPath::OpenGl);
    QtVideoSurface second(&host_, "not a shader", platform::DrawPath::OpenGl);
    ASSERT_EQ(first.Path(), QtVideoSurface::DrawPath::OpenGl);
    EXPECT_TRUE(xtest::WaitUntil(
        [&] {
            return first.Path() == QtVideoSurface::DrawPath::Raster &&
                   second.Path() == QtVideoSurface::DrawPath::Raster;
        },
        kShowMs));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("shaders did not build"), std::string::npos) << said;
    EXPECT_EQ(said.find("shaders did not build"), said.rfind("shaders did not build")) << said;

    // The QPainter view shows the picture over the host, as the OpenGL one would have.
    second.View()->hide();
    const QImage shown = Present(first, false);
    EXPECT_EQ(shown.pixel(2, 25), kLeft);
    EXPECT_EQ(shown.pixel(197, 25), kRight);
    EXPECT_EQ(first.View()->geometry(), host_.rect());
}

}  // namespace
