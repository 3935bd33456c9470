/*
 * Tests the parser that splits a comma-separated "$," sentence into car text, time, position,
 * heading, speed, two further numbers and eight flags. Most tests build a sentence with
 * Sentence(), run it through Parse() and compare the returned CarInfo with the expected values.
 * Each output starts from a marker value, so a test can tell a field the parser wrote from one it
 * left alone. The remaining tests cover cut-off and overlong input, number syntax and the
 * character set of the car text, which depends on the process-wide locale.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "engine/gps/gps_sentences.h"

namespace engine {
namespace {

// Zero cannot serve as the marker, since an invalid sentence writes zeros; 999 is no expected
// result in these tests.
constexpr double kUntouched = 999.0;
using Flags = std::array<uint8_t, 8>;

// Counting the car text as field 1, the time is field 2, the status 4, the longitude 5 and the
// latitude 6. Fields 7 and 8 are heading and speed in tenths, so 1234 reads as 123.4 and 567 as
// 56.7.
std::string Sentence(const std::string& carText, const std::string& status, const std::string& longitude,
                     const std::string& latitude, const std::string& flags = "10100000") {
    return "$," + carText + ",2024/01/02 03:04:05,x," + status + "," + longitude + "," + latitude +
           ",1234,567,9.5,-3," + flags;
}

struct CarInfo {
    int result = -1;
    std::string carText = "old";
    double latitude = kUntouched;
    double longitude = kUntouched;
    double speed = kUntouched;
    double heading = kUntouched;
    double tenthValue = kUntouched;
    double ninthValue = kUntouched;
    std::string timeText = "old";
    // Parsed flags are 0 or 1, so a remaining 9 shows that the flag field was not reached.
    Flags flags{9, 9, 9, 9, 9, 9, 9, 9};
};

// Parses an exact-size copy of the text, without a terminator, so that a read past it is caught.
CarInfo Parse(const std::string& text) {
    const std::vector<char> area(text.begin(), text.end());
    CarInfo out;
    // The translation callback wraps its argument in angle brackets, so a translated car text can
    // be told from one copied out of the sentence.
    out.result = ParseCarInfoSentence(std::string_view(area.data(), area.size()), out.carText, out.latitude,
                                      out.longitude, &out.speed, &out.heading, &out.tenthValue, &out.ninthValue,
                                      out.timeText, out.flags,
                                      [](const std::string& english) { return "<" + english + ">"; });
    return out;
}

TEST(CarInfoSentence, ReadsEveryField) {
    const CarInfo info = Parse(Sentence("AB 12", "A", "E008541234", "N47376912"));
    EXPECT_EQ(info.result, 1);
    EXPECT_EQ(info.carText, "AB12");
    EXPECT_EQ(info.timeText, "2024/01/02 03:04:05");
    EXPECT_DOUBLE_EQ(info.longitude, 8.541234);
    EXPECT_DOUBLE_EQ(info.latitude, 47.376912);
    EXPECT_DOUBLE_EQ(info.heading, 123.4);
    EXPECT_DOUBLE_EQ(info.speed, 56.7);
    EXPECT_DOUBLE_EQ(info.ninthValue, 9.5);
    EXPECT_DOUBLE_EQ(info.tenthValue, -3.0);
    EXPECT_EQ(info.flags, (Flags{1, 0, 1, 0, 0, 0, 0, 0}));
}

struct CoordinateCase {
    const char* longitudeField;
    const char* latitudeField;
    double longitude;
    double latitude;
};

// The longitude has three degree digits behind its letter and the latitude two; the remaining
// digits are decimals of a degree, not minutes. E008541234 gives 008.541234 and S3312 gives
// -33.12, with W and S making the value negative. In the last case the 11th character of the
// longitude is its digit 5, so E0085412345 is read as 8.5412345.
TEST(CarInfoSentence, ReadsEachCoordinateFromItsOwnField) {
    for (const CoordinateCase& c : {CoordinateCase{"W0731234567", "S3312", -73.1234567, -33.12},
                                    CoordinateCase{"E008541234", "N4737", 8.541234, 47.37},
                                    CoordinateCase{"E00854", "N473", 8.54, 47.3},
                                    // Fields past 11 characters are read up to the 11th.
                                    CoordinateCase{"E00854123456789", "S1234567890123", 8.5412345, -12.34567890}}) {
        const CarInfo info = Parse(Sentence("AB", "A", c.longitudeField, c.latitudeField));
        EXPECT_EQ(info.result, 1) << c.longitudeField;
        EXPECT_DOUBLE_EQ(info.longitude, c.longitude) << c.longitudeField;
        EXPECT_DOUBLE_EQ(info.latitude, c.latitude) << c.latitudeField;
    }
}

struct InvalidCase {
    const char* name;
    const char* status;
    const char* longitudeField;
    const char* latitudeField;
};

// An invalid sentence zeroes the position, the speed and the tenth-field value, keeps the heading and the ninth
// value, replaces a non-empty car text and raises every flag.
TEST(CarInfoSentence, InvalidSentencesClearTheFix) {
    // The short fields sit just below the accepted lengths: E0085 and N47 have no decimal digit,
    // while E00854 and N473 pass in the test above. The letter cases are hemispheres that belong
    // to the other coordinate.
    for (const InvalidCase& c : {InvalidCase{"StatusV", "V", "E008541234", "N47376912"},
                                 InvalidCase{"EmptyStatus", "", "E008541234", "N47376912"},
                                 InvalidCase{"ShortLongitude", "A", "E0085", "N47376912"},
                                 InvalidCase{"LongitudeLetter", "A", "N008541234", "N47376912"},
                                 InvalidCase{"ShortLatitude", "A", "E008541234", "N47"},
                                 InvalidCase{"LatitudeLetter", "A", "E008541234", "W47376912"}}) {
        const CarInfo info = Parse(Sentence("AB 12", c.status, c.longitudeField, c.latitudeField));
        EXPECT_EQ(info.result, 0) << c.name;
        EXPECT_EQ(info.carText, "<TestCarInfo>") << c.name;
        EXPECT_EQ(info.timeText, "2024/01/02 03:04:05") << c.name;
        EXPECT_EQ(info.latitude, 0.0) << c.name;
        EXPECT_EQ(info.longitude, 0.0) << c.name;
        EXPECT_EQ(info.speed, 0.0) << c.name;
        EXPECT_EQ(info.tenthValue, 0.0) << c.name;
        EXPECT_EQ(info.heading, kUntouched) << c.name;
        EXPECT_EQ(info.ninthValue, kUntouched) << c.name;
        EXPECT_EQ(info.flags, (Flags{1, 1, 1, 1, 1, 1, 1, 1})) << c.name;
    }
}

TEST(CarInfoSentence, InvalidSentenceWithoutCarTextKeepsItEmpty) {
    // Spaces are dropped from the car text, so two blanks count as empty and the translated
    // replacement is not used.
    const CarInfo info = Parse(Sentence("  ", "V", "E008541234", "N47376912"));
    EXPECT_EQ(info.result, 0);
    EXPECT_EQ(info.carText, "");
}

TEST(CarInfoSentence, ShortFlagFieldGivesZeroForTheMissingFlags) {
    EXPECT_EQ(Parse(Sentence("AB", "A", "E008541234", "N47376912", "101")).flags, (Flags{1, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Parse(Sentence("AB", "A", "E008541234", "N47376912", "")).flags, Flags{});
    // The last field does not stop at a comma: its first eight characters are the flags, and each
    // one other than 1 gives 0. Here x, 1 and the comma give 0, 1, 0, and five of the ones fill
    // the rest.
    EXPECT_EQ(Parse(Sentence("AB", "A", "E008541234", "N47376912", "x1,11111111")).flags,
              (Flags{0, 1, 0, 1, 1, 1, 1, 1}));
}

// A field 1 to 10 without a "," behind it ends the walk: what was read stays, and the sentence counts as parsed.
TEST(CarInfoSentence, SentenceEndingEarlyKeepsWhatWasRead) {
    // The longitude is complete but has no comma behind it, so it is not stored.
    const CarInfo cutInLongitude = Parse("$,AB 12,03:04:05,x,A,E008541234");
    EXPECT_EQ(cutInLongitude.result, 1);
    EXPECT_EQ(cutInLongitude.carText, "AB12");
    EXPECT_EQ(cutInLongitude.timeText, "03:04:05");
    EXPECT_EQ(cutInLongitude.longitude, kUntouched);
    EXPECT_EQ(cutInLongitude.flags, (Flags{9, 9, 9, 9, 9, 9, 9, 9}));

    // A zero ends the text even when more follows in the area.
    const CarInfo cutByZero = Parse(std::string("$,AB 12,03:04:05,x,A,E008541234,N4737") + '\0' + ",1234,567,9,9,11");
    EXPECT_EQ(cutByZero.result, 1);
    // The longitude has its comma before the zero and is stored; the latitude ends at the zero and
    // is not.
    EXPECT_DOUBLE_EQ(cutByZero.longitude, 8.541234);
    EXPECT_EQ(cutByZero.latitude, kUntouched);
    EXPECT_EQ(cutByZero.heading, kUntouched);
}

// The map window hands over both 80-byte areas, 160 bytes, which need not hold a terminating zero.
TEST(CarInfoSentence, OverlongFieldsStayWithinTheirBoundsAndTheArea) {
    const std::string tail = ",x,A,E008541234,N47376912,1234,567,9.5,-3,101";
    const std::string carField(30, 'Q');
    // The time field takes up what is left of the 160 bytes, 160 - 2 - 30 - 1 - 45 = 82, so that
    // the flags end exactly at the edge of the area.
    const std::string timeField(160 - 2 - carField.size() - 1 - tail.size(), 'T');
    const std::string areas = "$," + carField + "," + timeField + tail;
    ASSERT_EQ(areas.size(), 160u);
    const CarInfo info = Parse(areas);
    EXPECT_EQ(info.result, 1);
    EXPECT_EQ(info.carText, std::string(kCarTextMaxChars, 'Q'));
    // The 82 characters may be fewer than the time limit, hence the minimum; the 200 characters
    // below test the cut itself.
    EXPECT_EQ(info.timeText, std::string(std::min(timeField.size(), kTimeTextMaxBytes), 'T'));
    EXPECT_EQ(info.flags, (Flags{1, 0, 1, 0, 0, 0, 0, 0}));

    const CarInfo longTime = Parse(Sentence("AB", "A", "E008541234", "N47376912").replace(
        std::string("$,AB,").size(), 19, std::string(200, '7')));
    // Cutting the time text must not shift the later fields, which the latitude confirms.
    EXPECT_EQ(longTime.timeText, std::string(kTimeTextMaxBytes, '7'));
    EXPECT_DOUBLE_EQ(longTime.latitude, 47.376912);
}

TEST(CarInfoSentence, NumbersFollowTheLeadingNumberRule) {
    struct Case {
        const char* headingField;
        double heading;
    };
    // The longest leading number is read, with sign, fraction and exponent, and then divided by
    // ten: "  +12.5e1x" reads as 125 and gives 12.5. An exponent without digits is ignored, so
    // "1e" reads as 1, and text without a number gives 0.
    for (const Case& c : {Case{"  +12.5e1x", 12.5}, Case{"-40", -4.0}, Case{"1e", 0.1}, Case{"abc", 0.0},
                          Case{"", 0.0}, Case{".5", 0.05}, Case{"7.", 0.7}, Case{"3e-1", 0.03}}) {
        std::string text = Sentence("AB", "A", "E008541234", "N47376912");
        // The search needs the leading comma, because the longitude field also ends in "1234,".
        text.replace(text.find(",1234,") + 1, 4, c.headingField);
        EXPECT_DOUBLE_EQ(Parse(text).heading, c.heading) << c.headingField;
    }
}

// Sets the character locale for one scope and restores it on destruction, also when a test skips
// or fails early. The previous name is copied into a string because a later setlocale call may
// overwrite the text it returned. If the wanted locale is missing, setlocale changes nothing and
// active() is false.
class ScopedCharacterLocale {
public:
    explicit ScopedCharacterLocale(const char* name) : previous_(std::setlocale(LC_CTYPE, nullptr)) {
        active_ = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~ScopedCharacterLocale() { std::setlocale(LC_CTYPE, previous_.c_str()); }
    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

// The car text is counted in characters of the locale's character set, not in bytes.
TEST(CarInfoSentence, CarTextIsWidenedFromTheLocaleCharacterSet) {
    ScopedCharacterLocale utf8("C.UTF-8");
    if (!utf8.active()) {
        GTEST_SKIP() << "no C.UTF-8 locale";
    }
    EXPECT_EQ(Parse(Sentence("서울 12가 3456", "A", "E008541234", "N47376912")).carText, "서울12가3456");
    // The byte FF never occurs in UTF-8 and becomes the replacement character U+FFFD, while the
    // text behind it is kept. The literal is split so that the A is not taken as another hex
    // digit.
    EXPECT_EQ(Parse(Sentence("\xFF" "A", "A", "E008541234", "N47376912")).carText, "\xEF\xBF\xBD" "A");
    std::string longText;
    // Each of the 25 characters takes three bytes, so a limit counted in bytes would cut the text
    // much earlier.
    for (int i = 0; i < 25; ++i) {
        longText += "가";
    }
    std::string expected;
    for (size_t i = 0; i < kCarTextMaxChars; ++i) {
        expected += "가";
    }
    EXPECT_EQ(Parse(Sentence(longText, "A", "E008541234", "N47376912")).carText, expected);
}

TEST(CarInfoSentence, TranslatedCarTextIsCutToTheCarTextSize) {
    std::string carText;
    double latitude = 0.0;
    double longitude = 0.0;
    std::string timeText;
    Flags flags{};
    // The four number outputs are optional and may be null, even on the invalid path that would
    // zero some of them.
    EXPECT_EQ(ParseCarInfoSentence(Sentence("AB", "V", "E008541234", "N47376912"), carText, latitude, longitude,
                                   nullptr, nullptr, nullptr, nullptr, timeText, flags,
                                   [](const std::string&) { return std::string(40, 'Z'); }),
              0);
    EXPECT_EQ(carText, std::string(kCarTextMaxChars, 'Z'));
}

}  // namespace
}  // namespace engine
