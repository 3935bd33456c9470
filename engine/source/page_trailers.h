// Checks and conversion of the page trailers the reader and the index loader read from a card.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/card/card_geometry.h"
#include "engine/card/card_records.h"

namespace engine {

// Magic, format stamp (card byte order) and a sequence other than 0, judged on the bytes as read.
bool IsValidTrailer(const uint8_t* raw, uint32_t formatStamp);

// The trailer in host order; on new-format cards its date (and with withSecondDate its second date) becomes six
// date bytes (UTC breakdown).
PageTrailer HostTrailer(const uint8_t* raw, const CardGeometry& geometry, bool withSecondDate);

// The reader's G-sensor lists keep only their newest samples, so that a long play does not grow them without end:
// once they hold 2 * kept samples, all but the newest `kept` go, and `base` (the samples dropped since the lists
// were last emptied) grows by as many.
void DropOldSamples(std::vector<int>& x, std::vector<int>& y, std::vector<int>& z, int32_t& base, size_t kept);

}  // namespace engine
