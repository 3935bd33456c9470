// One recording of the open source as the main window's record list holds it, in the order of the source
// dialog's recording list, in stored time (the local conversion of the date bytes, no zone added).
#pragma once

#include <cstdint>

#include "engine/card/card_records.h"

struct RecordListEntry {
    engine::IndexRecord* record = nullptr;  // the recording's first index record, owned by the engine's index
    int32_t startTime = 0;
    int32_t endTime = 0;     // end of the recording's last index record
    int32_t startBlock = 0;  // block to start reading at; 0 from the list builders
    uint32_t firstPage = 0;
};
