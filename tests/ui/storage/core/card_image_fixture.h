// A fake drive tree beside a sparse card image: sda is the system disk (disk 0), sdb a USB card reader (disk 1)
// whose card is the image, with one partition mounted at a folder in /dev/shm; and the outside tools that check
// what the card writers left on the image.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/drives.h"
#include "platform/core/raw_disk.h"
#include "platform/core/run_program.h"
#include "tests/support/drive_tree/fake_drive_tree.h"
#include "tests/support/temp_folder.h"

namespace storagetest {

inline constexpr uint64_t kMiB = 1ull << 20;
inline constexpr int kCardDisk = 1;

// The bytes of a file from offset.
inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& file, uint64_t offset, size_t length) {
    std::vector<uint8_t> bytes(length);
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

inline void WriteFileBytes(const std::filesystem::path& file, uint64_t offset, const std::vector<uint8_t>& bytes) {
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A new sparse file of that size.
inline void MakeSparseFile(const std::filesystem::path& file, uint64_t size) {
    std::ofstream(file, std::ios::binary | std::ios::trunc).close();
    std::filesystem::resize_file(file, size);
}

// The sectors of a partition of a disk image, copied out into a file of their own.
inline std::filesystem::path CutOutPartition(const std::filesystem::path& image, uint64_t firstSector, uint64_t sectors,
                                             const std::filesystem::path& out) {
    MakeSparseFile(out, sectors * 512);
    constexpr uint64_t kChunk = 4 * kMiB;
    for (uint64_t at = 0; at < sectors * 512; at += kChunk) {
        const std::vector<uint8_t> bytes = ReadFileBytes(image, firstSector * 512 + at, std::min(kChunk, sectors * 512 - at));
        if (std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; })) WriteFileBytes(out, at, bytes);
    }
    return out;
}

inline platform::ProgramRun RunCommand(const std::vector<std::string>& arguments) { return platform::RunProgram(arguments); }

// The partition table of a disk image as partx shows it, one line a partition, the columns one blank apart.
inline std::string PartitionTable(const std::filesystem::path& image, const std::string& columns) {
    std::string table = RunCommand({"partx", "--show", "-g", "-o", columns, image.string()}).output;
    table.erase(std::unique(table.begin(), table.end(), [](char a, char b) { return a == ' ' && b == ' '; }), table.end());
    return table.substr(std::min(table.size(), table.find_first_not_of(' ')));
}

// fsck.fat -n passes on the file (a volume) and finds nothing to mend.
inline void ExpectCleanVolume(const std::filesystem::path& volume) {
    const platform::ProgramRun check = RunCommand({"fsck.fat", "-n", volume.string()});
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

class CardImageTest : public ::testing::Test {
protected:
    CardImageTest() {
        tree_.AddDisk("sda", 500ull << 30, false, testsupport::Bus::Internal);
        tree_.Mount(tree_.AddPartition("sda", 1, 400ull << 30), "/", "ext4");
        std::filesystem::create_directories(cardFolder_);
    }
    ~CardImageTest() override { platform::UnregisterDiskImage(kCardDisk); }

    // The card: a zeroed sparse image of that size behind a USB reader, its partition of volumeBytes mounted.
    void InsertCard(uint64_t size, uint64_t volumeBytes, bool removable = true, testsupport::Bus bus = testsupport::Bus::Usb) {
        MakeSparseFile(image_, size);
        tree_.AddDisk("sdb", size, removable, bus);
        tree_.Mount(tree_.AddPartition("sdb", 1, volumeBytes), cardFolder_.string());
        platform::RegisterDiskImage(kCardDisk, image_);
    }

    platform::DriveTree Tree() const { return {folder_.path(), programFolder_}; }

    testsupport::TempFolder folder_;
    testsupport::FakeDriveTree tree_{folder_.path()};
    testsupport::TempFolder cardVolume_{"/dev/shm"};
    std::filesystem::path cardFolder_ = cardVolume_ / "CARD";
    std::filesystem::path image_ = folder_ / "card.img";
    std::filesystem::path programFolder_ = "/opt/vantor2";
};

}  // namespace storagetest
