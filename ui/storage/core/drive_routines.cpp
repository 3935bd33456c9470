/*
 * Answers questions about drives by searching the disk list the caller passes in, and reads the
 * file system only to look for raw files. No list is kept between calls, so an answer is as fresh
 * as the list given.
 */
#include "ui/storage/core/drive_routines.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/core/card_entry.h"
#include "platform/core/folder_path.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;

// A disk without a number matches no search. The pointer leads into the caller's vector and lasts
// only as long as its elements.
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

bool HoldsRawFile(const fs::path& root) {
    const std::optional<fs::path> dcim = platform::CardEntry(root, "dcim");
    std::error_code error;
    if (!dcim || !fs::is_directory(*dcim, error)) return false;
    for (const fs::directory_entry& entry : platform::FolderEntries(*dcim)) {
        // With an error code passed, an entry whose type cannot be read is skipped instead of
        // throwing.
        std::error_code typeError;
        if (entry.is_regular_file(typeError) && entry.path().filename().string().ends_with("raw")) return true;
    }
    return false;
}

}  // namespace

int GetDeviceNumber(const std::vector<platform::DiskInfo>& disks, const std::string& root, int& diskNumber) {
    const platform::DiskInfo* disk = platform::DiskOfRoot(disks, root);
    if (!disk) return 0;
    // A disk without a number still returns 1, so the caller should preset diskNumber to tell the
    // cases apart.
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
    // The folder is searched only when the size is below 1 GiB or unknown, which DriveBytes gives
    // as 0.
    return DriveBytes(disks, root) >= kGiB || HoldsRawFile(root);
}
