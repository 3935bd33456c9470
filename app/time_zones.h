// The fixed list of time zones the user picks from. Between parts of the program a zone travels as its offset in
// seconds plus 43200, so that it is never negative.
#pragma once

struct TimeZoneEntry {
    int seconds;       // offset from UTC, east positive; filled by InitTimeZoneTable
    int hours;         // whole hours of the offset, with its sign
    int quarterHours;  // quarter hours beyond the whole hours, with the same sign
    int slot;          // whole-hour zone: 1 = UTC, 2..13 = UTC-1..-12, 14..27 = UTC+1..+14; 0 for row 0
    const char* name;
};

inline constexpr int kTimeZoneCount = 41;
inline constexpr int kTimeZoneValueBias = 43200;

// Row 0 is the local zone; rows 1..40 are the fixed zones; a row with a null name ends the table.
extern TimeZoneEntry TimeZoneTable[kTimeZoneCount + 1];

// Fills row 0 from the local zone's standard time (no summer time) and the seconds and slots of the other rows.
// Returns row 0's seconds. Running it again gives the same result.
int InitTimeZoneTable();

// The first row from 1 on whose seconds + 43200 equal value. Row 0 is never returned.
// Returns -1 when no row has that offset (for example UTC+8:45): every caller must handle -1 and must not use it
// as a row number.
int FindTimeZoneIndex(int value);

// The slot of the row FindTimeZoneIndex(value) finds, or -1 when there is none: callers must handle -1.
int FindTimeZoneSlot(int value);
