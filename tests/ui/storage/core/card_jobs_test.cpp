/*
 * Runs the card format and restore jobs and checks what they leave on the card. The fixture tests
 * use a sparse image file registered under kCardDisk: a test inserts a card, fixes it as the
 * target, plans the layout, runs the job, then reads the image back or hands the cut-out volume to
 * the FAT tools. The CardJobPlanTest cases give the jobs a hand-made plan and a recording disk
 * instead, to see where a job stops. The layout index, the current card geometry and the disk
 * registration belong to the process, so a test sets what it depends on before it plans.
 */
#include "ui/storage/core/card_jobs.h"

#include <gtest/gtest.h>

#include "engine/card/card_geometry.h"
#include "platform/core/profile_file.h"
#include "tests/ui/storage/core/card_image_fixture.h"
#include "tests/ui/storage/core/recording_card_disk.h"

namespace {

using namespace storagetest;

// The raw layout's bytes that a format must clear: one byte at each offset, set before it runs.
const std::vector<uint64_t> kStaleOffsets = {150 * kMiB, 300 * kMiB, 400 * kMiB - 512};

// One card type's format: volumeBytes is the volume the card comes with, the other sizes are what
// the format must leave. The partitions text is the expected table row without its line end, so it
// repeats firstSector and sectors.
struct FormatCase {
    int cardType;
    uint64_t volumeBytes, firstSector, sectors, fatSectors;
    const char* partitions;
};

class CardJobsTest : public CardImageTest {
protected:
    // The steps of a format with the card image written, as the tool runs them; the target fixed first.
    CardJobResult FormatCard(int cardType) {
        // The process-wide index is set to the same card type that the plan and the image get
        // below, so that engine code reading it agrees with them.
        engine::LayoutIndex = cardType;
        std::optional<TargetCardDisk> disk = TargetCardDisk::Fix(kCardDisk, Tree());
        EXPECT_TRUE(disk);
        // EXPECT_TRUE does not leave the function, so this return keeps the empty optional from
        // being dereferenced. Its result is not Done(), which fails the caller's assertion too.
        if (!disk) return {CardJobStop::DiskError, 0};
        const CardLayoutPlan plan = PlanCardLayout(*disk, cardType);
        EXPECT_TRUE(plan.LayoutFits());
        EXPECT_TRUE(WriteCardImageTries(*disk, MakeCardImage(cardType)).written);
        // The image goes first because it brings the partition table from which partition 1 is
        // taken here.
        const std::optional<FatPartition> volume = CardFormatPartition(*disk, cardType, true, 1);
        EXPECT_TRUE(volume);
        std::atomic<int> progress{0};
        const CardJobResult result = RunCardFormat(*disk, plan, *volume, progress);
        // Progress reaches 100 only for a finished job; a stopped one has to be back at 0.
        EXPECT_EQ(progress.load(), result.Done() ? 100 : 0);
        return result;
    }

    // Reads the header sector at a byte offset of the image. The checksum stored at 0x1FC must
    // match the one computed over the sector; a mismatch is reported with the offset, but the
    // header is still returned so that the caller's own checks run.
    engine::CardHeader HeaderAt(uint64_t offset) const {
        const std::vector<uint8_t> sector = ReadFileBytes(image_, offset, 512);
        EXPECT_EQ(engine::LoadLe32(&sector[0x1FC]), engine::SectorChecksum(sector)) << offset;
        return engine::CardHeader::FromCardBytes(std::span<const uint8_t, 512>(sector.data(), 512));
    }

    std::string Output(const std::vector<std::string>& arguments) { return RunCommand(arguments).output; }
    void CheckFormat(const FormatCase& c);
};

// Formats a 3 GiB card that carries stale bytes, then checks the table, the volume and the raw
// layout. It returns void because ASSERT_TRUE needs that, and a failed assertion ends this helper
// only, not the test that called it.
void CardJobsTest::CheckFormat(const FormatCase& c) {
    InsertCard(3ull << 30, c.volumeBytes);
    for (uint64_t offset : kStaleOffsets) WriteFileBytes(image_, offset, {0x5A});
    WriteFileBytes(image_, 480 * kMiB, {0x5A});  // layout 1's first data block, which stays

    ASSERT_TRUE(FormatCard(c.cardType).Done());

    EXPECT_EQ(PartitionTable(image_, "NR,START,SECTORS,TYPE"), std::string(c.partitions) + "\n");
    // The FAT tools expect a file that begins with the volume's boot sector, so the partition is
    // copied out of the card image first.
    const std::filesystem::path volume = CutOutPartition(image_, c.firstSector, c.sectors, folder_ / "volume.img");
    ExpectCleanVolume(volume);
    EXPECT_EQ(Output({"fatlabel", volume.string()}), "VANTOR-SD\n");
    // Offset 36 of a FAT32 boot sector holds the sectors per FAT. For card type 1, with one-sector
    // clusters, 2464 reserved sectors and two FATs, 374768 - 2464 - 2 x 2864 leaves 366576
    // clusters, whose 4-byte entries need 2864 sectors.
    EXPECT_EQ(engine::LoadLe32(ReadFileBytes(volume, 36, 4).data()), c.fatSectors);
    // The base is 0 for card type 0 and 96 MiB for card type 1, which puts the primary header at
    // 96 or 192 MiB and the backup 16 MiB behind it.
    const uint64_t base = engine::LayoutBase(c.cardType);
    EXPECT_EQ(HeaderAt(base + 96 * kMiB).formatStamp(), 10000u);
    EXPECT_EQ(HeaderAt(base + 112 * kMiB).formatStamp(), 10000u);
    for (uint64_t offset : kStaleOffsets) {
        // The zero-fill starts 1 MiB behind the primary header. With card type 1 that is 193 MiB,
        // so the stale byte at 150 MiB lies in front of it and is not checked; with card type 0
        // all three offsets are.
        if (offset > base + 97 * kMiB) {
            EXPECT_EQ(ReadFileBytes(image_, offset, 1)[0], 0) << offset;
        }
    }
    EXPECT_EQ(ReadFileBytes(image_, 480 * kMiB, 1)[0], 0x5A);
}

TEST_F(CardJobsTest, FormatGivesCardType0ItsVolumeAndALayoutStampedAnewEachTime) {
    // The second format below runs on the card this one leaves, without a new InsertCard: it finds
    // stamp 10000 and must raise both headers to 10005.
    CheckFormat({0, 80 * kMiB, 62, 166346, 645, "1 62 166346 0xb"});
    ASSERT_TRUE(FormatCard(0).Done());
    EXPECT_EQ(HeaderAt(96 * kMiB).formatStamp(), 10005u);
    EXPECT_EQ(HeaderAt(112 * kMiB).formatStamp(), 10005u);
}

TEST_F(CardJobsTest, FormatGivesCardType1ItsVolumeAndLayout) {
    // Sector 16 plus 374768 sectors ends at 183 MiB, in front of this layout's primary header at
    // 192 MiB.
    CheckFormat({1, 180 * kMiB, 16, 374768, 2864, "1 16 374768 0xb"});
}

TEST_F(CardJobsTest, RestoreLeavesOneCleanVolumeAndNoRawLayout) {
    // 512 MiB holds no layout of its own: the restore reports that and goes on.
    InsertCard(512 * kMiB, 80 * kMiB);
    for (uint64_t offset : kStaleOffsets) WriteFileBytes(image_, offset, {0x5A});
    engine::LayoutIndex = 0;
    std::optional<TargetCardDisk> disk = TargetCardDisk::Fix(kCardDisk, Tree());
    ASSERT_TRUE(disk);
    std::atomic<int> progress{0};
    int tooLowSpace = 0;
    // cardFolder_ stands for the mounted volume that receives the setting files. The callback
    // counts the notices about a card too small for a layout, which must not end the restore.
    const CardJobResult result = RunCardRestore(*disk, PlanCardLayout(*disk, 0), CConfigDlg(cardFolder_, {}),
                                                [&] { ++tooLowSpace; }, progress);
    ASSERT_TRUE(result.Done()) << result.error;
    EXPECT_EQ(tooLowSpace, 1);
    EXPECT_EQ(progress.load(), 100);

    EXPECT_EQ(PartitionTable(image_, "NR,START,TYPE"), "1 2048 0xc\n");
    // At 2048 sectors per MiB the volume starts at 1 MiB and runs to the end of the 512 MiB card.
    const std::filesystem::path volume = CutOutPartition(image_, 2048, 512 * 2048 - 2048, folder_ / "volume.img");
    ExpectCleanVolume(volume);
    EXPECT_EQ(Output({"fatlabel", volume.string()}), "");  // no label
    for (uint64_t offset : kStaleOffsets) EXPECT_EQ(ReadFileBytes(image_, offset, 1)[0], 0) << offset;
    // The default setting files went to the card's volume before anything else.
    EXPECT_TRUE(std::filesystem::exists(cardFolder_ / "setting" / "User_DST.dst"));
}

// A card without a layout has room for one when the header a layout gets counts more than 128 blocks of 16 MiB: the
// 384 MiB before the data area and 137 blocks, in whole cylinders of 255 x 63 sectors. That holds whichever card the
// process read before.
TEST_F(CardJobsTest, ACardWithoutALayoutNeedsRoomForMoreThan128Blocks) {
    // 384 MiB and 137 x 16 MiB make 2576 MiB, a little over 328 cylinders of 8225280 bytes;
    // rounded up, 329 cylinders give this number.
    constexpr uint64_t kNeeded = 2'706'117'120;
    engine::CardGeometry legacy;
    engine::ApplyHeaderGeometry(legacy, engine::kHeaderMagic16K4096, 0, 0);
    for (const int cardType : {0, 1}) {
        // The second size is one sector short of the limit and the third meets it exactly.
        for (const auto& [size, fits] : {std::pair{384 * kMiB, false}, {kNeeded - 512, false}, {kNeeded, true}}) {
            SCOPED_TRACE(std::to_string(cardType) + ": " + std::to_string(size));
            MakeSparseFile(image_, size);
            platform::RegisterDiskImage(kCardDisk, image_);
            engine::LayoutIndex = cardType;
            // A card of 64 MiB blocks read last.
            engine::SetCurrentCardGeometry(legacy);
            RecordingCardDisk disk(size);
            // The recording disk supplies the size, while its number leads to the registered
            // image.
            disk.diskNumber = kCardDisk;
            const CardLayoutPlan plan = PlanCardLayout(disk, cardType);
            EXPECT_EQ(plan.LayoutFits(), fits);
            // A plan that fits holds the layout's own end: 384 MiB plus 129 blocks is 2448 MiB,
            // and the base of card type 1 makes it 2544 MiB. Otherwise it holds the size the card
            // would have needed.
            EXPECT_EQ(plan.layoutBytes, fits ? engine::LayoutBase(cardType) + 384 * kMiB + 129 * 16 * kMiB : kNeeded);
            EXPECT_EQ(engine::BlockBytes(plan.geometry), 16 * kMiB);
            // Without an argument the block size comes from the process's current geometry, so
            // planning must also have replaced the 64 MiB one set above.
            EXPECT_EQ(engine::BlockBytes(), 16 * kMiB);
        }
    }
}

TEST_F(CardJobsTest, WithoutTheImageTheVolumeMustEndBeforeTheLayout) {
    InsertCard(3ull << 30, 80 * kMiB);
    std::optional<TargetCardDisk> disk = TargetCardDisk::Fix(kCardDisk, Tree());
    ASSERT_TRUE(disk);
    // Ending at 96 MiB, one sector further, and the card image's own volume.
    for (const auto& [first, sectors, fits] :
         {std::tuple{2048u, 96u * 2048 - 2048, true}, {2048u, 96u * 2048 - 2047, false}, {62u, 166346u, true}}) {
        // The table is rewritten under the same fixed disk, so the partition has to be read from
        // the card at the call.
        WriteFileBytes(image_, 0, MakePartitionTable(kFat32PartitionType, first, sectors));
        const std::optional<FatPartition> volume = CardFormatPartition(*disk, 0, false, 1);
        EXPECT_EQ(volume.has_value(), fits) << first << " " << sectors;
    }
    // This volume ends at 151 MiB: behind the start of layout 0 at 96 MiB, but still in front of
    // layout 1.
    WriteFileBytes(image_, 0, MakePartitionTable(kFat32PartitionType, 2048, 150 * 2048));
    EXPECT_FALSE(CardFormatPartition(*disk, 0, false, 1));
    EXPECT_TRUE(CardFormatPartition(*disk, 1, false, 1));  // layout 1 starts at 192 MiB
}

TEST_F(CardJobsTest, SessionsRefuseADiskThatIsNoLongerTheConfirmedOne) {
    InsertCard(512 * kMiB, 80 * kMiB);
    std::optional<TargetCardDisk> disk = TargetCardDisk::Fix(kCardDisk, Tree());
    ASSERT_TRUE(disk);
    // A session opens while the number still leads to the confirmed card, which shows that the
    // refusal below comes from the exchange.
    ASSERT_EQ(disk->Begin(), 0);
    disk->End();
    // Another card under the same number.
    const std::filesystem::path other = folder_ / "other.img";
    MakeSparseFile(other, 512 * kMiB);
    platform::RegisterDiskImage(kCardDisk, other);
    EXPECT_EQ(disk->Begin(), ENODEV);
    std::atomic<int> progress{0};
    EXPECT_EQ(WipeCardLayout(*disk, 0, 16 * kMiB, progress), ENODEV);
    EXPECT_EQ(std::filesystem::file_size(other), 512 * kMiB);
    EXPECT_EQ(ReadFileBytes(other, 96 * kMiB, 1)[0], 0);
}

TEST(CardTargetTest, SessionsRefuseADiskThatIsNotARemovableUsbCard) {
    // Each case breaks one condition alone: the disk is not removable, it is not on USB, or the
    // program itself lies on the card's volume. Fixing the target still succeeds; it is the
    // session that refuses.
    const struct {
        bool removable;
        testsupport::Bus bus;
        bool programOnCard;
    } cases[] = {{false, testsupport::Bus::Usb, false}, {true, testsupport::Bus::Internal, false},
                 {true, testsupport::Bus::Usb, true}};
    for (const auto& c : cases) {
        testsupport::TempFolder folder;
        testsupport::FakeDriveTree tree(folder.path());
        tree.AddDisk("sda", 500ull << 30, false, testsupport::Bus::Internal);
        tree.Mount(tree.AddPartition("sda", 1, 400ull << 30), "/", "ext4");
        tree.AddDisk("sdb", 512 * kMiB, c.removable, c.bus);
        tree.Mount(tree.AddPartition("sdb", 1, 80 * kMiB), "/media/CARD");
        MakeSparseFile(folder / "card.img", 512 * kMiB);
        platform::RegisterDiskImage(kCardDisk, folder / "card.img");
        const platform::DriveTree driveTree{folder.path(), c.programOnCard ? "/media/CARD/player" : "/opt/vantor2"};
        std::optional<TargetCardDisk> disk = TargetCardDisk::Fix(kCardDisk, driveTree);
        ASSERT_TRUE(disk);
        EXPECT_EQ(disk->Begin(), ENODEV);
        // The registration is process-wide and names a file in this round's temporary folder, so
        // it is dropped before the folder goes.
        platform::UnregisterDiskImage(kCardDisk);
    }
}

}  // namespace

namespace {

TEST(CardJobPlanTest, AFormatThatMkfsRefusesStopsBeforeTheLayout) {
    storagetest::RecordingCardDisk disk(3ull << 30);
    disk.mkfsResult = kMkfsFailed;
    std::atomic<int> progress{50};
    CardLayoutPlan plan;
    plan.diskBytes = 3ull << 30;
    plan.header.emplace();
    plan.layoutBytes = 400 * kMiB;
    // mkfs runs before the layout is written, so its failure leaves no write behind, and the
    // progress of 50 left from before falls back to 0.
    EXPECT_EQ(RunCardFormat(disk, plan, {1, 62, 166346}, progress).stop, CardJobStop::FormatFailed);
    EXPECT_TRUE(disk.writes.empty());
    EXPECT_EQ(progress.load(), 0);
    ASSERT_EQ(disk.mkfsRuns.size(), 1u);
    EXPECT_EQ(disk.mkfsRuns[0], CardFormatOptions(0, 62));
}

// The plan is the last word: one whose layout does not fit stops a format before its first write, and one whose wipe
// does not fit stops a restore before its first, the setting files included.
TEST(CardJobPlanTest, APlanThatDoesNotFitStopsBeforeTheFirstWrite) {
    // One sector less than the 400 MiB the plan asks for.
    storagetest::RecordingCardDisk disk(400 * kMiB - 512);
    CardLayoutPlan plan;
    plan.diskBytes = disk.Size();
    plan.header.emplace();
    plan.layoutBytes = 400 * kMiB;
    std::atomic<int> progress{50};
    EXPECT_EQ(RunCardFormat(disk, plan, {1, 62, 166346}, progress).stop, CardJobStop::TooLowSpace);
    testsupport::TempFolder card;
    int tooLowSpace = 0;
    EXPECT_EQ(RunCardRestore(disk, plan, CConfigDlg(card.path(), {}), [&] { ++tooLowSpace; }, progress).stop,
              CardJobStop::TooLowSpace);
    EXPECT_EQ(disk.sessions, 0);
    EXPECT_TRUE(disk.mkfsRuns.empty());
    EXPECT_TRUE(std::filesystem::is_empty(card.path()));
    // The notice belongs to a restore that goes on without a layout; one that stops reports
    // through its result alone.
    EXPECT_EQ(tooLowSpace, 0);
    EXPECT_EQ(progress.load(), 0);
}

}  // namespace
