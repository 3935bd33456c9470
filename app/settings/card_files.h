// File access on a recorder card's FAT volume (or any folder standing in for it): names are matched without
// regard to case, and every file is replaced whole and flushed to the device before a write counts as done.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace cardfiles {

// folder/name, spelled as the entry that already exists there when one matches without regard to case.
std::filesystem::path MatchEntry(const std::filesystem::path& folder, const std::string& name);

// The sub-folder name of root (matched as by MatchEntry), created when missing; a failure to create it is left
// to the writes that follow.
std::filesystem::path EnsureFolder(const std::filesystem::path& root, const std::string& name);

// The little-endian bytes of words.
std::string WordsToBytes(std::span<const uint32_t> words);

}  // namespace cardfiles
