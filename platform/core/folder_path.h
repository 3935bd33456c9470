#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Creates every folder along path; the part after the last '/' is not created, so a folder path must end with
// '/'. True when all of them exist afterwards as folders.
bool CreateFolderPath(const std::string& path);

// The entries of a folder, in directory order, read without exceptions: a folder that cannot be opened gives none,
// and one whose reading fails part way gives the entries read before. Every walk over a tree that comes from
// outside (sysfs, a card, a backup folder) goes through here, so that an odd entry never ends the program.
std::vector<std::filesystem::directory_entry> FolderEntries(const std::filesystem::path& folder);

}  // namespace platform
