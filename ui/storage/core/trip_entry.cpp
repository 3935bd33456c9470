/*
 * Gathers consecutive index records into one trip and turns it into the texts of a list row.
 * BuildTripEntry classifies the first record, then walks the engine's index while ContinuesTrip
 * accepts the next one, moving the end times along in both the trip and the scratch entry.
 * FormatTripEntry works from the numbers in the entry, so the row index, the times and the
 * distance have to be set before it runs.
 */
#include "ui/storage/core/trip_entry.h"

#include <cinttypes>
#include <cstdio>
#include <iterator>

#include "engine/control/qlp_ctrl.h"
#include "ui/storage/core/recording_times.h"

namespace {

constexpr int kRecordStart = 1;
constexpr const char* kListTimeFormat = "%Y-%m-%d %H:%M:%S";

int64_t StoredTime(const engine::DateBytes& date) { return engine::LocalTimeFromDateBytes(date); }

int32_t UtcTime(const engine::DateBytes& date) { return static_cast<int32_t>(engine::NewFormatFromDateBytes(date)); }

// The next record continues the trip: same event class, no start mark, and for event recordings no gap.
bool ContinuesTrip(const engine::IndexRecord& next, const engine::IndexRecord& first, int eventCode,
                   int32_t scratchEnd) {
    if (next.pageFlag() != 0 || next.eventClass() != first.eventClass()) return false;
    // An ordinary recording goes on across a gap of any length. An event recording allows one
    // second: with the previous end at 1000, a start at 1001 continues the trip and 1002 ends it.
    // The sum is made in 64 bits so that the largest end time cannot overflow.
    return eventCode == kRecordStart || StoredTime(next.startDate()) <= int64_t{scratchEnd} + 1;
}

}  // namespace

const char* EventTypeLabel(int eventCode) {
    static constexpr const char* kLabels[] = {
        nullptr,
        "Record Start",
        "G Sensor By Not Overwrite",
        "Push Button By Not Overwrite",
        "G Sensor By Event",
        "Push Button By Event",
        "Alarm Event",
        "Lean Angle By Event",
        "False Positive Event",
    };
    return eventCode >= 1 && eventCode < static_cast<int>(std::size(kLabels)) ? kLabels[eventCode] : nullptr;
}

const char* GetEventTypeText(int eventClass, int firstEventType, int& eventCode) {
    // Classes 1 and 2 settle the code themselves, except that type 64 makes class 1 a false
    // positive. In other classes the type decides: type 1 gives 2 in class 1 but 4 in class 0, and
    // an unmatched type falls through to "Record Start".
    if (eventClass == 1) eventCode = firstEventType == 64 ? 8 : 2;
    else if (eventClass == 2) eventCode = 3;
    else if (firstEventType == 1) eventCode = 4;
    else if (firstEventType == 2) eventCode = 5;
    else if (firstEventType == 8) eventCode = 6;
    else if (firstEventType == 32) eventCode = 7;
    else if (firstEventType == 64) eventCode = 8;
    else eventCode = kRecordStart;
    return EventTypeLabel(eventCode);
}

TripEntry BuildTripEntry(engine::SourceCalls& source, engine::IndexRecord* first, RecordListEntry& scratch,
                         int timeZoneSeconds, std::string sourcePath) {
    TripEntry entry;
    entry.sourcePath = std::move(sourcePath);
    entry.startTime = ShownTime(first->startDate(), timeZoneSeconds);
    entry.rawStart = UtcTime(first->startDate());
    entry.eventText = GetEventTypeText(first->eventClass(), first->event(0).type, entry.eventCode);

    // The scratch entry holds stored times while the trip holds shown times; the two differ by the
    // zone and summer time and must not be mixed.
    scratch.record = first;
    scratch.startTime = static_cast<int32_t>(StoredTime(first->startDate()));
    scratch.startBlock = 0;
    scratch.firstPage = first->firstPage();

    entry.firstRecord = first;
    const engine::IndexRecord* current = first;
    engine::IndexRecord* next = nullptr;
    for (;;) {
        ++entry.recordCount;
        // Written before ContinuesTrip is asked, because the gap is measured from the end of the
        // record just taken. The first pass takes the first record itself, so a trip has at least
        // one.
        scratch.endTime = static_cast<int32_t>(StoredTime(current->endDate()));
        entry.endTime = ShownTime(current->endDate(), timeZoneSeconds);
        entry.rawEnd = UtcTime(current->endDate());
        next = source.NextIndexRecord(current);
        if (next == nullptr || !ContinuesTrip(*next, *first, entry.eventCode, scratch.endTime)) break;
        current = next;
    }
    entry.nextRecord = next;
    return entry;
}

void FormatTripEntry(TripEntry& entry) {
    entry.indexText = std::to_string(entry.index + 1);
    // Taken before the clamping below: a start of -50 and an end of 100 keep a duration of 150.
    entry.duration = entry.endTime - entry.startTime;
    if (entry.startTime < 0) entry.startTime = 0;
    if (entry.endTime < 0) entry.endTime = 0;
    entry.startText = LocalTimeText(entry.startTime, kListTimeFormat);
    entry.endText = LocalTimeText(entry.endTime, kListTimeFormat);

    // Both are totals, so the hours are taken out of the minutes below: 3725 seconds are 62
    // minutes and 1 hour, shown as 01:02:05.
    const int64_t minutes = entry.duration / 60;
    const int64_t hours = entry.duration / 3600;
    char text[64];
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02d:%02d", hours, static_cast<int>(minutes - hours * 60),
                  static_cast<int>(entry.duration - minutes * 60));
    entry.durationText = text;
    std::snprintf(text, sizeof text, "%0.3lf km", entry.distanceKm);
    entry.distanceText = text;
}

std::string TripSizeText(int recordCount, uint64_t blockBytes) {
    // The block size is cut to whole MiB before it is multiplied.
    return std::to_string(static_cast<int64_t>(recordCount) * static_cast<int64_t>(blockBytes >> 20)) + " MB";
}

bool TripIsListed(const TripEntry& entry, int eventFilter, bool eventsOnlyCard) {
    if (eventsOnlyCard && entry.eventCode == kRecordStart) return false;
    return eventFilter == 0 || eventFilter == entry.eventCode;
}
