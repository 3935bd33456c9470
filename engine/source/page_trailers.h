// Checks and conversion of the page trailers the reader and the index loader read from a card.
#pragma once

#include <cstdint>

#include "engine/card/card_geometry.h"
#include "engine/card/card_records.h"

namespace engine {

// Magic, format stamp (card byte order) and a sequence other than 0, judged on the bytes as read.
bool IsValidTrailer(const uint8_t* raw, uint32_t formatStamp);

// The trailer in host order; on new-format cards its date (and with withSecondDate its second date) becomes six
// date bytes (UTC breakdown).
PageTrailer HostTrailer(const uint8_t* raw, const CardGeometry& geometry, bool withSecondDate);

}  // namespace engine
