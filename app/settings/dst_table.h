// The ten summer-time ranges a settings save writes to the card, from the rules of the local time zone (the
// POSIX rule of TZ, or the rule at the end of the zone file named by TZ or /etc/localtime).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// One transition rule: the occurrence (1..4, 5 = last) of a weekday (0 = Sunday) in a month (1..12), at a local
// wall-clock time.
struct DstRule {
    int month = 0;
    int weekday = 0;
    int occurrence = 0;
    int hour = 2;
    int minute = 0;
    int second = 0;
};

struct ZoneDstRules {
    DstRule start;  // into summer time
    DstRule end;    // back to standard time
};

// The rules of a POSIX TZ text such as "CET-1CEST,M3.5.0,M10.5.0/3"; none when the zone has no summer time or
// its rules are not month, week and weekday rules.
std::optional<ZoneDstRules> ParsePosixDstRules(const std::string& posixZone);

// The rules of the local zone (TZ, else /etc/localtime); none when it has no summer time.
std::optional<ZoneDstRules> LocalDstRules();

// The rule's day in year at the rule's time, taken as local standard time, in seconds since 1970 UTC.
int64_t TransitionTime(const DstRule& rule, int year);

struct DstTable {
    std::array<int32_t, 10> from{};
    std::array<int32_t, 10> to{};
};

// The summer-time ranges of firstYear and the nine years after it; pairs of zeros for a zone without summer
// time and for a transition that does not fit in 32 bits. A zone whose summer time spans the new year gets the
// starts shifted by a year, so that each pair runs from a start to the following end.
DstTable BuildDstTable(int firstYear);
// The table from the current local year.
DstTable BuildDstTable();
