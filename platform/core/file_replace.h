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

}  // namespace platform
