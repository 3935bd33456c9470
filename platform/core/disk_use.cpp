/*
 * Gathers what uses a whole disk from sysfs, the udev database, the mount table and the swap
 * table. ReadDiskUse first lists the disk, its partitions, the devices stacked on them and their
 * btrfs siblings, then matches file-system types, mounts and swap areas against that list. The
 * list must therefore be complete before the matching starts. A result whose known flag stays
 * false counts both as in use and as holding the system.
 */
#include "platform/core/disk_use.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

#include "platform/core/folder_path.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

struct TreeDevice {
    std::string name;
    std::string number;  // "major:minor"; empty when unknown
};

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The disk, its partitions and every device built on them (holders are always whole devices).
void CollectDeviceTree(const fs::path& root, const fs::path& sysDir, const std::string& name,
                       std::vector<TreeDevice>& devices, bool& member, int depth) {
    // The depth limit ends the recursion even if the folders lead back to themselves. A device
    // reached by two ways, such as an array over two partitions of this disk, is listed twice;
    // that does no harm, as the look-ups only ask whether some entry matches.
    if (depth > 8 || !IsPlainDeviceName(name)) return;
    devices.push_back({name, FirstLine(sysDir / "dev")});
    for (const fs::directory_entry& holder : FolderEntries(sysDir / "holders")) {
        member = true;
        std::string holderName = holder.path().filename().string();
        CollectDeviceTree(root, root / "sys/block" / holderName, holderName, devices, member, depth + 1);
    }
    for (const fs::directory_entry& entry : FolderEntries(sysDir)) {
        std::error_code error;
        if (fs::exists(entry.path() / "partition", error))
            CollectDeviceTree(root, entry.path(), entry.path().filename().string(), devices, member, depth + 1);
    }
}

bool InTree(const std::vector<TreeDevice>& devices, const std::string& name) {
    return std::any_of(devices.begin(), devices.end(), [&](const TreeDevice& device) { return device.name == name; });
}

// A btrfs file system spread over several devices is mounted from one of them: the others count as holding it.
void AddBtrfsSiblings(const fs::path& root, std::vector<TreeDevice>& devices, bool& member) {
    for (const fs::directory_entry& fileSystem : FolderEntries(root / "sys/fs/btrfs")) {
        std::vector<std::string> names;
        for (const fs::directory_entry& device : FolderEntries(fileSystem.path() / "devices"))
            names.push_back(device.path().filename().string());
        // A file system on a single device has no siblings to add, and one with no device in the
        // list does not concern this disk.
        if (names.size() < 2 || std::none_of(names.begin(), names.end(), [&](auto& n) { return InTree(devices, n); }))
            continue;
        member = true;
        for (const std::string& name : names) {
            // A sibling is added without its number, so its mounts and swap are matched by name
            // alone and no udev type is looked up for it.
            if (!InTree(devices, name)) devices.push_back({name, {}});
        }
    }
}

// The file-system type udev found on a device ("vfat", "LVM2_member", "zfs_member", ...); empty when unknown.
std::string UdevFileSystemType(const fs::path& root, const std::string& number) {
    // The number is part of the file name: "8:17" leads to run/udev/data/b8:17.
    if (number.empty()) return {};
    std::ifstream data(root / "run/udev/data" / ("b" + number));
    constexpr std::string_view kKey = "E:ID_FS_TYPE=";
    std::string line;
    while (std::getline(data, line)) {
        if (line.starts_with(kKey)) return line.substr(kKey.size());
    }
    return {};
}

bool MountIsInTree(const MountEntry& mount, const std::vector<TreeDevice>& devices) {
    return std::any_of(devices.begin(), devices.end(),
                       [&](const TreeDevice& device) { return MountIsOfDevice(mount, device.name, device.number); });
}

// Swap counts when its device is in the list, or when the swap file lies on one of the disk's own
// mounts. treeMounts must already hold all of those mounts, or a swap file on the disk would be
// missed.
bool SwapIsOnTree(const fs::path& root, const std::vector<MountEntry>& mounts,
                  const std::vector<MountEntry>& treeMounts,
                  const std::vector<TreeDevice>& devices) {
    std::ifstream swaps(root / "proc/swaps");
    std::string line;
    std::getline(swaps, line);  // column titles
    while (std::getline(swaps, line)) {
        std::istringstream fields(line);
        std::string field;
        if (!(fields >> field)) continue;
        const std::string path = UnescapeMountField(field);
        const std::string device = DeviceNameOfPath(path, root);
        if (!device.empty()) {
            if (InTree(devices, device)) return true;
            continue;
        }
        // A swap file: the disk of the file system that holds it.
        const MountEntry* holder = MountHolding(mounts, path);
        // Mounts are compared by id, since treeMounts holds copies and the holder points into the
        // full table.
        if (holder && std::any_of(treeMounts.begin(), treeMounts.end(),
                                  [&](const MountEntry& mount) { return mount.id == holder->id; }))
            return true;
    }
    return false;
}

}  // namespace

bool IsPlainDeviceName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool IsSystemMountPoint(const std::string& mountPoint) {
    static const std::string_view systemRoots[] = {"/boot", "/usr", "/var", "/home", "/opt",
                                                   "/srv",  "/etc", "/root", "/tmp"};
    if (mountPoint == "/") return true;
    // The character after the root must be a slash: "/boot/efi" counts as below "/boot", while
    // "/bootstrap" does not.
    return std::any_of(std::begin(systemRoots), std::end(systemRoots), [&](std::string_view root) {
        return mountPoint == root || (mountPoint.starts_with(root) && mountPoint[root.size()] == '/');
    });
}

bool MountIsOfDevice(const MountEntry& mount, const std::string& deviceName, const std::string& number) {
    // A mount with major 8 and minor 17 matches the text "8:17". Major 0 belongs to file systems
    // without a block device number of their own, as btrfs reports, so these are matched only by
    // the device they were mounted from.
    if (mount.devMajor != 0 && number == std::to_string(mount.devMajor) + ":" + std::to_string(mount.devMinor))
        return true;
    return !mount.sourceDevice.empty() && mount.sourceDevice == deviceName;
}

DiskUse ReadDiskUse(const std::string& wholeDiskName, const std::vector<MountEntry>& mounts, const fs::path& root) {
    DiskUse use;
    const fs::path sysDir = root / "sys/block" / wholeDiskName;
    std::error_code error;
    if (!IsPlainDeviceName(wholeDiskName) || !fs::exists(sysDir, error)) return use;
    // From here on the disk is known. The return above leaves the flag false, which makes InUse
    // and HoldsSystem both true.
    use.known = true;

    std::vector<TreeDevice> devices;
    CollectDeviceTree(root, sysDir, wholeDiskName, devices, use.member, 0);
    AddBtrfsSiblings(root, devices, use.member);
    bool zfsMember = false;
    for (const TreeDevice& device : devices) {
        const std::string type = UdevFileSystemType(root, device.number);
        // The type is checked as well as the holders, so a disk or partition marked as a member
        // counts even while nothing is built on it.
        if (type.ends_with("_member")) use.member = true;
        if (type == "zfs_member") zfsMember = true;
    }

    for (const MountEntry& mount : mounts) {
        const bool onDisk = MountIsInTree(mount, devices);
        if (onDisk) use.mounts.push_back(mount);
        // A pool's file systems name no device: a ZFS member counts as holding any system folder on ZFS.
        if ((onDisk || (zfsMember && mount.fsType == "zfs")) && IsSystemMountPoint(mount.mountPoint))
            use.systemVolume = true;
    }
    // This comes after the loop because it needs use.mounts complete.
    use.swap = SwapIsOnTree(root, mounts, use.mounts, devices);
    return use;
}

DiskUse ReadDiskUse(const std::string& wholeDiskName, const fs::path& root) {
    auto mounts = ReadMountTable(root);
    // An unreadable mount table gives the default result, not one without mounts, which could pass
    // for an idle disk.
    if (!mounts) return {};
    return ReadDiskUse(wholeDiskName, *mounts, root);
}

}  // namespace platform
