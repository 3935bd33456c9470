/*
 * Computes a simulated drive from its start and legs, and writes moments of it as GPS sentences.
 * MotionAt gives speed, heading and their rates of change at a time; PointAt adds that motion up
 * into a position, and AccelerationAt turns it into the g-forces felt. Each call works from the
 * start of the drive and keeps nothing, so calls may come in any order, and position and
 * acceleration for the same second agree.
 */
#include "tests/support/synthetic/route.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace synthetic {
namespace {

constexpr double kMetresPerDegree = 111'320.0;
constexpr double kKmhPerKnot = 1.852;
constexpr double kPi = 3.14159265358979323846;
constexpr double kStandardGravity = 9.80665;
constexpr double kStepSeconds = 0.1;
constexpr double kBumpSeconds = 0.3;
constexpr double kBumpG = 0.8;

// Broken down as UTC so that the machine's time zone does not shift it: the seconds already stand
// for the clock time to be shown.
std::tm Breakdown(int64_t wallClockSeconds) {
    const std::time_t t = static_cast<std::time_t>(wallClockSeconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    return parts;
}

// NMEA ddmm.mmmm / dddmm.mmmm with the hemisphere letter behind.
std::string NmeaCoordinate(double degrees, int degreeDigits, char positive, char negative) {
    const double magnitude = std::fabs(degrees);
    const int whole = static_cast<int>(magnitude);
    // The fraction of a degree becomes minutes: 48.5 degrees north is written 4830.0000,N.
    const double minutes = (magnitude - whole) * 60.0;
    char text[32];
    std::snprintf(text, sizeof text, "%0*d%07.4f,%c", degreeDigits, whole, minutes, degrees < 0 ? negative : positive);
    return text;
}

std::string WithNmeaChecksum(const std::string& body) {
    uint8_t sum = 0;
    // The checksum is the XOR of the characters behind the leading `$`, which is why it starts at
    // 1.
    for (size_t i = 1; i < body.size(); ++i) sum ^= static_cast<uint8_t>(body[i]);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return body + tail;
}

struct Motion {
    double speedKmh = 0;
    double headingDegrees = 0;
    double forwardAcceleration = 0;  // m/s^2
    double turnDegreesPerSecond = 0;
};

// Speed and heading change evenly within a leg, and after the last leg they stay as it left them.
// From 20 km/h, a leg of 12 s to 55 km/h gives 37.5 km/h at 6 s and 35 / 3.6 / 12 = 0.81 m/s^2.
// The heading is not wrapped here and may leave 0 to 360.
Motion MotionAt(const RouteStart& start, double seconds) {
    Motion motion{start.speedKmh, start.headingDegrees, 0, 0};
    double legStart = 0;
    for (const DriveLeg& leg : start.legs) {
        // A leg without duration is passed over with its speed and turn, which also avoids
        // dividing by zero below.
        if (leg.seconds <= 0) continue;
        if (seconds < legStart + leg.seconds) {
            const double done = std::max(seconds - legStart, 0.0) / leg.seconds;
            const double speedChange = leg.endSpeedKmh - motion.speedKmh;
            return {motion.speedKmh + speedChange * done, motion.headingDegrees + leg.turnDegrees * done,
                    speedChange / 3.6 / leg.seconds, leg.turnDegrees / leg.seconds};
        }
        legStart += leg.seconds;
        motion.speedKmh = leg.endSpeedKmh;
        motion.headingDegrees += leg.turnDegrees;
    }
    return motion;
}

// Drives on from the point for that long; the longitude's degrees are measured at the start's latitude.
void MoveOn(const RouteStart& start, RoutePoint& point, double speedKmh, double headingDegrees, double seconds) {
    const double metres = speedKmh / 3.6 * seconds;
    const double heading = headingDegrees * kPi / 180.0;
    point.latitude += metres * std::cos(heading) / kMetresPerDegree;
    point.longitude += metres * std::sin(heading) / (kMetresPerDegree * std::cos(start.latitude * kPi / 180.0));
}

}  // namespace

RoutePoint PointAt(const RouteStart& start, double seconds) {
    RoutePoint point{start.latitude, start.longitude, 0, 0};
    // Over the legs the drive is followed in small steps; beyond them it is a straight line.
    double legsEnd = 0;
    for (const DriveLeg& leg : start.legs) legsEnd += std::max(leg.seconds, 0.0);
    const double stepped = std::min(seconds, legsEnd);
    double t = 0;
    while (t < stepped) {
        const double step = std::min(kStepSeconds, stepped - t);
        // The motion at the middle of the step stands for the whole step. Within a leg the speed
        // changes evenly, so this is its average, and the steps add up to the right distance.
        const Motion middle = MotionAt(start, t + step / 2);
        MoveOn(start, point, middle.speedKmh, middle.headingDegrees, step);
        t += step;
    }
    const Motion now = MotionAt(start, seconds);
    // Covers the time the steps did not: past the legs, a straight run at the final speed. With
    // negative seconds the loop never runs and this moves the point backwards from the start.
    if (seconds != t) MoveOn(start, point, now.speedKmh, now.headingDegrees, seconds - t);
    point.speedKmh = now.speedKmh;
    // The first fmod may leave a negative remainder, so a turn is added and the result wrapped
    // again: -60 becomes 300 and 370 becomes 10.
    point.headingDegrees = std::fmod(std::fmod(now.headingDegrees, 360.0) + 360.0, 360.0);
    return point;
}

Acceleration AccelerationAt(const RouteStart& start, double seconds) {
    const Motion motion = MotionAt(start, seconds);
    Acceleration felt;
    // Sideways acceleration is speed times turn rate in radians. 36 km/h at 9 degrees a second is
    // 10 * 0.157 = 1.57 m/s^2, about 0.16 g, positive in a right turn.
    felt.x = motion.speedKmh / 3.6 * motion.turnDegreesPerSecond * kPi / 180.0 / kStandardGravity;
    // Negative when braking: from 70 to 10 km/h in 3 s is about -0.57 g.
    felt.y = motion.forwardAcceleration / kStandardGravity;
    // One full sine wave per bump, 0.8 g up after 0.075 s and down after 0.225 s. Where bumps
    // overlap, the later one in the list replaces the earlier instead of adding to it.
    for (double bump : start.bumps) {
        // Up, then down again as the wheels come off it.
        if (seconds >= bump && seconds < bump + kBumpSeconds)
            felt.z = kBumpG * std::sin(2 * kPi * (seconds - bump) / kBumpSeconds);
    }
    return felt;
}

std::string RmcSentence(const RoutePoint& point, int64_t wallClockSeconds) {
    const std::tm t = Breakdown(wallClockSeconds);
    char text[128];
    // RMC takes speed in knots, so 92.6 km/h is written as 50.0, and the date as day, month and
    // two-digit year.
    std::snprintf(text, sizeof text, "$GPRMC,%02d%02d%02d.000,A,%s,%s,%.1f,%.1f,%02d%02d%02d,,,A", t.tm_hour,
                  t.tm_min, t.tm_sec, NmeaCoordinate(point.latitude, 2, 'N', 'S').c_str(),
                  NmeaCoordinate(point.longitude, 3, 'E', 'W').c_str(), point.speedKmh / kKmhPerKnot,
                  point.headingDegrees, t.tm_mday, t.tm_mon + 1, t.tm_year % 100);
    return WithNmeaChecksum(text);
}

std::string CarInfoSentence(const RoutePoint& point, int64_t wallClockSeconds, const std::string& carText) {
    const std::tm t = Breakdown(wallClockSeconds);
    char text[160];
    // Longitude comes before latitude here, both in millionths of a degree with the hemisphere
    // letter in front: 8.5 degrees east is E008500000. Heading and speed are whole tenths of a
    // degree and of a knot, so 92.6 km/h is 500. No checksum is added.
    std::snprintf(text, sizeof text, "$,%s,%02d:%02d:%02d,0,A,%c%09lld,%c%08lld,%d,%d,0,0,10000000", carText.c_str(),
                  t.tm_hour, t.tm_min, t.tm_sec, point.longitude < 0 ? 'W' : 'E',
                  std::llround(std::fabs(point.longitude) * 1e6), point.latitude < 0 ? 'S' : 'N',
                  std::llround(std::fabs(point.latitude) * 1e6),
                  static_cast<int>(std::lround(point.headingDegrees * 10)),
                  static_cast<int>(std::lround(point.speedKmh / kKmhPerKnot * 10)));
    return text;
}

}  // namespace synthetic
