/*
 * Checks how a new file gets a name that is still free, so that no existing file is overwritten.
 * NumberedName forms the candidates, and searching, creating and publishing all have to settle on
 * the first one not taken. The tests occupy some names first and afterwards check that the
 * contents there are unchanged.
 */
#include "platform/core/new_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Number 1 is the wanted name itself, so the second file gets _2. Only the last extension counts:
// b.tar.gz becomes b.tar_2.gz.
TEST(NewFileTest, NumbersTheNameBeforeItsExtension) {
    const struct {
        const char* wanted;
        unsigned n;
        const char* name;
    } cases[] = {{"/a/self.sd", 1, "/a/self.sd"},         {"/a/self.sd", 2, "/a/self_2.sd"},
                 {"/a/clip-Cam1.avi", 12, "/a/clip-Cam1_12.avi"}, {"/a/shot", 3, "/a/shot_3"},
                 {"/a/b.tar.gz", 2, "/a/b.tar_2.gz"},     {"plain.bmp", 2, "plain_2.bmp"}};
    for (const auto& c : cases) EXPECT_EQ(NumberedName(c.wanted, c.n), fs::path(c.name)) << c.wanted << " " << c.n;
}

TEST(NewFileTest, TakesTheFirstFreeNameAndNeverReplacesAFile) {
    testsupport::TempFolder folder;
    const fs::path wanted = folder / "backup.sd";
    EXPECT_EQ(NextFreeName(wanted), wanted);
    std::ofstream(wanted) << "first";
    std::ofstream(folder / "backup_2.sd") << "second";
    fs::create_symlink(folder / "nowhere", folder / "backup_3.sd");  // a dangling link holds its name too
    // The name is found but not reserved, so the stream created below gets the same one.
    EXPECT_EQ(NextFreeName(wanted), folder / "backup_4.sd");

    fs::path created;
    std::FILE* stream = CreateNewFileStream(wanted, "wb", created);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(created, folder / "backup_4.sd");
    std::fputs("new", stream);
    std::fclose(stream);
    EXPECT_EQ(Contents(wanted), "first");
    EXPECT_EQ(Contents(folder / "backup_2.sd"), "second");
    // Writing through the dangling link would have created its target.
    EXPECT_FALSE(fs::exists(folder / "nowhere"));
    EXPECT_EQ(Contents(created), "new");

    // A missing folder is an error and not a taken name, so no further numbers help.
    EXPECT_EQ(CreateNewFile(folder / "no-such-folder" / "x.sd", created), -1);
}

TEST(NewFileTest, PublishesAFinishedFileUnderTheFirstFreeName) {
    testsupport::TempFolder folder;
    const fs::path wanted = folder / "trip.sd";
    const fs::path partial = folder / "trip.sd.partial";
    std::ofstream(partial) << "one";
    EXPECT_EQ(PublishNewFile(partial, wanted), wanted);
    // The partial name is gone after publishing, which frees it for the second round.
    EXPECT_FALSE(fs::exists(partial));

    std::ofstream(partial) << "two";
    EXPECT_EQ(PublishNewFile(partial, wanted), folder / "trip_2.sd");
    EXPECT_EQ(Contents(wanted), "one");
    EXPECT_EQ(Contents(folder / "trip_2.sd"), "two");

    EXPECT_EQ(PublishNewFile(folder / "missing.partial", wanted), std::nullopt);
}

}  // namespace
}  // namespace platform
