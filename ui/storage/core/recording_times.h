// The times of recordings as the lists show them. A recording's stored time is the local conversion of its date
// bytes (summer time off); its shown time adds the time zone and takes back the hour that summer time adds where
// the local zone keeps summer time on that date.
#pragma once

#include <cstdint>
#include <string>

#include "engine/card/card_dates.h"

// True when the local zone's summer time moves the hour of the date (its local conversion, turned back into
// local calendar time, has another hour than the date).
bool SummerTimeMovesHour(const engine::DateBytes& date);

// The stored time plus the zone's seconds, less 3600 when summer time moves the date's hour.
int64_t ShownTime(const engine::DateBytes& date, int timeZoneSeconds);

// A time as local calendar time (summer time applied) in a strftime format; empty when it has no calendar time.
std::string LocalTimeText(int64_t time, const char* format);
