// The kernel's mount table (/proc/self/mountinfo) below a root folder: "/" on a running system, a fake tree in
// tests.
#pragma once

#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct MountEntry {
    int id = 0;
    unsigned devMajor = 0;  // 0 for file systems without a block device of their own (tmpfs, btrfs, ...)
    unsigned devMinor = 0;
    std::string fsRoot;      // the folder of the file system seen at the mount point ("/" unless a bind mount)
    std::string mountPoint;  // blanks and other escaped characters restored
    std::string fsType;
    std::string source;         // as mounted: "/dev/sdb1", "/dev/mapper/vg-root", "tmpfs", ...
    std::string sourceDevice;   // kernel name of a /dev source, its links followed ("sdb1", "dm-0"); else empty
};

// nullopt when the table cannot be read.
std::optional<std::vector<MountEntry>> ReadMountTable(const std::filesystem::path& root);
// Lines that cannot be parsed are left out. Device links of sources are followed below root.
std::vector<MountEntry> ParseMountTable(std::istream& text, const std::filesystem::path& root);

// The kernel name of a device path such as "/dev/disk/by-label/CARD" (links followed below root); empty when the
// path is not below /dev.
std::string DeviceNameOfPath(const std::string& devicePath, const std::filesystem::path& root);

// The mount that holds a path: the one with the longest mount point above it, the later of two equal ones (it
// hides the earlier). Null when none does.
const MountEntry* MountHolding(const std::vector<MountEntry>& mounts, const std::filesystem::path& path);

// Mount table and swap list fields escape blanks, tabs, newlines and backslashes as \ooo.
std::string UnescapeMountField(const std::string& field);

}  // namespace platform
