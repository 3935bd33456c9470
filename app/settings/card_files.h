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
#include <vector>

namespace cardfiles {

// The sub-folder name of root (matched as by platform::CardEntry), created when missing; a failure to create it is
// left to the writes that follow. nullopt when the entry leads out of root.
std::optional<std::filesystem::path> EnsureFolder(const std::filesystem::path& root, const std::string& name);

// The little-endian bytes of words.
std::string WordsToBytes(std::span<const uint32_t> words);

// The card files that one save writes, each as it was before the save wrote to it, so that a save failing part-way
// can leave the card as it found it: the recorder must never find one file saved and its copy or partner not.
class SaveJournal {
public:
    // Keeps what path holds now; call it before each file's first write. False when something is there that
    // cannot be read whole and so could not be put back: the save must not write over it.
    bool Keep(const std::filesystem::path& path);
    // Puts back each kept file that the save changed, the last kept first: its earlier bytes, or its absence. A file
    // that cannot be put back is named on standard error.
    void PutBack() const;

private:
    struct KeptFile {
        std::filesystem::path path;
        std::optional<std::string> bytes;  // nullopt: nothing was there
    };
    std::vector<KeptFile> kept_;
};

}  // namespace cardfiles
