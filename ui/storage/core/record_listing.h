// The recordings of the open source, as the owner of the source dialog lists them: record-list entries in the
// order of the dialog's recording list, each with the start, end and duration texts of its row. The dialog fills
// it; the owner's record list, the engine's start times and the record browser follow it. Every change is
// announced once to the one notice the owner gives, which refreshes them all. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/storage/core/record_list_entry.h"

class RecordListing {
public:
    struct RowTexts {
        std::string start;
        std::string end;
        std::string duration;
    };

    // Called after every change; within a batch once, when the batch ends.
    void SetChangeNotice(std::function<void()> notice) { notice_ = std::move(notice); }

    // Empties the listing; a change even when it was empty.
    void Clear();
    void Add(const RecordListEntry& entry, RowTexts texts = {});

    // Holds back the notices of the changes made while it lives and gives one at its end when anything changed.
    class Batch {
    public:
        explicit Batch(RecordListing& listing) : listing_(listing) { ++listing_.batchDepth_; }
        ~Batch() {
            if (--listing_.batchDepth_ == 0 && listing_.changed_) listing_.Announce();
        }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        RecordListing& listing_;
    };

    const std::vector<RecordListEntry>& Entries() const { return entries_; }
    const RowTexts& Texts(size_t n) const { return texts_[n]; }
    // The entries' start times in list order, as the engine looks ahead to the next recording.
    std::vector<int32_t> StartTimes() const;

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const RecordListEntry& operator[](size_t n) const { return entries_[n]; }
    const RecordListEntry& front() const { return entries_.front(); }
    const RecordListEntry& back() const { return entries_.back(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    void Changed();
    void Announce();

    std::vector<RecordListEntry> entries_;
    std::vector<RowTexts> texts_;  // row n's texts for entry n
    std::function<void()> notice_;
    int batchDepth_ = 0;
    bool changed_ = false;
};
