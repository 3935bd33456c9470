// File access on a recorder card's FAT volume (or any folder standing in for it): names are matched without
// regard to case and never lead out of the card (platform::CardEntry), and every file is replaced whole and flushed
// to the device before a write counts as done.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cardfiles {

// The sub-folder name of root (matched as by platform::CardEntry), created when missing; a failure to create it is
// left to the writes that follow. nullopt when the entry leads out of root.
std::optional<std::filesystem::path> EnsureFolder(const std::filesystem::path& root, const std::string& name);

// The little-endian bytes of words.
std::string WordsToBytes(std::span<const uint32_t> words);

// One file of a save: where it lies on the card (nullopt when the entry leads out of the card) and what writes it
// there, true when written.
struct FileWrite {
    std::optional<std::filesystem::path> path;
    std::function<bool(const std::filesystem::path&)> write;
};

// The files of one save, named below the card's root as the save reaches it; nullopt refuses the save.
using CardFiles = std::function<std::optional<std::vector<FileWrite>>(const std::filesystem::path& root)>;

// Writes the files of one save in their order so that the save changes the card as asked or not at all: the
// recorder must never find one file saved and its copy or partner not. Every file is kept (its bytes, or its
// absence) and found writable before the first is written; a save that finds one that is not writes nothing. When
// a write fails, or `stillThere` (asked once all are written) says the card went meanwhile, every file of the save
// is put back where it lies, needing no room that the card lacks; a file that cannot be put back is named on
// standard error. True when all were written.
bool WriteAllOrNothing(const std::vector<FileWrite>& files, const std::function<bool()>& stillThere = {});

// For tests only: `between` runs after each file of a save but the last, given how many are left to write, where
// a card pulled in the middle of a save meets it. Empty (as the program leaves it) runs nothing.
void RunBetweenFilesForTests(std::function<void(size_t left)> between);

}  // namespace cardfiles
