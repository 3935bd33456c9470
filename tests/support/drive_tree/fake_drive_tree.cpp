/*
 * Builds a folder tree that imitates the kernel's block device files, one device or mount at a
 * time. AddDisk comes first, because partitions, holders and mounts find their device through
 * SysDir, which searches sys/block and throws for an unknown name. Device numbers are written once
 * to each dev file and read back from there for partitions and mounts, so the mount table agrees
 * with the device folders. Mount and swap lines are also kept in memory, and each addition writes
 * its whole table anew.
 */
#include "tests/support/drive_tree/fake_drive_tree.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string ReadLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// As the kernel escapes mount-table fields.
std::string EscapeMountField(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            char octal[8];
            // A blank becomes \040, so that it cannot be taken for the end of a field.
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
            out += octal;
        } else {
            out += c;
        }
    }
    return out;
}

// As udev names label links.
std::string EscapeLabel(const std::string& label) {
    std::string out;
    for (char c : label) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') {
            out += c;
        } else {
            char hex[8];
            // Bytes are escaped one by one: "MY CARD" becomes "MY\x20CARD", and a character of
            // several bytes gives several escapes.
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
            out += hex;
        }
    }
    return out;
}

}  // namespace

FakeDriveTree::FakeDriveTree(fs::path root) : root_(std::move(root)) {
    fs::create_directories(root_ / "sys/block");
    WriteText(root_ / "proc/self/mountinfo", "");
    WriteText(root_ / "proc/swaps", "Filename\tType\tSize\tUsed\tPriority\n");
}

FakeDriveTree& FakeDriveTree::AddDisk(const std::string& name, uint64_t sizeBytes, bool removable, Bus bus) {
    const std::string place = bus == Bus::Usb ? "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0"
                                              : "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0";
    const fs::path device = root_ / "sys/devices" / place / "block" / name;
    fs::create_directories(device / "holders");
    WriteText(device / "dev", "8:" + std::to_string(nextMinor_) + "\n");
    // Leaves room for partitions 1 to 15 behind the disk's own number: if the first two disks are
    // added in a row, they get 8:0 and 8:16.
    nextMinor_ += 16;
    // The size file counts sectors of 512 bytes, so 1048576 bytes are written as 2048; a remainder
    // is dropped.
    WriteText(device / "size", std::to_string(sizeBytes / 512) + "\n");
    WriteText(device / "removable", removable ? "1\n" : "0\n");
    // The relative target is resolved from sys/block, where the link lies, so it stays inside the
    // fake root.
    fs::create_directory_symlink(fs::path("../devices") / place / "block" / name, root_ / "sys/block" / name);
    return *this;
}

std::string FakeDriveTree::AddPartition(const std::string& disk, int number, uint64_t sizeBytes) {
    // A disk name that ends in a digit needs a "p" before the partition number: "sdb" and 1 give
    // "sdb1", "mmcblk0" and 1 give "mmcblk0p1". The name must not be empty.
    const bool digitEnd = std::isdigit(static_cast<unsigned char>(disk.back()));
    const std::string name = disk + (digitEnd ? "p" : "") + std::to_string(number);
    const fs::path dir = SysDir(disk) / name;
    fs::create_directories(dir / "holders");
    const std::string diskNumber = ReadLine(SysDir(disk) / "dev");
    // Counted from the disk's own minor number: partition 2 of a disk at 8:16 gets 8:18.
    const int minor = std::stoi(diskNumber.substr(diskNumber.find(':') + 1)) + number;
    WriteText(dir / "dev", "8:" + std::to_string(minor) + "\n");
    WriteText(dir / "partition", std::to_string(number) + "\n");
    WriteText(dir / "size", std::to_string(sizeBytes / 512) + "\n");
    return name;
}

FakeDriveTree& FakeDriveTree::AddHolder(const std::string& device, const std::string& holderDisk) {
    // A holder that exists already is only linked again, so one holder can span several disks or
    // partitions.
    if (!fs::exists(root_ / "sys/block" / holderDisk)) {
        const fs::path dir = root_ / "sys/devices/virtual/block" / holderDisk;
        fs::create_directories(dir / "holders");
        // Holders take their minor numbers from the same counter as the disks, but only one each,
        // as they get no partitions of their own here.
        WriteText(dir / "dev", "254:" + std::to_string(nextMinor_++) + "\n");
        WriteText(dir / "size", "0\n");
        fs::create_directory_symlink(fs::path("../devices/virtual/block") / holderDisk,
                                     root_ / "sys/block" / holderDisk);
    }
    fs::create_directory_symlink(root_ / "sys/block" / holderDisk, SysDir(device) / "holders" / holderDisk);
    return *this;
}

FakeDriveTree& FakeDriveTree::Mount(const std::string& device, const std::string& mountPoint,
                                    const std::string& fsType) {
    AddMountLine(DevNumber(device), "/dev/" + device, mountPoint, fsType);
    return *this;
}

FakeDriveTree& FakeDriveTree::MountVirtual(const std::string& source, const std::string& mountPoint,
                                           const std::string& fsType) {
    // The id is read before AddMountLine raises it, so the first mount of a tree, if virtual, has
    // id 20 and device number 0:20. No device folder is needed.
    AddMountLine("0:" + std::to_string(nextMountId_), source, mountPoint, fsType);
    return *this;
}

FakeDriveTree& FakeDriveTree::AddSwap(const std::string& path) {
    swapLines_.push_back(EscapeMountField(path) + "\tpartition\t1048572\t0\t-2\n");
    std::string text = "Filename\tType\tSize\tUsed\tPriority\n";
    for (const std::string& line : swapLines_) text += line;
    WriteText(root_ / "proc/swaps", text);
    return *this;
}

FakeDriveTree& FakeDriveTree::AddLabel(const std::string& device, const std::string& label) {
    fs::create_directories(root_ / "dev/disk/by-label");
    // From dev/disk/by-label the target leads to dev/NAME. That node is not created here, and the
    // link can be made without it.
    fs::create_symlink(fs::path("../..") / device, root_ / "dev/disk/by-label" / EscapeLabel(label));
    return *this;
}

fs::path FakeDriveTree::SysDir(const std::string& device) const {
    for (const auto& disk : fs::directory_iterator(root_ / "sys/block")) {
        if (disk.path().filename() == device) return disk.path();
        // Partitions have no entry of their own in sys/block; they are found one level down, in
        // their disk's folder.
        if (fs::exists(disk.path() / device)) return disk.path() / device;
    }
    throw std::runtime_error("no device " + device + " in the fake tree");
}

std::string FakeDriveTree::DevNumber(const std::string& device) const { return ReadLine(SysDir(device) / "dev"); }

void FakeDriveTree::AddMountLine(const std::string& devNumber, const std::string& source, const std::string& mountPoint,
                                 const std::string& fsType) {
    const int id = nextMountId_++;
    // The fields are mount id, parent id, device number, root within the file system, mount point
    // and options; after the lone dash come type, source and further options.
    mountLines_.push_back(std::to_string(id) + " 1 " + devNumber + " / " + EscapeMountField(mountPoint) +
                          " rw,relatime shared:1 - " + fsType + " " + EscapeMountField(source) + " rw\n");
    std::string text;
    for (const std::string& line : mountLines_) text += line;
    WriteText(root_ / "proc/self/mountinfo", text);
}

}  // namespace testsupport
