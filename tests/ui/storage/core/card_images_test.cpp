/*
 * Builds the card image of three card types in memory and checks it twice: field by field against
 * fixed layout numbers, then as a volume of its own through fsck.fat.
 */
#include "ui/storage/core/card_images.h"

#include <gtest/gtest.h>

#include "tests/ui/storage/core/card_image_fixture.h"
#include "ui/storage/core/card_writers.h"

namespace {

using namespace storagetest;

TEST(CardImagesTest, EachImageIsAnEmptyFat32VolumeBehindItsPartitionTable) {
    const struct {
        int cardType;
        size_t bytes;
        uint32_t firstSector, sectors, fatSectors;
        uint8_t sectorsPerCluster;
        uint16_t reserved;
    } cases[] = {{0, 1u << 20, 62, 166346, 645, 2, 38}, {1, 4203008, 16, 374768, 2864, 1, 2464}, {7, 1u << 20, 62, 166346, 645, 2, 38}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cardType);
        const std::vector<uint8_t> image = MakeCardImage(c.cardType);
        // Stops here on a wrong size, as the fixed offsets below index the image unchecked.
        ASSERT_EQ(image.size(), c.bytes);
        const std::optional<FatPartition> partition = PrimaryPartition(image, 1);
        ASSERT_TRUE(partition);
        // The first partition entry starts at byte 446, its type four bytes in.
        EXPECT_EQ(image[446 + 4], kFat32PartitionType);
        EXPECT_EQ(image[446], 0);  // not bootable
        EXPECT_EQ(partition->firstSector, c.firstSector);
        EXPECT_EQ(partition->sectors, c.sectors);

        const uint8_t* boot = &image[size_t{c.firstSector} * 512];
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(boot + 3), 8), "MSDOS5.0");
        EXPECT_EQ(boot[13], c.sectorsPerCluster);
        EXPECT_EQ(engine::LoadLe16(boot + 14), c.reserved);
        EXPECT_EQ(engine::LoadLe32(boot + 36), c.fatSectors);
        // Eleven bytes of volume label, then eight of file system type, both padded with blanks.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(boot + 71), 19), "NO NAME    FAT32   ");

        // Written on a zeroed disk, its volume passes the file system check.
        testsupport::TempFolder folder;
        const std::filesystem::path volume = folder / "volume.img";
        // The image holds only the volume's start: for type 0, 2048 - 62 = 1986 of 166346 sectors.
        // The file gets the full size, so the rest reads as zeros.
        MakeSparseFile(volume, uint64_t{c.sectors} * 512);
        WriteFileBytes(volume, 0, std::vector<uint8_t>(image.begin() + c.firstSector * 512, image.end()));
        ExpectCleanVolume(volume);
    }
}

}  // namespace
