/*
 * Runs the card reader and writer against image files registered as numbered disks. A test sizes
 * an image, writes sectors straight to it through RawDisk, then calls the functions under test,
 * which open the disk by number or use an already open CStoReader. Reading a header also updates
 * the process-wide geometry and mode flag, and LayoutIndex moves the place where headers and user
 * info are found, so the fixture resets all of these. The cases cover the choice between the two
 * header copies, the default header and what a failed open leaves untouched.
 */
#include "engine/card/sto_reader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/engine/card/card_state_reset.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace engine {
namespace {

constexpr int kDisk = 4;
constexpr int kOtherDisk = 5;
// Never registered, so opening it has to fail.
constexpr int kMissingDisk = 6;
constexpr uint64_t kMiB = 1 << 20;

// Gives the sector as it lies on the card. The checksum is taken over the card byte order, after
// ToCardBytes, and goes in last. A pagesPerBlock of 0 makes a 64K header keep the count already in
// force.
SectorBytes HeaderSector(uint32_t magic, uint16_t blockCount, uint32_t stamp, uint16_t pagesPerBlock = 0) {
    CardHeader header;
    header.setMagic(magic);
    header.setWord004(0x10000000);
    header.setBlockCount(blockCount);
    header.setPagesPerBlock(pagesPerBlock);
    header.setFormatStamp(stamp);
    SectorBytes card = header.ToCardBytes();
    StoreLe32(&card[0x1FC], SectorChecksum(card));
    return card;
}

class StoReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ResetCardState(); }
    // Runs before the members below are destroyed, so the images are unregistered while folder_
    // still exists. The missing disk needs no cleanup.
    void TearDown() override {
        for (int disk : {kDisk, kOtherDisk}) platform::UnregisterDiskImage(disk);
        ResetCardState();
    }

    // Opening the stream empties an image left by an earlier call for the same disk, and the
    // resize fills it with zeros. A sector that a test does not write therefore reads as zeros.
    std::filesystem::path Image(int disk, uint64_t size) {
        auto path = folder_ / ("disk" + std::to_string(disk) + ".img");
        std::ofstream(path).close();
        std::filesystem::resize_file(path, size);
        EXPECT_TRUE(platform::RegisterDiskImage(disk, path));
        EXPECT_TRUE(platform::ChooseDisk(disk));
        return path;
    }

    // An ASSERT here ends only the helper, not the test that called it; ReadSector uses EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    void WriteSector(int disk, uint64_t offset, const SectorBytes& sector) {
        platform::RawDisk raw;
        ASSERT_TRUE(raw.OpenDisk(disk, platform::DiskAccess::ReadWrite));
        ASSERT_TRUE(raw.WriteAt(offset, sector.data(), sector.size()));
    }

    SectorBytes ReadSector(int disk, uint64_t offset) {
        platform::RawDisk raw;
        SectorBytes sector{};
        EXPECT_TRUE(raw.OpenDisk(disk, platform::DiskAccess::ReadOnly));
        EXPECT_TRUE(raw.ReadAt(offset, sector.data(), sector.size()));
        return sector;
    }

    testsupport::ScopedEnv noDevices_{"VANTOR2_NO_DEVICES", "1"};
    testsupport::ScopedEnv tz_{"TZ", "UTC0"};
    testsupport::TempFolder folder_;
};

// The backup wins because the stamps differ, not because its stamp is higher: here it is the lower
// one, 10000 against 10005. The raw bytes have to come from the same copy as the header.
TEST_F(StoReaderTest, BothCopiesValidWithDifferentStampsGiveTheBackup) {
    Image(kDisk, 1024 * kMiB);
    WriteSector(kDisk, kPrimaryHeaderOffset, HeaderSector(kHeaderMagic64K, 30, 10005));
    WriteSector(kDisk, kBackupHeaderOffset, HeaderSector(kHeaderMagic64K, 31, 10000));
    CardHeader header;
    SectorBytes raw{};
    EXPECT_TRUE(ReadCardHeadersDated(kDisk, header, &raw));
    EXPECT_EQ(header.formatStamp(), 10000u);
    EXPECT_EQ(header.blockCount(), 31);
    EXPECT_EQ(raw, HeaderSector(kHeaderMagic64K, 31, 10000));
    EXPECT_EQ(ReadValidHeaderCopiesDated(kDisk, header), ValidHeaderCopies::Both);
}

// The block counts differ only to tell the copies apart. The 128 pages per block must reach both
// the geometry passed in and the process-wide one.
TEST_F(StoReaderTest, EqualStampsKeepThePrimary) {
    Image(kDisk, 1024 * kMiB);
    WriteSector(kDisk, kPrimaryHeaderOffset, HeaderSector(kHeaderMagic64K, 30, 10005, 128));
    WriteSector(kDisk, kBackupHeaderOffset, HeaderSector(kHeaderMagic64K, 31, 10005, 128));
    CardHeader header;
    CardGeometry geometry;
    EXPECT_TRUE(ReadCardHeaders(kDisk, header, nullptr, &geometry));
    EXPECT_EQ(header.blockCount(), 30);
    EXPECT_EQ(geometry.pagesPerBlock, 128);
    EXPECT_EQ(CurrentCardGeometry(), geometry);
}

// A bad primary ends the search even though a valid backup exists. Both readers then fill in a
// default header with stamp 10000, and differ only in the creation date: zeros from the plain one,
// the present date from the dated one.
TEST_F(StoReaderTest, BadPrimaryGivesFalseAndTheDefaultHeader) {
    Image(kDisk, 384 * kMiB);
    SectorBytes primary = HeaderSector(kHeaderMagic64K, 30, 10005);
    primary[0x100] ^= 1;  // checksum no longer matches
    WriteSector(kDisk, kPrimaryHeaderOffset, primary);
    WriteSector(kDisk, kBackupHeaderOffset, HeaderSector(kHeaderMagic64K, 31, 10000));
    SectorBytes raw{};
    CardHeader plain;
    EXPECT_FALSE(ReadCardHeaders(kDisk, plain, &raw));
    EXPECT_EQ(raw, primary);  // the backup was not read
    EXPECT_EQ(plain.magic(), kHeaderMagic64K);
    EXPECT_EQ(plain.word004(), 0x10000000u);
    EXPECT_EQ(plain.blockCount(), 127);
    EXPECT_EQ(plain.formatStamp(), 10000u);
    EXPECT_EQ(plain.createdDate(), DateBytes{});

    CardHeader dated;
    EXPECT_FALSE(ReadCardHeadersDated(kDisk, dated, nullptr));
    EXPECT_EQ(dated.blockCount(), 127);
    EXPECT_EQ(dated.formatStamp(), 10000u);
    // The year byte counts from 1800, so 224 stands for 2024.
    EXPECT_GE(dated.createdDate()[0], 224);  // stamped with the present date
    EXPECT_EQ(ReadValidHeaderCopiesDated(kDisk, dated), ValidHeaderCopies::None);
}

// The backup was never written and is all zeros. Its checksum word of 0 even matches, so it is the
// missing magic that makes it invalid. The result is false although the header holds the good
// primary; ReadValidHeaderCopiesDated is what tells this apart from having no valid copy.
TEST_F(StoReaderTest, BadBackupKeepsTheValidPrimary) {
    Image(kDisk, 1024 * kMiB);
    WriteSector(kDisk, kPrimaryHeaderOffset, HeaderSector(kHeaderMagic64K, 30, 10005));
    CardHeader header;
    EXPECT_FALSE(ReadCardHeadersDated(kDisk, header, nullptr));
    EXPECT_EQ(header.blockCount(), 30);
    EXPECT_EQ(header.formatStamp(), 10005u);
    EXPECT_EQ(ReadValidHeaderCopiesDated(kDisk, header), ValidHeaderCopies::Primary);
    EXPECT_EQ(header.blockCount(), 30);
}

// The magic takes effect on the geometry before the sector is found invalid, and the default
// header is then sized with it. After the 384 MiB held back, 130 cylinders leave 666,633,216
// bytes: 9 whole blocks of 64 MiB, less 8, give 1. The default header itself still carries the 64K
// magic.
TEST_F(StoReaderTest, InvalidLegacyPrimaryStillSetsItsGeometry) {
    // 1 GiB reported as 130 cylinders: 64-MiB blocks (4096 pages of 16 KiB) give 1 block, 16-MiB blocks 31.
    Image(kDisk, 1024 * kMiB);
    SectorBytes primary = HeaderSector(kHeaderMagic16K4096, 30, 10005);
    // Damages the checksum word only, so that the magic stays readable.
    primary[0x1FC] ^= 0xFF;
    WriteSector(kDisk, kPrimaryHeaderOffset, primary);
    CardHeader header;
    EXPECT_FALSE(ReadCardHeadersDated(kDisk, header, nullptr));
    EXPECT_EQ(header.magic(), kHeaderMagic64K);
    EXPECT_EQ(header.blockCount(), 1);
    EXPECT_EQ(CurrentCardGeometry().legacyPages, 1);
    EXPECT_EQ(BlockBytes(), 64 * kMiB);
}

// The size is rounded down to cylinders of 255 * 63 * 512 = 8,225,280 bytes before 384 MiB is
// taken off. 384 MiB makes 48 cylinders, which is less than the reserve, and gives the fallback of
// 127. 385 MiB makes 49, leaving 385,536 bytes and no whole block. The 32 GB disk gives 1883 - 8 =
// 1875, and the largest is held at the 16-bit maximum.
TEST_F(StoReaderTest, DefaultBlockCountFollowsTheEmulatedDriveGeometry) {
    struct Case {
        uint64_t size;
        uint16_t blockCount;
    } cases[] = {
        {384 * kMiB, 127},
        {385 * kMiB, 0},  // a few blocks short of the 8 kept back: too small, not a wrapped count
        {32'000'000'000ull, static_cast<uint16_t>((3890ull * 255 * 63 * 512 - 384 * kMiB) / (16 * kMiB) - 8)},
        {2'000'000'000'000ull, 65535},
    };
    for (const auto& c : cases) {
        Image(kDisk, c.size);
        CStoReader reader;
        ASSERT_TRUE(reader.handle.OpenDisk(kDisk, platform::DiskAccess::ReadOnly));
        CardHeader header;
        MakeDefaultHeader(reader, header);
        EXPECT_EQ(header.blockCount(), c.blockCount) << c.size;
    }
    // A reader without an open disk has no size to work from and gets the same 127, while the
    // stamp passed in is still used.
    CStoReader closed;
    CardHeader header;
    MakeStampedHeader(closed, header, 10010);
    EXPECT_EQ(header.blockCount(), 127);
    EXPECT_EQ(header.formatStamp(), 10010u);
}

// Writing converts to card order without disturbing the caller's header, which can be written
// twice in a row and still reads as 31 blocks. Only its checksum word is updated, to match the
// bytes on the disk.
TEST_F(StoReaderTest, WrittenHeaderReadsBackAndBufferStaysInHostOrder) {
    Image(kDisk, 1024 * kMiB);
    // The writes below add the layout base themselves, but the later read takes it from this index
    // and would look 96 MiB too low without it.
    LayoutIndex = 1;
    CStoReader reader;
    // Read-only is enough, since this handle serves only to size the default header;
    // WriteCardHeader is given the disk number instead.
    ASSERT_TRUE(reader.handle.OpenDisk(kDisk, platform::DiskAccess::ReadOnly));
    CardHeader header;
    MakeStampedHeader(reader, header, 10005);
    header.setModeFlag(1);
    header.setPagesPerBlock(128);
    StoreLe16(&header.bytes[0x014], 0x1234);
    const uint64_t base = LayoutBase(1);
    ASSERT_EQ(WriteCardHeader(kDisk, header, base + kPrimaryHeaderOffset), 1);
    ASSERT_EQ(WriteCardHeader(kDisk, header, base + kBackupHeaderOffset), 1);
    EXPECT_EQ(header.blockCount(), 31);
    EXPECT_EQ(header.formatStamp(), 10005u);
    SectorBytes onDisk = ReadSector(kDisk, base + kPrimaryHeaderOffset);
    EXPECT_EQ(header.checksumWord(), SectorChecksum(onDisk));
    EXPECT_EQ(LoadBe16(&onDisk[0x00C]), 31);

    CardHeader read;
    CardGeometry geometry;
    ASSERT_TRUE(ReadCardHeadersDated(kDisk, read, nullptr, &geometry));
    EXPECT_EQ(read.bytes, header.bytes);  // the field at 0x014 survives a read and write round trip
    EXPECT_EQ(geometry.pagesPerBlock, 128);
    EXPECT_EQ(HeaderModeFlag.load(), 1);
    EXPECT_FALSE(IsLegacyCard(kDisk));
}

// A failed open differs from a bad sector: no default header is filled in, and the header, flag
// and geometry keep their values. The write functions report failure as 0 and success as 1.
TEST_F(StoReaderTest, DiskThatCannotBeOpenedChangesNothing) {
    SetCurrentCardGeometry({0x4000, 0x3E00, 4096, 1});
    CardHeader header;
    header.setBlockCount(55);
    header.setFormatStamp(777);
    EXPECT_FALSE(ReadCardHeadersDated(kMissingDisk, header, nullptr));
    EXPECT_FALSE(ReadCardHeaders(kDisk + 20, header, nullptr));
    EXPECT_EQ(header.blockCount(), 55);
    EXPECT_TRUE(IsLegacyCard(kMissingDisk));  // the geometry in force stays
    EXPECT_EQ(WriteCardHeader(kMissingDisk, header, kPrimaryHeaderOffset), 0);
    EXPECT_EQ(header.blockCount(), 55);
    EXPECT_EQ(header.formatStamp(), 777u);
    uint32_t flag = 9;
    EXPECT_FALSE(ReadUserInfoFlag(kMissingDisk, flag));
    EXPECT_EQ(WriteUserInfoSector(kMissingDisk, {}), 0);
    EXPECT_EQ(flag, 9u);
}

// Each reader carries the geometry of its own card. Code that works on an open card must use that
// one, since reading any other card replaces the process-wide geometry, here from 64-MiB legacy
// blocks to 512 pages of 64 KiB.
TEST_F(StoReaderTest, ReaderKeepsItsGeometryWhenAnotherCardIsRead) {
    Image(kDisk, 1024 * kMiB);
    Image(kOtherDisk, 1024 * kMiB);
    WriteSector(kDisk, kPrimaryHeaderOffset, HeaderSector(kHeaderMagic16K4096, 2, 10000));
    WriteSector(kDisk, kBackupHeaderOffset, HeaderSector(kHeaderMagic16K4096, 2, 10000));
    WriteSector(kOtherDisk, kPrimaryHeaderOffset, HeaderSector(kHeaderMagic64K, 30, 10000, 512));
    CStoReader playing;
    ASSERT_TRUE(playing.handle.OpenDisk(kDisk, platform::DiskAccess::ReadOnly));
    CardHeader header;
    ASSERT_TRUE(ReadCardHeader(playing, header, nullptr, kPrimaryHeaderOffset));
    EXPECT_TRUE(IsLegacyCard(kDisk));

    CardHeader other;
    // The result is not checked: this disk has no backup header, and the valid primary is enough
    // to set the geometry.
    ReadCardHeaders(kOtherDisk, other, nullptr);
    EXPECT_EQ(CurrentCardGeometry(), (CardGeometry{0x10000, 0xFE00, 512, 0}));
    EXPECT_EQ(playing.geometry, (CardGeometry{0x4000, 0x3E00, 4096, 1}));
    EXPECT_EQ(BlockBytes(playing.geometry), 64 * kMiB);
}

// A true result from ReadUserInfoFlag means only that the sector could be read. Without the magic
// the caller's value stays, so it should be set beforehand.
TEST_F(StoReaderTest, UserInfoSectorWriteAndFlagRead) {
    Image(kDisk, 1024 * kMiB);
    uint32_t flag = 7;
    EXPECT_TRUE(ReadUserInfoFlag(kDisk, flag));
    EXPECT_EQ(flag, 7u);  // no 'oooo': left alone
    LayoutIndex = 1;
    ASSERT_EQ(WriteUserInfoSector(kDisk, {"Ann", "Lee", "AB-123", "a@b.c", "n", "d"}), 1);
    SectorBytes sector = ReadSector(kDisk, LayoutBase(1) + kUserInfoOffset);
    EXPECT_EQ(LoadLe32(&sector[0]), kUserInfoMagic);
    EXPECT_STREQ(reinterpret_cast<const char*>(&sector[0x032]), "AB-123");
    // This sector carries no checksum, unlike the header sectors, so its last word stays 0.
    EXPECT_EQ(LoadLe32(&sector[0x1FC]), 0u);
    EXPECT_TRUE(ReadUserInfoFlag(kDisk, flag));
    EXPECT_EQ(flag, 1u);
}

}  // namespace
}  // namespace engine
