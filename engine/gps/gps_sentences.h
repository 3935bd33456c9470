// Parsers for the GPS text of the page trailers: NMEA RMC sentences and the recorder's own car-info sentence
// ("$," first). The text ends at its first zero or at the end of the view, whichever comes first: the recorder
// fills its text areas without a terminator when the text is long enough, so nothing is read past the view.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

// Car text of the car-info sentence, in characters.
inline constexpr size_t kCarTextMaxChars = 19;
// Each coordinate field of the car-info sentence is read up to this many characters, letter included.
inline constexpr size_t kCoordinateFieldMaxChars = 11;
// Time text of the car-info sentence, in bytes.
inline constexpr size_t kTimeTextMaxBytes = 127;

// Position (degrees, south and west negative), speed as sent (knots) and course of an RMC sentence found anywhere
// in the text ("$GPRMC", else "$GNRMC"). Each output may be null. Returns 1 when parsed, 0 when refused: no tag,
// no '*', a mode indicator of 'N' (data not valid) just before the '*', a status other than 'A', or a malformed
// position. A sentence that ends early returns 1 with the fields read so far; outputs are written as their
// fields are reached and kept when a later field refuses the sentence.
int ParseRmcForMap(std::string_view gpsText, double* latitude, double* longitude, double* speed, double* course);

using TextTranslator = std::function<std::string(const std::string& english)>;

// Reads the car-info sentence: car text (widened from the locale's character set to UTF-8, spaces removed, at
// most kCarTextMaxChars characters), time text, position, heading and speed (tenths in the sentence), the ninth
// and tenth fields and eight flags. Optional outputs may be null. Returns 1 when parsed (also when the sentence
// ends early), 0 when invalid: then position, speed and the tenth-field value become 0.0, a non-empty car text
// becomes translate("TestCarInfo") and all flags become 1.
int ParseCarInfoSentence(std::string_view gpsText, std::string& carText, double& latitude, double& longitude,
                         double* speed, double* heading, double* tenthValue, double* ninthValue,
                         std::string& timeText, std::array<uint8_t, 8>& flags, const TextTranslator& translate);

}  // namespace engine
