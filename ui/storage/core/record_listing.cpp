/*
 * Keeps entries and row texts in step and sends each change through Changed, which holds the
 * notice back while a batch is open.
 */
#include "ui/storage/core/record_listing.h"

void RecordListing::Clear() {
    entries_.clear();
    texts_.clear();
    Changed();
}

void RecordListing::Add(const RecordListEntry& entry, RowTexts texts) {
    entries_.push_back(entry);
    texts_.push_back(std::move(texts));
    Changed();
}

std::vector<int32_t> RecordListing::StartTimes() const {
    std::vector<int32_t> times;
    times.reserve(entries_.size());
    for (const RecordListEntry& entry : entries_) times.push_back(entry.startTime);
    return times;
}

void RecordListing::Changed() {
    changed_ = true;
    if (batchDepth_ == 0) Announce();
}

void RecordListing::Announce() {
    // Reset before the call, so a change made by the notice itself is not lost.
    changed_ = false;
    if (notice_) notice_();
}
