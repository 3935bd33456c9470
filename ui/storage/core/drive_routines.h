// The storage tools' questions about drives, answered from the drive layer's disks: the disk of a drive root, a
// disk's bus, the disk of the running system, and whether a drive may hold recordings.
#pragma once

#include <string>
#include <vector>

#include "platform/core/drives.h"

// 0 when no disk holds the drive root (a volume's mount point with its "/", or "/dev/NAME" for a whole disk),
// else 1; diskNumber is written only when that disk has a number.
int GetDeviceNumber(const std::vector<platform::DiskInfo>& disks, const std::string& root, int& diskNumber);

// True when disk diskNumber is attached through USB.
bool IsUsbPhysicalDrive(const std::vector<platform::DiskInfo>& disks, int diskNumber);

// The number of the first numbered disk that holds the running system, -1 when none does.
int SystemDiskNumber(const std::vector<platform::DiskInfo>& disks);

// True when the drive's volume holds at least 1 GiB, or its "dcim" folder a file whose name ends in "raw" (the
// recorder's raw data files).
bool ProbeDriveRecordings(const std::vector<platform::DiskInfo>& disks, const std::string& root);
