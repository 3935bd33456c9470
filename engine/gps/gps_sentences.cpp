/*
 * Turns two kinds of comma-separated GPS text into numbers and strings. Both parsers first cut the
 * text at its first zero, then walk from comma to comma and write each output as its field is
 * reached, so a text that ends early leaves the later outputs as the caller set them. Numbers go
 * through LeadingNumber, which stops at the first character that does not belong to the number.
 * The car-info parser hands each field to ReadCarInfoField, and a refused field ends the walk in
 * RefuseCarInfo, which overwrites part of what was already stored.
 */
#include "engine/gps/gps_sentences.h"

#include <charconv>
#include <cwchar>

namespace engine {

namespace {

// Both accepted tags have this length, so the search for the first comma can start right behind
// either one.
constexpr size_t kRmcTagLength = 6;

std::string_view UpToFirstZero(std::string_view text) {
    // Without a zero, find returns npos and substr keeps the whole view.
    return text.substr(0, text.find('\0'));
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The leading decimal number of the text: blanks skipped, optional sign, digits with an optional point and
// exponent; 0 when there is none. Reads the view only (strtod would run past an unterminated area) and does not
// depend on the locale's decimal separator.
double LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t start = i;
    auto skipDigits = [&text](size_t from) {
        while (from < text.size() && IsDigit(text[from])) {
            ++from;
        }
        return from;
    };
    i = skipDigits(i);
    size_t digits = i - start;
    if (i < text.size() && text[i] == '.') {
        const size_t fraction = i + 1;
        i = skipDigits(fraction);
        digits += i - fraction;
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" are numbers while
    // "." or a lone sign yields 0.
    if (digits == 0) {
        return 0.0;
    }
    size_t end = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t exponent = i + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) {
            ++exponent;
        }
        const size_t exponentEnd = skipDigits(exponent);
        // An exponent mark counts only with digits behind it; "12e+" is read as 12.
        if (exponentEnd > exponent) {
            end = exponentEnd;
        }
    }
    double value = 0.0;
    // from_chars accepts no leading plus, which is why the sign was taken off above. It leaves
    // value at 0.0 when the number is out of range.
    std::from_chars(text.data() + start, text.data() + end, value, std::chars_format::general);
    return negative ? -value : value;
}

void Store(double* out, double value) {
    if (out != nullptr) {
        *out = value;
    }
}

// Emits one to four bytes depending on the size of the code point; U+00E9, for instance, becomes
// C3 A9. The caller must keep c at or below 0x10FFFF, as nothing is checked here.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The card's 8-bit text in the locale's character set as UTF-8, without its spaces and cut to maxChars
// characters. A byte that is not valid there becomes U+FFFD.
std::string WidenWithoutSpaces(std::string_view text, size_t maxChars) {
    constexpr char32_t kReplacement = 0xFFFD;
    std::string out;
    std::mbstate_t state{};
    size_t chars = 0;
    size_t i = 0;
    while (i < text.size() && chars < maxChars) {
        wchar_t wide = 0;
        size_t used = std::mbrtowc(&wide, text.data() + i, text.size() - i, &state);
        char32_t c = static_cast<char32_t>(wide);
        // The two large values mean an invalid and an incomplete sequence, and 0 means a zero
        // character. Stepping on by one byte keeps the loop moving, and the conversion state has
        // to be cleared because it is unspecified after an error.
        if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2) || used == 0 || c > 0x10FFFF) {
            state = std::mbstate_t{};
            used = 1;
            c = kReplacement;
        }
        i += used;
        // Spaces use up input but do not count towards maxChars.
        if (c != U' ') {
            AppendUtf8(out, c);
            ++chars;
        }
    }
    return out;
}

// Cuts UTF-8 text to maxChars characters.
std::string LimitCharacters(const std::string& text, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes have the form 10xxxxxx, so any other byte begins a character. With a
        // limit of 19 the cut falls right before the twentieth character, never inside one.
        const bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (startsCharacter && chars++ == maxChars) {
            return text.substr(0, i);
        }
    }
    return text;
}

// "dddd" + "." + the rest of the digits, read as a number: coordinates are stored without their point.
double CoordinateDigits(std::string_view digits, size_t integerDigits) {
    // The text must hold at least integerDigits characters, or the second substr throws. The
    // minimum field sizes checked in ReadCarInfoField ensure this.
    std::string number(digits.substr(0, integerDigits));
    number += '.';
    number += digits.substr(integerDigits);
    return LeadingNumber(number);
}

// The values are the field positions in the sentence: ParseCarInfoSentence casts its loop counter
// to this type, so the order must not change.
enum class CarInfoField { kCarText = 1, kTimeText, kUnused, kStatus, kLongitude, kLatitude, kHeading, kSpeed,
                          kNinthValue, kTenthValue };

// Bundles the caller's outputs for the helpers. The references are required, while the pointers
// may be null and are written through Store.
struct CarInfoOutputs {
    std::string& carText;
    double& latitude;
    double& longitude;
    double* speed;
    double* heading;
    double* tenthValue;
    double* ninthValue;
    std::string& timeText;
};

// Reads one of the fields 1 to 10 into the outputs; false when the field makes the sentence invalid.
bool ReadCarInfoField(CarInfoField field, std::string_view text, const CarInfoOutputs& out) {
    switch (field) {
        case CarInfoField::kCarText:
            out.carText = WidenWithoutSpaces(text, kCarTextMaxChars);
            return true;
        case CarInfoField::kTimeText:
            out.timeText.assign(text.substr(0, kTimeTextMaxBytes));
            return true;
        case CarInfoField::kUnused:
            return true;
        case CarInfoField::kStatus:
            // Any status but 'A', an empty one included, refuses the sentence.
            return !text.empty() && text[0] == 'A';
        case CarInfoField::kLongitude: {
            text = text.substr(0, kCoordinateFieldMaxChars);
            // A letter and at least five digits are needed, which covers the four digits that go
            // before the point.
            if (text.size() < 6 || (text[0] != 'E' && text[0] != 'W')) {
                return false;
            }
            // "E1213456" becomes 1213.456 and, divided by ten, 121.3456 degrees.
            const double degrees = CoordinateDigits(text.substr(1), 4) / 10.0;
            out.longitude = text[0] == 'W' ? -degrees : degrees;
            return true;
        }
        case CarInfoField::kLatitude: {
            text = text.substr(0, kCoordinateFieldMaxChars);
            if (text.size() < 4 || (text[0] != 'N' && text[0] != 'S')) {
                return false;
            }
            // Two digits go before the point here, so "N311234" gives 31.1234 degrees without a
            // division.
            const double degrees = CoordinateDigits(text.substr(1), 2);
            out.latitude = text[0] == 'S' ? -degrees : degrees;
            return true;
        }
        case CarInfoField::kHeading:
            // Sent in tenths: "905" is stored as 90.5.
            Store(out.heading, LeadingNumber(text) / 10.0);
            return true;
        case CarInfoField::kSpeed:
            Store(out.speed, LeadingNumber(text) / 10.0);
            return true;
        case CarInfoField::kNinthValue:
            Store(out.ninthValue, LeadingNumber(text));
            return true;
        case CarInfoField::kTenthValue:
            Store(out.tenthValue, LeadingNumber(text));
            return true;
    }
    return true;
}

// Heading, the ninth value and the time text are not reset and keep what was read before the
// refusal. The result is always 0, so the parser can return it directly.
int RefuseCarInfo(const CarInfoOutputs& out, std::array<uint8_t, 8>& flags, const TextTranslator& translate) {
    out.latitude = 0.0;
    out.longitude = 0.0;
    Store(out.speed, 0.0);
    Store(out.tenthValue, 0.0);
    // An empty car text stays empty; the placeholder only replaces text that is there.
    if (!out.carText.empty()) {
        const std::string english = "TestCarInfo";
        // The translation can be longer than the English text, so the limit is applied to the
        // result. Without a translator the English text is used.
        out.carText = LimitCharacters(translate ? translate(english) : english, kCarTextMaxChars);
    }
    flags.fill(1);
    return 0;
}

}  // namespace

int ParseRmcForMap(std::string_view gpsText, double* latitude, double* longitude, double* speed, double* course) {
    const std::string_view text = UpToFirstZero(gpsText);
    size_t tag = text.find("$GPRMC");
    if (tag == std::string_view::npos) {
        tag = text.find("$GNRMC");
    }
    if (tag == std::string_view::npos) {
        return 0;
    }
    const std::string_view sentence = text.substr(tag);
    const size_t star = sentence.find('*');
    // The sentence starts with the six-character tag, so the star has a character before it. This
    // test comes before the walk, and a refusal here leaves all outputs untouched.
    if (star == std::string_view::npos || sentence[star - 1] == 'N') {
        return 0;
    }
    double latitudeDegrees = 0.0;
    double longitudeDegrees = 0.0;
    size_t cursor = kRmcTagLength;
    for (int field = 1; field <= 8; ++field) {
        const size_t comma = sentence.find(',', cursor);
        if (comma == std::string_view::npos) {
            return 1;
        }
        cursor = comma + 1;
        // The view runs on to the end of the text, not just to the next comma; the number reader
        // stops at that comma by itself.
        const std::string_view rest = sentence.substr(cursor);
        const char first = rest.empty() ? '\0' : rest[0];
        switch (field) {
            case 2:
                if (first != 'A') {
                    return 0;
                }
                break;
            case 3:  // ddmm.mmmm
                // The first point must follow exactly four characters, which fixes where the
                // degrees end and the minutes begin.
                if (rest.find('.') != 4) {
                    return 0;
                }
                // "3130.5000" gives 31 + 30.5 / 60, about 31.5083 degrees.
                latitudeDegrees = LeadingNumber(rest.substr(0, 2)) + LeadingNumber(rest.substr(2)) / 60.0;
                // The hemisphere is not known yet, so the unsigned value is stored first and field
                // 4 writes it again with its sign. If the sentence ends in between, the positive
                // value stays.
                Store(latitude, latitudeDegrees);
                break;
            case 4:
                if (first != 'N' && first != 'S') {
                    return 0;
                }
                Store(latitude, first == 'S' ? -latitudeDegrees : latitudeDegrees);
                break;
            case 5:  // dddmm.mmmm
                // Longitude has three degree digits, so the point sits one place further on:
                // "12130.0000" gives 121.5.
                if (rest.find('.') != 5) {
                    return 0;
                }
                longitudeDegrees = LeadingNumber(rest.substr(0, 3)) + LeadingNumber(rest.substr(3)) / 60.0;
                Store(longitude, longitudeDegrees);
                break;
            case 6:
                if (first != 'E' && first != 'W') {
                    return 0;
                }
                Store(longitude, first == 'W' ? -longitudeDegrees : longitudeDegrees);
                break;
            case 7:
                // An empty field reads as 0.0, since the number reader meets the comma at once.
                Store(speed, LeadingNumber(rest));
                break;
            case 8:
                Store(course, LeadingNumber(rest));
                break;
            default:  // the time is not read
                break;
        }
    }
    return 1;
}

int ParseCarInfoSentence(std::string_view gpsText, std::string& carText, double& latitude, double& longitude,
                         double* speed, double* heading, double* tenthValue, double* ninthValue,
                         std::string& timeText, std::array<uint8_t, 8>& flags, const TextTranslator& translate) {
    const std::string_view text = UpToFirstZero(gpsText);
    const CarInfoOutputs out{carText, latitude, longitude, speed, heading, tenthValue, ninthValue, timeText};
    // Field 0 is the "$" and is not read.
    size_t fieldEnd = text.find(',');
    if (fieldEnd == std::string_view::npos) {
        return 1;
    }
    for (int field = 1; field <= 10; ++field) {
        const size_t start = fieldEnd + 1;
        fieldEnd = text.find(',', start);
        // A field counts only once its closing comma is found. In "$,AB" the car text is therefore
        // not read, yet the result is 1 and the flags keep their values.
        if (fieldEnd == std::string_view::npos) {
            return 1;
        }
        if (!ReadCarInfoField(static_cast<CarInfoField>(field), text.substr(start, fieldEnd - start), out)) {
            return RefuseCarInfo(out, flags, translate);
        }
    }
    // Everything behind the eleventh comma holds the flags, one character each. "101" sets the
    // first and third and clears the others, including those the text is too short for.
    const std::string_view lastField = text.substr(fieldEnd + 1);
    for (size_t i = 0; i < flags.size(); ++i) {
        flags[i] = i < lastField.size() && lastField[i] == '1' ? 1 : 0;
    }
    return 1;
}

}  // namespace engine
