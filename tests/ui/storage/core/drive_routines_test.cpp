#include "ui/storage/core/drive_routines.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/drive_tree/fake_drive_tree.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::Bus;

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

// The system disk 0, a USB card reader 1 with a 512 MiB card, an 8 GB USB stick 2 and an internal data disk 3;
// the two removable volumes are mounted at real folders so that their files can be looked at.
class DriveRoutinesTest : public ::testing::Test {
protected:
    DriveRoutinesTest() {
        tree_.AddDisk("sda", 500 * kGiB, false, Bus::Internal);
        tree_.Mount(tree_.AddPartition("sda", 1, 400 * kGiB), "/", "ext4");
        tree_.AddDisk("sdb", 512 * kMiB, true, Bus::Usb);
        tree_.Mount(tree_.AddPartition("sdb", 1, 512 * kMiB), card_.string());
        tree_.AddDisk("sdc", 8 * kGiB, true, Bus::Usb);
        tree_.Mount(tree_.AddPartition("sdc", 1, 8 * kGiB), stick_.string());
        tree_.AddDisk("sdd", 1000 * kGiB, false, Bus::Internal);
        std::filesystem::create_directories(card_);
        std::filesystem::create_directories(stick_);
    }

    std::vector<platform::DiskInfo> Disks() { return platform::ReadDisks({folder_.path(), "/opt/vantor2"}); }

    testsupport::TempFolder folder_;
    testsupport::FakeDriveTree tree_{folder_.path()};
    std::filesystem::path card_ = folder_.path() / "media" / "CARD";
    std::filesystem::path stick_ = folder_.path() / "media" / "STICK";
};

TEST_F(DriveRoutinesTest, DiskNumbersOfRootsTheUsbBusAndTheSystemDisk) {
    const auto disks = Disks();
    int number = -7;
    EXPECT_EQ(GetDeviceNumber(disks, card_.string() + "/", number), 1);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(GetDeviceNumber(disks, "/dev/sdd", number), 1);
    EXPECT_EQ(number, 3);
    number = -7;
    EXPECT_EQ(GetDeviceNumber(disks, "/media/nowhere/", number), 0);  // no volume: the number stays
    EXPECT_EQ(number, -7);

    EXPECT_TRUE(IsUsbPhysicalDrive(disks, 1));
    EXPECT_FALSE(IsUsbPhysicalDrive(disks, 3));
    EXPECT_FALSE(IsUsbPhysicalDrive(disks, 9));
    EXPECT_EQ(SystemDiskNumber(disks), 0);
}

TEST_F(DriveRoutinesTest, RecordingsAreExpectedOnBigVolumesOrBesideRawFiles) {
    const std::string cardRoot = card_.string() + "/";
    EXPECT_FALSE(ProbeDriveRecordings(Disks(), cardRoot));  // 512 MiB and no raw file

    std::filesystem::create_directories(card_ / "DCIM");
    std::ofstream(card_ / "DCIM" / "00000001.RAW");  // the name's end is compared as it stands
    EXPECT_FALSE(ProbeDriveRecordings(Disks(), cardRoot));
    std::ofstream(card_ / "DCIM" / "00000001.raw");
    EXPECT_TRUE(ProbeDriveRecordings(Disks(), cardRoot));

    EXPECT_TRUE(ProbeDriveRecordings(Disks(), stick_.string() + "/"));  // 8 GB, empty
    EXPECT_FALSE(ProbeDriveRecordings(Disks(), "/media/nowhere/"));
}

}  // namespace
