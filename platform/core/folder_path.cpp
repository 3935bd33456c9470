/*
 * Creates the folders along a path one prefix at a time, and lists a folder through error codes
 * instead of exceptions.
 */
#include "platform/core/folder_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace platform {

bool CreateFolderPath(const std::string& path) {
    // Index 0 is the root of an absolute path, which always exists.
    for (size_t i = 1; i < path.size(); ++i) {
        // A prefix ends at the first slash of a run: "/a//b/" makes "/a" at index 2, skips index 3
        // and makes "/a//b" at index 5.
        if (path[i] != '/' || path[i - 1] == '/') continue;
        const std::string folder = path.substr(0, i);
        if (::mkdir(folder.c_str(), 0777) == 0) continue;
        if (errno != EEXIST) return false;
        struct stat existing {};
        // stat follows links, so a link to a folder counts as one.
        if (::stat(folder.c_str(), &existing) != 0 || !S_ISDIR(existing.st_mode)) return false;
    }
    return true;
}

std::vector<std::filesystem::directory_entry> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::directory_entry> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    return entries;
}

}  // namespace platform
