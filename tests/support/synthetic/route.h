// A drive along a straight line at constant speed, and the GPS texts a recorder writes for it.
#pragma once

#include <cstdint>
#include <string>

namespace synthetic {

struct RouteStart {
    double latitude = 47.376912;   // degrees, south negative
    double longitude = 8.541234;   // degrees, west negative
    double speedKmh = 54.0;
    double headingDegrees = 45.0;  // clockwise from north
};

struct RoutePoint {
    double latitude = 0;
    double longitude = 0;
    double speedKmh = 0;
    double headingDegrees = 0;
};

// Where the drive is `seconds` after its start.
RoutePoint PointAt(const RouteStart& start, double seconds);

// "$GPRMC,hhmmss.000,A,ddmm.mmmm,N,dddmm.mmmm,E,knots,course,ddmmyy,,,A*hh" for a wall-clock time.
std::string RmcSentence(const RoutePoint& point, int64_t wallClockSeconds);

// The recorder's own sentence: "$,car,time,0,A,Edddffffff,Nddffffff,heading*10,speed*10,0,0,flags".
std::string CarInfoSentence(const RoutePoint& point, int64_t wallClockSeconds, const std::string& carText);

}  // namespace synthetic
