/*
 * Holds the zone table and converts a biased offset into a row number or a slot. InitTimeZoneTable
 * has to run before a search: it derives seconds and slot from each fixed row's hours and quarter
 * hours, and until then every row has 0 seconds. Both lookups share one linear search that leaves
 * out the local row, so the local zone's offset is reported as the matching fixed row, or not at
 * all.
 */
#include "app/time_zones.h"

#include <algorithm>
#include <ctime>

// FindTimeZoneIndex returns positions in this array, so inserting or reordering rows changes what
// a row number means.
TimeZoneEntry TimeZoneTable[kTimeZoneCount + 1] = {
    {0, 0, 0, 0, "Local System TimeZone"},
    {0, 0, 0, 0, "+00:00 GMT Greenwich Mean Time"},
    {0, 1, 0, 0, "+01:00 CET Central European Time"},
    {0, 2, 0, 0, "+02:00 EET Eastern European Time"},
    {0, 3, 0, 0, "+03:00 EAT East Africa Time"},
    {0, 3, 2, 0, "+03:30 IRST Iran Standard Time"},
    {0, 4, 0, 0, "+04:00 AST Arabian Standard Time"},
    {0, 4, 2, 0, "+04:30 AFT Afghanistan Time"},
    {0, 5, 0, 0, "+05:00 AMST Armenia Summer Time"},
    {0, 5, 2, 0, "+05:30 IST Indian Standard Time"},
    {0, 5, 3, 0, "+05:45 NPT Nepal Time"},
    {0, 6, 0, 0, "+06:00 BST Bangladesh Standard Time"},
    {0, 6, 2, 0, "+06:30 MST Myanmar Standard Time"},
    {0, 7, 0, 0, "+07:00 CXT Christmas Island Time"},
    {0, 8, 0, 0, "+08:00 CST China Standard Time"},
    {0, 9, 0, 0, "+09:00 JST Japan Standard Time"},
    {0, 9, 2, 0, "+09:30 ACST Australian Central Standard Time"},
    {0, 10, 0, 0, "+10:00 AEST Australian Eastern Standard Time"},
    {0, 10, 2, 0, "+10:30 ACDT Australian Central Daylight Time"},
    {0, 11, 0, 0, "+11:00 AEDT Australian Eastern Daylight Time"},
    {0, 11, 2, 0, "+11:30 NFT Norfolk Time"},
    {0, 12, 0, 0, "+12:00 FJT Fiji Time"},
    {0, 12, 3, 0, "+12:45 CHAST Chatham Standard Time"},
    {0, 13, 0, 0, "+13:00 PHOT Phoenix Island Time"},
    {0, 14, 0, 0, "+14:00 LINT Line Islands Time"},
    {0, -1, 0, 0, "-01:00 CVT Cape Verde Time"},
    {0, -2, 0, 0, "-02:00 GST South Georgia and the South Sandwich Islands"},
    {0, -2, -2, 0, "-02:30 NDT Newfoundland Daylight Time"},
    {0, -3, 0, 0, "-03:00 ART Argentina Time"},
    {0, -3, -2, 0, "-03:30 NST Newfoundland Standard Time"},
    {0, -4, 0, 0, "-04:00 AST Atlantic Standard Time"},
    {0, -4, -2, 0, "-04:30 VET Venezuelan Standard Time"},
    {0, -5, 0, 0, "-05:00 EST Eastern Standard Time (North America)"},
    {0, -6, 0, 0, "-06:00 CST Central Standard Time (North America)"},
    {0, -7, 0, 0, "-07:00 MST Mountain Standard Time (North America)"},
    {0, -8, 0, 0, "-08:00 PST Pacific Standard Time (North America)"},
    {0, -9, 0, 0, "-09:00 AKST Alaska Standard Time"},
    {0, -9, -2, 0, "-09:30 MIT Marquesas Islands Time"},
    {0, -10, 0, 0, "-10:00 HST Hawaii Standard Time"},
    {0, -11, 0, 0, "-11:00 SST Samoa Standard Time"},
    {0, -12, 0, 0, "-12:00 BIT Baker Island Time"},
    {0, 0, 0, 0, nullptr},
};

namespace {

// Quarter hours play no part, so +05:30 shares slot 18 with +05:00. Going west, 0 gives 1 and -12
// gives 13; going east, 1 gives 14 and 14 gives 27. Hours outside -12..14 fall on the end slots.
int SlotOfHours(int hours) {
    if (hours <= 0) return 1 - std::max(hours, -12);
    return std::min(hours, 14) + 13;
}

// The first fixed row whose biased offset equals value; comparing biased values keeps any card value in range.
const TimeZoneEntry* FindFixedRow(int value) {
    for (const TimeZoneEntry* entry = TimeZoneTable + 1; entry->name; ++entry) {
        if (entry->seconds + kTimeZoneValueBias == value) return entry;
    }
    return nullptr;
}

}  // namespace

int InitTimeZoneTable() {
    // The global timezone is set from the TZ setting by this call, so it must come before the read
    // below.
    tzset();
    // timezone holds the standard-time difference, west positive.
    const int local = static_cast<int>(-timezone);
    TimeZoneEntry& localRow = TimeZoneTable[0];
    localRow.seconds = local;
    // Division and remainder both truncate toward zero, so the two parts share the offset's sign:
    // -12600 gives -3 hours and -2 quarter hours.
    localRow.hours = local / 3600;
    localRow.quarterHours = (local % 3600) / 900;
    localRow.slot = 0;
    for (TimeZoneEntry* entry = TimeZoneTable + 1; entry->name; ++entry) {
        entry->seconds = entry->hours * 3600 + entry->quarterHours * 900;
        entry->slot = SlotOfHours(entry->hours);
    }
    return local;
}

int FindTimeZoneIndex(int value) {
    const TimeZoneEntry* entry = FindFixedRow(value);
    // The distance from the table's start is the row number: +05:45 arrives as 20700 + 43200 =
    // 63900 and gives 10.
    return entry ? static_cast<int>(entry - TimeZoneTable) : -1;
}

int FindTimeZoneSlot(int value) {
    const TimeZoneEntry* entry = FindFixedRow(value);
    return entry ? entry->slot : -1;
}
