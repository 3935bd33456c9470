// The vehicle's latest GPS fix as the map window keeps it, and the reading of a page trailer's GPS text into it.
// The overlay, the compass panel and the speed read-outs show this fix.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct RouteFix {
    double longitude = 0;   // degrees, west negative
    double latitude = 0;    // degrees, south negative
    double speedKnots = 0;  // as the sentence sends it; the read-outs convert it to the chosen unit
    double heading = 0;     // degrees clockwise from north
    // The further values of the recorder's car-info sentence, kept beside the fix.
    std::string carText;
    std::string timeText;
    double ninthValue = 0;
    double tenthValue = 0;
    std::array<uint8_t, 8> flags{};
};

// Reads the GPS text into the fix: an RMC sentence, or with carInfo the recorder's car-info sentence. The fields are
// written as they are read, so a sentence refused part-way keeps what was read before; an invalid car-info
// sentence clears the position and speed (no fix). False when the sentence does not parse.
bool ReadRouteFix(std::string_view gpsText, bool carInfo, RouteFix& fix);
