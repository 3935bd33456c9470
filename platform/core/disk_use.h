// What keeps a whole disk in use, read from the kernel's tables below a root folder ("/" on a running system, a
// fake tree in tests). This is the one rule that decides whether a disk may be written or offered: the drive
// lists leave out disks that hold the system, and the raw-disk layer refuses to write disks in use.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/mount_table.h"

namespace platform {

struct DiskUse {
    bool known = false;  // false when the disk or the mount table could not be read: then assume the worst
    // Mounts of the disk, of its partitions and of every device built on them (device-mapper, RAID, the other
    // devices of a multi-device btrfs).
    std::vector<MountEntry> mounts;
    bool swap = false;    // swap on one of those devices, or a swap file on one of their file systems
    bool member = false;  // a device built on it, or an LVM, RAID, ZFS or multi-device btrfs member
    bool systemVolume = false;  // one of the mounts is a system folder (/, /boot, /usr, /home, ...)

    bool InUse() const { return !known || !mounts.empty() || swap || member; }
    bool HoldsSystem() const { return !known || systemVolume || swap; }
};

// mounts: the mount table read from the same root (ReadMountTable).
DiskUse ReadDiskUse(const std::string& wholeDiskName, const std::vector<MountEntry>& mounts,
                    const std::filesystem::path& root);
// Reads the mount table too; unknown when it cannot be read.
DiskUse ReadDiskUse(const std::string& wholeDiskName, const std::filesystem::path& root = "/");

// A mount point at or below one of the folders the running system lives in.
bool IsSystemMountPoint(const std::string& mountPoint);
// A kernel block-device name without path parts ("sdb", not "../sdb").
bool IsPlainDeviceName(const std::string& name);

// True when the mount is of the named block device (by device number or by the device it was mounted from).
// number: the "major:minor" text of the device's sysfs "dev" file.
bool MountIsOfDevice(const MountEntry& mount, const std::string& deviceName, const std::string& number);

}  // namespace platform
