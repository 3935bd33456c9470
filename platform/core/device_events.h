// Device arrival and removal for the main window: a worker that watches udev's block devices and the mount table
// and posts WM_DEVICECHANGE when a removable volume is mounted or goes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/drives.h"
#include "platform/core/threads.h"
#include "platform/core/window_messages.h"

struct udev;
struct udev_monitor;

namespace platform {

inline constexpr uint32_t WM_DEVICECHANGE = 0x0219;
// Event types in wParam (lParam is always 0).
inline constexpr uintptr_t kDeviceArrival = 0x8000;         // a removable volume was mounted
inline constexpr uintptr_t kDeviceRemoveComplete = 0x8004;  // a removable volume went
inline constexpr uintptr_t kDevNodesChanged = 7;            // anything else about block devices or mounts

// The events for a change of the disks from one look to the next: removal when a volume of the removable list
// went, then arrival when one came; otherwise "nodes changed".
std::vector<uintptr_t> DeviceChangeEvents(const std::vector<DiskInfo>& before, const std::vector<DiskInfo>& after);

// Owned by the window it posts to, which starts it and stops it before it goes. Posts only, never waits on the
// window.
class DeviceEventWorker {
public:
    DeviceEventWorker(MessageTarget& target, DriveTree tree);
    explicit DeviceEventWorker(MessageTarget& target);  // the running system
    ~DeviceEventWorker();
    DeviceEventWorker(const DeviceEventWorker&) = delete;
    DeviceEventWorker& operator=(const DeviceEventWorker&) = delete;

    // False when devices are forbidden (VANTOR2_NO_DEVICES), it already runs, or neither udev nor the mount table
    // can be watched.
    bool Start();
    // Wakes the worker and joins it; nothing is posted afterwards.
    void Stop();
    bool Running() const { return thread_.Running(); }

private:
    void Run(std::vector<DiskInfo> disks);
    void DrainMonitor();
    void CloseSources();

    MessageTarget& target_;
    const DriveTree tree_;
    // Opened by Start and closed by Stop, while no thread runs; the thread only reads them.
    int stopFd_ = -1;
    int mountTableFd_ = -1;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    WorkerThread thread_;
};

}  // namespace platform
