/*
 * Writes to a card through one of two back ends, a real disk or an image file, which share the
 * mkfs.fat helpers and report failures through lastError_. For a real disk, Fix records the
 * identity and name at confirmation, and Begin compares both again before it unmounts and opens
 * the disk for writing. Write and Zero need that open handle. MakeFatVolume hands the disk to
 * mkfs.fat instead, so it must not run while a session is still in use.
 */
#include "ui/storage/core/card_disk.h"

#include <algorithm>
#include <cerrno>

#include "platform/core/run_program.h"

namespace {

// 0 when mkfs.fat made the volume, else kMkfsFailed.
int RunMkfs(const std::vector<std::string>& arguments) {
    return platform::RunProgram(arguments).exitCode == 0 ? 0 : kMkfsFailed;
}

constexpr uint64_t kSectorBytes = 512;

// The error number of a failed call, never 0.
int ErrorOf(int error) { return error != 0 ? error : EIO; }

// mkfs.fat on a file, with the volume at an offset in it.
int MakeFatVolumeInFile(const std::vector<std::string>& options, const std::filesystem::path& file,
                        uint64_t firstSector, uint64_t sectors) {
    std::vector<std::string> arguments{"mkfs.fat"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // The two numbers use different units: the offset counts sectors, while the size below counts
    // blocks of 1024 bytes, so 166346 sectors become 83173 and an odd last sector is dropped.
    arguments.push_back("--offset=" + std::to_string(firstSector));
    arguments.push_back(file.string());
    arguments.push_back(std::to_string(sectors * kSectorBytes / 1024));
    return RunMkfs(arguments);
}

}  // namespace

std::optional<TargetCardDisk> TargetCardDisk::Fix(int diskNumber, const platform::DriveTree& tree) {
    const std::vector<platform::DiskInfo> disks = platform::ReadDisks(tree);
    const auto disk = std::find_if(disks.begin(), disks.end(),
                                   [&](const platform::DiskInfo& each) { return each.diskNumber == diskNumber; });
    if (disk == disks.end()) return std::nullopt;
    // The tree gives the name and the raw-disk layer the identity; both are kept because a disk
    // number alone can later name another disk.
    const std::optional<platform::DiskIdentity> identity = platform::ChooseDisk(diskNumber);
    if (!identity) return std::nullopt;
    return TargetCardDisk(diskNumber, tree, *identity, disk->name);
}

TargetCardDisk::TargetCardDisk(int diskNumber, platform::DriveTree tree, platform::DiskIdentity identity,
                               std::string name)
    : diskNumber_(diskNumber), tree_(std::move(tree)), identity_(std::move(identity)), diskName_(std::move(name)) {}

bool TargetCardDisk::Failed(int error) {
    lastError_ = ErrorOf(error);
    return false;
}

std::optional<platform::DiskInfo> TargetCardDisk::WritableDisk() {
    for (platform::DiskInfo& disk : platform::ReadDisks(tree_)) {
        if (disk.diskNumber != diskNumber_) continue;
        // The tree is read afresh on each call, so a disk swapped or mounted differently since Fix
        // is judged as it is now.
        if (disk.name != diskName_ || !disk.removable || !disk.usb || disk.holdsSystem) return std::nullopt;
        return std::move(disk);
    }
    return std::nullopt;
}

int TargetCardDisk::Begin() {
    // A handle left from an earlier session would itself keep the disk in use during the unmount
    // and the open below.
    disk_.Close();
    if (!WritableDisk()) return lastError_ = ENODEV;
    // Another disk under the number: nothing of it is touched, not even its volumes.
    platform::RawDisk named;
    // The identity is read through a read-only handle, and before the unmount, so a wrong disk is
    // refused while still untouched.
    if (!named.OpenDisk(diskNumber_, platform::DiskAccess::ReadOnly) || named.Identity() != identity_)
        return lastError_ = ENODEV;
    named.Close();
    if (const int error = platform::UnmountDisk(diskNumber_); error != 0) return lastError_ = error;
    // Cleared so that a refusal by the layer itself, which sets no errno, can be told from a
    // system error and reported as EBUSY.
    errno = 0;
    // The layer checks the number against the disk chosen for it once more, and that nothing holds it.
    if (!disk_.OpenDisk(diskNumber_, platform::DiskAccess::ReadWrite)) return lastError_ = errno != 0 ? errno : EBUSY;
    return 0;
}

bool TargetCardDisk::Write(uint64_t offset, const void* data, size_t length) {
    errno = 0;
    // Failed runs when the write returns false; clearing errno first keeps an older error from
    // being reported, and a failure that sets none becomes EIO.
    return disk_.WriteAt(offset, data, length) || Failed(errno);
}

bool TargetCardDisk::Zero(uint64_t offset, uint64_t length) {
    errno = 0;
    return disk_.ZeroRange(offset, length) || Failed(errno);
}

int TargetCardDisk::MakeFatVolume(const std::vector<std::string>& options, int partitionNumber, uint64_t firstSector,
                                  uint64_t sectors) {
    // This session is opened for its checks and its unmount; the handle is given up again at once.
    if (const int error = Begin(); error != 0) return error;
    disk_.Close();  // mkfs.fat opens the device itself, and exclusively
    const std::optional<std::filesystem::path> path = platform::DiskPath(diskNumber_);
    if (!path) return lastError_ = ENODEV;
    if (path->parent_path() != "/dev") return lastError_ = MakeFatVolumeInFile(options, *path, firstSector, sectors);
    // A device is formatted through its partition, which the kernel knows once it read the new table.
    const std::optional<platform::DiskInfo> disk = WritableDisk();
    if (!disk) return lastError_ = ENODEV;
    const auto volume = std::find_if(disk->volumes.begin(), disk->volumes.end(), [&](const platform::DriveVolume& v) {
        // The size must match as well as the number: while the kernel still holds an old table,
        // partition 1 may be a different one. A volume of 166346 sectors has to show 85169152
        // bytes, else nothing is formatted.
        return v.partitionNumber == partitionNumber && v.sizeBytes == sectors * kSectorBytes;
    });
    if (volume == disk->volumes.end()) return lastError_ = ENODEV;
    std::vector<std::string> arguments{"mkfs.fat"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("/dev/" + volume->deviceName);
    arguments.push_back(std::to_string(sectors * kSectorBytes / 1024));
    return lastError_ = RunMkfs(arguments);
}

int ImageCardDisk::Begin() {
    errno = 0;
    return disk_.OpenFile(image_, platform::DiskAccess::ReadWrite) ? 0 : lastError_ = ErrorOf(errno);
}

// A card never grows: neither does the image that stands for one.
bool ImageCardDisk::Fits(uint64_t offset, uint64_t length) {
    // Written with a subtraction because offset + length could wrap around. In an image of 1000
    // bytes, offset 900 takes a length of 100 but not 101.
    if (offset <= Size() && length <= Size() - offset) return true;
    lastError_ = ENOSPC;
    return false;
}

bool ImageCardDisk::Write(uint64_t offset, const void* data, size_t length) {
    if (!Fits(offset, length)) return false;
    errno = 0;
    if (disk_.WriteAt(offset, data, length)) return true;
    lastError_ = ErrorOf(errno);
    return false;
}

bool ImageCardDisk::Zero(uint64_t offset, uint64_t length) {
    if (!Fits(offset, length)) return false;
    errno = 0;
    if (disk_.ZeroRange(offset, length)) return true;
    lastError_ = ErrorOf(errno);
    return false;
}

uint64_t ImageCardDisk::Size() {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(image_, error);
    // An unreadable size counts as 0, which makes Fits refuse any range that holds a byte.
    return error ? 0 : size;
}

int ImageCardDisk::MakeFatVolume(const std::vector<std::string>& options, int, uint64_t firstSector,
                                 uint64_t sectors) {
    // No session is opened, since mkfs.fat opens the file itself; the sector offset finds the
    // volume, so the partition number is not needed.
    return lastError_ = MakeFatVolumeInFile(options, image_, firstSector, sectors);
}
