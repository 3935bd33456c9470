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

// Writes bytes to a temporary file beside target, flushes it to the device and renames it over target, so that
// a failure or a pulled card leaves either the old file or the new one. False when any step fails.
bool ReplaceFile(const std::filesystem::path& target, std::string_view bytes);

// The XOR of the little-endian 32-bit words of a settings file image, as the recorder checks it.
uint32_t XorWords(std::span<const uint32_t> words);

// The little-endian bytes of words.
std::string WordsToBytes(std::span<const uint32_t> words);

}  // namespace cardfiles
