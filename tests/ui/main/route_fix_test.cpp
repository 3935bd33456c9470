// The map window's fix: a trailer's GPS text read into it, and what its resets clear.
#include "ui/main/route_fix.h"

#include <gtest/gtest.h>

#include "tests/ui/main/map_window_fakes.h"
#include "ui/main/edge_browser_app_dlg.h"

namespace {

// A standard RMC sentence: its position is in degrees and minutes, and the A after the time marks
// the fix as valid.
constexpr const char* kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A*6A";
// The card's other sentence kind, with a position in decimal degrees and no decimal points in its
// numbers.
constexpr const char* kCarInfo = "$,AB 12,10:20:30,0,A,W0731234567,S3312,1805,540,7,9,10100000";

TEST(RouteFixTest, EachSentenceKindFillsTheFixFromItsOwnFields) {
    RouteFix rmc;
    ASSERT_TRUE(ReadRouteFix(kRmc, 0, rmc));
    // 4807.038 is 48 degrees and 7.038 minutes, so the minutes are divided by 60, giving 48.1173.
    EXPECT_DOUBLE_EQ(rmc.latitude, 48 + 7.038 / 60);
    EXPECT_DOUBLE_EQ(rmc.longitude, 11 + 31.0 / 60);
    EXPECT_DOUBLE_EQ(rmc.speedKnots, 22.4);
    EXPECT_DOUBLE_EQ(rmc.heading, 84.4);

    RouteFix car;
    ASSERT_TRUE(ReadRouteFix(kCarInfo, 1, car));
    // W makes the value negative; the first three digits are degrees and the rest the decimal
    // fraction, so 0731234567 gives -73.1234567. Latitude has two degree digits: S3312 gives
    // -33.12.
    EXPECT_DOUBLE_EQ(car.longitude, -73.1234567);
    EXPECT_DOUBLE_EQ(car.latitude, -33.12);
    // Heading and speed come in tenths: 1805 gives 180.5 and 540 gives 54.0.
    EXPECT_DOUBLE_EQ(car.heading, 180.5);
    EXPECT_DOUBLE_EQ(car.speedKnots, 54.0);
    EXPECT_DOUBLE_EQ(car.ninthValue, 7);
    EXPECT_DOUBLE_EQ(car.tenthValue, 9);
    // The space inside the field is dropped.
    EXPECT_EQ(car.carText, "AB12");
    EXPECT_EQ(car.timeText, "10:20:30");
    // One digit for each flag, in the order of the text.
    EXPECT_EQ(car.flags, (std::array<uint8_t, 8>{1, 0, 1, 0, 0, 0, 0, 0}));

    // The flag picks the parser: each refuses the other's sentence.
    RouteFix wrongKind;
    EXPECT_FALSE(ReadRouteFix(kRmc, 1, wrongKind));
    EXPECT_FALSE(ReadRouteFix(kCarInfo, 0, wrongKind));
}

TEST(RouteFixTest, TheMapWindowTakesEveryParsedFixAndCountsTheFirstAfterAReset) {
    maptest::FakeMapOwner owner;
    CEdgeBrowserAppDlg map(nullptr, owner);
    // V in place of A marks the fix as not valid, so the sentence is refused.
    EXPECT_FALSE(map.AddRouteFix("$GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,,,A*6A", 0));
    EXPECT_EQ(map.fixCount, 0);
    EXPECT_EQ(map.fix.speedKnots, 0) << "a refused sentence leaves the fix";

    ASSERT_TRUE(map.AddRouteFix(kRmc, 0));
    EXPECT_EQ(map.fixCount, 1);
    EXPECT_EQ(map.statusText, "stopped") << "the first fix after a reset only starts the route";
    EXPECT_DOUBLE_EQ(map.fix.speedKnots, 22.4);
    ASSERT_TRUE(map.AddRouteFix(kCarInfo, 1));
    // The count stays at 1 although the fix is replaced: it tells the first fix from later ones
    // and is no total.
    EXPECT_EQ(map.fixCount, 1);
    EXPECT_EQ(map.statusText, "running");
    EXPECT_DOUBLE_EQ(map.fix.heading, 180.5);

    map.ResetMap();
    EXPECT_EQ(map.fixCount, 0);
    EXPECT_EQ(map.fix.speedKnots, 0);
    EXPECT_EQ(map.fix.heading, 0);
    EXPECT_DOUBLE_EQ(map.fix.latitude, -33.12) << "the map keeps its position until the route is reset";

    // Filled in by hand so that the reset has something to clear.
    map.route.segments.resize(2);
    map.route.lastPosition = {47.0, 8.0};
    map.ResetRoute();
    EXPECT_EQ(map.fix.latitude, 0);
    EXPECT_EQ(map.fix.longitude, 0);
    EXPECT_TRUE(map.route.segments.empty());
    // The last position returns to the marker for no position, not to 0 as the fix does.
    EXPECT_EQ(map.route.lastPosition.first, engine::kNoTrackPosition);
    EXPECT_EQ(map.route.lastPosition.second, engine::kNoTrackPosition);
}

}  // namespace
