/*
 * Reads the disks of a system tree and sorts them into the drives a user may pick. ReadDisks takes
 * the mount table and the labels once and builds a DiskInfo for each whole disk, with its
 * partitions as volumes and its use judged by ReadDiskUse. ListDrives works on that snapshot
 * alone: it drops disks that hold the system or have no number, then fills the removable and local
 * lists. DiskOfRoot and VolumeOfRoot lead from a listed root text back into the same snapshot.
 */
#include "platform/core/drives.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>

#include "platform/core/disk_use.h"
#include "platform/core/folder_path.h"
#include "platform/core/mount_table.h"
#include "platform/core/program_folder.h"
#include "platform/core/raw_disk.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kSysfsSectorBytes = 512;  // sysfs sizes count 512-byte sectors whatever the disk's own sectors

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Gives 0 when the file is missing or holds no number, which the drive lists treat as nothing to
// offer for volumes and raw USB disks. A count of 2048 gives 1048576 bytes.
uint64_t SysfsSize(const fs::path& sysDir) {
    std::ifstream in(sysDir / "size");
    uint64_t sectors = 0;
    return in >> sectors ? sectors * kSysfsSectorBytes : 0;
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// An SD slot ("mmcblk0"), not one of an eMMC's boot or replay-protected areas ("mmcblk0boot0", "mmcblk0rpmb").
bool IsSdSlot(const std::string& name) {
    constexpr std::string_view kPrefix = "mmcblk";
    return name.starts_with(kPrefix) && AllDigits(std::string_view(name).substr(kPrefix.size()));
}

// /sys/block/NAME links to the device's place in the device tree, which passes a "usbN" bus on USB.
bool IsOnUsb(const fs::path& sysLink) {
    std::error_code error;
    const fs::path target = fs::read_symlink(sysLink, error);
    if (error) return false;
    return std::any_of(target.begin(), target.end(), [](const fs::path& part) {
        const std::string text = part.string();
        // The part must be "usb" followed by digits alone, so "usb1" counts and a longer name that
        // merely starts the same way does not.
        return text.starts_with("usb") && AllDigits(std::string_view(text).substr(3));
    });
}

// udev names label links with "\xHH" in place of blanks, slashes and other unsafe bytes.
std::string DecodeLabelLink(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        // An escape needs both hex digits within the name; otherwise the backslash is kept as it
        // stands. In "CARD\x20A" the escape starts at index 4 and "20" gives a blank. Adding 3
        // moves to the last digit, the loop's own step goes on to "A", and the result is "CARD A".
        const bool escape = name.compare(i, 2, "\\x") == 0 && i + 3 < name.size() &&
                            std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
                            std::isxdigit(static_cast<unsigned char>(name[i + 3]));
        if (escape) {
            out += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
            i += 3;
            continue;
        }
        out += name[i];
    }
    return out;
}

// Device name -> label.
std::map<std::string, std::string> ReadLabels(const fs::path& root) {
    std::map<std::string, std::string> labels;
    for (const fs::directory_entry& link : FolderEntries(root / "dev/disk/by-label")) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(link.path(), linkError);
        // Only the last part of the link's target is kept, so "../../sdb1" becomes the key "sdb1",
        // the same name that ReadVolume looks up.
        if (!linkError) labels[target.filename().string()] = DecodeLabelLink(link.path().filename().string());
    }
    return labels;
}

struct Partition {
    fs::path sysDir;
    int number = 0;
};

std::vector<Partition> ReadPartitions(const fs::path& sysDir) {
    std::vector<Partition> partitions;
    for (const fs::directory_entry& entry : FolderEntries(sysDir)) {
        const fs::path numberFile = entry.path() / "partition";
        std::error_code error;
        if (!fs::exists(numberFile, error)) continue;
        std::ifstream in(numberFile);
        Partition partition{entry.path(), 0};
        in >> partition.number;
        partitions.push_back(partition);
    }
    // Sorting by number puts partition 2 before partition 10, which an order by name would not.
    // The path settles ties, such as between entries whose number could not be read and stayed 0.
    std::sort(partitions.begin(), partitions.end(), [](const Partition& a, const Partition& b) {
        return a.number != b.number ? a.number < b.number : a.sysDir < b.sysDir;
    });
    return partitions;
}

// The mount point of the device's own file system (bind mounts of a folder inside it left aside).
std::string MountPointOf(const std::vector<MountEntry>& mounts, const fs::path& sysDir) {
    const std::string name = sysDir.filename().string();
    const std::string number = FirstLine(sysDir / "dev");
    // The first matching entry of the table wins when the file system is mounted in several
    // places; an empty result means it is not mounted.
    for (const MountEntry& mount : mounts) {
        if (mount.fsRoot == "/" && MountIsOfDevice(mount, name, number)) return mount.mountPoint;
    }
    return {};
}

DriveVolume ReadVolume(const fs::path& sysDir, const std::vector<MountEntry>& mounts,
                       const std::map<std::string, std::string>& labels, int partitionNumber = 0) {
    DriveVolume volume;
    volume.partitionNumber = partitionNumber;
    volume.deviceName = sysDir.filename().string();
    volume.mountPoint = MountPointOf(mounts, sysDir);
    volume.sizeBytes = SysfsSize(sysDir);
    if (auto label = labels.find(volume.deviceName); label != labels.end()) volume.label = label->second;
    return volume;
}

// The ids are compared because use.mounts holds copies of the table's entries. A null mount is
// held by no disk.
bool HoldsMount(const DiskUse& use, const MountEntry* mount) {
    return mount && std::any_of(use.mounts.begin(), use.mounts.end(),
                                [&](const MountEntry& each) { return each.id == mount->id; });
}

DiskInfo ReadDisk(const std::string& name, const DriveTree& tree, const std::optional<std::vector<MountEntry>>& mounts,
                  const std::map<std::string, std::string>& labels) {
    const fs::path sysDir = tree.root / "sys/block" / name;
    DiskInfo disk;
    disk.name = name;
    disk.diskNumber = DiskNumberOfDevice(name, tree.root);
    disk.removable = FirstLine(sysDir / "removable") == "1" || IsSdSlot(name);
    disk.usb = IsOnUsb(sysDir);
    disk.sizeBytes = SysfsSize(sysDir);

    const std::vector<MountEntry> noMounts;
    const std::vector<MountEntry>& table = mounts ? *mounts : noMounts;
    // Without a mount table the default DiskUse stays unknown, so HoldsSystem is true and
    // ListDrives leaves the disk out.
    const DiskUse use = mounts ? ReadDiskUse(name, table, tree.root) : DiskUse{};
    const MountEntry* programMount = tree.programFolder.empty() ? nullptr : MountHolding(table, tree.programFolder);
    disk.holdsProgramFolder = HoldsMount(use, programMount);
    // The disk the program runs from is treated like a system disk, even when its mount point is
    // not a system folder.
    disk.holdsSystem = use.HoldsSystem() || disk.holdsProgramFolder;

    const std::vector<Partition> partitions = ReadPartitions(sysDir);
    disk.partitionCount = static_cast<int>(partitions.size());
    for (const Partition& partition : partitions)
        disk.volumes.push_back(ReadVolume(partition.sysDir, table, labels, partition.number));
    // A disk without partitions may carry a file system directly. It gets a volume, with partition
    // number 0, only when that is mounted, whereas partitions are listed whether mounted or not.
    if (partitions.empty()) {
        DriveVolume whole = ReadVolume(sysDir, table, labels);
        if (!whole.mountPoint.empty()) disk.volumes.push_back(whole);
    }
    return disk;
}

// The disk must have a number, as it is dereferenced here and in WholeDisk; ListDrives passes on
// only disks that have one.
std::vector<DriveEntry> MountedVolumes(const DiskInfo& disk) {
    std::vector<DriveEntry> entries;
    for (const DriveVolume& volume : disk.volumes) {
        if (!volume.mountPoint.empty() && volume.sizeBytes > 0)
            entries.push_back({VolumeRootText(volume.mountPoint), disk.name, *disk.diskNumber, volume.label});
    }
    return entries;
}

DriveEntry WholeDisk(const DiskInfo& disk) { return {"/dev/" + disk.name, disk.name, *disk.diskNumber, {}}; }

void Append(std::vector<DriveEntry>& list, const std::vector<DriveEntry>& entries) {
    list.insert(list.end(), entries.begin(), entries.end());
}

}  // namespace

std::vector<DiskInfo> ReadDisks(const DriveTree& tree) {
    // One mount table serves all the disks, so they are judged by the same state even if a mount
    // changes meanwhile. When it cannot be read, the disks are still listed but count as holding
    // the system.
    const auto mounts = ReadMountTable(tree.root);
    const auto labels = ReadLabels(tree.root);
    std::vector<DiskInfo> disks;
    for (const std::string& name : WholeDiskNames(tree.root)) disks.push_back(ReadDisk(name, tree, mounts, labels));
    return disks;
}

std::vector<DiskInfo> ReadDisks() {
    if (DeviceNodesForbidden()) return {};
    return ReadDisks(DriveTree{"/", ExecutableFolder()});
}

// Each list keeps the order of the disks. The removable flag is tested before usb, so the volumes
// of a removable USB disk go to the removable list and not to the local one.
DriveLists ListDrives(const std::vector<DiskInfo>& disks, bool force) {
    DriveLists lists;
    std::vector<const DiskInfo*> offered;
    for (const DiskInfo& disk : disks) {
        // The pointers refer to the caller's vector, which is not changed while the lists are
        // built.
        if (disk.diskNumber && !disk.holdsSystem) offered.push_back(&disk);
    }
    for (const DiskInfo* disk : offered) {
        const std::vector<DriveEntry> volumes = MountedVolumes(*disk);
        if (disk->removable) {
            Append(lists.removable, volumes);
            // With force, a removable disk without a mounted volume is offered whole, even if its
            // size is 0.
            if (volumes.empty() && force) lists.removable.push_back(WholeDisk(*disk));
        } else if (disk->usb) {
            Append(lists.local, volumes);
        }
    }
    // A raw USB disk is offered whole; an internal disk without partitions never is.
    for (const DiskInfo* disk : offered) {
        // A disk with partitions is not offered whole here even when none is mounted, and neither
        // is one whose own file system is mounted, since its volume is listed above.
        if (disk->usb && disk->partitionCount == 0 && disk->sizeBytes > 0 && MountedVolumes(*disk).empty())
            lists.local.push_back(WholeDisk(*disk));
    }
    return lists;
}

// Gives a root exactly one form for comparison: "/media/card" becomes "/media/card/", while "/"
// stays as it is.
std::string VolumeRootText(const std::string& mountPoint) {
    return mountPoint.ends_with('/') ? mountPoint : mountPoint + "/";
}

namespace {

// Both pointers lead into the vector that was searched and are valid only while it lives
// unchanged.
struct RootMatch {
    const DiskInfo* disk = nullptr;
    const DriveVolume* volume = nullptr;  // null for a whole disk
};

// A mount point below /dev (a folder of /dev/shm) is a volume's root too, not a whole disk.
RootMatch FindRoot(const std::vector<DiskInfo>& disks, const std::string& rootText) {
    // Undoes VolumeRootText, so "/media/card/" is compared as "/media/card". The size check keeps
    // "/" from becoming empty.
    std::string mountPoint = rootText;
    while (mountPoint.size() > 1 && mountPoint.ends_with('/')) mountPoint.pop_back();
    for (const DiskInfo& disk : disks) {
        // The whole-disk form is compared with the text as given, because WholeDisk writes it
        // without a trailing slash.
        if (rootText == "/dev/" + disk.name) return {&disk, nullptr};
        for (const DriveVolume& volume : disk.volumes) {
            if (!volume.mountPoint.empty() && volume.mountPoint == mountPoint) return {&disk, &volume};
        }
    }
    return {};
}

}  // namespace

const DiskInfo* DiskOfRoot(const std::vector<DiskInfo>& disks, const std::string& rootText) {
    return FindRoot(disks, rootText).disk;
}

// Null stands both for a whole disk and for an unknown root; DiskOfRoot tells them apart, being
// null only for the latter.
const DriveVolume* VolumeOfRoot(const std::vector<DiskInfo>& disks, const std::string& rootText) {
    return FindRoot(disks, rootText).volume;
}

}  // namespace platform
