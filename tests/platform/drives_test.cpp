/*
 * Checks how disks are read from a device tree and sorted into the lists offered for choice. Most
 * tests start from a fake tree in a temporary folder, add what they need, and call Read to turn
 * the tree into DiskInfo records. ListDrives, DiskOfRoot and VolumeOfRoot then work on those
 * records, so the tree has to be complete before Read is called. The last tests build their own
 * tree or read the running system, for cases where entries or tables are odd, missing or
 * forbidden.
 */
#include "platform/core/drives.h"
#include "platform/core/disk_use.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/drive_tree/fake_drive_tree.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using testsupport::Bus;

constexpr uint64_t kMiB = 1ull << 20;
constexpr uint64_t kGiB = 1ull << 30;

// Keeps the order of the entries, so that a comparison with an expected list checks the order of
// the listing as well as its contents.
std::vector<std::string> RootTexts(const std::vector<DriveEntry>& entries) {
    std::vector<std::string> texts;
    for (const DriveEntry& entry : entries) texts.push_back(entry.rootText);
    return texts;
}

// Throws when the name is missing, so that the test fails with the disk's name instead of reading
// past the end. The reference points into disks, which is why callers keep the result of Read in a
// variable first.
const DiskInfo& Disk(const std::vector<DiskInfo>& disks, const std::string& name) {
    auto found = std::find_if(disks.begin(), disks.end(), [&](const DiskInfo& disk) { return disk.name == name; });
    if (found == disks.end()) throw std::runtime_error("no disk " + name);
    return *found;
}

// A machine with a system disk, a card in a USB reader, an SD slot, a USB hard disk and an internal data disk.
class DrivesTest : public ::testing::Test {
protected:
    DrivesTest() {
        tree_.AddDisk("sda", 500 * kGiB, false, Bus::Internal);
        tree_.Mount(tree_.AddPartition("sda", 1, 400 * kGiB), "/", "ext4");
        // The root mount and this swap area both mark sda as a system disk; later tests show that
        // either one is enough.
        tree_.AddSwap("/dev/" + tree_.AddPartition("sda", 2, 8 * kGiB));
        tree_.AddDisk("sdb", 8 * kGiB, true, Bus::Usb);
        tree_.Mount(tree_.AddPartition("sdb", 1, 70 * kMiB), "/media/user/CARD");
        // Left unmounted, so that the card has two partitions but only one mount point, and the
        // lists must show one entry for it.
        tree_.AddPartition("sdb", 2, 7 * kGiB);
        tree_.AddLabel("sdb1", "CARD 01");
        tree_.AddDisk("sdc", 2000 * kGiB, false, Bus::Usb);
        tree_.Mount(tree_.AddPartition("sdc", 1, 2000 * kGiB), "/media/user/My Passport", "exfat");
        tree_.AddDisk("sdd", 1000 * kGiB, false, Bus::Internal);
        tree_.Mount(tree_.AddPartition("sdd", 1, 1000 * kGiB), "/mnt/data", "ext4");
        // Added with the same flag and bus as the internal disk sdd, yet expected to be removable;
        // a reading that went by these two alone would fail.
        tree_.AddDisk("mmcblk0", 32 * kGiB, false, Bus::Internal);
        tree_.Mount(tree_.AddPartition("mmcblk0", 1, 171 * kMiB), "/media/user/SDCARD");
        // Neither the loop device nor the tmpfs mount below may turn up as a disk.
        tree_.AddDisk("loop0", 100 * kMiB, false, Bus::Internal);
        tree_.MountVirtual("tmpfs", "/run", "tmpfs");
    }

    // The temporary folder takes the place of the file system root. programFolder is where the
    // program is taken to run from, and the disk below it counts as a system disk; the default
    // lies on the root mount and so adds no disk besides sda.
    std::vector<DiskInfo> Read(const std::string& programFolder = "/opt/vantor2") {
        return ReadDisks(DriveTree{folder_.path(), programFolder});
    }

    // Must stay before tree_, whose initializer uses its path: members are built in the order of
    // their declaration.
    testsupport::TempFolder folder_;
    testsupport::FakeDriveTree tree_{folder_.path()};
};

TEST_F(DrivesTest, ReadsEachDisksFactsInDiskNumberOrder) {
    const auto disks = Read();
    std::vector<std::string> names;
    for (const DiskInfo& disk : disks) names.push_back(disk.name);
    // mmcblk0 comes after the sd disks although its name sorts before theirs, so sdd has number 3
    // and mmcblk0 number 4.
    EXPECT_EQ(names, (std::vector<std::string>{"sda", "sdb", "sdc", "sdd", "mmcblk0"}));
    for (size_t i = 0; i < disks.size(); ++i) EXPECT_EQ(disks[i].diskNumber, static_cast<int>(i)) << disks[i].name;

    const DiskInfo& card = Disk(disks, "sdb");
    EXPECT_TRUE(card.removable);
    EXPECT_TRUE(card.usb);
    EXPECT_FALSE(card.holdsSystem);
    EXPECT_EQ(card.sizeBytes, 8 * kGiB);
    EXPECT_EQ(card.partitionCount, 2);
    // A wrong count has to end the test here, because the lines below index both volumes.
    ASSERT_EQ(card.volumes.size(), 2u);
    EXPECT_EQ(card.volumes[0].deviceName, "sdb1");
    EXPECT_EQ(card.volumes[0].mountPoint, "/media/user/CARD");
    EXPECT_EQ(card.volumes[0].sizeBytes, 70 * kMiB);
    EXPECT_EQ(card.volumes[0].label, "CARD 01");
    // An unmounted partition is still a volume, with an empty mount point.
    EXPECT_EQ(card.volumes[1].mountPoint, "");

    const DiskInfo& slot = Disk(disks, "mmcblk0");
    EXPECT_TRUE(slot.removable);
    EXPECT_FALSE(slot.usb);
    // A disk name that ends in a digit gets a p before the partition number, hence mmcblk0p1 but
    // sdb1.
    EXPECT_EQ(slot.volumes.at(0).deviceName, "mmcblk0p1");
    // Removable and usb are separate facts: sdc is a USB disk that is not removable, and the slot
    // above is removable without being on USB.
    EXPECT_FALSE(Disk(disks, "sdc").removable);
    EXPECT_TRUE(Disk(disks, "sdc").usb);
    EXPECT_FALSE(Disk(disks, "sdd").usb);
    EXPECT_TRUE(Disk(disks, "sda").holdsSystem);
    EXPECT_FALSE(Disk(disks, "sdd").holdsSystem);
}

// A root text is the mount point with a closing slash. sda is left out as the system disk, and sdd
// as a fixed internal disk, although /mnt/data is mounted.
TEST_F(DrivesTest, RemovableVolumesAndFixedUsbVolumesGoToTheirOwnLists) {
    const DriveLists lists = ListDrives(Read(), false);
    EXPECT_EQ(RootTexts(lists.removable), (std::vector<std::string>{"/media/user/CARD/", "/media/user/SDCARD/"}));
    EXPECT_EQ(RootTexts(lists.local), (std::vector<std::string>{"/media/user/My Passport/"}));
    EXPECT_EQ(lists.removable[0].diskName, "sdb");
    // The number belongs to the disk and not to the place in the list: sdb comes first here but
    // has number 1, after sda with 0.
    EXPECT_EQ(lists.removable[0].diskNumber, 1);
    EXPECT_EQ(lists.removable[0].label, "CARD 01");
    EXPECT_EQ(lists.local[0].diskNumber, 2);
}

// A disk listed whole is named by its device path, with no closing slash. sde and sdf are both
// blank, and the bus alone decides that only sde is offered.
TEST_F(DrivesTest, DiskWithoutPartitionsIsListedWholeOnlyOnUsb) {
    tree_.AddDisk("sde", 64 * kGiB, false, Bus::Usb);
    tree_.AddDisk("sdf", 256 * kGiB, false, Bus::Internal);
    const auto disks = Read();
    EXPECT_EQ(Disk(disks, "sde").partitionCount, 0);
    EXPECT_EQ(RootTexts(ListDrives(disks, false).local),
              (std::vector<std::string>{"/media/user/My Passport/", "/dev/sde"}));
}

// A size of 0 stands for a reader with no medium. The second argument of ListDrives forces such a
// reader into the list.
TEST_F(DrivesTest, ReaderWithoutMediumIsListedOnlyWhenForced) {
    tree_.AddDisk("sde", 0, true, Bus::Usb);
    const auto disks = Read();
    EXPECT_EQ(Disk(disks, "sde").sizeBytes, 0u);
    EXPECT_EQ(ListDrives(disks, false).removable.size(), 2u);
    // Entries follow the order of the disks, so the forced reader stands between the volumes of
    // sdb and mmcblk0 and not at the end.
    EXPECT_EQ(RootTexts(ListDrives(disks, true).removable),
              (std::vector<std::string>{"/media/user/CARD/", "/dev/sde", "/media/user/SDCARD/"}));
}

// Each added disk has its own reason to be held back: sde is mounted at /usr, sdf carries /home
// through a mapped device, sdg has swap on a partition, sdh holds the program's folder, and sdi is
// swap as a whole.
TEST_F(DrivesTest, DisksHoldingTheSystemSwapOrTheProgramAreNeverOffered) {
    tree_.AddDisk("sde", 16 * kGiB, true, Bus::Usb);  // a live system stick
    tree_.Mount(tree_.AddPartition("sde", 1, 16 * kGiB), "/usr", "ext4");
    tree_.AddDisk("sdf", 500 * kGiB, false, Bus::Usb);  // home on an encrypted USB disk
    // The mount table names dm-0 and not sdf1, so the way from /home back to sdf leads through the
    // holders of the partition.
    tree_.AddHolder(tree_.AddPartition("sdf", 1, 500 * kGiB), "dm-0");
    tree_.Mount("dm-0", "/home", "ext4");
    tree_.AddDisk("sdg", 32 * kGiB, false, Bus::Usb);
    tree_.AddSwap("/dev/" + tree_.AddPartition("sdg", 1, 32 * kGiB));
    tree_.AddDisk("sdh", 32 * kGiB, true, Bus::Usb);
    // Nothing in this mount itself points to the system; the disk counts only because the folder
    // passed to Read lies below it.
    tree_.Mount(tree_.AddPartition("sdh", 1, 32 * kGiB), "/media/user/APPS");
    tree_.AddDisk("sdi", 32 * kGiB, false, Bus::Usb);  // blank, but holds the system's swap whole
    tree_.AddSwap("/dev/sdi");

    const auto disks = Read("/media/user/APPS/vantor2");
    for (const char* name : {"sda", "sde", "sdf", "sdg", "sdh", "sdi"})
        EXPECT_TRUE(Disk(disks, name).holdsSystem) << name;
    // Even a forced listing must hold these disks back, so only the volumes from the fixture
    // remain.
    const DriveLists lists = ListDrives(disks, true);
    EXPECT_EQ(RootTexts(lists.removable), (std::vector<std::string>{"/media/user/CARD/", "/media/user/SDCARD/"}));
    EXPECT_EQ(RootTexts(lists.local), (std::vector<std::string>{"/media/user/My Passport/"}));
}

// The mount table writes a blank as the octal escape 040. Left undecoded, the mount point and the
// root text would name a folder that does not exist.
TEST_F(DrivesTest, EscapedBlanksInMountPointsAreRestored) {
    tree_.AddDisk("sde", 8 * kGiB, true, Bus::Usb);
    tree_.Mount(tree_.AddPartition("sde", 1, 8 * kGiB), "/media/user/NO NAME");
    const auto disks = Read();
    EXPECT_EQ(Disk(disks, "sde").volumes.at(0).mountPoint, "/media/user/NO NAME");
    EXPECT_EQ(ListDrives(disks, false).removable.at(1).rootText, "/media/user/NO NAME/");
}

// Mount points match with or without the closing slash, but only in full: /media/user/ is the
// parent of several mount points and still finds no disk.
TEST_F(DrivesTest, FindsTheDiskOfARootText) {
    tree_.AddDisk("sde", 64 * kGiB, false, Bus::Usb);
    const auto disks = Read();
    struct Case {
        const char* root;
        const char* disk;
    } cases[] = {{"/media/user/CARD/", "sdb"}, {"/media/user/CARD", "sdb"},  {"/media/user/My Passport/", "sdc"},
                 {"/dev/sde", "sde"},          {"/media/user/", nullptr},    {"/dev/sdz", nullptr},
                 {"", nullptr}};
    for (const Case& c : cases) {
        const DiskInfo* disk = DiskOfRoot(disks, c.root);
        if (c.disk) {
            ASSERT_NE(disk, nullptr) << c.root;
            EXPECT_EQ(disk->name, c.disk) << c.root;
        } else {
            EXPECT_EQ(disk, nullptr) << c.root;
        }
    }
}

// The size is that of the partition and not of the disk: 70 MiB for sdb1, on a disk of 8 GiB.
TEST_F(DrivesTest, FindsTheVolumeOfARootTextWithItsPartitionSize) {
    const auto disks = Read();
    const DriveVolume* card = VolumeOfRoot(disks, "/media/user/CARD/");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->deviceName, "sdb1");
    EXPECT_EQ(card->sizeBytes, 70 * kMiB);
    EXPECT_EQ(VolumeOfRoot(disks, "/media/user/SDCARD")->sizeBytes, 171 * kMiB);
    EXPECT_EQ(VolumeOfRoot(disks, "/dev/sdb"), nullptr);  // a whole disk has no volume
    EXPECT_EQ(VolumeOfRoot(disks, "/media/user/"), nullptr);
}

// A root text that begins with /dev/ need not be a device path. A lookup that took it for one
// without trying the mount points would miss this volume.
TEST_F(DrivesTest, VolumeMountedBelowDevIsFoundByItsMountPoint) {
    tree_.AddDisk("sde", 8 * kGiB, true, Bus::Usb);
    tree_.Mount(tree_.AddPartition("sde", 1, 80 * kMiB), "/dev/shm/CARD");
    const auto disks = Read();
    EXPECT_EQ(DiskOfRoot(disks, "/dev/shm/CARD/")->name, "sde");
    EXPECT_EQ(VolumeOfRoot(disks, "/dev/shm/CARD/")->deviceName, "sde1");
}

// sysfs entries that cannot be looked at (a link loop gives ELOOP) are passed over; the walk neither throws on
// the device-event thread nor loses the disks around them.
TEST_F(DrivesTest, OddSysfsEntriesArePassedOver) {
    const char* const links[] = {
        "sys/block/sdb/sdb9",     // an entry of the disk that may be a partition
        "sys/block/sdb/holders",  // the devices built on the disk
        "sys/fs/btrfs",           // the btrfs volumes
        "dev/disk/by-label",      // the labels
    };
    for (const char* link : links) {
        SCOPED_TRACE(link);
        // A new tree for each link, so that the damage done for one case does not reach the next.
        testsupport::TempFolder folder;
        testsupport::FakeDriveTree tree(folder.path());
        tree.AddDisk("sda", 500 * kGiB, false, Bus::Internal);
        tree.Mount(tree.AddPartition("sda", 1, 500 * kGiB), "/", "ext4");
        tree.AddDisk("sdb", 8 * kGiB, true, Bus::Usb);
        tree.Mount(tree.AddPartition("sdb", 1, 70 * kMiB), "/media/user/CARD");
        const std::filesystem::path path = folder / link;
        // create_symlink fails on a path that exists, so the old entry goes first; the parent
        // folder is made in case the tree has none.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path.parent_path());
        // The target is the link's own file name, which is resolved in the link's folder, so the
        // link points to itself and following it fails.
        std::filesystem::create_symlink(path.filename(), path);

        std::vector<DiskInfo> disks;
        // The program folder is empty here, so sda has to be recognised by its root mount alone.
        ASSERT_NO_THROW(disks = ReadDisks(DriveTree{folder.path(), {}}));
        EXPECT_TRUE(Disk(disks, "sda").holdsSystem);
        EXPECT_EQ(RootTexts(ListDrives(disks, false).removable), std::vector<std::string>{"/media/user/CARD/"});
        // Only the absence of an exception is checked, not what is reported.
        ASSERT_NO_THROW(ReadDiskUse("sdb", folder.path()));
    }
}

// Called without a tree, ReadDisks must give an empty list while the variable is set, whatever
// disks the machine has.
TEST(RunningSystemDrives, NoneWhileDevicesAreForbidden) {
    testsupport::ScopedEnv forbidden("VANTOR2_NO_DEVICES", "1");
    EXPECT_TRUE(ReadDisks().empty());
}

// Without the mount table nothing shows which disk the system runs from, so the disk counts as
// holding it, and even a forced listing leaves it out.
TEST(DrivesWithoutTablesTest, UnreadableMountTableOffersNothing) {
    testsupport::TempFolder folder;
    testsupport::FakeDriveTree tree(folder.path());
    tree.AddDisk("sdb", 8 * kGiB, true, Bus::Usb);
    tree.Mount(tree.AddPartition("sdb", 1, 8 * kGiB), "/media/user/CARD");
    std::filesystem::remove(folder / "proc/self/mountinfo");
    const auto disks = ReadDisks(DriveTree{folder.path(), {}});
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_TRUE(disks[0].holdsSystem);
    EXPECT_TRUE(ListDrives(disks, true).removable.empty());
}

}  // namespace
}  // namespace platform
