// A card image whose index is filled with copies of one recording's index record, for large indexes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/card/byte_order.h"
#include "engine/card/card_dates.h"
#include "engine/card/card_geometry.h"
#include "engine/card/card_records.h"
#include "platform/core/raw_disk.h"

namespace synthetic {

// Writes `count` copies of `model` into both index copies of the image, each with its own block (two pages): copy
// n starts firstStart + n * spacing seconds and lasts 3 seconds, its dates written as the card stores them.
inline void WriteIndexCopies(const std::filesystem::path& image, engine::IndexRecord model, uint32_t count,
                             uint32_t firstStart, uint32_t spacing) {
    std::vector<uint8_t> index(size_t(count) * 512);
    for (uint32_t slot = 0; slot < count; ++slot) {
        model.setBlockSeq(slot + 1);
        model.setFirstPage(slot * 2 + 1);
        model.setLastPage(slot * 2 + 2);
        engine::DateBytes start{};
        engine::DateBytes end{};
        engine::StoreLe32(start.data(), firstStart + slot * spacing);
        engine::StoreLe32(end.data(), firstStart + slot * spacing + 3);
        model.setStartDate(start);
        model.setEndDate(end);
        const engine::SectorBytes bytes = model.ToCardBytes();
        std::copy(bytes.begin(), bytes.end(), index.begin() + slot * 512);
    }
    platform::RawDisk file;
    file.OpenFile(image, platform::DiskAccess::ReadWrite);
    file.WriteAt(engine::kFirstIndexOffset, index.data(), index.size());
    file.WriteAt(engine::kSecondIndexOffset, index.data(), index.size());
}

}  // namespace synthetic
