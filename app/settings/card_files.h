// File access on a recorder card's FAT volume (or any folder standing in for it): names are matched without
// regard to case and never lead out of the card (platform::CardEntry), and every file is replaced whole and flushed
// to the device before a write counts as done.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace cardfiles {

// The sub-folder name of root (matched as by platform::CardEntry), created when missing; a failure to create it is
// left to the writes that follow. nullopt when the entry leads out of root.
std::optional<std::filesystem::path> EnsureFolder(const std::filesystem::path& root, const std::string& name);

// The little-endian bytes of words.
std::string WordsToBytes(std::span<const uint32_t> words);

}  // namespace cardfiles
