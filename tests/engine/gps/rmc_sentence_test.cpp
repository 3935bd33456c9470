/*
 * Tests the parser that reads position, speed and course from an RMC sentence. The cases derive
 * from one valid sentence, mostly by replacing a piece of it, and a single parameterised test runs
 * them all. Outputs start at a marker value, because the parser writes each one as it reaches the
 * field: a refused sentence can still leave a latitude behind.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/gps/gps_sentences.h"

namespace engine {
namespace {

constexpr double kUntouched = 999.0;
// RMC packs degrees and minutes together: 4807.038 is 48 degrees and 7.038 minutes, and the
// minutes are divided by 60.
constexpr double kLatitude = 48 + 7.038 / 60;
constexpr double kLongitude = 11 + 31.000 / 60;
const std::string kSentence = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A*6A";

// Replaces the first occurrence only, which makes ",A," the status. The piece must occur in the
// text, otherwise replace throws std::out_of_range.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

struct RmcCase {
    const char* name;
    std::string text;
    int result;
    double latitude;
    double longitude;
    double speed;
    double course;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const RmcCase& c, std::ostream* os) {
    *os << c.name;
}

class RmcSentence : public testing::TestWithParam<RmcCase> {};

TEST_P(RmcSentence, Parses) {
    const RmcCase& c = GetParam();
    // An exact-size copy without a terminator: nothing may be read past it.
    const std::vector<char> area(c.text.begin(), c.text.end());
    double latitude = kUntouched;
    double longitude = kUntouched;
    double speed = kUntouched;
    double course = kUntouched;
    EXPECT_EQ(ParseRmcForMap(std::string_view(area.data(), area.size()), &latitude, &longitude, &speed, &course),
              c.result);
    EXPECT_DOUBLE_EQ(latitude, c.latitude);
    EXPECT_DOUBLE_EQ(longitude, c.longitude);
    EXPECT_DOUBLE_EQ(speed, c.speed);
    EXPECT_DOUBLE_EQ(course, c.course);
}

// A star must come before the end of the text, and an N right before it refuses the sentence
// before anything is written. In CutAfterStatus the status A is also the character before the
// star, so the result is 1 with no output set. The two zero cases pass explicit lengths, 7 and 8,
// since a plain literal would end at its zero. Names must be unique and alphanumeric, as they
// become test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, RmcSentence,
    testing::Values(
        RmcCase{"Plain", kSentence, 1, kLatitude, kLongitude, 22.4, 84.4},
        RmcCase{"BehindDateAndTime", "2024/03/23 12:35:19 " + kSentence, 1, kLatitude, kLongitude, 22.4, 84.4},
        RmcCase{"GnssTag", Replace(kSentence, "$GPRMC", "$GNRMC"), 1, kLatitude, kLongitude, 22.4, 84.4},
        RmcCase{"ModeD", Replace(kSentence, "A*6A", "D*6A"), 1, kLatitude, kLongitude, 22.4, 84.4},
        RmcCase{"SouthWest", Replace(Replace(kSentence, ",N,", ",S,"), ",E,", ",W,"), 1, -kLatitude, -kLongitude,
                22.4, 84.4},
        RmcCase{"StatusV", Replace(kSentence, ",A,", ",V,"), 0, kUntouched, kUntouched, kUntouched, kUntouched},
        RmcCase{"NoStar", Replace(kSentence, "*6A", ""), 0, kUntouched, kUntouched, kUntouched, kUntouched},
        RmcCase{"ModeN", Replace(kSentence, "A*6A", "N*6A"), 0, kUntouched, kUntouched, kUntouched, kUntouched},
        RmcCase{"NoTag", Replace(kSentence, "$GPRMC", "$GPGGA"), 0, kUntouched, kUntouched, kUntouched,
                kUntouched},
        RmcCase{"LatitudePointTooEarly", Replace(kSentence, "4807.038", "48.07038"), 0, kUntouched, kUntouched,
                kUntouched, kUntouched},
        RmcCase{"LongitudePointTooEarly", Replace(kSentence, "01131.000", "0113.1000"), 0, kLatitude, kUntouched,
                kUntouched, kUntouched},
        // The latitude is written when its field is reached; the bad hemisphere refuses the rest.
        RmcCase{"BadHemisphere", Replace(kSentence, ",N,", ",X,"), 0, kLatitude, kUntouched, kUntouched,
                kUntouched},
        RmcCase{"CutAfterStatus", "$GPRMC,123519,A*6A", 1, kUntouched, kUntouched, kUntouched, kUntouched},
        RmcCase{"EndsBeforeTheStar", kSentence.substr(0, kSentence.find("022.4") + 3), 0, kUntouched, kUntouched,
                kUntouched, kUntouched},
        RmcCase{"ZeroEndsTheText", Replace(kSentence, ",01131", std::string("\0,01131", 7)), 0, kUntouched,
                kUntouched, kUntouched, kUntouched},
        RmcCase{"ZeroAfterTheSpeed", Replace(kSentence, ",084.4", std::string("*\0,084.4", 8)), 1, kLatitude,
                kLongitude, 22.4, kUntouched}),
    [](const testing::TestParamInfo<RmcCase>& info) { return std::string(info.param.name); });

TEST(RmcSentenceOutputs, AreEachOptional) {
    EXPECT_EQ(ParseRmcForMap(kSentence, nullptr, nullptr, nullptr, nullptr), 1);
    double speed = 0.0;
    // The speed must arrive even though the position before it has nowhere to go.
    EXPECT_EQ(ParseRmcForMap(kSentence, nullptr, nullptr, &speed, nullptr), 1);
    EXPECT_DOUBLE_EQ(speed, 22.4);
}

}  // namespace
}  // namespace engine
