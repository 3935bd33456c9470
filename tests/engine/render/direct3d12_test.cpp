#include "engine/render/direct3d12.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "platform/core/video_surface.h"

namespace {

using engine::CDirect3D12;
using platform::HeadlessVideoSurface;
using platform::SurfaceSize;

// The colour of each pixel tells where it came from: 0xFF, then the frame number, the row and the column.
uint32_t Colour(int frame, int x, int y) { return 0xFF000000u | uint32_t(frame & 0xFF) << 16 | uint32_t(y) << 8 | x; }

// A BGRA picture of lineWidth pixels per row, the columns beyond width filled with padding that must never show.
struct TestPicture {
    TestPicture(int width, int height, int lineWidth, int frame = 0)
        : width(width), height(height), lineWidth(lineWidth), bytes(size_t(lineWidth) * 4 * height, 0xEE) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t colour = Colour(frame, x, y);
                std::memcpy(&bytes[(size_t(y) * lineWidth + x) * 4], &colour, 4);
            }
    }
    CDirect3D12::PictureDesc Desc(const CDirect3D12& renderer) const {
        CDirect3D12::PictureDesc desc = renderer.picture;
        desc.pixels = bytes.data();
        desc.width = lineWidth;
        desc.lineWidth = lineWidth;
        return desc;
    }
    int width, height, lineWidth;
    std::vector<uint8_t> bytes;
};

TEST(ChannelRenderer, ShowsTheUploadedPictureStretchedOverTheWindow) {
    HeadlessVideoSurface window({8, 6});
    CDirect3D12 renderer;
    ASSERT_TRUE(renderer.Setup(&window, 4, 2, 32));
    EXPECT_EQ(window.PreparedSize(), (SurfaceSize{4, 2}));
    EXPECT_FLOAT_EQ(renderer.WidthToHeight(), 2.0f);
    EXPECT_EQ(renderer.picture.width, 4);
    EXPECT_EQ(renderer.picture.lineWidth, 4);

    const TestPicture picture(4, 2, 4);
    ASSERT_TRUE(renderer.Upload(picture.Desc(renderer)));
    EXPECT_EQ(window.PresentCount(), 0) << "an upload alone shows nothing";
    ASSERT_TRUE(renderer.OnRender());

    const platform::BgraImage shown = window.Shown();
    ASSERT_EQ(shown.width, 8);
    ASSERT_EQ(shown.height, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(shown.Pixel(x, y), Colour(0, x / 2, y / 3)) << x << "," << y;
}

TEST(ChannelRenderer, KeepsThePicturesProportionsBetweenBlackBarsWhenAsked) {
    // A 6 x 2 picture as large as each window allows, centred: where it shows, each pixel the picture pixel under
    // its centre, and the bars around it.
    struct Case {
        SurfaceSize client;
        int left, top, width, height;
    } const cases[] = {
        {{12, 8}, 0, 2, 12, 4},   // bars above and below
        {{30, 5}, 7, 0, 15, 5},   // bars left and right
        {{6, 2}, 0, 0, 6, 2},     // the picture's own proportions: no bars
    };
    const TestPicture picture(6, 2, 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.client.width << "x" << c.client.height);
        HeadlessVideoSurface window(c.client);
        CDirect3D12 renderer;
        ASSERT_TRUE(renderer.Setup(&window, 6, 2, 32));
        ASSERT_TRUE(renderer.Upload(picture.Desc(renderer)));
        renderer.SetKeepProportion(true);
        ASSERT_TRUE(renderer.OnRender());
        const platform::BgraImage shown = window.Shown();
        for (int y = 0; y < c.client.height; ++y) {
            for (int x = 0; x < c.client.width; ++x) {
                const bool inPicture = x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.height;
                const uint32_t expected =
                    inPicture ? Colour(0, (2 * (x - c.left) + 1) * 6 / (2 * c.width),
                                       (2 * (y - c.top) + 1) * 2 / (2 * c.height))
                              : 0xFF000000u;
                ASSERT_EQ(shown.Pixel(x, y), expected) << x << "," << y;
            }
        }
    }

    // Asked no more, the next render fills the window again.
    HeadlessVideoSurface window({12, 8});
    CDirect3D12 renderer;
    ASSERT_TRUE(renderer.Setup(&window, 6, 2, 32));
    ASSERT_TRUE(renderer.Upload(picture.Desc(renderer)));
    renderer.SetKeepProportion(true);
    ASSERT_TRUE(renderer.OnRender());
    renderer.SetKeepProportion(false);
    ASSERT_TRUE(renderer.OnRender());
    EXPECT_EQ(window.Shown().Pixel(0, 0), Colour(0, 0, 0));
}

TEST(ChannelRenderer, FillsTheWindowWhateverItsProportions) {
    // A 6 x 2 picture in windows of other proportions, larger and smaller; each window pixel shows the picture
    // pixel under its centre (in the 3 x 1 window: columns 1, 3 and 5 of row 1).
    const TestPicture picture(6, 2, 6);
    for (const SurfaceSize client : {SurfaceSize{12, 2}, SurfaceSize{6, 8}, SurfaceSize{18, 6}, SurfaceSize{3, 1}}) {
        HeadlessVideoSurface window(client);
        CDirect3D12 renderer;
        ASSERT_TRUE(renderer.Setup(&window, 6, 2, 32));
        ASSERT_TRUE(renderer.Upload(picture.Desc(renderer)));
        ASSERT_TRUE(renderer.OnRender());
        const platform::BgraImage shown = window.Shown();
        ASSERT_EQ(shown.width, client.width);
        ASSERT_EQ(shown.height, client.height);
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x)
                ASSERT_EQ(shown.Pixel(x, y), Colour(0, x * 6 / client.width + (client.width < 6),
                                                    y * 2 / client.height + (client.height < 2)))
                    << client.width << "x" << client.height << " at " << x << "," << y;
    }
}

TEST(ChannelRenderer, ShowsOnlyTheDecoderWidthOfPaddedRows) {
    struct Case {
        int swapChainWidth;
        int shownWidth;
    };
    // The picture is 8 pixels a row, of which the decoder filled 6.
    for (const Case c : {Case{6, 6}, Case{0, 8}, Case{10, 8}}) {
        HeadlessVideoSurface window({16, 2});
        CDirect3D12 renderer;
        renderer.SetSwapChainWidth(c.swapChainWidth);
        ASSERT_TRUE(renderer.Setup(&window, 8, 2, 32));
        const TestPicture picture(8, 2, 8);
        ASSERT_TRUE(renderer.Upload(picture.Desc(renderer)));
        const platform::BgraImage uploaded = window.LastPicture();
        EXPECT_EQ(uploaded.width, c.shownWidth) << c.swapChainWidth;
        ASSERT_TRUE(renderer.OnRender());
        EXPECT_EQ(window.Shown().Pixel(15, 1), Colour(0, c.shownWidth - 1, 1)) << c.swapChainWidth;
    }
}

TEST(ChannelRenderer, CopiesRowsByTheirLineWidth) {
    HeadlessVideoSurface window({5, 3});
    CDirect3D12 renderer;
    ASSERT_TRUE(renderer.Setup(&window, 5, 3, 32));
    // Rows of 7 pixels, of which 5 are picture: the caller hands its own line width.
    const TestPicture picture(5, 3, 7);
    CDirect3D12::PictureDesc desc = renderer.picture;
    desc.pixels = picture.bytes.data();
    desc.lineWidth = 7;
    ASSERT_TRUE(renderer.Upload(desc));
    const platform::BgraImage uploaded = window.LastPicture();
    ASSERT_EQ(uploaded.width, 5);
    ASSERT_EQ(uploaded.height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(uploaded.Pixel(x, y), Colour(0, x, y));
}

// The shown picture is the one the last render put on the window: an upload alone does not change it, and the
// padding columns are no part of it.
TEST(ChannelRenderer, ShownPictureIsTheLastRenderedOne) {
    HeadlessVideoSurface window({16, 2});
    CDirect3D12 renderer;
    renderer.SetSwapChainWidth(6);
    ASSERT_TRUE(renderer.Setup(&window, 8, 2, 32));
    EXPECT_FALSE(renderer.ShownPicture());
    const auto firstPixel = [](const platform::PooledPicture& picture) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, picture.pixels(), 4);
        return pixel;
    };
    for (int frame = 1; frame <= 2; ++frame) {
        SCOPED_TRACE(frame);
        const TestPicture picture(8, 2, 8, frame);
        ASSERT_TRUE(renderer.Upload(picture.Desc(renderer)));
        if (frame == 1) {
            EXPECT_FALSE(renderer.ShownPicture()) << "uploaded, not yet shown";
        } else {
            EXPECT_EQ(firstPixel(renderer.ShownPicture()), Colour(frame - 1, 0, 0));
        }
        ASSERT_TRUE(renderer.OnRender());
        const platform::PooledPicture shown = renderer.ShownPicture();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown.width, 6);
        EXPECT_EQ(shown.height, 2);
        EXPECT_EQ(firstPixel(shown), Colour(frame, 0, 0));
    }
    renderer.Release();
    EXPECT_FALSE(renderer.ShownPicture());
}

TEST(ChannelRenderer, RefusesBadSizesAndNoWindow) {
    struct Case {
        bool window;
        int width, height;
    };
    for (const Case c : {Case{true, 0, 720}, Case{true, 1280, 0}, Case{true, -4, 720}, Case{true, 1280, -1},
                         Case{true, INT_MAX, 2}, Case{true, 65536, 65536}, Case{false, 1280, 720}}) {
        HeadlessVideoSurface window;
        CDirect3D12 renderer;
        EXPECT_FALSE(renderer.Setup(c.window ? &window : nullptr, c.width, c.height, 32)) << c.width << "x" << c.height;
        EXPECT_EQ(window.PreparedSize(), (SurfaceSize{0, 0}));
        const TestPicture picture(4, 4, 4);
        EXPECT_FALSE(renderer.Upload(picture.Desc(renderer)));
        EXPECT_FALSE(renderer.OnRender());
        EXPECT_EQ(window.UploadCount(), 0);
    }
}

TEST(ChannelRenderer, RefusesPicturesItCannotReadSafely) {
    HeadlessVideoSurface window({4, 4});
    CDirect3D12 renderer;
    ASSERT_TRUE(renderer.Setup(&window, 4, 4, 32));
    const TestPicture picture(4, 4, 4);
    const CDirect3D12::PictureDesc good = picture.Desc(renderer);
    std::vector<CDirect3D12::PictureDesc> bad(6, good);
    bad[0].pixels = nullptr;
    bad[1].lineWidth = 3;  // rows would overlap
    bad[2].bytesPerPixel = 3;
    bad[3].height = 0;
    bad[4].width = -1;
    bad[5].lineWidth = INT_MAX;
    for (size_t i = 0; i < bad.size(); ++i) EXPECT_FALSE(renderer.Upload(bad[i])) << i;
    EXPECT_EQ(window.UploadCount(), 0);
    EXPECT_FALSE(renderer.HasPicture());
    EXPECT_FALSE(renderer.OnRender()) << "nothing to show yet";
    EXPECT_TRUE(renderer.Upload(good));
}

TEST(ChannelRenderer, CountsPicturesWithoutPixelsOnAWindowThatTakesNone) {
    HeadlessVideoSurface counting({4, 4}, HeadlessVideoSurface::Keep::CountsOnly);
    HeadlessVideoSurface drawing({4, 4});
    CDirect3D12 countingRenderer;
    CDirect3D12 drawingRenderer;
    ASSERT_TRUE(countingRenderer.Setup(&counting, 4, 4, 32));
    ASSERT_TRUE(drawingRenderer.Setup(&drawing, 4, 4, 32));
    EXPECT_FALSE(countingRenderer.TakesPixels());
    EXPECT_TRUE(drawingRenderer.TakesPixels());
    // A picture with pixels (a snapshot's) is kept; one without replaces it.
    ASSERT_TRUE(countingRenderer.Upload(TestPicture(4, 4, 4).Desc(countingRenderer)));
    EXPECT_EQ(counting.LastPicture().width, 4);
    CDirect3D12::PictureDesc withoutPixels = countingRenderer.picture;
    ASSERT_TRUE(countingRenderer.Upload(withoutPixels));
    EXPECT_TRUE(counting.LastPicture().bytes.empty());
    EXPECT_TRUE(countingRenderer.OnRender());
    EXPECT_EQ(counting.UploadCount(), 2);
    EXPECT_EQ(counting.PresentCount(), 1);
    // A window that draws refuses it.
    EXPECT_FALSE(drawingRenderer.Upload(drawingRenderer.picture));
    EXPECT_FALSE(drawingRenderer.HasPicture());
    // Nothing is counted before the window is readied or after it let go.
    countingRenderer.Release();
    EXPECT_FALSE(countingRenderer.Upload(withoutPixels));
    EXPECT_FALSE(countingRenderer.OnRender());
    EXPECT_EQ(counting.UploadCount(), 2);
}

TEST(ChannelRenderer, ShowsTheLastPictureAgainOnEveryRender) {
    HeadlessVideoSurface window({2, 2});
    CDirect3D12 renderer;
    ASSERT_TRUE(renderer.Setup(&window, 2, 2, 32));
    ASSERT_TRUE(renderer.Upload(TestPicture(2, 2, 2, 1).Desc(renderer)));
    ASSERT_TRUE(renderer.OnRender());
    ASSERT_TRUE(renderer.Upload(TestPicture(2, 2, 2, 2).Desc(renderer)));
    ASSERT_TRUE(renderer.OnRender());
    window.SetClientSize({4, 4});
    ASSERT_TRUE(renderer.OnRender());
    EXPECT_EQ(window.PresentCount(), 3);
    EXPECT_EQ(window.Shown().width, 4);
    EXPECT_EQ(window.Shown().Pixel(3, 3), Colour(2, 1, 1));
}

TEST(ChannelRenderer, TakesANewSizeAfterReleaseOnTheSameWindow) {
    HeadlessVideoSurface window({4, 4});
    CDirect3D12 renderer;
    EXPECT_FALSE(renderer.HasDevice());
    ASSERT_TRUE(renderer.Setup(&window, 2, 2, 32));
    ASSERT_TRUE(renderer.Upload(TestPicture(2, 2, 2).Desc(renderer)));
    EXPECT_TRUE(renderer.HasPicture());

    renderer.Release();
    EXPECT_TRUE(renderer.HasDevice()) << "the device outlives the size";
    EXPECT_FALSE(renderer.HasPicture());
    EXPECT_FALSE(renderer.OnRender());
    EXPECT_EQ(window.PreparedSize(), (SurfaceSize{0, 0}));
    EXPECT_FALSE(renderer.Upload(TestPicture(2, 2, 2).Desc(renderer)));

    ASSERT_TRUE(renderer.Setup(&window, 3, 1, 32));
    EXPECT_EQ(window.PreparedSize(), (SurfaceSize{3, 1}));
    EXPECT_FLOAT_EQ(renderer.WidthToHeight(), 3.0f);
    ASSERT_TRUE(renderer.Upload(TestPicture(3, 1, 3, 7).Desc(renderer)));
    ASSERT_TRUE(renderer.OnRender());
    EXPECT_EQ(window.Shown().Pixel(3, 3), Colour(7, 2, 0));
}

TEST(ChannelRenderer, TriesAgainAtTheNextSizeWhenTheWindowCannotDraw) {
    HeadlessVideoSurface window({4, 4});
    CDirect3D12 renderer;
    window.SetPrepareFails(true);
    EXPECT_FALSE(renderer.Setup(&window, 4, 4, 32));
    EXPECT_FALSE(renderer.Upload(TestPicture(4, 4, 4).Desc(renderer)));
    EXPECT_FALSE(renderer.OnRender());
    EXPECT_EQ(window.PresentCount(), 0);

    window.SetPrepareFails(false);
    renderer.Release();
    ASSERT_TRUE(renderer.Setup(&window, 2, 2, 32));
    EXPECT_TRUE(renderer.Upload(TestPicture(2, 2, 2).Desc(renderer)));
    EXPECT_TRUE(renderer.OnRender());
}

TEST(ChannelRenderer, LetsGoOfTheWindowOnDestroyAndDestruction) {
    HeadlessVideoSurface window({4, 4});
    {
        CDirect3D12 renderer;
        ASSERT_TRUE(renderer.Setup(&window, 2, 2, 32));
        ASSERT_TRUE(renderer.Upload(TestPicture(2, 2, 2).Desc(renderer)));
        renderer.OnDestroy();
        EXPECT_EQ(window.PreparedSize(), (SurfaceSize{0, 0}));
        EXPECT_FALSE(renderer.Upload(TestPicture(2, 2, 2).Desc(renderer)));
        EXPECT_FALSE(renderer.OnRender());
        ASSERT_TRUE(renderer.Setup(&window, 2, 2, 32));
    }
    EXPECT_EQ(window.PreparedSize(), (SurfaceSize{0, 0}));
    EXPECT_TRUE(window.LastPicture().bytes.empty());
}

// The video thread changes size, uploads and draws while the owner resizes the window and a stop releases the
// renderer under it; every picture shown must be one whole picture at one window size.
TEST(ChannelRenderer, DrawsWholePicturesWhileTheWindowIsResizedAndReleased) {
    const std::vector<SurfaceSize> clientSizes{{7, 5}, {16, 9}, {3, 11}};
    HeadlessVideoSurface window(clientSizes[0]);
    CDirect3D12 renderer;
    std::atomic<bool> done{false};  // written by the video thread
    std::atomic<int> torn{0};       // written by the video thread

    std::thread video([&] {
        for (int frame = 0; frame < 600; ++frame) {
            const int width = frame % 100 < 50 ? 8 : 5;
            const int height = frame % 100 < 50 ? 4 : 6;
            if (frame % 50 == 0 || !renderer.HasPicture()) {
                renderer.Release();
                renderer.Setup(&window, width, height, 32);
            }
            const TestPicture picture(width, height, width, frame);
            {
                std::lock_guard lock(renderer.RendererLock());
                renderer.Upload(picture.Desc(renderer));
            }
            renderer.OnRender();
            const platform::BgraImage shown = window.Shown();
            if (shown.bytes.empty()) continue;
            const uint32_t first = shown.Pixel(0, 0) & 0xFFFF0000u;
            for (int y = 0; y < shown.height; ++y)
                for (int x = 0; x < shown.width; ++x)
                    if ((shown.Pixel(x, y) & 0xFFFF0000u) != first) ++torn;
        }
        done = true;
    });
    for (int round = 0; !done; ++round) {
        window.SetClientSize(clientSizes[round % clientSizes.size()]);
        if (round % 7 == 0) renderer.Release();
        std::this_thread::yield();
    }
    video.join();

    EXPECT_EQ(torn, 0);
    EXPECT_GT(window.PresentCount(), 0);
    const platform::BgraImage shown = window.Shown();
    bool knownSize = false;
    for (const SurfaceSize size : clientSizes) knownSize |= size == SurfaceSize{shown.width, shown.height};
    EXPECT_TRUE(knownSize);
}

// The video thread converts each picture straight into memory the window lends, row by row, while the window
// shows and is captured from the last one: every capture is one whole picture as it was written, and a few
// pieces of memory serve every picture.
TEST(ChannelRenderer, WritesTheNextPictureIntoLentMemoryWhileTheLastIsShown) {
    constexpr int kWidth = 8, kHeight = 6, kFrames = 400;
    HeadlessVideoSurface window({kWidth, kHeight});  // shown one to one: a capture is the picture itself
    CDirect3D12 renderer;
    ASSERT_TRUE(renderer.Setup(&window, kWidth, kHeight, 32));
    std::atomic<bool> done{false};  // written by the video thread
    std::set<const uint8_t*> memory;  // video thread only

    std::thread video([&] {
        for (int frame = 0; frame < kFrames; ++frame) {
            std::lock_guard lock(renderer.RendererLock());
            CDirect3D12::PictureDesc desc = renderer.picture;
            desc.lent = renderer.LendPicture(kWidth, kHeight);
            if (!desc.lent) break;
            memory.insert(desc.lent.pixels());
            const TestPicture decoded(kWidth, kHeight, kWidth, frame);
            for (int y = 0; y < kHeight; ++y) {
                std::memcpy(desc.lent.pixels() + size_t(y) * desc.lent.strideBytes,
                            &decoded.bytes[size_t(y) * kWidth * 4], size_t(kWidth) * 4);
                std::this_thread::yield();
            }
            desc.pixels = desc.lent.pixels();
            renderer.Upload(desc);
            renderer.OnRender();
        }
        done = true;
    });
    int captures = 0, torn = 0;
    while (!done) {
        for (const platform::BgraImage& captured : {window.Shown(), window.LastPicture()}) {
            if (captured.bytes.empty()) continue;
            ++captures;
            const int frame = int(captured.Pixel(0, 0) >> 16 & 0xFF);
            if (captured.bytes != TestPicture(kWidth, kHeight, kWidth, frame).bytes) ++torn;
        }
    }
    video.join();

    EXPECT_EQ(window.UploadCount(), kFrames);
    EXPECT_GT(captures, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_LE(memory.size(), 4u) << "pictures reuse the window's memory";
    EXPECT_EQ(window.LastPicture().bytes, TestPicture(kWidth, kHeight, kWidth, kFrames - 1).bytes);
}

// A window that takes no planes refuses them, and the renderer says so before any are written.
TEST(ChannelRenderer, HandsPlanesOnlyToAWindowThatTakesThem) {
    HeadlessVideoSurface window({8, 6});
    CDirect3D12 renderer;
    EXPECT_FALSE(renderer.TakesYuv()) << "no window yet";
    ASSERT_TRUE(renderer.Setup(&window, 4, 2, 32));
    EXPECT_FALSE(renderer.TakesYuv());
    CDirect3D12::PictureDesc desc = renderer.picture;
    desc.lent = renderer.LendPicture(4, 2);
    ASSERT_TRUE(desc.lent);
    desc.lent.layout = platform::PixelLayout::Yuv420;
    desc.pixels = desc.lent.pixels();
    EXPECT_FALSE(renderer.Upload(desc));
    EXPECT_FALSE(renderer.HasPicture());
}

// Planes lie in what was lent for a BGRA picture of the size; rows longer than that memory are refused.
TEST(YuvPictures, AreValidOnlyWhereTheirPlanesFitTheMemory) {
    platform::PicturePool pool;
    platform::PooledPicture planes = pool.Lend(6, 3);
    ASSERT_TRUE(planes);
    planes.layout = platform::PixelLayout::Yuv420;
    planes.width = 6;
    planes.height = 3;
    planes.strideBytes = 6;
    EXPECT_TRUE(platform::IsValidPicture(planes));
    EXPECT_EQ(planes.Plane(1) - planes.Plane(0), 18);
    EXPECT_EQ(planes.Plane(2) - planes.Plane(1), 6) << "3 x 2 chroma samples";
    planes.strideBytes = 5;
    EXPECT_FALSE(platform::IsValidPicture(planes)) << "rows shorter than the picture";
    // The luma rows fill the memory, the chroma planes would lie beyond it.
    planes.strideBytes = int(planes.memory->capacity() / 3);
    EXPECT_FALSE(platform::IsValidPicture(planes)) << "planes beyond the memory";
}

// BT.601 at limited range: 16 is black, 235 white, and the standard's saturated colours come out saturated.
TEST(YuvPictures, ConvertToTheColoursOfTheLimitedRangeMatrix) {
    struct Case {
        uint8_t y, u, v;
        uint32_t want;  // 0xAARRGGBB
    };
    const Case cases[] = {
        {16, 128, 128, 0xFF000000},  {235, 128, 128, 0xFFFFFFFF}, {0, 128, 128, 0xFF000000},
        {255, 128, 128, 0xFFFFFFFF}, {126, 128, 128, 0xFF808080}, {81, 90, 240, 0xFFFE0000},
        {145, 54, 34, 0xFF00FF01},   {41, 240, 110, 0xFF0000FF},
    };
    platform::PicturePool pool;
    for (const Case& c : cases) {
        platform::PooledPicture planes = pool.Lend(2, 2);
        ASSERT_TRUE(planes);
        planes.layout = platform::PixelLayout::Yuv420;
        planes.strideBytes = 2;
        std::memset(planes.Plane(0), c.y, 4);
        *planes.Plane(1) = c.u;
        *planes.Plane(2) = c.v;
        const platform::BgraImage bgra = platform::YuvToBgra(planes);
        ASSERT_EQ(bgra.width, 2);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(bgra.Pixel(i % 2, i / 2), c.want) << int(c.y) << "," << int(c.u);
    }
}

}  // namespace
