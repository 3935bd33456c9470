/*
 * Checks which device messages follow from two successive disk lists, and how the worker that
 * posts such messages starts and stops. The first part compares plain values and needs no thread;
 * the second runs real workers on a fake drive tree with a recording target.
 */
#include "platform/core/device_events.h"

#include <gtest/gtest.h>

#include "tests/support/drive_tree/fake_drive_tree.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

// A disk with one volume, numbered and offered unless it holds the system.
DiskInfo Disk(const std::string& name, const std::string& mountPoint, bool removable = true, bool system = false) {
    DiskInfo disk;
    disk.name = name;
    disk.diskNumber = 1;
    disk.removable = removable;
    disk.usb = true;
    disk.sizeBytes = 8ull << 30;
    disk.partitionCount = 1;
    disk.holdsSystem = system;
    // The volume is named after the disk, so "sdb" gets "sdb1". An empty mount point stands for a
    // volume that is not mounted.
    disk.volumes.push_back({name + "1", mountPoint, 8ull << 30, ""});
    return disk;
}

TEST(DeviceChangeEventsTest, ArrivalAndRemovalFollowTheRemovableVolumes) {
    const DiskInfo card = Disk("sdb", "/media/user/CARD");
    const DiskInfo unmountedCard = Disk("sdb", "");
    const DiskInfo otherCard = Disk("sdc", "/media/user/OTHER");
    const DiskInfo usbDisk = Disk("sdd", "/media/user/BACKUP", false);
    // Removable and mounted like a card, so only the system flag can keep it from being announced.
    const DiskInfo liveStick = Disk("sde", "/media/user/LIVE", true, true);
    DiskInfo twoVolumes = card;
    twoVolumes.volumes.push_back({"sdb2", "/media/user/CARD2", 1ull << 30, ""});
    // A reader with an empty slot: the disk is there, but with no size and no volumes.
    DiskInfo readerWithoutMedium = Disk("sdb", "");
    readerWithoutMedium.sizeBytes = 0;
    readerWithoutMedium.volumes.clear();

    using Disks = std::vector<DiskInfo>;
    using Events = std::vector<uintptr_t>;
    // Arrival and removal depend on mounted volumes of removable, non-system disks. When neither
    // applies, the result is kDevNodesChanged rather than an empty list, even for two equal lists.
    // Exchanging sdb for sdc gives the removal first and then the arrival, and a second volume on
    // a known card gives one arrival without repeating the first.
    const struct Case {
        const char* what;
        Disks before, after;
        Events events;
    } cases[] = {
        {"card mounted", {readerWithoutMedium}, {card}, {kDeviceArrival}},
        {"card mounted after its disk came", {unmountedCard}, {card}, {kDeviceArrival}},
        {"card unmounted", {card}, {unmountedCard}, {kDeviceRemoveComplete}},
        {"card pulled", {card}, {}, {kDeviceRemoveComplete}},
        {"reader plugged in", {}, {readerWithoutMedium}, {kDevNodesChanged}},
        {"nothing changed", {card}, {card}, {kDevNodesChanged}},
        {"second volume mounted", {card}, {twoVolumes}, {kDeviceArrival}},
        {"one card for another", {card}, {otherCard}, {kDeviceRemoveComplete, kDeviceArrival}},
        {"USB hard disk mounted", {}, {usbDisk}, {kDevNodesChanged}},
        {"system stick mounted", {}, {liveStick}, {kDevNodesChanged}},
    };
    for (const Case& c : cases) EXPECT_EQ(DeviceChangeEvents(c.before, c.after), c.events) << c.what;
}

class DeviceEventWorkerTest : public ::testing::Test {
protected:
    // The folder must be declared before the tree, because members are initialised in this order
    // and the tree is built from the folder's path. A worker local to a test is destroyed before
    // the target it posts to.
    testsupport::TempFolder folder_;
    testsupport::FakeDriveTree tree_{folder_.path()};
    RecordingMessageTarget target_;
};

TEST_F(DeviceEventWorkerTest, IsNotStartedWhileDevicesAreForbidden) {
    for (const char* value : {"1", "yes"}) {
        // The variable is set before the worker is made and restored at the end of each round, so
        // neither value affects the next. "yes" forbids devices just as "1" does.
        testsupport::ScopedEnv noDevices("VANTOR2_NO_DEVICES", value);
        DeviceEventWorker worker(target_, DriveTree{folder_.path(), {}});
        EXPECT_FALSE(worker.Start()) << value;
        EXPECT_FALSE(worker.Running());
    }
}

TEST_F(DeviceEventWorkerTest, StopsAndJoinsWhenAskedAndCanStartAgain) {
    // Set explicitly to "0", which permits devices, so that a value inherited from the environment
    // cannot make Start fail.
    testsupport::ScopedEnv devicesAllowed("VANTOR2_NO_DEVICES", "0");
    DeviceEventWorker worker(target_, DriveTree{folder_.path(), {}});
    ASSERT_TRUE(worker.Start());
    EXPECT_TRUE(worker.Running());
    // A second start is refused while the worker runs, but the attempt leaves the running one
    // alone, and after Stop a start succeeds again.
    EXPECT_FALSE(worker.Start());
    worker.Stop();
    EXPECT_FALSE(worker.Running());
    ASSERT_TRUE(worker.Start());
    worker.Stop();
    EXPECT_FALSE(worker.Running());
    EXPECT_TRUE(target_.TakeAll().empty());  // the fake tree never changed
}

}  // namespace
}  // namespace platform
