/*
 * Puts zeros, sealed headers, a partition table or a whole image onto a CardDisk and has mkfs.fat
 * build the FAT volume. The public steps that write begin their own CardDiskSession, except
 * DeleteDiskLayout, which works inside its caller's. An int result is 0 or the error number of the
 * refused session or failed write, besides ENOSPC for too small a disk and whatever MakeFatVolume
 * returns. RestorePartition and CardLayoutEnd supply the bounds for WriteRestoreTable and
 * WipeCardLayout.
 */
#include "ui/storage/core/card_writers.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "engine/card/byte_order.h"
#include "engine/card/card_geometry.h"
#include "engine/card/sto_reader.h"

namespace {

constexpr uint64_t kSectorBytes = 512;
constexpr uint64_t kTableSectors = 34;        // the boot record and a GUID table behind it
constexpr uint64_t kBackupTableSectors = 33;  // a GUID table's backup at the end of the disk
constexpr uint64_t kRestoreClearedSectors = 64;
constexpr uint8_t kProtectivePartitionType = 0xEE;
// The zero-fill starts at the block behind the primary header, where the user-info sector lies.
constexpr uint64_t kZeroFillOffset = 0x6100000;

// One shared buffer, made on first use and kept until the program ends; sector writes take just
// its first 512 bytes.
const std::vector<uint8_t>& ZeroBlock() {
    static const std::vector<uint8_t> zeros(kZeroBlockBytes, 0);
    return zeros;
}

bool WriteZeroSectors(CardDisk& disk, uint64_t first, uint64_t count) {
    for (uint64_t sector = first; sector < first + count; ++sector) {
        if (!disk.Write(sector * kSectorBytes, ZeroBlock().data(), kSectorBytes)) return false;
    }
    return true;
}

// Seals the caller's own header object anew for each copy, so the checksum fits the fields as they
// stand at that write.
int WriteHeaderCopy(CardDisk& disk, engine::CardHeader& header, uint64_t offset) {
    CardDiskSession session(disk);
    if (session.Error() != 0) return session.Error();
    const engine::SectorBytes sector = engine::SealCardHeader(header);
    return disk.Write(offset, sector.data(), sector.size()) ? 0 : disk.LastError();
}

}  // namespace

bool DeleteDiskLayout(CardDisk& disk) {
    const uint64_t sectors = disk.Size() / kSectorBytes;
    if (!WriteZeroSectors(disk, 0, std::min(kTableSectors, sectors))) return false;
    // On a disk of 1000 sectors this clears 967 to 999. The size test keeps the unsigned
    // subtraction from wrapping and the tail from overlapping the head.
    if (sectors > kTableSectors + kBackupTableSectors &&
        !WriteZeroSectors(disk, sectors - kBackupTableSectors, kBackupTableSectors))
        return false;
    disk.RereadPartitions();
    return true;
}

// A refused session, or a failed clearing on the first try, returns at once with its error number;
// three failed image writes end in {false, 0}.
CardImageResult WriteCardImageTries(CardDisk& disk, const std::vector<uint8_t>& image) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        CardDiskSession session(disk);
        if (session.Error() != 0) return {false, session.Error()};
        if (attempt == 0) {
            if (!DeleteDiskLayout(disk)) return {false, disk.LastError()};
        } else {
            // A short write before: its start is cleared again, whatever this brings.
            WriteZeroSectors(disk, 0, kRestoreClearedSectors);
        }
        if (disk.Write(0, image.data(), image.size())) {
            disk.RereadPartitions();
            return {true, 0};
        }
    }
    return {false, 0};
}

int WriteLayoutRegions(CardDisk& disk, engine::CardHeader& header, int cardType, uint64_t blockBytes, double factor,
                       std::atomic<int>& progress) {
    const uint64_t base = engine::LayoutBase(cardType);
    if (const int error = WriteHeaderCopy(disk, header, base + engine::kPrimaryHeaderOffset); error != 0) return error;
    {
        CardDiskSession session(disk);
        if (session.Error() != 0) return session.Error();
        progress = static_cast<int>(factor * 20);
        // Up to the end of the first data block of layout 0, whatever the card type: count - 1 blocks.
        const uint64_t start = base + kZeroFillOffset;
        // The fill grows by one kLayoutBaseStep for each step the card type lies below 3. A count
        // of 0 or 1 writes nothing, so the division by count below is not reached with 0.
        const uint64_t count = (blockBytes + (3 - cardType) * engine::kLayoutBaseStep) / kZeroBlockBytes;
        for (uint64_t i = 1; i < count; ++i) {
            if (!disk.Write(start + (i - 1) * kZeroBlockBytes, ZeroBlock().data(), kZeroBlockBytes))
                return disk.LastError();
            // The integer division comes first: with factor 0.9, block 100 of 200 gives 40 + 20 =
            // 60, shown as 54. The last block gives 89, short of factor x 100.
            progress = static_cast<int>(static_cast<double>(i * 80 / count + 20) * factor);
        }
    }
    // Comes last, so a failed zero-fill returns before the backup header is touched.
    return WriteHeaderCopy(disk, header, base + engine::kBackupHeaderOffset);
}

int WipeCardLayout(CardDisk& disk, int cardType, uint64_t blockBytes, std::atomic<int>& progress) {
    CardDiskSession session(disk);
    if (session.Error() != 0) return session.Error();
    if (!DeleteDiskLayout(disk) || !WriteZeroSectors(disk, 0, kRestoreClearedSectors)) return disk.LastError();
    const uint64_t start = engine::LayoutBase(cardType) + engine::kPrimaryHeaderOffset;
    // The layout base cancels out, so the count is the same for every card type. Rounding down
    // keeps the wipe from passing CardLayoutEnd.
    const uint64_t count = (CardLayoutEnd(cardType, blockBytes) - start) / kZeroBlockBytes;
    for (uint64_t i = 0; i < count; ++i) {
        if (!disk.Write(start + i * kZeroBlockBytes, ZeroBlock().data(), kZeroBlockBytes)) return disk.LastError();
        progress = static_cast<int>(static_cast<double>(i * 100 / count) * 0.2 + 80);
    }
    return 0;
}

uint64_t CardLayoutEnd(int cardType, uint64_t blockBytes) {
    return engine::LayoutBase(cardType) + engine::kDataAreaOffset + blockBytes;
}

FatPartition RestorePartition(uint64_t diskBytes) {
    const uint64_t sectors = diskBytes / kSectorBytes;
    // Avoids an unsigned wrap on a tiny disk; the resulting 0 makes WriteRestoreTable give up
    // before it writes. A disk of 1048576 sectors leaves 1046528.
    const uint64_t available = sectors > kRestoreFirstSector ? sectors - kRestoreFirstSector : 0;
    return {1, kRestoreFirstSector, std::min<uint64_t>(available, std::numeric_limits<uint32_t>::max())};
}

int WriteRestoreTable(CardDisk& disk) {
    const FatPartition partition = RestorePartition(disk.Size());
    if (partition.sectors == 0) return ENOSPC;
    CardDiskSession session(disk);
    if (session.Error() != 0) return session.Error();
    const std::vector<uint8_t> mbr = MakePartitionTable(kFat32LbaPartitionType, kRestoreFirstSector,
                                                        static_cast<uint32_t>(partition.sectors));
    if (!disk.Write(0, mbr.data(), mbr.size())) return disk.LastError();
    disk.RereadPartitions();
    return 0;
}

std::optional<FatPartition> PrimaryPartition(const std::vector<uint8_t>& mbr, int number) {
    if (mbr.size() < kSectorBytes || mbr[510] != 0x55 || mbr[511] != 0xAA || number < 1 || number > 4)
        return std::nullopt;
    // Entries are 16 bytes each from offset 446, so number 2 starts at 462, with its type at 466,
    // first sector at 470 and sector count at 474.
    const uint8_t* entry = &mbr[446 + 16 * size_t(number - 1)];
    const uint32_t first = engine::LoadLe32(entry + 8);
    const uint32_t sectors = engine::LoadLe32(entry + 12);
    if (entry[4] == 0 || entry[4] == kProtectivePartitionType || first == 0 || sectors == 0) return std::nullopt;
    return FatPartition{number, first, sectors};
}

int FormatFatPartition(CardDisk& disk, const FatPartition& partition, const std::vector<std::string>& options) {
    {
        CardDiskSession session(disk);
        if (session.Error() != 0) return session.Error();
        const uint64_t end = (partition.firstSector + partition.sectors) * kSectorBytes;
        for (uint64_t at = partition.firstSector * kSectorBytes; at < end; at += kFormatZeroBlockBytes) {
            // The last block is cut to the partition's end: 150 MiB is zeroed as 64, 64 and 22.
            if (!disk.Zero(at, std::min(kFormatZeroBlockBytes, end - at))) return disk.LastError();
        }
    }
    return disk.MakeFatVolume(options, partition.number, partition.firstSector, partition.sectors);
}

std::vector<std::string> CardFormatOptions(int cardType, uint64_t hiddenSectors) {
    const CardVolumeLayout layout = CardImageLayout(cardType);
    // Without -a, mkfs.fat may round the reserved sectors up to align its structures, and the
    // volume would no longer match the layout.
    return {"-F", "32", "-a", "-s", std::to_string(layout.sectorsPerCluster), "-R", std::to_string(layout.reservedSectors),
            "-f", "2", "-h", std::to_string(hiddenSectors), "-n", "VANTOR-SD"};
}

std::vector<std::string> RestoreFormatOptions() { return {"-F", "32"}; }
