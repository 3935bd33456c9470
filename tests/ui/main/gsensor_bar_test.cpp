#include "ui/main/gsensor_bar.h"

#include <gtest/gtest.h>

#include <QImage>
#include <climits>
#include <optional>
#include <utility>

namespace {

constexpr int32_t kStart = 1'600'000'000;

// 600 pixels wide (423 columns), 100 high: the mid line is 50 and a unit 10 pixels.
GsensorBar StripOf600(int32_t windowSeconds) {
    GsensorBar strip;
    strip.SetBounds(0, 0, 600, 100, 0);
    strip.SetRange(kStart, windowSeconds);
    return strip;
}

bool IsBlack(QRgb pixel) { return (pixel & 0xFFFFFF) == 0; }

// Below the printed values.
bool TracesColumnIsBlack(const QImage& image, int x) {
    for (int y = 35; y < image.height(); ++y) {
        if (!IsBlack(image.pixel(x, y))) return false;
    }
    return true;
}

TEST(GsensorBarTest, RangeLimitsTheWindowAndSaysWhenItIsShort) {
    struct Case {
        int32_t seconds;
        int32_t window;
        bool shortWindow;
        int secondsPerColumn;
    };
    for (const Case& c : {Case{0, 1, true, 4}, Case{60, 60, true, 4}, Case{423, 423, false, 4},
                          Case{3800, 3800, false, 8}, Case{5000, 3800, false, 8}}) {
        GsensorBar strip;
        strip.SetBounds(0, 0, 600, 100, 0);
        EXPECT_EQ(strip.SetRange(kStart, c.seconds), c.shortWindow) << c.seconds;
        EXPECT_EQ(strip.windowLength, c.window) << c.seconds;
        EXPECT_EQ(strip.secondsPerColumn, c.secondsPerColumn) << c.seconds;
        ASSERT_EQ(strip.buckets.size(), static_cast<size_t>(2 * c.window)) << c.seconds;
        EXPECT_EQ(strip.buckets[0].x, 512);
        EXPECT_EQ(strip.buckets[1].x, -512);
        EXPECT_EQ(strip.buckets[1].tag, -1);
    }
}

TEST(GsensorBarTest, BoundsGiveColumnsMidLineAndUnit) {
    GsensorBar strip;
    strip.SetBounds(10, 20, 610, 120, 5);
    EXPECT_EQ(strip.columns, 423);
    EXPECT_EQ(strip.midLine, 70);
    EXPECT_EQ(strip.unit, 10);
    EXPECT_EQ(strip.xOffset, 5);
    ASSERT_EQ(strip.columnPoints.size(), 423u);
    EXPECT_EQ(strip.columnPoints[0].tag, -1);
}

TEST(GsensorBarTest, SamplesGoIntoTheMinimumAndMaximumOfTheirSecond) {
    GsensorBar strip = StripOf600(60);
    strip.AddSample(100, -20, 30, kStart + 2);
    strip.AddSample(-50, 40, 30, kStart + 2);
    const GsensorBar::ColumnPoint& minimum = strip.buckets[4];
    const GsensorBar::ColumnPoint& maximum = strip.buckets[5];
    EXPECT_EQ((std::array{minimum.x, minimum.y, minimum.z, minimum.tag}), (std::array{-50, -20, 30, 4}));
    EXPECT_EQ((std::array{maximum.x, maximum.y, maximum.z, maximum.tag}), (std::array{100, 40, 30, 5}));

    // Beyond full scale on one axis the whole sample counts as zero.
    strip.AddSample(600, 0, 0, kStart + 3);
    EXPECT_EQ(strip.buckets[6].x, 0);
    EXPECT_EQ(strip.buckets[7].x, 0);
    EXPECT_EQ(strip.buckets[7].tag, 7);

    // Before the window the first second takes it; at or past its end nothing does.
    strip.AddSample(-300, 0, 0, kStart - 10);
    EXPECT_EQ(strip.buckets[0].x, -300);
    EXPECT_EQ(strip.buckets[1].tag, 1);
    strip.AddSample(200, 0, 0, kStart + 60);
    EXPECT_EQ(strip.buckets[119].tag, -1);
}

TEST(GsensorBarTest, ALongWindowMovesTheCursorWithTheSamples) {
    GsensorBar strip = StripOf600(3800);
    EXPECT_EQ(strip.AddSample(0, 0, 0, kStart + 1900), 211);  // 1900 * 423 / 3800
    EXPECT_EQ(strip.currentColumn, 211);
    EXPECT_EQ(strip.drawnCount, 211);
    // Going back moves the cursor but keeps what was drawn; the timer leaves a long window alone.
    EXPECT_EQ(strip.AddSample(0, 0, 0, kStart + 100), 11);
    EXPECT_EQ(strip.drawnCount, 211);
    strip.SetCursorTime(kStart + 3000);
    EXPECT_EQ(strip.currentColumn, 11);
}

TEST(GsensorBarTest, AShortWindowTakesItsCursorFromTheTimer) {
    GsensorBar strip = StripOf600(60);
    strip.AddSample(10, 10, 10, kStart + 30);
    EXPECT_EQ(strip.currentColumn, 0);
    EXPECT_EQ(strip.drawnCount, 0);
    strip.SetCursorTime(kStart + 30);
    EXPECT_EQ(strip.currentColumn, 211);  // 30 * 423 / 60
    EXPECT_EQ(strip.drawnCount, 211);
    strip.SetCursorTime(kStart + 6);
    EXPECT_EQ(strip.currentColumn, 42);
    EXPECT_EQ(strip.drawnCount, 211);
    strip.SetCursorTime(kStart);  // not after the start: nothing moves
    EXPECT_EQ(strip.currentColumn, 42);
    strip.ClearDrawnCount();
    strip.ResetCursor();
    EXPECT_EQ(strip.drawnCount, 0);
    EXPECT_EQ(strip.currentColumn, 0);
}

TEST(GsensorBarTest, ColumnsTakeTheSampleFurthestFromTheirLastSecondInPixels) {
    // 3800 seconds over 423 columns: 8 seconds a column. Column 0 ends in second 8 (bucket 17).
    GsensorBar strip = StripOf600(3800);
    strip.AddSample(100, 0, 0, kStart + 8);
    strip.AddSample(500, -256, 0, kStart + 6);  // a jolt two seconds earlier in the same slice
    strip.AddSample(0, 0, 0, kStart + 20);      // moves the cursor to column 2
    strip.Recompute(kStart + 20);

    const GsensorBar::ColumnPoint& jolt = strip.columnPoints[0];
    EXPECT_EQ(jolt.tag, 0);
    EXPECT_EQ(jolt.x, 19);   // 500 * 10 * 2 / 512
    EXPECT_EQ(jolt.y, -10);  // truncated toward zero
    // Column 1 ends in second 17, which holds no sample: no value, so the trace breaks there.
    EXPECT_EQ(strip.columnPoints[1].tag, -1);
}

TEST(GsensorBarTest, RecomputeRefreshesOnlyTheLastColumnsBeforeTheCursor) {
    GsensorBar strip = StripOf600(423);  // one column a second, not short
    for (int second = 0; second < 100; ++second) strip.AddSample(256, 0, 0, kStart + second);
    strip.Recompute(kStart + 99);  // the cursor is at column 99: columns 96 to 98 are refreshed
    EXPECT_EQ(strip.columnPoints[95].tag, -1);
    for (int column = 96; column < 99; ++column) EXPECT_EQ(strip.columnPoints[column].x, 10) << column;
    EXPECT_EQ(strip.columnPoints[99].tag, -1);
}

TEST(GsensorBarTest, TracesJoinColumnsWithValuesAndBreakWhereOneHasNone) {
    GsensorBar strip = StripOf600(60);  // short: columns are all refreshed up to the cursor
    for (int second : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 20, 21, 22, 23, 24}) {
        strip.AddSample(256, 0, -256, kStart + second);
    }
    strip.SetCursorTime(kStart + 25);
    strip.Recompute(kStart + 25);

    QImage image(600, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    strip.Draw(painter);
    painter.end();

    // Column c is at x = 52 + c; its X trace at mid line 50 + 14 - 10.
    EXPECT_EQ(image.pixel(52 + 30, 54), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(52 + 30, 74), qRgb(0, 64, 255));
    // Seconds 10 to 19 hold nothing: columns 71 to 140 have no value and nothing is drawn there.
    EXPECT_TRUE(TracesColumnIsBlack(image, 52 + 100));
    EXPECT_EQ(image.pixel(52 + 160, 54), qRgb(255, 0, 0));
    // Nothing past the cursor.
    EXPECT_TRUE(TracesColumnIsBlack(image, 52 + 200));
}

TEST(GsensorBarTest, ValuesArePrintedOnlyWhenTheCursorsColumnMoved) {
    const auto drawn = [](int x) {
        GsensorBar strip = StripOf600(3800);
        for (int second = 0; second < 100; ++second) strip.AddSample(x, 0, 0, kStart + second);
        strip.Recompute(kStart + 99);
        QImage image(600, 100, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        strip.Draw(painter);
        return image;
    };
    const auto valueTextShown = [](const QImage& image) {
        for (int y = 5; y < 30; ++y) {
            for (int x = 60; x < 120; ++x) {
                if (image.pixel(x, y) == qRgb(255, 0, 0)) return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(valueTextShown(drawn(256)));
    EXPECT_FALSE(valueTextShown(drawn(0)));
}

TEST(GsensorBarTest, ChainedStripGetsEveryOperationFirst) {
    GsensorBar panel;
    GsensorBar main;
    main.chained = &panel;
    panel.chainedBy = &main;
    panel.SetBounds(0, 0, 520, 300, 0);
    main.SetBounds(0, 0, 600, 100, 7);
    EXPECT_EQ(panel.columns, 423);
    EXPECT_EQ(panel.xOffset, 0);
    EXPECT_EQ(main.xOffset, 7);

    main.SetRange(kStart, 3800);
    for (int second = 1880; second <= 1900; ++second) main.AddSample(256, 0, 0, kStart + second);
    main.Recompute(kStart + 1900);
    EXPECT_EQ(panel.windowStart, kStart);
    EXPECT_EQ(panel.currentColumn, 211);
    EXPECT_EQ(panel.columnPoints[210].x, 10);
    main.ClearDrawnCount();
    EXPECT_EQ(panel.drawnCount, 0);
    main.ResetCursor();
    EXPECT_EQ(panel.currentColumn, 0);
}

TEST(GsensorBarTest, SurvivesUseBeforeItsBounds) {
    GsensorBar unset;
    unset.AddSample(1, 2, 3, kStart);
    unset.Recompute(kStart);
    unset.SetCursorTime(kStart);
    EXPECT_FALSE(unset.SetRange(kStart, 60));  // no columns yet
    EXPECT_EQ(unset.secondsPerColumn, 4);

    GsensorBar narrow;
    narrow.SetBounds(0, 0, 100, 100, 0);  // narrower than the value area: no columns
    narrow.SetRange(kStart, 60);
    narrow.AddSample(1, 2, 3, kStart + 1);
    narrow.Recompute(kStart + 1);
    EXPECT_EQ(narrow.buckets[2].tag, 2);
}

// Times from a damaged card: a sample may lie anywhere, a window may end before it starts. Nothing overflows,
// nothing is written outside the buckets, and a sample lands in the bucket it belongs to or in none.
TEST(GsensorBarTest, WildTimesLandInTheirBucketOrNowhere) {
    struct Case {
        const char* name;
        bool bounds;
        std::optional<std::pair<int32_t, int64_t>> window;  // start, length
        int32_t sample;
        int32_t windowLength;  // what the window became (0: none set)
        int taken;             // the minimum entry the sample went into; -1: none
    };
    const int64_t widest = int64_t{INT32_MAX} - INT32_MIN;
    const Case cases[] = {
        {"no window, a time before its start", false, std::nullopt, -1, 0, -1},
        {"no window, the earliest time", true, std::nullopt, INT32_MIN, 0, -1},
        {"no window, the latest time", true, std::nullopt, INT32_MAX, 0, -1},
        {"the earliest time before a window", true, {{kStart, 60}}, INT32_MIN, 60, 0},
        {"the latest time after a window", true, {{kStart, 60}}, INT32_MAX, 60, -1},
        {"the widest window", true, {{INT32_MIN, widest}}, INT32_MAX, 3800, -1},
        {"the widest window, its start", true, {{INT32_MIN, widest}}, INT32_MIN, 3800, 0},
        {"a window ending before it starts", true, {{INT32_MAX, -widest}}, INT32_MAX, 1, 0},
        {"a window ending before it starts, a time before it", true, {{INT32_MAX, -widest}}, INT32_MIN, 1, 0},
        {"a window ending before it starts, no bounds", false, {{0, -5}}, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GsensorBar strip;
        if (c.bounds) strip.SetBounds(0, 0, 600, 100, 0);
        if (c.window) strip.SetRange(c.window->first, c.window->second);
        EXPECT_EQ(strip.windowLength, c.windowLength);
        strip.AddSample(100, 100, 100, c.sample);
        strip.SetCursorTime(c.sample);
        strip.Recompute(c.sample);

        ASSERT_EQ(strip.buckets.size(), size_t(2 * c.windowLength));
        for (size_t i = 0; i < strip.buckets.size(); ++i) {
            const bool taken = c.taken >= 0 && (i == size_t(c.taken) || i == size_t(c.taken) + 1);
            EXPECT_EQ(strip.buckets[i].tag, taken ? int(i) : -1) << "entry " << i;
        }
        QImage image(600, 100, QImage::Format_RGB32);
        QPainter painter(&image);
        strip.Draw(painter);
        EXPECT_LE(strip.drawnCount, std::max(strip.columns, 0));
    }
}

}  // namespace
