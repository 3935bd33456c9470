// A drive and the GPS texts a recorder writes for it: from a start point, legs that change the speed and turn
// evenly, then straight on; with no legs a straight line at constant speed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace synthetic {

struct DriveLeg {
    double seconds = 0;
    double endSpeedKmh = 0;  // the speed changes evenly over the leg to this
    double turnDegrees = 0;  // the heading turns evenly over the leg by this, clockwise positive
};

struct RouteStart {
    double latitude = 47.376912;   // degrees, south negative
    double longitude = 8.541234;   // degrees, west negative
    double speedKmh = 54.0;
    double headingDegrees = 45.0;  // clockwise from north
    std::vector<DriveLeg> legs;    // driven one after the other from the start
    std::vector<double> bumps;     // seconds after the start at which the car drives over a bump
};

struct RoutePoint {
    double latitude = 0;
    double longitude = 0;
    double speedKmh = 0;
    double headingDegrees = 0;
};

// Where the drive is `seconds` after its start.
RoutePoint PointAt(const RouteStart& start, double seconds);

// What the car feels `seconds` after the start, in g: x to the right (turning), y forward (speeding up, negative
// when braking), z upward without gravity (the bumps).
struct Acceleration {
    double x = 0;
    double y = 0;
    double z = 0;
};
Acceleration AccelerationAt(const RouteStart& start, double seconds);

// "$GPRMC,hhmmss.000,A,ddmm.mmmm,N,dddmm.mmmm,E,knots,course,ddmmyy,,,A*hh" for a wall-clock time.
std::string RmcSentence(const RoutePoint& point, int64_t wallClockSeconds);

// The recorder's own sentence: "$,car,time,0,A,Edddffffff,Nddffffff,heading*10,speed*10,0,0,flags", the speed in
// tenths of a knot as the player reads it.
std::string CarInfoSentence(const RoutePoint& point, int64_t wallClockSeconds, const std::string& carText);

}  // namespace synthetic
