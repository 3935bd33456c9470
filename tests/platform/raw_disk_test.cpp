/*
 * Exercises opening, transfers and identity checks of disks, with files in a temporary folder
 * standing in for the disks. A test reaches a file either straight by its path or by registering
 * it under a disk number. Opening by number for writing also needs that number to have been chosen
 * beforehand, with the same disk still behind it. The table of images lives outside the test
 * objects, so the fixture clears its entry after each test. The disk geometry and the list of the
 * system's disks are checked apart from these files.
 */
#include "platform/core/raw_disk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <fstream>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

// Has to lie from 0 up to, but not including, kDiskNumberLimit, or registering an image under it
// is refused.
constexpr int kImageDisk = 7;

class RawDiskTest : public ::testing::Test {
protected:
    // An image left in the table would answer in the next test, for instance in the one that
    // expects every number to fail. The temporary folder still exists at this point, since members
    // go after TearDown.
    void TearDown() override { UnregisterDiskImage(kImageDisk); }

    // The file is made empty and then only lengthened, so its contents read as zeros and, where
    // the file system supports holes, gigabytes cost almost no space. An existing file of that
    // name is emptied first.
    std::filesystem::path SparseImage(const char* name, uint64_t size) {
        auto path = folder_ / name;
        std::ofstream(path).close();
        std::filesystem::resize_file(path, size);
        return path;
    }

    // Holds for the whole test, so a number without an image cannot fall through to a real device
    // of the machine.
    testsupport::ScopedEnv noDevices_{"VANTOR2_NO_DEVICES", "1"};
    testsupport::TempFolder folder_;
};

TEST_F(RawDiskTest, ReadsAndWritesWholeTransfersBeyondFourGibibytes) {
    auto image = SparseImage("card.img", 6ull << 30);
    ASSERT_TRUE(RegisterDiskImage(kImageDisk, image));
    ASSERT_TRUE(ChooseDisk(kImageDisk));
    RawDisk disk;
    ASSERT_TRUE(disk.OpenDisk(kImageDisk, DiskAccess::ReadWrite));
    std::array<uint8_t, 512> out{}, in{};
    // The pattern differs from the zeros of a fresh image; values wrap at 256, so index 37 gives
    // 259 and is stored as 3.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 7);
    // This is 5368709632, past the 4294967296 values that 32 bits can tell apart, yet still inside
    // the 6 GiB image.
    const uint64_t offset = (5ull << 30) + 512;
    ASSERT_TRUE(disk.WriteAt(offset, out.data(), out.size()));
    ASSERT_TRUE(disk.ReadAt(offset, in.data(), in.size()));
    EXPECT_EQ(in, out);
    EXPECT_EQ(disk.Size(), 6ull << 30);
}

TEST_F(RawDiskTest, ShortTransferAtTheEndFails) {
    RawDisk disk;
    ASSERT_TRUE(disk.OpenFile(SparseImage("small.img", 1000), DiskAccess::ReadOnly));
    std::array<uint8_t, 512> buffer{};
    // 488 + 512 is 1000, exactly the end of the file. Starting one byte later would need byte
    // 1001, and a partial read counts as a failure.
    EXPECT_TRUE(disk.ReadAt(488, buffer.data(), buffer.size()));
    EXPECT_FALSE(disk.ReadAt(489, buffer.data(), buffer.size()));
    // Here offset plus length wraps around 64 bits to 501, which would pass for a position inside
    // the file if only the sum were compared.
    EXPECT_FALSE(disk.ReadAt(UINT64_MAX - 10, buffer.data(), buffer.size()));
}

TEST_F(RawDiskTest, ReadOnlyOpeningRefusesWrites) {
    auto image = SparseImage("card.img", 4096);
    RawDisk disk;
    ASSERT_TRUE(disk.OpenFile(image, DiskAccess::ReadOnly));
    std::array<uint8_t, 512> buffer{1, 2, 3};
    // The file itself may be written; it is the way it was opened that forbids it.
    EXPECT_FALSE(disk.IsWritable());
    EXPECT_FALSE(disk.WriteAt(0, buffer.data(), buffer.size()));
}

TEST_F(RawDiskTest, CreatingOpenKeepsExistingContents) {
    auto path = folder_ / "backup.sd";
    RawDisk disk;
    ASSERT_TRUE(disk.OpenFile(path, DiskAccess::ReadWriteCreate));
    const uint8_t byte = 0x5A;
    ASSERT_TRUE(disk.WriteAt(100, &byte, 1));
    disk.Close();
    ASSERT_TRUE(disk.OpenFile(path, DiskAccess::ReadWriteCreate));
    // One byte at offset 100 makes the file 101 bytes long. An opening that emptied the file would
    // show 0 here.
    EXPECT_EQ(disk.Size(), 101u);
    // Only the creating access makes a file; plain ReadWrite fails on a path that is not there.
    EXPECT_FALSE(RawDisk().OpenFile(folder_ / "missing.sd", DiskAccess::ReadWrite));
}

TEST_F(RawDiskTest, RefusesPipesFoldersAndCreatingDisks) {
    auto fifo = folder_ / "pipe";
    // Nobody opens the writing end, so an ordinary blocking open for reading would hang the test
    // instead of failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    RawDisk disk;
    EXPECT_FALSE(disk.OpenFile(fifo, DiskAccess::ReadOnly));
    EXPECT_FALSE(disk.OpenFile(folder_.path(), DiskAccess::ReadOnly));
    // Registering does not look at the kind of file, so the refusal has to come when the disk is
    // opened.
    ASSERT_TRUE(RegisterDiskImage(kImageDisk, fifo));
    EXPECT_FALSE(disk.OpenDisk(kImageDisk, DiskAccess::ReadOnly));
    ASSERT_TRUE(RegisterDiskImage(kImageDisk, SparseImage("card.img", 4096)));
    // The image exists and is sound, as the read-only opening below shows; it is the creating
    // access that a disk number does not take.
    EXPECT_FALSE(disk.OpenDisk(kImageDisk, DiskAccess::ReadWriteCreate));
    EXPECT_TRUE(disk.OpenDisk(kImageDisk, DiskAccess::ReadOnly));
}

TEST_F(RawDiskTest, WritesOnlyToTheDiskChosenForThem) {
    const auto first = SparseImage("first.img", 1 << 20);
    const auto second = SparseImage("second.img", 1 << 20);
    RawDisk disk;
    ASSERT_TRUE(RegisterDiskImage(kImageDisk, first));
    EXPECT_FALSE(disk.OpenDisk(kImageDisk, DiskAccess::ReadWrite)) << "never chosen";
    EXPECT_TRUE(disk.OpenDisk(kImageDisk, DiskAccess::ReadOnly));
    // Choosing records which disk is behind the number now, its size included, and later openings
    // for writing are compared with that record.
    const std::optional<DiskIdentity> chosen = ChooseDisk(kImageDisk);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->size, 1u << 20);
    EXPECT_TRUE(disk.OpenDisk(kImageDisk, DiskAccess::ReadWrite));
    disk.Close();

    // Another disk under the number: the table moved on between choosing and writing.
    ASSERT_TRUE(RegisterDiskImage(kImageDisk, second));
    // Both images are 1 MiB, so the size alone could not tell them apart.
    EXPECT_FALSE(disk.OpenDisk(kImageDisk, DiskAccess::ReadWrite));
    EXPECT_TRUE(disk.OpenDisk(kImageDisk, DiskAccess::ReadOnly));
    // The same name, but another disk behind it.
    ASSERT_TRUE(RegisterDiskImage(kImageDisk, first));
    // The number, the path and the size are now those of the chosen disk, but the file behind them
    // is the second one.
    std::filesystem::rename(second, first);
    EXPECT_FALSE(disk.OpenDisk(kImageDisk, DiskAccess::ReadWrite));
    // The same disk, grown or shrunk.
    ASSERT_TRUE(ChooseDisk(kImageDisk));
    // The choice was just renewed for this very file, so only the change from 1 MiB to 2 MiB can
    // make the opening fail.
    std::filesystem::resize_file(first, 2 << 20);
    EXPECT_FALSE(disk.OpenDisk(kImageDisk, DiskAccess::ReadWrite));
    UnregisterDiskImage(kImageDisk);
    // With no image under the number and device nodes forbidden, there is nothing left to choose.
    EXPECT_FALSE(ChooseDisk(kImageDisk));
}

TEST_F(RawDiskTest, CreatedFilesNeverReplaceAnExistingOne) {
    const auto wanted = folder_ / "backup.sd";
    std::ofstream(wanted) << "old";
    RawDisk disk;
    std::filesystem::path created;
    // The wanted name is taken, so a free one is made from it and handed back in the second
    // argument; callers have to use that path and not the one they asked for.
    ASSERT_TRUE(disk.CreateFile(wanted, created));
    EXPECT_EQ(created, folder_ / "backup_2.sd");
    EXPECT_TRUE(disk.IsWritable());
    EXPECT_EQ(std::filesystem::file_size(wanted), 3u);
    EXPECT_TRUE(disk.IsSameFileAs(created));
    EXPECT_FALSE(disk.IsSameFileAs(wanted));
    EXPECT_TRUE(disk.Flush());
}

TEST_F(RawDiskTest, KnowsItsFileAlsoThroughALink) {
    const auto image = SparseImage("card.img", 4096);
    std::filesystem::create_symlink(image, folder_ / "link.img");
    std::filesystem::create_hard_link(image, folder_ / "hard.img");
    RawDisk disk;
    ASSERT_TRUE(disk.OpenFile(image, DiskAccess::ReadOnly));
    // Both links lead to the same file under other names, so comparing paths would not be enough.
    EXPECT_TRUE(disk.IsSameFileAs(folder_ / "link.img"));
    EXPECT_TRUE(disk.IsSameFileAs(folder_ / "hard.img"));
    EXPECT_FALSE(disk.IsSameFileAs(folder_ / "missing.img"));
    // A disk that has nothing open is the same as no file.
    EXPECT_FALSE(RawDisk().IsSameFileAs(image));
}

TEST_F(RawDiskTest, OnlyAddressableNumbersAndNoDeviceNodes) {
    auto image = SparseImage("card.img", 4096);
    // Valid numbers run from 0 to kDiskNumberLimit - 1, so these two are the nearest ones outside.
    EXPECT_FALSE(RegisterDiskImage(-1, image));
    EXPECT_FALSE(RegisterDiskImage(kDiskNumberLimit, image));
    EXPECT_TRUE(DeviceNodesForbidden());
    RawDisk disk;
    // Without an image every number would be a device node.
    for (int number = 0; number < kDiskNumberLimit; ++number) EXPECT_FALSE(disk.OpenDisk(number, DiskAccess::ReadOnly));
    EXPECT_FALSE(disk.IsOpen());
}

TEST(DeviceNodesTest, AnyValueButEmptyOrZeroForbidsDevices) {
    const std::pair<const char*, bool> cases[] = {{"1", true}, {"yes", true}, {"true", true}, {"2", true},
                                                  {"0", false}, {"", false}};
    // The variable changes with each row inside one process, so an answer remembered from the
    // first row would fail at "0".
    for (const auto& [value, forbidden] : cases) {
        testsupport::ScopedEnv env("VANTOR2_NO_DEVICES", value);
        EXPECT_EQ(DeviceNodesForbidden(), forbidden) << '"' << value << '"';
    }
}

TEST_F(RawDiskTest, UnregisteredImageIsNoLongerReachable) {
    ASSERT_TRUE(RegisterDiskImage(kImageDisk, SparseImage("card.img", 4096)));
    UnregisterDiskImage(kImageDisk);
    EXPECT_FALSE(RawDisk().OpenDisk(kImageDisk, DiskAccess::ReadOnly));
}

TEST_F(RawDiskTest, MovedDiskKeepsTheOpenFile) {
    RawDisk first;
    ASSERT_TRUE(first.OpenFile(SparseImage("card.img", 4096), DiskAccess::ReadWrite));
    RawDisk second = std::move(first);
    // The moved-from disk must read as closed, so that only one object owns the open file.
    EXPECT_FALSE(first.IsOpen());
    EXPECT_TRUE(second.IsWritable());
    EXPECT_EQ(second.Size(), 4096u);
}

TEST(DiskGeometryTest, EmulatesTwoHundredFiftyFiveHeadsAndSixtyThreeSectors) {
    struct Case {
        uint64_t size;
        uint64_t cylinders;
    } cases[] = {{0, 0}, {8225279, 0}, {8225280, 1}, {384ull << 20, 48}, {32'000'000'000ull, 3890}};
    // A cylinder is 255 * 63 * 512 = 8225280 bytes and only whole ones count. 384 MiB is 402653184
    // bytes, which gives 48 cylinders, or 394813440 bytes, and the rest is left out.
    for (const auto& c : cases) {
        DiskGeometry geometry = DiskGeometry::ForSize(c.size);
        EXPECT_EQ(geometry.cylinders, c.cylinders) << c.size;
        EXPECT_EQ(geometry.Bytes(), c.cylinders * 255 * 63 * 512) << c.size;
    }
}

TEST(DiskTableTest, ListsNoVirtualDevicesAndNumbersInListOrder) {
    auto names = WholeDiskNames();
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_FALSE(names[i].starts_with("loop") || names[i].starts_with("ram") || names[i].starts_with("zram"));
        // A disk's number is its place in the list; names past the limit get none. On a machine
        // without disks the loop checks nothing.
        auto number = DiskNumberOfDevice(names[i]);
        if (i < static_cast<size_t>(kDiskNumberLimit)) EXPECT_EQ(number, static_cast<int>(i));
        else EXPECT_FALSE(number);
    }
    EXPECT_FALSE(DiskNumberOfDevice("loop0"));
}

}  // namespace
}  // namespace platform
