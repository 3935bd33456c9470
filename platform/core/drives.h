// Disks and their volumes for the drive lists: removable disks (card readers, SD slots, USB sticks) and disks on
// USB, read from /sys/block, /proc/self/mountinfo and /dev/disk/by-label below a root folder ("/" on a running
// system, a fake tree in tests). Disks are numbered as the raw-disk layer numbers them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct DriveVolume {
    std::string deviceName;  // "sdb1"; the disk's own name for a file system on the whole disk
    std::string mountPoint;  // empty when it is not mounted
    uint64_t sizeBytes = 0;
    std::string label;       // empty when it has none
    int partitionNumber = 0;  // 0 for a file system on the whole disk
};

struct DiskInfo {
    std::string name;               // whole-disk name, "sdb"
    std::optional<int> diskNumber;  // none beyond the numbers the raw-disk layer addresses
    bool removable = false;         // removable medium, or an SD slot
    bool usb = false;               // attached through USB
    uint64_t sizeBytes = 0;         // 0 for a reader without medium
    int partitionCount = 0;
    // Holds /, /boot, /usr, /home or another system folder, swap, or the program folder: never offered.
    bool holdsSystem = false;
    bool holdsProgramFolder = false;  // one of the reasons for holdsSystem
    // Its partitions in order, or the disk itself when a file system is mounted straight from it.
    std::vector<DriveVolume> volumes;
};

// Where the tables are read, and the program folder whose disk is never offered.
struct DriveTree {
    std::filesystem::path root = "/";
    std::filesystem::path programFolder;
};

// Every whole disk of the raw-disk layer's table, in disk-number order.
std::vector<DiskInfo> ReadDisks(const DriveTree& tree);
// The running system's disks (the program folder from ExecutableFolder); none while devices are forbidden
// (VANTOR2_NO_DEVICES), so that a run that may not touch devices offers none of them either.
std::vector<DiskInfo> ReadDisks();

struct DriveEntry {
    std::string rootText;  // mount point + "/", or "/dev/NAME" for a whole disk
    std::string diskName;
    int diskNumber = -1;
    std::string label;     // of a volume; empty for a whole disk
};

struct DriveLists {
    std::vector<DriveEntry> removable;  // volumes of removable disks; with force also those without a volume
    std::vector<DriveEntry> local;      // volumes of fixed USB disks, then USB disks without partitions
};

// Only disks with a number that hold no system are listed. force also lists removable disks without a mounted
// volume (a reader without medium, a card whose file system is not mounted) by their whole disk.
DriveLists ListDrives(const std::vector<DiskInfo>& disks, bool force);

// The root text of a mounted volume: its mount point with a trailing "/".
std::string VolumeRootText(const std::string& mountPoint);

// The disk of a drive root text (a volume's mount point, with or without the trailing "/", or "/dev/NAME").
const DiskInfo* DiskOfRoot(const std::vector<DiskInfo>& disks, const std::string& rootText);
// The mounted volume of a drive root text; null for a whole disk or a root that is no volume's.
const DriveVolume* VolumeOfRoot(const std::vector<DiskInfo>& disks, const std::string& rootText);

}  // namespace platform
