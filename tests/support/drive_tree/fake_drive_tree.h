// A fake root folder with the parts of /sys/block, /proc/self/mountinfo, /proc/swaps and /dev/disk/by-label that
// the drive lists read, for disks that the machine does not have.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

enum class Bus { Internal, Usb };

class FakeDriveTree {
public:
    explicit FakeDriveTree(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }

    // A whole disk: /sys/block/NAME linked to its place in the device tree (through a "usbN" bus on USB).
    // sizeBytes 0 is a reader without medium.
    FakeDriveTree& AddDisk(const std::string& name, uint64_t sizeBytes, bool removable, Bus bus);
    // Partition number of a disk, named as the kernel names it ("sdb1", "mmcblk0p1").
    std::string AddPartition(const std::string& disk, int number, uint64_t sizeBytes);
    // A device such as "dm-0" built on a disk or partition (its holders entry).
    FakeDriveTree& AddHolder(const std::string& device, const std::string& holderDisk);
    // A line of the mount table for a device by its number; mount points may hold blanks.
    FakeDriveTree& Mount(const std::string& device, const std::string& mountPoint, const std::string& fsType = "vfat");
    // A mount without a block device of its own (tmpfs, overlay, ...).
    FakeDriveTree& MountVirtual(const std::string& source, const std::string& mountPoint, const std::string& fsType);
    FakeDriveTree& AddSwap(const std::string& path);
    FakeDriveTree& AddLabel(const std::string& device, const std::string& label);

private:
    std::filesystem::path SysDir(const std::string& device) const;
    std::string DevNumber(const std::string& device) const;
    void AddMountLine(const std::string& devNumber, const std::string& source, const std::string& mountPoint,
                      const std::string& fsType);

    std::filesystem::path root_;
    int nextMinor_ = 0;
    int nextMountId_ = 20;
    std::vector<std::string> mountLines_;
    std::vector<std::string> swapLines_;
};

}  // namespace testsupport
