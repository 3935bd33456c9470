// A card disk that writes nothing: it records the sessions, writes, zeroed ranges and mkfs.fat runs the card writers
// ask of it, and fails the write numbered failAt (0 first) and every write of failLength bytes when asked to.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/storage/core/card_disk.h"

namespace storagetest {

class RecordingCardDisk final : public CardDisk {
public:
    struct WriteRecord {
        uint64_t offset;
        size_t length;
        std::vector<uint8_t> head;  // the first 512 bytes (fewer for a shorter write)
        bool zeros;
        int session;
    };
    struct Zeroed {
        uint64_t offset;
        uint64_t length;
    };

    explicit RecordingCardDisk(uint64_t size) : size_(size) {}

    int Begin() override {
        ++sessions;
        return refuseSessions;
    }
    void End() override {}
    bool Write(uint64_t offset, const void* data, size_t length) override {
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (attempts++ == failAt || length == failLength) {
            lastError_ = EIO;
            return false;
        }
        bool zeros = true;
        for (size_t i = 0; i < length && zeros; ++i) zeros = bytes[i] == 0;
        writes.push_back({offset, length, {bytes, bytes + std::min<size_t>(length, 512)}, zeros, sessions});
        return true;
    }
    bool Zero(uint64_t offset, uint64_t length) override {
        zeroed.push_back({offset, length});
        return true;
    }
    void RereadPartitions() override { ++rereads; }
    uint64_t Size() override { return size_; }
    int MakeFatVolume(const std::vector<std::string>& options, int, uint64_t firstSector, uint64_t sectors) override {
        mkfsRuns.push_back(options);
        mkfsVolume = {firstSector, sectors};
        return mkfsResult;
    }
    int LastError() const override { return lastError_; }
    int DiskNumber() const override { return diskNumber; }

    std::vector<WriteRecord> WritesOfLength(size_t length) const {
        std::vector<WriteRecord> found;
        for (const WriteRecord& write : writes) {
            if (write.length == length) found.push_back(write);
        }
        return found;
    }

    int sessions = 0;
    int refuseSessions = 0;
    int failAt = -1;
    size_t failLength = 0;
    int attempts = 0;
    int rereads = 0;
    int mkfsResult = 0;
    int diskNumber = -1;
    std::vector<WriteRecord> writes;
    std::vector<Zeroed> zeroed;
    std::vector<std::vector<std::string>> mkfsRuns;
    std::pair<uint64_t, uint64_t> mkfsVolume;

private:
    uint64_t size_;
    int lastError_ = 0;
};

}  // namespace storagetest
