#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// Writes bytes to a temporary file beside target, flushes it to the device and renames it over target, so that
// readers, a crash or a pulled card see either the old file or the new one. An existing target's permissions
// are kept. False when any step fails; the temporary file is then removed.
bool ReplaceFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// The same with the contents of the file at source; a new target takes the source's permissions.
bool ReplaceFileWithCopy(const std::filesystem::path& target, const std::filesystem::path& source);

// Whether a write at target would be let through: an existing target is a regular file that opens for writing (a
// file marked read-only or immutable, or one on a read-only volume, does not), and where there is none a new file
// can be made in its folder (one is made there and removed again). Whether the volume has room for the bytes is
// not looked at.
bool CanWriteFile(const std::filesystem::path& target);

// Writes bytes over the regular file at target itself, from its start, cuts it to their length and flushes it to
// the device. No new file is made, so bytes no longer than the file need no room that the volume lacks; but a
// failure or a crash part-way leaves a mix of old and new bytes. False when any step fails.
bool RewriteFileInPlace(const std::filesystem::path& target, std::string_view bytes);

}  // namespace platform
