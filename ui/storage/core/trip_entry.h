// Trip entries: the rows of a recording list. A trip is a run of consecutive index records shown as one
// recording, with its times, event type and the texts of the list's columns.
#pragma once

#include <cstdint>
#include <string>

#include "engine/card/card_records.h"
#include "ui/storage/core/record_list_entry.h"

namespace engine {
class SourceCalls;
}

struct TripEntry {
    int index = 0;  // row in its list, set when the row is inserted
    std::string indexText;
    int64_t startTime = 0;  // shown time of the first record's start
    int eventCode = -1;     // 1 ("Record Start") to 8
    std::string eventText;  // English label of the event code; translated where it is shown
    int64_t endTime = 0;    // shown time of the last merged record's end
    int64_t duration = 0;
    double distanceKm = 0.0;  // nothing measures it
    std::string distanceText;
    int recordCount = 0;
    std::string startText;
    std::string endText;
    std::string durationText;
    std::string sizeText;  // set by the list that shows the entry
    int32_t rawStart = 0;  // the first record's start date read as UTC (no zone, no summer time)
    int32_t rawEnd = 0;    // the last merged record's end date read as UTC
    engine::IndexRecord* firstRecord = nullptr;  // owned by the engine's index list
    engine::IndexRecord* nextRecord = nullptr;   // the record after the trip; null when the index ended
    int indexOffset = 0;
    std::string sourcePath;  // the backup file the entry was built from; empty for a card
    std::string note;
};

// The English label of event code 1 to 8; null for any other value.
const char* EventTypeLabel(int eventCode);

// Event code of a record from its event class and the type of its first event entry; the English label.
const char* GetEventTypeText(int eventClass, int firstEventType, int& eventCode);

// The trip that starts at `first`: records of the same event class are merged up to the next start mark; event
// recordings also end where the next record starts more than a second after the previous one ends. Fills the
// scratch record-list entry with the same recording. The records must be in host order.
TripEntry BuildTripEntry(engine::SourceCalls& source, engine::IndexRecord* first, RecordListEntry& scratch,
                         int timeZoneSeconds, std::string sourcePath);

// Fills the index, duration, time and distance texts from the other fields; negative times are shown as the
// epoch, while the duration keeps the difference of the times as they were.
void FormatTripEntry(TripEntry& entry);

// The list's "Size" text of a trip of recordCount data blocks.
std::string TripSizeText(int recordCount, uint64_t blockBytes);

// Whether a list shows an entry: a card that keeps only event recordings hides ordinary ones, and a filter other
// than 0 shows one event code.
bool TripIsListed(const TripEntry& entry, int eventFilter, bool eventsOnlyCard);
