/*
 * Checks that listing a folder copes with links, loops and paths that are no folder.
 */
#include "platform/core/folder_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Sorted, because a directory is read in no fixed order and the expected names are compared as a
// list.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : platform::FolderEntries(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Odd entries are listed like any other; a folder that cannot be opened lists nothing. Neither throws.
TEST(FolderEntries, ListsOddEntriesAndNothingForWhatIsNoFolder) {
    testsupport::TempFolder folder;
    fs::create_directory(folder / "sub");
    std::ofstream(folder / "sub/file") << "x";
    // A relative target is resolved in the link's own folder, so this link points to itself, as
    // does self below.
    fs::create_symlink("loop", folder / "sub/loop");
    fs::create_symlink("nowhere", folder / "sub/dangling");
    fs::create_symlink("sub", folder / "link to sub");
    fs::create_symlink("self", folder / "self");

    // A link to a folder lists the folder's entries. Inside sub, the loop and the dangling link
    // are listed by name without being followed.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"sub", {"dangling", "file", "loop"}},
        {"link to sub", {"dangling", "file", "loop"}},
        {"sub/file", {}},
        {"sub/loop", {}},
        {"sub/dangling", {}},
        {"self", {}},
        {"missing", {}},
    };
    for (const auto& [name, expected] : cases) {
        std::vector<std::string> names;
        ASSERT_NO_THROW(names = Names(folder / name)) << name;
        EXPECT_EQ(names, expected) << name;
    }
}

}  // namespace
