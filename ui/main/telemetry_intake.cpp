/*
 * Unpacks one page trailer into plain values. The page time is converted first, then the samples
 * are walked once to fill the strip and debug lists, and last the GPS text is cut to the part the
 * map should read.
 */
#include "ui/main/telemetry_intake.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace {

constexpr int kOneG = 512;

std::string DebugLine(std::time_t shownTime, const engine::GsensorSample& sample) {
    std::tm fields{};
    localtime_r(&shownTime, &fields);
    char line[128];
    std::snprintf(line, sizeof line, " %d-%d-%d %d:%d:%d,  %d, %d , %d \n", fields.tm_year + 1900, fields.tm_mon + 1,
                  fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec, sample.x, sample.y, sample.z);
    return line;
}

bool BeyondOneG(const engine::GsensorSample& sample) {
    // The limit itself passes: 512 is kept, while 513 on a single axis blanks all three.
    return std::abs(sample.x) > kOneG || std::abs(sample.y) > kOneG || std::abs(sample.z) > kOneG;
}

}  // namespace

TelemetryIntake ReadTelemetry(const engine::PageTrailer& trailer, int timeZoneSeconds, bool wantDebugLines) {
    TelemetryIntake intake;
    intake.pageTime = static_cast<int32_t>(engine::LocalTimeFromDateBytes(trailer.date()));
    // Widened before the zone is added, so the sum is not made in 32 bits.
    const std::time_t shownTime = std::time_t{intake.pageTime} + timeZoneSeconds;
    for (size_t slot = 0; slot < trailer.usableSampleCount(); ++slot) {
        const engine::GsensorSample sample = trailer.sample(slot);
        if (wantDebugLines) intake.debugLines.push_back(DebugLine(shownTime, sample));
        intake.samples.push_back(BeyondOneG(sample) ? engine::GsensorSample{} : sample);
    }
    // Area 1's text runs on into area 2 only when area 1 has no end of its own; never beyond area 2.
    const std::string_view runOn = trailer.gpsText(0);
    // The search below stays within area 1, so a "$," in area 2 cannot turn an RMC text into car
    // info.
    const std::string_view area1 = runOn.substr(0, std::min(runOn.size(), engine::kGpsAreaBytes));
    intake.carInfo = area1.find("$,") != std::string_view::npos;
    intake.routeText = intake.carInfo ? runOn : area1;
    return intake;
}
