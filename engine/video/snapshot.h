// Snapshots of a channel's picture: PNG data in a file whose name ends in ".bmp".
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/video_surface.h"

namespace engine {

// The snapshot base name without its last three characters (empty when shorter), then "_Cam" and the channel
// number from 1, then ".bmp".
std::string SnapshotFileName(const std::string& snapshotPath, int32_t channel);

// Encodes a BGRA picture as PNG with red, green, blue and alpha and writes it to a new file: fileName, or its next
// free name when a file is there. False when the picture cannot be encoded or the file cannot be written (nothing
// is left then).
bool WriteSnapshot(const std::string& fileName, const platform::BgraPicture& picture);

}  // namespace engine
