// The route store of the recording source and of the map window, and the route point that the map window's
// route replay reads.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace engine {

struct TrackPoint {
    uint8_t noFix = 0;  // 1: no position; the replay skips the point
    double latitude = 0.0;   // degrees, south negative
    double longitude = 0.0;  // degrees, west negative
    double speed = 0.0;
    double heading = 0.0;                  // degrees
    std::array<char, 11> dateText{};       // "20yy/mm/dd" and a zero
    std::array<char, 13> timeText{};       // "hh:mm:ss", a zero, three fraction digits and a zero
    uint32_t extraLow = 0;   // copied by the replay beside the texts
    uint32_t extraHigh = 0;
};

struct TrackSegment {
    std::vector<TrackPoint> points;
    int64_t rangeStart = 0;
    int64_t rangeEnd = 0;
};

// -360.0 in a coordinate of TrackStore::lastPosition: no position yet.
inline constexpr double kNoTrackPosition = -360.0;

struct TrackPosition {
    double first = kNoTrackPosition;
    double second = kNoTrackPosition;
};

// Nothing in the program adds points or segments; the map window empties the store and replays what it holds.
class TrackStore {
public:
    TrackStore() = default;

    std::vector<TrackPoint> points;
    std::vector<TrackSegment> segments;
    std::string text;
    double value = 0.0;  // the map window's full reset sets it to 0.0 again
    TrackPosition lastPosition;
    std::fstream file;  // closed; the map window's full reset closes it when open
};

}  // namespace engine
