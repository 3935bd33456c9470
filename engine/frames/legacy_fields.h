// Field readers of the 32-byte legacy frame header, shared by the header conversion and the backward index.
#pragma once

#include <cstdint>

#include "engine/frames/frame_header.h"

namespace engine {

// Numbers stored in 7-bit groups, most significant group first; of the first byte all bits count and the
// excess is cut off by the width of the result.
uint32_t ReadSevenBitNumber32(const uint8_t* bytes);  // five bytes
uint64_t ReadSevenBitNumber64(const uint8_t* bytes);  // ten bytes

// Reads the fields that the legacy form of the header's type carries into `header`, with the legacy type and
// subtype unconverted; the other fields keep their values.
void ReadLegacyFields(const uint8_t* bytes, FrameHeader& header);

// Legacy types 2, 3 and 4 become "other data" (4); legacy video of subtype 2 or 3 becomes secondary video of
// subtype 0 or 1.
void ConvertLegacyType(FrameHeader& header);

}  // namespace engine
