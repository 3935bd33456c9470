// Where a record browser reads the recordings it shows, and what the calendar panel needs of the window that owns
// it: the recordings and their zone, the seek to a chosen minute, and the minutes it shows recorded.
#pragma once

#include <QDateTime>
#include <vector>

#include "ui/storage/core/record_list_entry.h"

class BrowserRecords {
public:
    virtual ~BrowserRecords() = default;
    // The listed recordings, in stored time.
    virtual const std::vector<RecordListEntry>& BrowsedRecords() const = 0;
    virtual int TimeZoneSeconds() const = 0;
};

class BrowserOwner : public BrowserRecords {
public:
    // A recorded minute of the day chosen: a seek there, or the first recording opened to start there. True when
    // it was a seek.
    virtual bool SeekToMinute(const QDateTime& day, int hour, int minute) = 0;
    // The paths of the map dialog that never has a window cleared, as a seek from the panel does.
    virtual void ClearMapPaths() = 0;
    // The panel shows the minute of the day recorded; the owner may seek to it from then on.
    virtual void MarkRecordedMinute(int hour, int minute) = 0;
};
