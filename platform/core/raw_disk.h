// Raw access to whole disks and to disk image files, by disk number.
//
// Disk numbers name whole-disk block devices in /sys/block order (virtual and optical devices left out), unless an
// image file was registered for the number (tests, demo). With VANTOR2_NO_DEVICES set (to anything but "" or "0")
// no device node is ever opened.
//
// Writing is guarded twice. A number is re-read at every open, so a disk plugged in or pulled out meanwhile changes
// what it names: a disk is chosen first (ChooseDisk), and every write open refuses when the number no longer names
// the same disk. A disk that anything holds (a mounted volume, swap, a pool or array, see disk_use.h) is never
// opened for writing, and a device is opened exclusively, so the kernel refuses one that is in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Disk numbers 0 to kDiskNumberLimit - 1 can be addressed.
inline constexpr int kDiskNumberLimit = 10;

enum class DiskAccess {
    ReadOnly,
    ReadWrite,
    ReadWriteCreate,  // files only: created when missing, never truncated
};

// What tells one disk from another: a disk pulled and another plugged in under the same number differs in at
// least one of these.
struct DiskIdentity {
    uint64_t device = 0;    // the block device's number; for an image, the number of the device that holds it
    uint64_t inode = 0;     // images only
    uint64_t size = 0;
    std::string serial;     // the device's serial or world-wide name, where sysfs has one
    uint64_t sequence = 0;  // the kernel's disk sequence number, new with every medium, where sysfs has one

    bool operator==(const DiskIdentity&) const = default;
};

// The drive geometry reported for every disk: 255 heads, 63 sectors of 512 bytes per track.
struct DiskGeometry {
    uint64_t cylinders = 0;
    uint32_t tracksPerCylinder = 255;
    uint32_t sectorsPerTrack = 63;
    uint32_t bytesPerSector = 512;

    static DiskGeometry ForSize(uint64_t sizeBytes);
    uint64_t Bytes() const;
};

// One open disk or image file. Transfers are whole: a short read or write counts as a failure.
class RawDisk {
public:
    RawDisk() = default;
    ~RawDisk();
    RawDisk(RawDisk&& other) noexcept;
    RawDisk& operator=(RawDisk&& other) noexcept;
    RawDisk(const RawDisk&) = delete;
    RawDisk& operator=(const RawDisk&) = delete;

    // Opens disk diskNumber of the disk table (ReadWriteCreate is refused). Writing needs the number to name the
    // disk chosen for it, which nothing may hold.
    bool OpenDisk(int diskNumber, DiskAccess access);
    // Opens a regular file; device nodes, folders, pipes and sockets are refused.
    bool OpenFile(const std::filesystem::path& path, DiskAccess access);
    // Creates a new file for writing at `wanted` or its next free name (new_file.h); the name taken in `created`.
    bool CreateFile(const std::filesystem::path& wanted, std::filesystem::path& created);
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    bool IsWritable() const { return IsOpen() && writable_; }

    bool ReadAt(uint64_t offset, void* buffer, size_t length) const;
    bool WriteAt(uint64_t offset, const void* buffer, size_t length) const;
    // Makes length bytes from offset read as zeros: a hole in a file, the device's own zeroing on a disk. Both
    // must be whole sectors.
    bool ZeroRange(uint64_t offset, uint64_t length) const;
    // Has the kernel read a device's partition table again after it was rewritten; nothing to do for a file.
    bool RereadPartitions() const;
    std::optional<uint64_t> Size() const;
    std::optional<DiskGeometry> Geometry() const;
    // Writes what the system still holds of the file to the device.
    bool Flush() const;
    // The open file or disk is the one at path (the same file also through another name or link).
    bool IsSameFileAs(const std::filesystem::path& path) const;
    // What tells the open disk or image from another one.
    std::optional<DiskIdentity> Identity() const;

private:
    bool Adopt(int fd, bool writable);

    int fd_ = -1;
    bool writable_ = false;
    std::string deviceName_;  // the whole-disk device open, empty for files
};

// Disk table. A registered image takes the number in place of a device; numbers outside 0..kDiskNumberLimit-1
// are refused.
bool RegisterDiskImage(int diskNumber, const std::filesystem::path& image);
void UnregisterDiskImage(int diskNumber);
// Fixes the disk that the number names now as the one later writes to it are meant for (formatting fixes its
// target when it starts). Its identity, to compare with the disk the user picked; nullopt when the number names
// nothing that can be opened.
std::optional<DiskIdentity> ChooseDisk(int diskNumber);

// What the number names now: the registered image, or "/dev/NAME" of the whole disk; nullopt when it names
// nothing, or a device while devices are forbidden.
std::optional<std::filesystem::path> DiskPath(int diskNumber);
// Unmounts every mounted volume of the disk the number names (nothing to do for an image); a disk that holds the
// system is refused with EBUSY. 0, or the error number of the first unmount that failed.
int UnmountDisk(int diskNumber);

// Whole-disk device names ("sda", "nvme0n1", ...) in disk-number order, from root's /sys/block (a fake tree in
// tests).
std::vector<std::string> WholeDiskNames(const std::filesystem::path& root = "/");
// The disk number of a whole-disk device name, when it is in the table and addressable.
std::optional<int> DiskNumberOfDevice(const std::string& wholeDiskName, const std::filesystem::path& root = "/");

// True when VANTOR2_NO_DEVICES forbids opening device nodes: set to anything but "" or "0".
bool DeviceNodesForbidden();

}  // namespace platform
