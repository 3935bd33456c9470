// The image format tool on sparse image files: its format is one the outside FAT tools accept, and it takes
// nothing but a regular file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/synthetic/synthetic_card.h"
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

// A card that holds the recorder's layout, on an image larger than the card's own blocks.
TEST(FormatImageTest, RestoreLeavesOneVolumeThatFsckAccepts) {
    testsupport::TempFolder folder;
    const fs::path image = folder / "card.img";
    synthetic::CardRequest request;
    request.recordings.push_back(synthetic::RecordingRequest{});
    synthetic::WriteCardImage(request, image);
    fs::resize_file(image, 512ull << 20);
    const toolstest::ToolRun run = toolstest::RunTool(FORMAT_IMAGE_PATH, {image.string(), "restore"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out, image.string() + " restore: done\n");
    // One partition from sector 2048: its boot sector names FAT32.
    EXPECT_EQ(Bytes(image, 446 + 4, 1), "\x0c");
    EXPECT_EQ(Bytes(image, 2048 * 512 + 82, 8), "FAT32   ");
    const toolstest::ToolRun check = toolstest::RunTool("partx", {"--show", "-g", "-o", "START", image.string()}, folder.path());
    EXPECT_EQ(check.out.substr(check.out.find_first_not_of(' ')), "2048\n");
}

// Both commands write up to the end of the recorder's layout: 400 MiB for card type 0 (the 96 MiB header offset, the
// 288 MiB to the data area and one 16 MiB block), 96 MiB more for type 1. An image without a layout must also be
// large enough for the header a new layout gets to count more than 128 blocks of 16 MiB: the 384 MiB before the
// data area and 137 blocks (8 beyond those counted), in whole cylinders of 255 x 63 sectors, 2 706 117 120 bytes.
// A smaller image is refused with one line naming the size it needs, and left as it was, never grown.
TEST(FormatImageTest, RefusesAnImageTooSmallForALayoutAndNeverGrowsIt) {
    struct Case {
        const char* command;
        uint64_t bytes;
        int cardType;
        bool layout;  // the image holds a card's layout already
        uint64_t needed;
    };
    constexpr uint64_t kMiB = 1ull << 20;
    constexpr uint64_t kWithoutLayout = 2'706'117'120;
    const Case cases[] = {
        {"restore", 0, 0, false, kWithoutLayout},
        {"restore", 300'000'000, 0, false, kWithoutLayout},
        {"restore", 500'000'000, 0, false, kWithoutLayout},
        {"restore", 2ull << 30, 0, false, kWithoutLayout},
        {"restore", kWithoutLayout - 512, 1, false, kWithoutLayout},
        {"format", 500'000'000, 0, false, kWithoutLayout},
        {"format", kWithoutLayout - 512, 0, false, kWithoutLayout},
        {"restore", 400 * kMiB - 512, 0, true, 400 * kMiB},
        {"restore", 450 * kMiB, 1, true, 496 * kMiB},
        {"format", 400 * kMiB - 512, 0, true, 400 * kMiB},
    };
    testsupport::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.bytes) + " bytes, type " +
                     std::to_string(c.cardType) + (c.layout ? ", with a layout" : ""));
        const fs::path image = folder / "small.img";
        fs::remove(image);
        if (c.layout) {
            synthetic::CardRequest request;
            request.layoutIndex = c.cardType;
            request.recordings.push_back(synthetic::RecordingRequest{});
            synthetic::WriteCardImage(request, image);
        }
        if (!fs::exists(image)) std::ofstream(image).close();
        std::fstream(image, std::ios::binary | std::ios::in | std::ios::out) << "not touched";
        fs::resize_file(image, c.bytes);
        const std::string before = Bytes(image, 0, 11);
        const toolstest::ToolRun run = toolstest::RunTool(
            FORMAT_IMAGE_PATH, {image.string(), c.command, "--type", std::to_string(c.cardType)}, folder.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, image.string() + " " + c.command + ": too small for the recorder's layout: it holds " +
                               std::to_string(c.bytes) + " bytes and needs " + std::to_string(c.needed) + "\n");
        EXPECT_EQ(fs::file_size(image), c.bytes);
        EXPECT_EQ(Bytes(image, 0, 11), before);
    }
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
