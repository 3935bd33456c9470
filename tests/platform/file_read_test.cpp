/*
 * Checks, with a fresh folder for each case, that a path is read only if a regular file within the
 * size bound stands there, and opened only if it is a regular file.
 */
#include "platform/core/file_read.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempFolder;

// Whatever stands at a path, the read never waits: only a regular file within the bound is read, whole.
TEST(FileRead, OnlyRegularFilesWithinTheBoundAreRead) {
    // The bytes are captured by value, because the returned function runs in the loop below, after
    // the argument is gone.
    const auto fileOf = [](const std::string& bytes) {
        return [bytes](const fs::path& path) { std::ofstream(path, std::ios::binary) << bytes; };
    };
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        size_t bound;
        // nullopt means refused, whereas an empty file reads as an empty string.
        std::optional<std::string> read;
        bool opens;  // as a regular file
    } cases[] = {
        {"file at the bound", fileOf("0123456789"), 10, "0123456789", true},
        {"file beyond the bound", fileOf("0123456789"), 9, std::nullopt, true},
        {"empty file", fileOf(""), 10, "", true},
        {"missing file", [](const fs::path&) {}, 10, std::nullopt, false},
        {"FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, 10, std::nullopt, false},
        {"link to /dev/zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }, 10, std::nullopt,
         false},
        {"folder", [](const fs::path& path) { fs::create_directory(path); }, 10, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const fs::path path = folder / "file";
        c.make(path);
        struct stat info {};
        // The bound is inclusive: ten bytes pass at 10 and are refused, not cut, at 9.
        EXPECT_EQ(platform::ReadRegularFile(path, c.bound, &info), c.read);
        if (c.read) EXPECT_EQ(info.st_size, off_t(c.read->size()));
        // Opening knows no bound, so the file refused at 9 still opens. A plain open of a FIFO for
        // reading would wait for a writer.
        const int fd = platform::OpenRegularFile(path);
        EXPECT_EQ(fd >= 0, c.opens);
        if (fd >= 0) ::close(fd);
    }
}

}  // namespace
