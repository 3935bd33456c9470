#include "platform/core/card_entry.h"

#include <strings.h>

#include <algorithm>
#include <system_error>

#include "platform/core/folder_path.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// True when `path` lies below `folder`, both already resolved.
bool IsBelow(const fs::path& path, const fs::path& folder) {
    const auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folderEnd == folder.end() && pathAt != path.end();
}

fs::path MatchingEntry(const fs::path& folder, const std::string& name) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(folder / name, error))) return folder / name;
    for (const fs::directory_entry& candidate : FolderEntries(folder)) {
        if (::strcasecmp(candidate.path().filename().c_str(), name.c_str()) == 0) return candidate.path();
    }
    return folder / name;
}

}  // namespace

std::optional<fs::path> CardEntry(const fs::path& folder, const std::string& name) {
    if (!IsPlainName(name)) return std::nullopt;
    const fs::path entry = MatchingEntry(folder, name);
    std::error_code error;
    fs::path resolvedFolder = fs::weakly_canonical(folder, error);
    if (error) return std::nullopt;
    // A folder written with a trailing separator ends in an empty element that no entry below it has.
    if (!resolvedFolder.has_filename()) resolvedFolder = resolvedFolder.parent_path();
    // A link must lead somewhere that exists: one left dangling would make a write create its target.
    const bool link = fs::is_symlink(fs::symlink_status(entry, error));
    const fs::path resolved = link ? fs::canonical(entry, error) : fs::weakly_canonical(entry, error);
    if (error || !IsBelow(resolved, resolvedFolder)) return std::nullopt;
    return entry;
}

}  // namespace platform
