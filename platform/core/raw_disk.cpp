/*
 * Opens whole disks and disk image files under one numbering and gives bounded reads, writes and
 * zeroing on them. A number resolves first to a registered image, otherwise to a position in the
 * sorted list of block devices. Because positions shift as disks come and go, writing needs two
 * steps: ChooseDisk records the identity of what the number names, and a later writable OpenDisk
 * succeeds only if the disk it has opened still has that identity. The image table and the
 * recorded choices are shared by the process under one mutex, which is released before any device
 * is opened.
 */
#include "platform/core/raw_disk.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <string_view>
#include <utility>

#include "platform/core/disk_use.h"
#include "platform/core/folder_path.h"
#include "platform/core/new_file.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

std::mutex diskTableMutex;
std::map<int, fs::path> imageTable;       // guarded by diskTableMutex
// Filled by ChooseDisk and consulted only for writable opens; an entry outlives the image or
// device it was taken from, so it has to be compared before it is relied on.
std::map<int, DiskIdentity> chosenDisks;  // guarded by diskTableMutex

bool Addressable(int diskNumber) { return diskNumber >= 0 && diskNumber < kDiskNumberLimit; }

// Block devices that never hold a memory card: virtual, RAM-backed, optical, floppy and software RAID devices.
bool IsVirtualDiskName(const std::string& name) {
    // Matched as prefixes, so "md" covers "md0"; "zram" needs its own entry because "zram0" does
    // not start with "ram".
    static const std::string_view prefixes[] = {"loop", "ram", "zram", "dm-", "md", "sr", "fd", "nbd", "zd", "drbd"};
    return std::any_of(std::begin(prefixes), std::end(prefixes),
                       [&](std::string_view prefix) { return name.starts_with(prefix); });
}

// The disk a number names now: a registered image, or a whole-disk device by its name.
struct DiskTarget {
    // Callers test this for emptiness to tell an image from a device.
    fs::path image;
    std::string device;
};

// A registered image hides the device with the same number. Without one, the number indexes the
// current list: with sda, sdb and nvme0n1, number 2 is nvme0n1, but once sdc appears it is sdc.
std::optional<DiskTarget> ResolveDiskNumber(int diskNumber) {
    if (!Addressable(diskNumber)) return std::nullopt;
    {
        std::lock_guard lock(diskTableMutex);
        if (auto image = imageTable.find(diskNumber); image != imageTable.end()) return DiskTarget{image->second, {}};
    }
    // Checked after the image table, so images stay usable when device nodes are forbidden.
    if (DeviceNodesForbidden()) return std::nullopt;
    std::vector<std::string> names = WholeDiskNames();
    if (static_cast<size_t>(diskNumber) >= names.size()) return std::nullopt;
    return DiskTarget{{}, names[size_t(diskNumber)]};
}

// Gives an empty string when the file is missing or unreadable, which Identity takes as "no value
// here".
std::string FirstLineOf(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

DiskGeometry DiskGeometry::ForSize(uint64_t sizeBytes) {
    DiskGeometry geometry;
    // Integer division drops a partial last cylinder: 1 GiB is 1073741824 / 8225280, giving 130
    // cylinders. The uint64_t factor keeps the arithmetic 64 bits wide.
    geometry.cylinders = sizeBytes / (uint64_t{255} * 63 * 512);
    return geometry;
}

// The size covered by whole cylinders, which can be smaller than the size given to ForSize.
uint64_t DiskGeometry::Bytes() const {
    return cylinders * tracksPerCylinder * sectorsPerTrack * bytesPerSector;
}

RawDisk::~RawDisk() { Close(); }

// The source is left with -1, so its destructor does not close the descriptor that now belongs to
// this object.
RawDisk::RawDisk(RawDisk&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), writable_(other.writable_), deviceName_(std::move(other.deviceName_)) {}

RawDisk& RawDisk::operator=(RawDisk&& other) noexcept {
    // Without this test, self-assignment would close the descriptor it is about to keep.
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        writable_ = other.writable_;
        deviceName_ = std::move(other.deviceName_);
    }
    return *this;
}

// Takes ownership of fd. Close also clears deviceName_, so a caller opening a device must set the
// name afterwards.
bool RawDisk::Adopt(int fd, bool writable) {
    Close();
    fd_ = fd;
    writable_ = writable;
    return true;
}

// On any failure the object is left closed, and whatever it held before is closed too.
bool RawDisk::OpenDisk(int diskNumber, DiskAccess access) {
    Close();
    if (access == DiskAccess::ReadWriteCreate) return false;
    const bool writable = access != DiskAccess::ReadOnly;
    // Copied out under a lock that ends with this block, since ResolveDiskNumber locks the same
    // non-recursive mutex.
    std::optional<DiskIdentity> chosen;
    if (writable) {
        std::lock_guard lock(diskTableMutex);
        if (auto found = chosenDisks.find(diskNumber); found != chosenDisks.end()) chosen = found->second;
        if (!chosen) return false;
    }
    const std::optional<DiskTarget> target = ResolveDiskNumber(diskNumber);
    if (!target) return false;
    if (!target->image.empty()) {
        if (!OpenFile(target->image, access)) return false;
    } else {
        // Reading is allowed on a disk in use; only writing is refused.
        if (writable && ReadDiskUse(target->device).InUse()) return false;
        // Exclusive: the kernel refuses a device that is mounted or claimed by a pool, an array or a mapper.
        const int fd = open(("/dev/" + target->device).c_str(), (writable ? O_RDWR | O_EXCL : O_RDONLY) | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat info {};
        // Checks the opened descriptor rather than the path, so the answer is about the very node
        // that will be used.
        if (fstat(fd, &info) != 0 || !S_ISBLK(info.st_mode)) {
            close(fd);
            return false;
        }
        Adopt(fd, writable);
        deviceName_ = target->device;
    }
    // Compared after opening, because the number may have moved to another disk since ChooseDisk.
    // An identity that cannot be read also differs from the chosen one and refuses the open.
    if (writable && Identity() != chosen) {
        Close();
        return false;
    }
    return true;
}

bool RawDisk::OpenFile(const fs::path& path, DiskAccess access) {
    Close();
    struct stat info {};
    // Looks before opening, since merely opening a device or pipe can have effects. A missing path
    // is accepted only when creation was asked for.
    if (stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) return false;
    } else if (errno != ENOENT || access != DiskAccess::ReadWriteCreate) {
        return false;
    }
    // O_NONBLOCK keeps open from hanging should the path have become a pipe since the stat; the
    // fstat below then rejects it.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (access == DiskAccess::ReadOnly) flags |= O_RDONLY;
    else flags |= O_RDWR;
    // Without O_TRUNC or O_EXCL, an existing image is opened with its contents kept.
    if (access == DiskAccess::ReadWriteCreate) flags |= O_CREAT;
    int fd = open(path.c_str(), flags, 0644);
    if (fd < 0) return false;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return false;
    }
    return Adopt(fd, access != DiskAccess::ReadOnly);
}

void RawDisk::Close() {
    // The reset to -1 makes repeated calls harmless, which the open methods and the destructor
    // depend on.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    writable_ = false;
    deviceName_.clear();
}

std::optional<DiskIdentity> RawDisk::Identity() const {
    struct stat info {};
    const std::optional<uint64_t> size = Size();
    if (!IsOpen() || fstat(fd_, &info) != 0 || !size) return std::nullopt;
    DiskIdentity identity;
    identity.size = *size;
    // For an image, the file system and inode identify the file whatever path led to it.
    if (!S_ISBLK(info.st_mode)) {
        identity.device = info.st_dev;
        identity.inode = info.st_ino;
        return identity;
    }
    // st_rdev is the number of the disk itself; st_dev would name the file system holding the
    // node.
    identity.device = info.st_rdev;
    const fs::path sys = fs::path("/sys/block") / deviceName_;
    // The first file with a non-empty first line wins. If none has one, the serial stays empty and
    // the other fields carry the comparison.
    for (const char* serialFile : {"device/serial", "device/wwid", "wwid"}) {
        identity.serial = FirstLineOf(sys / serialFile);
        if (!identity.serial.empty()) break;
    }
    // The kernel's disk sequence number tells apart two disks that held the same device number in
    // turn. If the file is absent, the field keeps its initial value.
    std::istringstream(FirstLineOf(sys / "diskseq")) >> identity.sequence;
    return identity;
}

bool RawDisk::CreateFile(const fs::path& wanted, fs::path& created) {
    Close();
    const int fd = CreateNewFile(wanted, created);
    return fd >= 0 && Adopt(fd, true);
}

bool RawDisk::Flush() const { return IsOpen() && fsync(fd_) == 0; }

// Compares device and inode, so a symbolic or hard link to the open file matches as well.
bool RawDisk::IsSameFileAs(const fs::path& path) const {
    struct stat open {}, named {};
    return IsOpen() && fstat(fd_, &open) == 0 && stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

bool RawDisk::ReadAt(uint64_t offset, void* buffer, size_t length) const {
    constexpr uint64_t kMaxOffset = std::numeric_limits<off_t>::max();
    // Subtracting from the limit instead of adding offset and length avoids wraparound for huge
    // values.
    if (!IsOpen() || offset > kMaxOffset || length > kMaxOffset - offset) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < length) {
        ssize_t n = pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the end was reached, so a range running past it fails, though the buffer may
        // already be partly filled.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Loops over short writes as ReadAt does over short reads. On failure, part of the range may
// already have been written.
bool RawDisk::WriteAt(uint64_t offset, const void* buffer, size_t length) const {
    constexpr uint64_t kMaxOffset = std::numeric_limits<off_t>::max();
    if (!IsWritable() || offset > kMaxOffset || length > kMaxOffset - offset) return false;
    const auto* in = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < length) {
        ssize_t n = pwrite(fd_, in + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool RawDisk::ZeroRange(uint64_t offset, uint64_t length) const {
    constexpr uint64_t kSector = 512;
    if (!IsWritable() || offset % kSector != 0 || length % kSector != 0) return false;
    // fallocate rejects a zero length, so an empty range succeeds here.
    if (length == 0) return true;
    // An empty deviceName_ marks a regular file. The punched hole reads back as zeros, and the
    // file keeps its size even if the range passes its end.
    if (deviceName_.empty()) {
        return fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                         static_cast<off_t>(length)) == 0;
    }
    // BLKZEROOUT takes start and length in bytes, both multiples of 512.
    uint64_t range[2] = {offset, length};
    return ioctl(fd_, BLKZEROOUT, range) == 0;
}

bool RawDisk::RereadPartitions() const {
    if (!IsOpen()) return false;
    // The kernel keeps no partition table for a plain image, so there is nothing to reread and it
    // counts as success.
    return deviceName_.empty() || ioctl(fd_, BLKRRPART) == 0;
}

std::optional<uint64_t> RawDisk::Size() const {
    struct stat info {};
    if (!IsOpen() || fstat(fd_, &info) != 0) return std::nullopt;
    // st_size does not give the capacity of a block device, so the kernel is asked for it.
    if (S_ISBLK(info.st_mode)) {
        uint64_t bytes = 0;
        if (ioctl(fd_, BLKGETSIZE64, &bytes) != 0) return std::nullopt;
        return bytes;
    }
    return static_cast<uint64_t>(info.st_size);
}

std::optional<DiskGeometry> RawDisk::Geometry() const {
    auto size = Size();
    if (!size) return std::nullopt;
    return DiskGeometry::ForSize(*size);
}

bool RegisterDiskImage(int diskNumber, const fs::path& image) {
    if (!Addressable(diskNumber)) return false;
    std::lock_guard lock(diskTableMutex);
    // Replaces an earlier image under this number; the path is not checked until it is opened.
    imageTable[diskNumber] = image;
    return true;
}

void UnregisterDiskImage(int diskNumber) {
    std::lock_guard lock(diskTableMutex);
    // The number falls back to a device, if there is one. A recorded choice stays, but the
    // identity check in OpenDisk still applies to it.
    imageTable.erase(diskNumber);
}

// Opens read-only, which needs no earlier choice. If anything fails, the previous choice for the
// number stays in place.
std::optional<DiskIdentity> ChooseDisk(int diskNumber) {
    RawDisk disk;
    if (!disk.OpenDisk(diskNumber, DiskAccess::ReadOnly)) return std::nullopt;
    std::optional<DiskIdentity> identity = disk.Identity();
    if (!identity) return std::nullopt;
    std::lock_guard lock(diskTableMutex);
    chosenDisks[diskNumber] = *identity;
    return identity;
}

std::optional<fs::path> DiskPath(int diskNumber) {
    const std::optional<DiskTarget> target = ResolveDiskNumber(diskNumber);
    if (!target) return std::nullopt;
    return target->image.empty() ? fs::path("/dev") / target->device : target->image;
}

// Returns 0 or an errno value. It stops at the first failure, leaving mounts already removed
// unmounted.
int UnmountDisk(int diskNumber) {
    const std::optional<DiskTarget> target = ResolveDiskNumber(diskNumber);
    if (!target) return ENODEV;
    if (!target->image.empty()) return 0;
    const DiskUse use = ReadDiskUse(target->device);
    if (use.HoldsSystem()) return EBUSY;
    std::vector<MountEntry> mounts = use.mounts;
    // The deepest mount points first: one mounted inside another keeps the outer one busy.
    std::sort(mounts.begin(), mounts.end(), [](const MountEntry& a, const MountEntry& b) {
        // Path length is enough for this: "/media/a/b" has 10 characters and goes before
        // "/media/a" with 8.
        return a.mountPoint.size() > b.mountPoint.size();
    });
    for (const MountEntry& mount : mounts) {
        // EINVAL means the path is no longer a mount point, which is the result wanted.
        if (umount2(mount.mountPoint.c_str(), UMOUNT_NOFOLLOW) != 0 && errno != EINVAL) return errno;
    }
    return 0;
}

std::vector<std::string> WholeDiskNames(const fs::path& root) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : FolderEntries(root / "sys/block")) {
        std::string name = entry.path().filename().string();
        if (!IsVirtualDiskName(name)) names.push_back(name);
    }
    // Shorter names first, so that "sdz" comes before "sdaa".
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}

// The inverse of the device lookup in ResolveDiskNumber; registered images are not considered.
std::optional<int> DiskNumberOfDevice(const std::string& wholeDiskName, const fs::path& root) {
    std::vector<std::string> names = WholeDiskNames(root);
    auto found = std::find(names.begin(), names.end(), wholeDiskName);
    if (found == names.end()) return std::nullopt;
    int number = static_cast<int>(found - names.begin());
    return Addressable(number) ? std::optional<int>(number) : std::nullopt;
}

bool DeviceNodesForbidden() {
    const char* value = std::getenv("VANTOR2_NO_DEVICES");
    // Any non-empty value other than "0" forbids devices, so even "no" does.
    return value && *value && std::string_view(value) != "0";
}

}  // namespace platform
