#include "ui/storage/core/drive_routines.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;

const platform::DiskInfo* DiskNumbered(const std::vector<platform::DiskInfo>& disks, int diskNumber) {
    const auto disk = std::find_if(disks.begin(), disks.end(),
                                   [&](const platform::DiskInfo& each) { return each.diskNumber == diskNumber; });
    return disk == disks.end() ? nullptr : &*disk;
}

uint64_t DriveBytes(const std::vector<platform::DiskInfo>& disks, const std::string& root) {
    if (const platform::DriveVolume* volume = platform::VolumeOfRoot(disks, root)) return volume->sizeBytes;
    const platform::DiskInfo* disk = platform::DiskOfRoot(disks, root);
    return disk ? disk->sizeBytes : 0;
}

// The card's folders are FAT names: "DCIM" and "dcim" are one folder.
fs::path FindFolder(const fs::path& parent, const std::string& name) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(parent, error)) {
        std::string entryName = entry.path().filename().string();
        std::transform(entryName.begin(), entryName.end(), entryName.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (entryName == name && entry.is_directory(error)) return entry.path();
    }
    return {};
}

bool HoldsRawFile(const fs::path& root) {
    const fs::path dcim = FindFolder(root, "dcim");
    if (dcim.empty()) return false;
    std::error_code error;
    return std::any_of(fs::directory_iterator(dcim, error), fs::directory_iterator(), [](const fs::directory_entry& entry) {
        std::error_code typeError;
        return entry.is_regular_file(typeError) && entry.path().filename().string().ends_with("raw");
    });
}

}  // namespace

int GetDeviceNumber(const std::vector<platform::DiskInfo>& disks, const std::string& root, int& diskNumber) {
    const platform::DiskInfo* disk = platform::DiskOfRoot(disks, root);
    if (!disk) return 0;
    if (disk->diskNumber) diskNumber = *disk->diskNumber;
    return 1;
}

bool IsUsbPhysicalDrive(const std::vector<platform::DiskInfo>& disks, int diskNumber) {
    const platform::DiskInfo* disk = DiskNumbered(disks, diskNumber);
    return disk && disk->usb;
}

int SystemDiskNumber(const std::vector<platform::DiskInfo>& disks) {
    for (const platform::DiskInfo& disk : disks) {
        if (disk.holdsSystem && disk.diskNumber) return *disk.diskNumber;
    }
    return -1;
}

bool ProbeDriveRecordings(const std::vector<platform::DiskInfo>& disks, const std::string& root) {
    return DriveBytes(disks, root) >= kGiB || HoldsRawFile(root);
}
