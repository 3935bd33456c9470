// The disk the card writers write to. Every write session begins with Begin, which checks again that the disk is
// the one the user confirmed and may be written, and ends with End; nothing is written outside a session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/drives.h"
#include "platform/core/raw_disk.h"

// What MakeFatVolume gives when mkfs.fat ran but did not make the volume.
inline constexpr int kMkfsFailed = -1;

class CardDisk {
public:
    virtual ~CardDisk() = default;
    // 0, or the error number that refuses the session.
    virtual int Begin() = 0;
    virtual void End() = 0;
    // Whole writes; false on any failure, LastError then says why.
    virtual bool Write(uint64_t offset, const void* data, size_t length) = 0;
    // Makes a range of whole sectors read as zeros.
    virtual bool Zero(uint64_t offset, uint64_t length) = 0;
    // Has the system read the partition table again; a failure is left to the writes that follow.
    virtual void RereadPartitions() = 0;
    virtual uint64_t Size() = 0;
    // Runs mkfs.fat with the options on the partition (partitionNumber) that starts at firstSector and holds
    // sectors, in a session of its own. 0 when it made the file system, kMkfsFailed when mkfs.fat failed, else the
    // error number that refused the session.
    virtual int MakeFatVolume(const std::vector<std::string>& options, int partitionNumber, uint64_t firstSector,
                              uint64_t sectors) = 0;
    virtual int LastError() const = 0;
    // The raw-disk layer's number that reads of the disk go through.
    virtual int DiskNumber() const = 0;
};

// A numbered disk of the raw-disk layer, fixed when the user confirmed it: its identity then, and the name of its
// whole disk in the drive tree. A session refuses unless the number still names that disk and the disk is
// removable, on USB and holds no system volume and not the program folder; it unmounts the disk's volumes first.
class TargetCardDisk final : public CardDisk {
public:
    // Fixes the disk the number names now; nullopt when it cannot be read or is not in the tree.
    static std::optional<TargetCardDisk> Fix(int diskNumber, const platform::DriveTree& tree);

    int Begin() override;
    void End() override { disk_.Close(); }
    bool Write(uint64_t offset, const void* data, size_t length) override;
    bool Zero(uint64_t offset, uint64_t length) override;
    void RereadPartitions() override { disk_.RereadPartitions(); }
    uint64_t Size() override { return identity_.size; }
    int MakeFatVolume(const std::vector<std::string>& options, int partitionNumber, uint64_t firstSector,
                      uint64_t sectors) override;
    int LastError() const override { return lastError_; }
    int DiskNumber() const override { return diskNumber_; }

private:
    TargetCardDisk(int diskNumber, platform::DriveTree tree, platform::DiskIdentity identity, std::string name);
    // The disk's entry in the tree as it is now, when it may still be written.
    std::optional<platform::DiskInfo> WritableDisk();
    bool Failed(int error);

    int diskNumber_;
    platform::DriveTree tree_;
    platform::DiskIdentity identity_;
    std::string diskName_;
    platform::RawDisk disk_;
    int lastError_ = 0;
};

// A disk image file standing for a whole card (the developers' image tool): the user named the file, so a session
// only opens it; a write past its end fails as on a card. Reads go through the number it is registered under.
class ImageCardDisk final : public CardDisk {
public:
    ImageCardDisk(std::filesystem::path image, int diskNumber) : image_(std::move(image)), diskNumber_(diskNumber) {}

    int Begin() override;
    void End() override { disk_.Close(); }
    bool Write(uint64_t offset, const void* data, size_t length) override;
    bool Zero(uint64_t offset, uint64_t length) override;
    void RereadPartitions() override {}
    uint64_t Size() override;
    int MakeFatVolume(const std::vector<std::string>& options, int partitionNumber, uint64_t firstSector,
                      uint64_t sectors) override;
    int LastError() const override { return lastError_; }
    int DiskNumber() const override { return diskNumber_; }

private:
    // False, with LastError ENOSPC, for a range that reaches past the image's end.
    bool Fits(uint64_t offset, uint64_t length);

    std::filesystem::path image_;
    int diskNumber_;
    platform::RawDisk disk_;
    int lastError_ = 0;
};

// A write session that ends when it goes.
class CardDiskSession {
public:
    explicit CardDiskSession(CardDisk& disk) : disk_(disk), error_(disk.Begin()) {}
    ~CardDiskSession() { disk_.End(); }
    CardDiskSession(const CardDiskSession&) = delete;
    CardDiskSession& operator=(const CardDiskSession&) = delete;
    // 0 when the session began.
    int Error() const { return error_; }

private:
    CardDisk& disk_;
    int error_;
};
