#include "tests/support/synthetic/route.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace synthetic {
namespace {

constexpr double kMetresPerDegree = 111'320.0;
constexpr double kKmhPerKnot = 1.852;
constexpr double kPi = 3.14159265358979323846;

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
    const double minutes = (magnitude - whole) * 60.0;
    char text[32];
    std::snprintf(text, sizeof text, "%0*d%07.4f,%c", degreeDigits, whole, minutes, degrees < 0 ? negative : positive);
    return text;
}

std::string WithNmeaChecksum(const std::string& body) {
    uint8_t sum = 0;
    for (size_t i = 1; i < body.size(); ++i) sum ^= static_cast<uint8_t>(body[i]);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return body + tail;
}

}  // namespace

RoutePoint PointAt(const RouteStart& start, double seconds) {
    const double metres = start.speedKmh / 3.6 * seconds;
    const double heading = start.headingDegrees * kPi / 180.0;
    RoutePoint point;
    point.latitude = start.latitude + metres * std::cos(heading) / kMetresPerDegree;
    point.longitude = start.longitude +
                      metres * std::sin(heading) / (kMetresPerDegree * std::cos(start.latitude * kPi / 180.0));
    point.speedKmh = start.speedKmh;
    point.headingDegrees = start.headingDegrees;
    return point;
}

std::string RmcSentence(const RoutePoint& point, int64_t wallClockSeconds) {
    const std::tm t = Breakdown(wallClockSeconds);
    char text[128];
    std::snprintf(text, sizeof text, "$GPRMC,%02d%02d%02d.000,A,%s,%s,%.1f,%.1f,%02d%02d%02d,,,A", t.tm_hour,
                  t.tm_min, t.tm_sec, NmeaCoordinate(point.latitude, 2, 'N', 'S').c_str(),
                  NmeaCoordinate(point.longitude, 3, 'E', 'W').c_str(), point.speedKmh / kKmhPerKnot,
                  point.headingDegrees, t.tm_mday, t.tm_mon + 1, t.tm_year % 100);
    return WithNmeaChecksum(text);
}

std::string CarInfoSentence(const RoutePoint& point, int64_t wallClockSeconds, const std::string& carText) {
    const std::tm t = Breakdown(wallClockSeconds);
    char text[160];
    std::snprintf(text, sizeof text, "$,%s,%02d:%02d:%02d,0,A,%c%09lld,%c%08lld,%d,%d,0,0,10000000", carText.c_str(),
                  t.tm_hour, t.tm_min, t.tm_sec, point.longitude < 0 ? 'W' : 'E',
                  std::llround(std::fabs(point.longitude) * 1e6), point.latitude < 0 ? 'S' : 'N',
                  std::llround(std::fabs(point.latitude) * 1e6),
                  static_cast<int>(std::lround(point.headingDegrees * 10)),
                  static_cast<int>(std::lround(point.speedKmh * 10)));
    return text;
}

}  // namespace synthetic
