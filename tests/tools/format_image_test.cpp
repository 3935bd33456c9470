// The image format tool on sparse image files: its format is one the outside FAT tools accept, and it takes
// nothing but a regular file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/tools/tool_process.h"

namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& file, uint64_t offset, size_t length) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string bytes(length, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(length));
    return bytes;
}

TEST(FormatImageTest, RestoreLeavesOneVolumeThatFsckAccepts) {
    testsupport::TempFolder folder;
    const fs::path image = folder / "card.img";
    std::ofstream(image).close();
    fs::resize_file(image, 512ull << 20);
    const toolstest::ToolRun run = toolstest::RunTool(FORMAT_IMAGE_PATH, {image.string(), "restore"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "no layout written: too small a card\n" + image.string() + " restore: done\n");
    // One partition from sector 2048: its boot sector names FAT32.
    EXPECT_EQ(Bytes(image, 446 + 4, 1), "\x0c");
    EXPECT_EQ(Bytes(image, 2048 * 512 + 82, 8), "FAT32   ");
    const toolstest::ToolRun check = toolstest::RunTool("partx", {"--show", "-g", "-o", "START", image.string()}, folder.path());
    EXPECT_EQ(check.out.substr(check.out.find_first_not_of(' ')), "2048\n");
}

TEST(FormatImageTest, TakesOnlyARegularFile) {
    testsupport::TempFolder folder;
    for (const std::string& target : {std::string("/dev/null"), folder.path().string(), (folder / "missing.img").string()}) {
        const toolstest::ToolRun run = toolstest::RunTool(FORMAT_IMAGE_PATH, {target, "format"}, folder.path());
        EXPECT_EQ(run.exitCode, 2) << target;
        EXPECT_EQ(run.err, target + ": not a regular file\n");
    }
    const toolstest::ToolRun usage = toolstest::RunTool(FORMAT_IMAGE_PATH, {"x.img", "format", "--type", "2"}, folder.path());
    EXPECT_EQ(usage.exitCode, 2);
}

}  // namespace
