/*
 * Checks how a disk is judged to be free, in use or holding the system, from mounts, swap, stacked
 * devices and set membership. Most tests alter a fake tree of /proc, /sys, /dev and /run and read
 * the disk's use again; the last one asks about the real machine. Doubt counts against the disk
 * throughout: what cannot be read or attributed is treated as holding the system.
 */
#include "platform/core/disk_use.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "tests/support/drive_tree/fake_drive_tree.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using testsupport::Bus;

constexpr uint64_t kGiB = 1ull << 30;

// The number of optional fields before the lone dash varies, none in the first line and two in the
// second, so the file system type has to be found from the dash and not by a fixed position. The
// malformed fourth line is skipped without losing the others.
TEST(MountTableTest, ParsesFieldsAndRestoresEscapedCharacters) {
    std::istringstream text(
        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "40 27 8:17 / /media/user/NO\\040NAME rw,nosuid shared:7 master:1 - vfat /dev/sdb1 rw,uid=1000\n"
        "41 27 0:50 /@home /home rw - btrfs /dev/sdc1 rw\n"
        "broken line\n");
    const auto mounts = ParseMountTable(text, "/nonexistent-root");
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[1].id, 40);
    EXPECT_EQ(mounts[1].devMajor, 8u);
    EXPECT_EQ(mounts[1].devMinor, 17u);
    EXPECT_EQ(mounts[1].mountPoint, "/media/user/NO NAME");
    EXPECT_EQ(mounts[1].fsType, "vfat");
    EXPECT_EQ(mounts[1].sourceDevice, "sdb1");
    EXPECT_EQ(mounts[2].fsRoot, "/@home");
    // Octal escapes become a space, a backslash and a tab; the cut-off "\04" at the end lacks a
    // digit and stays as it is.
    EXPECT_EQ(UnescapeMountField("a\\040b\\134\\011c\\04"), "a b\\\tc\\04");

    EXPECT_EQ(MountHolding(mounts, "/media/user/NO NAME/vantor2")->id, 40);
    // A mount point matches only whole path components. "NO NAMEX" merely begins like "NO NAME",
    // so the path falls back to the root mount, 27.
    EXPECT_EQ(MountHolding(mounts, "/media/user/NO NAMEX")->id, 27);
    EXPECT_EQ(MountHolding(mounts, "/home")->id, 41);
    EXPECT_EQ(MountHolding({}, "/home"), nullptr);
}

// One USB disk "sdb" with one partition, and what else the case puts on the machine.
class DiskUseTest : public ::testing::Test {
protected:
    // The system sits on sda, while sdb has a partition but no mount, so whatever use a test finds
    // on sdb was put there by that test.
    DiskUseTest() {
        tree_.AddDisk("sda", 500 * kGiB, false, Bus::Internal);
        tree_.Mount(tree_.AddPartition("sda", 1, 500 * kGiB), "/", "ext4");
        tree_.AddDisk("sdb", 8 * kGiB, false, Bus::Usb);
        tree_.AddPartition("sdb", 1, 8 * kGiB);
    }

    // Reads the tree anew on each call, so a test can change something and ask again.
    DiskUse Use(const std::string& disk = "sdb") { return ReadDiskUse(disk, folder_.path()); }

    // Replaces the file if it exists, which lets a test swap one udev record for another.
    void WriteFile(const std::filesystem::path& relative, const std::string& text) {
        std::filesystem::create_directories((folder_ / relative).parent_path());
        std::ofstream(folder_ / relative) << text;
    }

    // Declared before the tree, which needs its path during construction.
    testsupport::TempFolder folder_;
    testsupport::FakeDriveTree tree_{folder_.path()};
};

TEST_F(DiskUseTest, AnUnusedDiskIsFree) {
    const DiskUse use = Use();
    EXPECT_TRUE(use.known);
    EXPECT_FALSE(use.InUse());
    EXPECT_FALSE(use.HoldsSystem());
    EXPECT_TRUE(Use("sda").HoldsSystem());
}

TEST_F(DiskUseTest, AMountAnywhereIsUseButOnlySystemFoldersHoldTheSystem) {
    tree_.Mount("sdb1", "/mnt/card");
    EXPECT_TRUE(Use().InUse());
    EXPECT_FALSE(Use().HoldsSystem());
    EXPECT_EQ(Use().mounts.at(0).mountPoint, "/mnt/card");
    tree_.Mount("sdb1", "/var/lib/photos", "ext4");
    EXPECT_TRUE(Use().HoldsSystem());
}

TEST_F(DiskUseTest, SwapOnAPartitionOrInAFileOnItHoldsTheSystem) {
    tree_.Mount("sdb1", "/media/user/USB");
    // The swap file has to be traced through the mount that holds it. The root mount on sda also
    // contains this path, but the deeper mount on sdb1 decides, so sda reports no swap.
    tree_.AddSwap("/media/user/USB/swap file");
    EXPECT_TRUE(Use().swap);
    EXPECT_TRUE(Use().HoldsSystem());
    EXPECT_FALSE(Use("sda").swap);
}

TEST_F(DiskUseTest, AStackedDeviceMakesTheDiskAMemberAndCarriesItsMounts) {
    tree_.AddHolder("sdb1", "dm-0");
    EXPECT_TRUE(Use().member);
    EXPECT_TRUE(Use().InUse());
    EXPECT_FALSE(Use().HoldsSystem());
    // Mounted through its device-mapper name, by a file system without a device number of its own.
    std::filesystem::create_directories(folder_ / "dev/mapper");
    // The link resolves to dev/dm-0, the holder added above. That ties the mount to sdb by way of
    // the source name: vg-home, dm-0, sdb1.
    std::filesystem::create_symlink("../dm-0", folder_ / "dev/mapper/vg-home");
    tree_.MountVirtual("/dev/mapper/vg-home", "/home", "btrfs");
    EXPECT_TRUE(Use().HoldsSystem());
}

TEST_F(DiskUseTest, MembersOfSetsTheKernelDoesNotLinkAreFoundByUdevOrBtrfs) {
    // The record is found by device number: 8:17 is sdb1. Membership alone makes no system disk.
    WriteFile("run/udev/data/b8:17", "S:disk/by-uuid/1234\nE:ID_FS_TYPE=linux_raid_member\n");
    EXPECT_TRUE(Use().member);
    EXPECT_FALSE(Use().HoldsSystem());

    WriteFile("run/udev/data/b8:17", "E:ID_FS_TYPE=zfs_member\n");
    tree_.MountVirtual("rpool/data", "/srv/data", "zfs");
    EXPECT_TRUE(Use().HoldsSystem());  // no pool names its devices: any pool may hold it
    EXPECT_FALSE(Use("sda").member);
}

TEST_F(DiskUseTest, TheSecondDeviceOfABtrfsVolumeHoldsItsMounts) {
    // The mount table names only sda1, so the shared volume folder is the only thing connecting
    // sdb1 with "/".
    WriteFile("sys/fs/btrfs/6f1c/devices/sda1", "");
    WriteFile("sys/fs/btrfs/6f1c/devices/sdb1", "");
    EXPECT_TRUE(Use().member);
    EXPECT_TRUE(Use().HoldsSystem());  // "/" is mounted from sda1
}

TEST_F(DiskUseTest, UnknownDisksAndUnreadableTablesCountAsHoldingTheSystem) {
    // Empty names, names that would climb out of the folder and names of absent disks all get the
    // cautious answer.
    for (const char* name : {"", "..", "../sdb", "sdz"}) EXPECT_TRUE(Use(name).HoldsSystem()) << name;
    std::filesystem::remove(folder_ / "proc/self/mountinfo");
    EXPECT_FALSE(Use().known);
    EXPECT_TRUE(Use().InUse());
}

// The disk behind the root file system, found from /sys alone (nullopt inside containers with an overlay root).
std::optional<std::string> RootDiskName() {
    struct stat root {};
    if (stat("/", &root) != 0) return std::nullopt;
    // /sys/dev/block links each "major:minor" to its device folder. File systems without a block
    // device of their own have no such link, so resolving it fails and the result is nullopt.
    auto link = std::filesystem::path("/sys/dev/block") /
                (std::to_string(major(root.st_dev)) + ":" + std::to_string(minor(root.st_dev)));
    std::error_code error;
    auto device = std::filesystem::canonical(link, error);
    if (error) return std::nullopt;
    // A partition's folder contains a "partition" file and lies inside its disk's folder, so
    // .../sdb/sdb1 becomes .../sdb, while a whole disk is kept as it is.
    if (std::filesystem::exists(device / "partition")) device = device.parent_path();
    return device.filename().string();
}

TEST(RunningSystemDiskTest, TheDiskOfTheRootFileSystemIsInUseAndHoldsTheSystem) {
    auto disk = RootDiskName();
    if (!disk) GTEST_SKIP() << "the root file system is not on a block device";
    // Without a folder argument the running system is read, so the outcome is checked against a
    // disk known to carry "/".
    const DiskUse use = ReadDiskUse(*disk);
    EXPECT_TRUE(use.InUse()) << *disk;
    EXPECT_TRUE(use.HoldsSystem()) << *disk;
}

}  // namespace
}  // namespace platform
