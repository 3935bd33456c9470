// The image format tool on sparse image files: its format is one the outside FAT tools accept, and it takes
// nothing but a regular file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/card/sto_reader.h"
#include "engine/control/qlp_ctrl.h"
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

// A digest of what an image holds: its size, and the offset and bytes of every 64 KiB chunk that is not all zeros.
// Only the chunks holding data are read, so that a sparse image of gigabytes costs what it holds.
uint64_t ContentHash(const fs::path& file) {
    constexpr uint64_t kFnvPrime = 0x100000001b3;
    constexpr off_t kChunk = 64 << 10;
    uint64_t hash = 0xcbf29ce484222325;
    const auto mix = [&](const void* data, size_t length) {
        for (size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<const uint8_t*>(data)[i]) * kFnvPrime;
    };
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    mix(&size, sizeof size);
    std::vector<char> chunk(kChunk);
    off_t next = 0;  // the first chunk not yet read
    for (off_t data = ::lseek(fd, 0, SEEK_DATA); data >= 0; data = ::lseek(fd, next, SEEK_DATA)) {
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        for (off_t at = std::max(next, data / kChunk * kChunk); at < hole; at += kChunk) {
            const ssize_t got = ::pread(fd, chunk.data(), chunk.size(), at);
            if (got <= 0) {
                ::close(fd);
                return 0;
            }
            next = at + kChunk;
            if (std::all_of(chunk.begin(), chunk.begin() + got, [](char c) { return c == 0; })) continue;
            mix(&at, sizeof at);
            mix(chunk.data(), static_cast<size_t>(got));
        }
    }
    ::close(fd);
    return hash;
}

constexpr uint64_t kMiB = 1ull << 20;
// What an image without a layout needs: room for the header a new layout gets to count more than 128 blocks of
// 16 MiB, that is the 384 MiB before the data area and 137 blocks (8 beyond those counted), in whole cylinders of
// 255 x 63 sectors.
constexpr uint64_t kWithoutLayout = 2'706'117'120;

// An image for the table below: a synthetic card of the layout (two recordings), or an empty file; cut or grown to
// `bytes` (0: the card's own size).
struct ImageRequest {
    std::optional<synthetic::CardLayout> layout;
    uint16_t pagesPerBlock = 256;
    uint16_t blockCount = 0;  // 0: the recordings' blocks and two free ones
    int cardType = 0;
    uint64_t bytes = 0;
};

void WriteImage(const ImageRequest& r, const fs::path& image) {
    fs::remove(image);
    if (r.layout) {
        synthetic::CardRequest request;
        request.layout = *r.layout;
        request.pagesPerBlock = r.pagesPerBlock;
        request.blockCount = r.blockCount;
        request.layoutIndex = r.cardType;
        request.recordings = {synthetic::RecordingRequest{}, synthetic::RecordingRequest{}};
        request.recordings[1].start += 60;
        synthetic::WriteCardImage(request, image);
    } else {
        std::ofstream(image).close();
    }
    if (r.bytes != 0) fs::resize_file(image, r.bytes);
}

// Both commands first decide from the header they will write with, and its geometry, whether the layout fits the
// image: up to its last block, and up to the first data block's end that the zero-fill and the wipe reach. One that
// does not fit is refused with one line naming the sizes, and left as it was, never grown; one that fits is done.
TEST(FormatImageTest, WritesOnlyALayoutThatFitsTheImage) {
    using synthetic::CardLayout;
    struct Case {
        const char* what;
        ImageRequest image;
        uint64_t needed;  // 0: both commands are done
    };
    const Case cases[] = {
        // 4 blocks of 64 MiB from 384 MiB; the zero-fill alone would reach 448 MiB.
        {"16-KiB pages, 4096 a block, cut to 400 MiB", {CardLayout::Pages16K4096, 0, 0, 0, 400 * kMiB}, 640 * kMiB},
        {"16-KiB pages, 1024 a block, cut to 440 MiB", {CardLayout::Pages16K1024, 0, 0, 0, 440 * kMiB}, 448 * kMiB},
        {"64-KiB pages, 4000 blocks of 16 MiB claimed, cut to 400 MiB",
         {CardLayout::Pages64K, 256, 4000, 0, 400 * kMiB}, 384 * kMiB + 4000 * 16 * kMiB},
        // Blocks of 1 MiB behind layout base 96 MiB.
        {"64-KiB pages, 16 a block, card type 1, cut by one sector",
         {CardLayout::Pages64K, 16, 0, 1, 484 * kMiB - 512}, 484 * kMiB},
        {"no header, 400 MiB", {std::nullopt, 0, 0, 0, 400 * kMiB}, kWithoutLayout},
        {"no header, card type 1, one sector short", {std::nullopt, 0, 0, 1, kWithoutLayout - 512}, kWithoutLayout},
        {"16-KiB pages, 4096 a block, whole", {CardLayout::Pages16K4096}, 0},
        {"64-KiB pages, 16 a block, card type 1, to its last block", {CardLayout::Pages64K, 16, 0, 1, 484 * kMiB}, 0},
        {"no header, just large enough", {std::nullopt, 0, 0, 0, kWithoutLayout}, 0},
    };
    testsupport::TempFolder folder;
    const fs::path image = folder / "card.img";
    for (const Case& c : cases) {
        for (const std::string command : {"format", "restore"}) {
            SCOPED_TRACE(command + ": " + c.what);
            WriteImage(c.image, image);
            const uint64_t bytes = fs::file_size(image);
            const uint64_t before = ContentHash(image);
            const std::vector<std::string> arguments{image.string(), command, "--type", std::to_string(c.image.cardType)};
            const toolstest::ToolRun run = toolstest::RunTool(FORMAT_IMAGE_PATH, arguments, folder.path());
            EXPECT_EQ(fs::file_size(image), bytes);
            if (c.needed == 0) {
                EXPECT_EQ(run.exitCode, 0);
                EXPECT_EQ(run.out, image.string() + " " + command + ": done\n");
                continue;
            }
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.out, image.string() + " " + command + ": too small for the recorder's layout: it holds " +
                                   std::to_string(bytes) + " bytes and needs " + std::to_string(c.needed) + "\n");
            EXPECT_EQ(ContentHash(image), before);
        }
    }
}

// A header sector as a damaged or an odd card holds it.
struct HeaderSector {
    uint32_t magic = engine::kHeaderMagic64K;
    uint16_t blockCount = 0;
    uint16_t pagesPerBlock = 0;
    bool checksumBroken = false;
};

void WriteHeaderSector(const fs::path& image, uint64_t offset, const HeaderSector& h) {
    engine::CardHeader header;
    header.setMagic(h.magic);
    header.setWord004(0x10000000);
    header.setBlockCount(h.blockCount);
    header.setPagesPerBlock(h.pagesPerBlock);
    header.setFormatStamp(10005);
    engine::SectorBytes sector = engine::SealCardHeader(header);
    if (h.checksumBroken) sector[0x1FC] ^= 0xFF;
    std::fstream file(image, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char*>(sector.data()), static_cast<std::streamsize>(sector.size()));
}

// A card's headers as the engine reads them in a process that read no card before, and why its layout does not list:
// an empty card that opens lists no recordings.
struct ReadBack {
    bool valid = false;
    engine::CardHeader header;
    uint64_t blockBytes = 0;
    engine::OpenFailure openFailure = engine::OpenFailure::None;
};

ReadBack ReadCard(const fs::path& image, int cardType) {
    constexpr int kReadDisk = 5;
    const synthetic::DiskImageRegistration disk(kReadDisk, image);
    engine::LayoutIndex = cardType;
    engine::SetCurrentCardGeometry({});
    ReadBack card;
    engine::CardGeometry geometry;
    card.valid = engine::ReadCardHeadersDated(kReadDisk, card.header, nullptr, &geometry);
    card.blockBytes = engine::BlockBytes(geometry);
    engine::CQlpCtrl reader;
    card.openFailure = reader.OpenAndList(("vtr2://" + std::to_string(kReadDisk)).c_str(), cardType).failure;
    reader.StopEngine();
    engine::LayoutIndex = 0;
    return card;
}

// Formatting is what a user does with a card whose header is damaged. A primary header copy that cannot be trusted
// (a broken checksum, an unknown magic) gives way to the header an empty card of the image's size gets, counted in
// the blocks of 16 MiB it is written with, whatever geometry the damaged sector names; so does a header of 0 blocks,
// whose layout no reader opens. An image too small for that header is refused and left as it was. A valid primary
// copy beside a damaged backup keeps its blocks and gets the stamp of a new card. What is written opens as an empty
// card.
TEST(FormatImageTest, SizesACardWhoseHeaderCannotBeTrustedAsAnEmptyOne) {
    constexpr uint64_t kGiB = 1ull << 30;
    // A 16 GiB image counts 2088 cylinders of 255 x 63 sectors: 991 blocks of 16 MiB behind 384 MiB, 8 left over.
    constexpr uint16_t kEmpty16GiB = 991;
    const HeaderSector legacy4096{engine::kHeaderMagic16K4096, 30, 0, true};
    const HeaderSector eightPages{engine::kHeaderMagic64K, 30, 8, true};
    struct Case {
        const char* what;
        uint64_t bytes;
        int cardType;
        HeaderSector primary;
        std::optional<HeaderSector> backup;  // none: zeros
        uint16_t blocks;                     // the written header's; 0: refused, needing kWithoutLayout
    };
    const Case cases[] = {
        {"legacy 16-KiB pages, 4096 a block, checksum broken", 16 * kGiB, 0, legacy4096, {}, kEmpty16GiB},
        {"legacy 16-KiB pages, 4096 a block, checksum broken, card type 1", 16 * kGiB, 1, legacy4096, {}, kEmpty16GiB},
        {"legacy 16-KiB pages, 1024 a block, checksum broken", 16 * kGiB, 0,
         {engine::kHeaderMagic16K1024, 30, 0, true}, {}, kEmpty16GiB},
        {"64-KiB pages, 8 a block, checksum broken", 16 * kGiB, 0, eightPages, {}, kEmpty16GiB},
        {"an unknown magic", 16 * kGiB, 0, {0x12345678, 30}, {}, kEmpty16GiB},
        {"valid copies of 0 blocks", 16 * kGiB, 0, {}, HeaderSector{}, kEmpty16GiB},
        {"valid legacy copies of 0 blocks", 16 * kGiB, 0, {engine::kHeaderMagic16K4096},
         HeaderSector{engine::kHeaderMagic16K4096}, kEmpty16GiB},
        {"a valid primary of 100 blocks, its backup legacy and broken", 16 * kGiB, 0, {engine::kHeaderMagic64K, 100},
         legacy4096, 100},
        {"legacy 16-KiB pages, 4096 a block, checksum broken, 400 MiB", 400 * kMiB, 0, legacy4096, {}, 0},
        {"64-KiB pages, 8 a block, checksum broken, 1 GiB", kGiB, 0, eightPages, {}, 0},
        {"valid copies of 0 blocks, 400 MiB", 400 * kMiB, 0, {}, HeaderSector{}, 0},
    };
    testsupport::TempFolder folder;
    const fs::path image = folder / "card.img";
    for (const Case& c : cases) {
        for (const std::string command : {"format", "restore"}) {
            SCOPED_TRACE(command + ": " + c.what);
            WriteImage({std::nullopt, 0, 0, c.cardType, c.bytes}, image);
            const uint64_t base = engine::LayoutBase(c.cardType);
            WriteHeaderSector(image, base + engine::kPrimaryHeaderOffset, c.primary);
            if (c.backup) WriteHeaderSector(image, base + engine::kBackupHeaderOffset, *c.backup);
            const uint64_t before = ContentHash(image);
            const std::vector<std::string> arguments{image.string(), command, "--type", std::to_string(c.cardType)};
            const toolstest::ToolRun run = toolstest::RunTool(FORMAT_IMAGE_PATH, arguments, folder.path());
            EXPECT_EQ(fs::file_size(image), c.bytes);
            if (c.blocks == 0) {
                EXPECT_EQ(run.exitCode, 1);
                EXPECT_EQ(run.out, image.string() + " " + command + ": too small for the recorder's layout: it holds " +
                                       std::to_string(c.bytes) + " bytes and needs " + std::to_string(kWithoutLayout) +
                                       "\n");
                EXPECT_EQ(ContentHash(image), before);
                continue;
            }
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.out, image.string() + " " + command + ": done\n");
            if (command == "restore") continue;  // its wipe leaves no header
            const ReadBack card = ReadCard(image, c.cardType);
            EXPECT_TRUE(card.valid);
            EXPECT_EQ(card.header.blockCount(), c.blocks);
            EXPECT_EQ(card.blockBytes, 16 * kMiB);
            EXPECT_EQ(card.header.formatStamp(), engine::kDefaultFormatStamp);
            EXPECT_EQ(card.openFailure, engine::OpenFailure::NoRecordings);
        }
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
