/*
 * Checks that a file is either replaced by a full copy of another or left as it was, with the
 * right permissions and nothing left behind.
 */
#include "platform/core/file_replace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(ReplaceFileWithCopy, TheTargetIsReplacedOnlyByACompleteCopy) {
    testsupport::TempFolder folder;
    const fs::path target = folder / "player";
    Write(target, "old");
    // Differs from the permissions of the source, so that the check below can tell whose the
    // target ended up with.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);

    EXPECT_FALSE(platform::ReplaceFileWithCopy(target, folder / "missing"));
    EXPECT_FALSE(platform::ReplaceFileWithCopy(target, folder.path()));  // a folder is no file to copy
    EXPECT_EQ(Contents(target), "old");

    // Large enough that a copy through a buffer of, say, 64 KiB would take four rounds.
    const std::string big(200'000, 'x');
    Write(folder / "source", big);
    fs::permissions(folder / "source", fs::perms::owner_all);
    ASSERT_TRUE(platform::ReplaceFileWithCopy(target, folder / "source"));
    EXPECT_EQ(Contents(target), big);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);  // the target's

    ASSERT_TRUE(platform::ReplaceFileWithCopy(folder / "new", folder / "source"));
    EXPECT_EQ(fs::status(folder / "new").permissions(), fs::perms::owner_all);  // a new one takes the source's
    // player, source and new make three; a temporary file left by one of the calls above, failed
    // ones included, would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 3);  // no leftovers
}

}  // namespace
