// One recording of the open source as the main window's record list holds it, in the order of the source
// dialog's recording list.
#pragma once

#include <cstdint>

#include "engine/card/card_records.h"

struct RecordListEntry {
    engine::IndexRecord* record = nullptr;  // the recording's first index record
    int32_t reserved1 = 0;
    int32_t startTime = 0;  // local conversion of the first record's start date, no zone added
    int32_t endTime = 0;    // the same of the last record's end date
    int32_t startBlock = 0;
    int32_t firstPage = 0;
    int32_t reserved2 = 0;
};
