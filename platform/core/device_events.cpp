/*
 * Turns changes of block devices and mounts into posted window messages. Start opens the sources,
 * takes a first look at the disks and hands it to the thread. Run sleeps on the sources, reads the
 * disks afresh after a device or mount event, posts what differs from the last look and keeps the
 * new one for the next comparison. Stop wakes the thread through an eventfd and joins it before
 * closing the descriptors it polls.
 */
#include "platform/core/device_events.h"

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>

#include "platform/core/program_folder.h"
#include "platform/core/raw_disk.h"

namespace platform {

namespace {

std::set<std::string> RemovableRoots(const std::vector<DiskInfo>& disks) {
    std::set<std::string> roots;
    for (const DriveEntry& entry : ListDrives(disks, false).removable) roots.insert(entry.rootText);
    return roots;
}

bool Missing(const std::set<std::string>& from, const std::set<std::string>& in) {
    return std::any_of(from.begin(), from.end(), [&](const std::string& root) { return !in.contains(root); });
}

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

// Compares the root texts of the removable list, built without force so that only mounted volumes
// count. With /media/a/ before and /media/b/ after, both tests hold and removal is listed before
// arrival; a volume exchanged under the same root text shows only as changed nodes.
std::vector<uintptr_t> DeviceChangeEvents(const std::vector<DiskInfo>& before, const std::vector<DiskInfo>& after) {
    const std::set<std::string> oldRoots = RemovableRoots(before);
    const std::set<std::string> newRoots = RemovableRoots(after);
    std::vector<uintptr_t> events;
    if (Missing(oldRoots, newRoots)) events.push_back(kDeviceRemoveComplete);
    if (Missing(newRoots, oldRoots)) events.push_back(kDeviceArrival);
    if (events.empty()) events.push_back(kDevNodesChanged);
    return events;
}

DeviceEventWorker::DeviceEventWorker(MessageTarget& target, DriveTree tree) : target_(target), tree_(std::move(tree)) {}

DeviceEventWorker::DeviceEventWorker(MessageTarget& target)
    : DeviceEventWorker(target, DriveTree{"/", ExecutableFolder()}) {}

DeviceEventWorker::~DeviceEventWorker() { Stop(); }

bool DeviceEventWorker::Start() {
    if (DeviceNodesForbidden() || thread_.Running()) return false;
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The kernel marks the mount table with POLLPRI whenever a mount comes or goes.
    mountTableFd_ = open((tree_.root / "proc/self/mountinfo").c_str(), O_RDONLY | O_CLOEXEC);
    udev_ = udev_new();
    if (udev_) monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ && (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "block", nullptr) < 0 ||
                     udev_monitor_enable_receiving(monitor_) < 0)) {
        monitor_ = udev_monitor_unref(monitor_);
    }
    // The disks are read once the sources are open, so a change made during that read still wakes
    // the thread. Either the monitor or the mount table is enough to start with, but the stop
    // descriptor is required.
    if (stopFd_ < 0 || (mountTableFd_ < 0 && !monitor_) ||
        !thread_.Start([this, disks = ReadDisks(tree_)]() mutable { Run(std::move(disks)); })) {
        CloseSources();
        return false;
    }
    return true;
}

// An open stop descriptor doubles as the mark of a started worker, so a second Stop, or one
// without a Start, does nothing.
void DeviceEventWorker::Stop() {
    if (stopFd_ < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(stopFd_, &one, sizeof one);
    thread_.WaitFinished(kWaitForever);
    CloseSources();
}

void DeviceEventWorker::Run(std::vector<DiskInfo> disks) {
    // poll skips an entry with a negative descriptor and leaves its revents at 0, so a missing
    // monitor or mount table needs no case of its own.
    pollfd sources[] = {{stopFd_, POLLIN, 0},
                        {monitor_ ? udev_monitor_get_fd(monitor_) : -1, POLLIN, 0},
                        {mountTableFd_, POLLPRI, 0}};
    for (;;) {
        if (poll(sources, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (sources[0].revents != 0) return;
        if (sources[1].revents != 0) DrainMonitor();
        if (sources[1].revents == 0 && sources[2].revents == 0) continue;
        std::vector<DiskInfo> now = ReadDisks(tree_);
        for (uintptr_t event : DeviceChangeEvents(disks, now)) target_.Post(WM_DEVICECHANGE, event, 0);
        disks = std::move(now);
    }
}

// A card brings several events at once (disk, partitions, changes); one look at the disks answers them all.
void DeviceEventWorker::DrainMonitor() {
    while (udev_device* device = udev_monitor_receive_device(monitor_)) udev_device_unref(device);
}

void DeviceEventWorker::CloseSources() {
    CloseFd(stopFd_);
    CloseFd(mountTableFd_);
    if (monitor_) monitor_ = udev_monitor_unref(monitor_);
    if (udev_) udev_ = udev_unref(udev_);
}

}  // namespace platform
