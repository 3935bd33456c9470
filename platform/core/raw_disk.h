// Raw access to whole disks and to disk image files, by disk number.
//
// Disk numbers name whole-disk block devices in /sys/block order (virtual and optical devices left out), unless an
// image file was registered for the number (tests, demo). With VANTOR2_NO_DEVICES set no device node is ever opened.
// A disk that holds a mounted system volume or active swap is never opened for writing.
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

    // Opens disk diskNumber of the disk table (ReadWriteCreate is refused).
    bool OpenDisk(int diskNumber, DiskAccess access);
    // Opens a regular file; device nodes, folders, pipes and sockets are refused.
    bool OpenFile(const std::filesystem::path& path, DiskAccess access);
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    bool IsWritable() const { return IsOpen() && writable_; }

    bool ReadAt(uint64_t offset, void* buffer, size_t length) const;
    bool WriteAt(uint64_t offset, const void* buffer, size_t length) const;
    std::optional<uint64_t> Size() const;
    std::optional<DiskGeometry> Geometry() const;

private:
    bool Adopt(int fd, bool writable);

    int fd_ = -1;
    bool writable_ = false;
};

// Disk table. A registered image takes the number in place of a device; numbers outside 0..kDiskNumberLimit-1
// are refused.
bool RegisterDiskImage(int diskNumber, const std::filesystem::path& image);
void UnregisterDiskImage(int diskNumber);

// Whole-disk device names ("sda", "nvme0n1", ...) in disk-number order, from root's /sys/block (a fake tree in
// tests).
std::vector<std::string> WholeDiskNames(const std::filesystem::path& root = "/");
// The disk number of a whole-disk device name, when it is in the table and addressable.
std::optional<int> DiskNumberOfDevice(const std::string& wholeDiskName, const std::filesystem::path& root = "/");

// True when VANTOR2_NO_DEVICES forbids opening device nodes: any value but "" and "0".
bool DeviceNodesForbidden();
// True when a partition of the disk (or the disk itself, or a device built on it) is mounted at a system mount
// point or used as swap, or when that cannot be determined (the rule: disk_use.h).
bool HoldsSystemVolume(const std::string& wholeDiskName);

}  // namespace platform
