// What the main window takes from the trailer of the page being shown: the page time, the G-sensor samples for
// the strip, the lines of the G-sensor debug table and the GPS text for the route map. No window is touched here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/card/card_records.h"

struct TelemetryIntake {
    int32_t pageTime = 0;  // the page date converted as local time with summer time off
    // Each stored sample in order (at most the trailer's 50 slots), a sample beyond +-1 g (512) on any axis as
    // (0, 0, 0).
    std::vector<engine::GsensorSample> samples;
    // One line per sample with its stored values, when asked for.
    std::vector<std::string> debugLines;
    // The GPS text for the map: area 1, run on into area 2 when area 1 holds the recorder's own "$," sentence and
    // fills its 80 bytes. Empty when area 1 is empty: the map is then left alone.
    std::string routeText;
    bool carInfo = false;  // area 1 holds the "$," sentence, else an RMC sentence
};

// trailer: in host order, with the page-trailer magic. timeZoneSeconds: added to the page time of debug lines.
TelemetryIntake ReadTelemetry(const engine::PageTrailer& trailer, int timeZoneSeconds, bool wantDebugLines);
