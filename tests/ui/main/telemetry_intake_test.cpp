/*
 * Feeds hand-built page trailers to ReadTelemetry and checks the samples, debug lines, page time
 * and route text it hands back. Each trailer starts with just a magic and a date and gets the
 * samples or GPS text its case needs, so the cases share no state. The zone offset and the debug
 * switch are plain arguments: the offset shifts the time in the debug lines but not the page time.
 */
#include "ui/main/telemetry_intake.h"

#include <gtest/gtest.h>

#include "engine/card/card_geometry.h"
#include "tests/support/scoped_env.h"

namespace {

using engine::GsensorSample;

// A trailer of 2024-03-05 10:20:30.
engine::PageTrailer Trailer() {
    engine::PageTrailer trailer;
    trailer.setMagic(engine::kPageTrailerMagic);
    trailer.setDate({224, 3, 5, 10, 20, 30});
    return trailer;
}

bool Same(const GsensorSample& a, const GsensorSample& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

TEST(TelemetryIntake, SamplesBeyondOneGCountAsNoneWhileTheDebugTableKeepsTheirValues) {
    // Pins the process time zone, so that the clock text expected below does not depend on the
    // machine's own zone.
    testsupport::ScopedEnv tz("TZ", "UTC0");
    engine::PageTrailer trailer = Trailer();
    trailer.setSampleCount(3);
    trailer.setSample(0, {600, 0, 0});
    // Both limits are inclusive: -512 and 512 pass unchanged, while the -513 of the next sample is
    // already too far and reads as 0.
    trailer.setSample(1, {-512, 512, 3});
    trailer.setSample(2, {0, 0, -513});
    const TelemetryIntake intake = ReadTelemetry(trailer, 3600, true);
    EXPECT_EQ(intake.pageTime, engine::LocalTimeFromDateBytes(trailer.date()));
    ASSERT_EQ(intake.samples.size(), 3u);
    EXPECT_TRUE(Same(intake.samples[0], {0, 0, 0}));
    EXPECT_TRUE(Same(intake.samples[1], {-512, 512, 3}));
    EXPECT_TRUE(Same(intake.samples[2], {0, 0, 0}));
    ASSERT_EQ(intake.debugLines.size(), 3u);
    EXPECT_EQ(intake.debugLines[0], " 2024-3-5 11:20:30,  600, 0 , 0 \n");  // the page time with the zone added
    EXPECT_EQ(intake.debugLines[2], " 2024-3-5 11:20:30,  0, 0 , -513 \n");
    EXPECT_TRUE(ReadTelemetry(trailer, 0, false).debugLines.empty());
}

TEST(TelemetryIntake, SampleCountIsHeldToTheTrailersFiftySlots) {
    engine::PageTrailer trailer = Trailer();
    trailer.setGpsText(0, "$GPRMC,102030.00,A");
    EXPECT_TRUE(ReadTelemetry(trailer, 0, true).samples.empty());
    EXPECT_EQ(ReadTelemetry(trailer, 0, false).routeText, "$GPRMC,102030.00,A");  // the map still gets its fix

    // The count comes from the page and can exceed the slots: 200 is cut to 50, for the samples
    // and the debug lines alike.
    trailer.setSampleCount(200);
    const TelemetryIntake intake = ReadTelemetry(trailer, 0, true);
    EXPECT_EQ(intake.samples.size(), engine::kTrailerSampleSlots);
    EXPECT_EQ(intake.debugLines.size(), engine::kTrailerSampleSlots);
}

TEST(TelemetryIntake, RouteTextIsAreaOneAndRunsIntoAreaTwoOnlyForTheRecordersOwnSentence) {
    // The literal is 40 characters long, so with the 40 ones it fills the 80-character area
    // exactly; the check at the end guards that sum. A shorter sentence ends within area 1, and
    // area 2 is then left out.
    const std::string full1 = "$,CAR01,E12130.1234,N2503.5678,12.5,270," + std::string(40, '1');
    const std::string full2(80, '2');
    struct Case {
        const char* what;
        std::string area1, area2;
        std::string route;
        int carInfo;
    } cases[] = {
        {"no fix", "", "$GPRMC,1", "", 0},
        {"RMC", "$GPRMC,102030.00,A", "$GPRMC,2", "$GPRMC,102030.00,A", 0},
        {"own sentence ending in area 1", "$,CAR01,E1", "22", "$,CAR01,E1", 1},
        {"both areas full", full1, full2, full1 + full2, 1},
        {"full RMC area 1", std::string(80, 'R'), full2, std::string(80, 'R'), 0},
        // The "$" closing area 1 and the "," opening area 2 are no "$," of area 1.
        {"split marker", std::string(79, 'R') + "$", "," + std::string(79, '2'), std::string(79, 'R') + "$", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::PageTrailer trailer = Trailer();
        trailer.setGpsText(0, c.area1);
        trailer.setGpsText(1, c.area2);
        const TelemetryIntake intake = ReadTelemetry(trailer, 0, false);
        EXPECT_EQ(intake.routeText, c.route);
        EXPECT_EQ(intake.carInfo, c.carInfo);
    }
    ASSERT_EQ(full1.size(), 80u);
}

}  // namespace
