// Look-ups of folders and files on a recorder card's FAT volume, or on any folder standing in for it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The entry `name` of a card folder, matched without regard to case as FAT does: folder/name spelled as the entry
// that is there, or as given when none is. nullopt when the name is not a plain name, or when the entry, its links
// followed, lies outside the folder: a card's volume holds no links, and one that leads away is never followed.
std::optional<std::filesystem::path> CardEntry(const std::filesystem::path& folder, const std::string& name);

}  // namespace platform
