/*
 * Checks the functions that put layouts, partition tables, card images and FAT volumes on a card.
 * Nearly all of them run against a RecordingCardDisk, whose log shows the order, offset, length
 * and session of the writes and which can be told to fail a write or refuse a session. A temporary
 * image file serves where the end of the card matters. The expected counts follow from zero blocks
 * of 1 MiB and sectors of 512 bytes.
 */
#include "ui/storage/core/card_writers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "engine/card/card_geometry.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/storage/core/recording_card_disk.h"

namespace {

using storagetest::RecordingCardDisk;

constexpr uint64_t kMiB = 1ull << 20;
constexpr uint64_t kBlockBytes = 16 * kMiB;

// The zero writes of one size, checked to follow each other without a gap; their first offset and their end.
std::pair<uint64_t, uint64_t> ContiguousRun(const std::vector<RecordingCardDisk::WriteRecord>& writes) {
    for (size_t i = 1; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].offset, writes[i - 1].offset + writes[i - 1].length) << i;
        EXPECT_TRUE(writes[i].zeros);
    }
    // The list must not be empty, since front() and back() need an element. The end is exclusive,
    // so it can be compared with the start of whatever follows.
    return {writes.front().offset, writes.back().offset + writes.back().length};
}

TEST(CardWritersTest, LayoutOfEachCardTypeRenewsBothHeadersAroundTheZeroFill) {
    // The fill runs from 1 MiB behind the primary header to 400 MiB in 1 MiB blocks: 400 - 97
    // gives 303 writes for card type 0 and 400 - 193 gives 207 for card type 1. It passes over the
    // backup header's place, which is why the backup is written afterwards.
    const struct {
        int cardType;
        uint64_t primary, fillStart, backup;
        size_t fills;
        int lastProgress;
    } cases[] = {{0, 96 * kMiB, 97 * kMiB, 112 * kMiB, 303, 89}, {1, 192 * kMiB, 193 * kMiB, 208 * kMiB, 207, 89}};
    for (const auto& c : cases) {
        RecordingCardDisk disk(3ull << 30);
        engine::CardHeader header;
        header.setMagic(engine::kHeaderMagic64K);
        header.setFormatStamp(10005);
        std::atomic<int> progress{0};
        // The share of 0.9 holds the progress below 90, so the last value seen is 89.
        ASSERT_EQ(WriteLayoutRegions(disk, header, c.cardType, kBlockBytes, 0.9, progress), 0);

        ASSERT_EQ(disk.writes.size(), c.fills + 2);
        EXPECT_EQ(disk.sessions, 3);  // each header and the zero-fill check the disk again
        // The first and the last write are the two headers; both must carry a valid checksum and
        // the same stamp.
        for (const auto& written : {disk.writes.front(), disk.writes.back()}) {
            ASSERT_EQ(written.length, 512u);
            EXPECT_EQ(engine::LoadLe32(&written.head[0x1FC]), engine::SectorChecksum(written.head));
            EXPECT_EQ(engine::CardHeader::FromCardBytes(std::span<const uint8_t, 512>(written.head.data(), 512))
                          .formatStamp(),
                      10005u);
        }
        EXPECT_EQ(disk.writes.front().offset, c.primary);
        EXPECT_EQ(disk.writes.back().offset, c.backup);
        const auto [from, to] = ContiguousRun(disk.WritesOfLength(kZeroBlockBytes));
        EXPECT_EQ(from, c.fillStart);
        EXPECT_EQ(to, 400 * kMiB);  // the end of layout 0's first data block, whatever the card type
        EXPECT_EQ(progress.load(), c.lastProgress);
    }
}

TEST(CardWritersTest, RestoreWipeClearsTheTablesAndTheRawLayout) {
    // Unlike the format's zero-fill, the wipe takes the primary header with it and its end moves
    // with the card type: 304 blocks of 1 MiB, from 96 to 400 MiB or from 192 to 496 MiB.
    for (const auto& [cardType, from, to] : {std::tuple{0, 96 * kMiB, 400 * kMiB}, {1, 192 * kMiB, 496 * kMiB}}) {
        RecordingCardDisk disk(3ull << 30);
        std::atomic<int> progress{0};
        ASSERT_EQ(WipeCardLayout(disk, cardType, kBlockBytes, progress), 0);
        const auto blocks = disk.WritesOfLength(kZeroBlockBytes);
        ASSERT_EQ(blocks.size(), 304u);
        EXPECT_EQ(ContiguousRun(blocks), std::make_pair(from, to));
        // The boot record and the tables at both ends, then sectors 0 to 63.
        const auto sectors = disk.WritesOfLength(512);
        // 34 sectors at the start cover the boot record, the GUID table header and its 32 entry
        // sectors; 33 at the end cover the backup entries and header. Index 34 is therefore the
        // first sector of the tail and index 67 the first of the final clearing.
        ASSERT_EQ(sectors.size(), 34u + 33u + 64u);
        EXPECT_EQ(sectors[34].offset, (3ull << 30) - 33 * 512);
        EXPECT_EQ(sectors[67].offset, 0u);
        EXPECT_EQ(sectors.back().offset, 63u * 512);
        EXPECT_EQ(disk.rereads, 1);
        // The wipe stops at 99 and leaves 100 to the job that called it.
        EXPECT_EQ(progress.load(), 99);
    }
}

TEST(CardWritersTest, StopsAtTheFirstFailedWriteOrRefusedSession) {
    RecordingCardDisk disk(3ull << 30);
    // Write 0 is the primary header and writes 1 to 9 are zero blocks, so ten writes are logged
    // before the eleventh attempt fails.
    disk.failAt = 10;
    engine::CardHeader header;
    std::atomic<int> progress{0};
    EXPECT_EQ(WriteLayoutRegions(disk, header, 0, kBlockBytes, 0.9, progress), EIO);
    EXPECT_EQ(disk.writes.size(), 10u);
    EXPECT_EQ(disk.writes.back().length, kZeroBlockBytes);  // the backup header was not written

    // A writer opens its session before it touches the card, so a refusal must come back as the
    // result with nothing written, zeroed or formatted.
    RecordingCardDisk refused(3ull << 30);
    refused.refuseSessions = ENODEV;
    EXPECT_EQ(WipeCardLayout(refused, 0, kBlockBytes, progress), ENODEV);
    EXPECT_EQ(WriteRestoreTable(refused), ENODEV);
    EXPECT_EQ(FormatFatPartition(refused, {1, 2048, 4096}, RestoreFormatOptions()), ENODEV);
    EXPECT_TRUE(refused.writes.empty());
    EXPECT_TRUE(refused.zeroed.empty());
    EXPECT_TRUE(refused.mkfsRuns.empty());
}

// A card never grows, and neither does the image that stands for one: a write or a zeroing that reaches past its end
// fails as on a full card, and the image keeps its size.
TEST(CardWritersTest, AnImageDiskRefusesWritesPastItsEnd) {
    testsupport::TempFolder folder;
    const std::filesystem::path path = folder / "card.img";
    std::ofstream(path).close();
    std::filesystem::resize_file(path, kMiB);
    ImageCardDisk image(path, 0);
    CardDiskSession session(image);
    ASSERT_EQ(session.Error(), 0);
    const std::vector<uint8_t> sector(512, 0x5A);
    // A write that ends exactly at the card's end is still allowed, as is zeroing the whole card.
    EXPECT_TRUE(image.Write(kMiB - 512, sector.data(), sector.size()));
    EXPECT_TRUE(image.Zero(0, kMiB));
    struct Case {
        uint64_t offset, length;
    };
    // The first range reaches one byte past the end and the second starts at the end. In the
    // third, offset plus length wraps around 64 bits to 411, so a bounds check that simply adds
    // the two would let it through.
    for (const Case& c : {Case{kMiB - 511, 512}, Case{kMiB, 512}, Case{UINT64_MAX - 100, 512}}) {
        SCOPED_TRACE(c.offset);
        EXPECT_FALSE(image.Write(c.offset, sector.data(), size_t(c.length)));
        EXPECT_EQ(image.LastError(), ENOSPC);
        EXPECT_FALSE(image.Zero(c.offset, c.length));
        EXPECT_EQ(image.LastError(), ENOSPC);
    }
    EXPECT_EQ(std::filesystem::file_size(path), kMiB);
}

TEST(CardWritersTest, ImageTriesDeleteTheLayoutOnceThenClearTheStart) {
    const std::vector<uint8_t> image = MakeCardImage(0);
    RecordingCardDisk disk(3ull << 30);
    // Attempts count from 0, so the 67 sector writes of the deletion are numbers 0 to 66 and the
    // image is number 67.
    disk.failAt = 34 + 33;  // the first image write, behind the layout deletion
    const CardImageResult result = WriteCardImageTries(disk, image);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(disk.sessions, 2);
    const auto imageWrites = disk.WritesOfLength(image.size());
    ASSERT_EQ(imageWrites.size(), 1u);
    EXPECT_EQ(imageWrites[0].session, 2);
    // The second try: 64 sectors from the start, no second deletion.
    size_t secondTry = 0;
    // Adds 1 for each sector write of the second session, as the condition converts to 0 or 1.
    for (const auto& write : disk.writes) secondTry += write.session == 2 && write.length == 512;
    EXPECT_EQ(secondTry, 64u);

    RecordingCardDisk shortEveryTime(3ull << 30);
    // Failing by length hits the image write of each try while the sector writes succeed, so the
    // writer gives up after its third session.
    shortEveryTime.failLength = image.size();
    const CardImageResult failed = WriteCardImageTries(shortEveryTime, image);
    EXPECT_FALSE(failed.written);
    EXPECT_EQ(failed.openError, 0);  // asks for the card to be inserted again
    EXPECT_EQ(shortEveryTime.sessions, 3);

    RecordingCardDisk refused(3ull << 30);
    // A refused session is told apart from a failed write by openError, which carries the disk's
    // error.
    refused.refuseSessions = EBUSY;
    const CardImageResult refusedResult = WriteCardImageTries(refused, image);
    EXPECT_FALSE(refusedResult.written);
    EXPECT_EQ(refusedResult.openError, EBUSY);
}

TEST(CardWritersTest, FullFormatZeroesThePartitionInBlocksThenRunsMkfs) {
    RecordingCardDisk disk(3ull << 30);
    const FatPartition partition = RestorePartition(disk.Size());
    EXPECT_EQ(partition.firstSector, 2048u);
    EXPECT_EQ(partition.sectors, (3ull << 30) / 512 - 2048);
    ASSERT_EQ(FormatFatPartition(disk, partition, RestoreFormatOptions()), 0);
    // 3071 MiB make 47 full blocks and a last one of 63 MiB, which must stop at the card's end.
    ASSERT_EQ(disk.zeroed.size(), 48u);  // 3 GiB less 1 MiB in 64 MiB blocks
    EXPECT_EQ(disk.zeroed.front().offset, 1 * kMiB);
    EXPECT_EQ(disk.zeroed.back().offset + disk.zeroed.back().length, 3ull << 30);
    ASSERT_EQ(disk.mkfsRuns.size(), 1u);
    EXPECT_EQ(disk.mkfsRuns[0], (std::vector<std::string>{"-F", "32"}));

    // A failure of mkfs is handed on unchanged.
    disk.mkfsResult = kMkfsFailed;
    EXPECT_EQ(FormatFatPartition(disk, partition, RestoreFormatOptions()), kMkfsFailed);
    // The second argument is the volume's first sector and becomes the hidden sector count behind
    // -h. With -a, mkfs.fat leaves out its own alignment of the structures.
    EXPECT_EQ(CardFormatOptions(1, 16),
              (std::vector<std::string>{"-F", "32", "-a", "-s", "1", "-R", "2464", "-f", "2", "-h", "16", "-n", "VANTOR-SD"}));
}

TEST(CardWritersTest, PrimaryPartitionsOfATable) {
    const std::vector<uint8_t> mbr = MakePartitionTable(kFat32LbaPartitionType, 2048, 100000);
    const std::optional<FatPartition> first = PrimaryPartition(mbr, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->firstSector, 2048u);
    EXPECT_EQ(first->sectors, 100000u);
    // The table has one entry, so slot 2 is empty and yields no partition.
    EXPECT_FALSE(PrimaryPartition(mbr, 2));
    EXPECT_FALSE(PrimaryPartition(MakePartitionTable(0xEE, 1, 100000), 1));  // a GUID table's guard
    std::vector<uint8_t> unsigned_ = mbr;
    // Byte 511 is the second half of the 0x55 0xAA signature; without it the sector does not count
    // as a partition table.
    unsigned_[511] = 0;
    EXPECT_FALSE(PrimaryPartition(unsigned_, 1));
}

}  // namespace
