// The raw writes of the card format and restore tool, on a CardDisk: the card image, the recorder's layout behind
// the FAT volume (header copies and the zero-filled areas between them), the restore wipe, the partition table of
// a restored card and the formatting of a FAT volume. Each stops at its first failed write and says why with an
// error number (0: all written); progress goes to a value the window shows (0 to 100).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/card/card_records.h"
#include "ui/storage/core/card_disk.h"
#include "ui/storage/core/card_images.h"

inline constexpr uint64_t kZeroBlockBytes = 0x100000;           // the layout writer's and the wipe's writes
inline constexpr uint64_t kFormatZeroBlockBytes = 64ull << 20;  // zeroing a volume before it is formatted
inline constexpr uint32_t kRestoreFirstSector = 2048;

// Zeroes where a partition table lies: sectors 0 to 33 (the master boot record and a GUID table) and the last 33
// sectors (the GUID table's backup); then the system reads the (now empty) table again. Within a session.
bool DeleteDiskLayout(CardDisk& disk);

struct CardImageResult {
    bool written = false;
    int openError = 0;  // the error number of a session that could not begin (0: the writes came up short)
};
// The card image at the start of the disk, in up to three tries: the first deletes the disk's layout, the others
// clear its first 64 sectors; each try writes the whole image and has the system read the new table.
CardImageResult WriteCardImageTries(CardDisk& disk, const std::vector<uint8_t>& image);

// The recorder's layout behind the FAT volume of a card type, for headers of blockBytes-sized blocks: the
// primary header, the zero-fill from the sector behind it up to the first data block's end (whole 1 MiB writes),
// then the backup header, each write session on its own. header is the host-order header to write (its checksum
// word is set); progress moves from factor x 20 towards factor x 100.
int WriteLayoutRegions(CardDisk& disk, engine::CardHeader& header, int cardType, uint64_t blockBytes, double factor,
                       std::atomic<int>& progress);

// The restore wipe: the partition table and sectors 0 to 63 cleared, then 1 MiB writes of zeros over the raw
// layout of the card type, up to CardLayoutEnd; progress moves from 80 towards 100.
int WipeCardLayout(CardDisk& disk, int cardType, uint64_t blockBytes, std::atomic<int>& progress);

// Where the raw layout of a card type ends: its first data block's end. A restore writes up to there.
uint64_t CardLayoutEnd(int cardType, uint64_t blockBytes);

// The partition table of a restored card: one FAT32 partition from sector 2048 to the end of the disk (as much of
// it as a table entry can hold).
struct FatPartition {
    int number = 1;
    uint64_t firstSector = 0;
    uint64_t sectors = 0;
};
FatPartition RestorePartition(uint64_t diskBytes);
int WriteRestoreTable(CardDisk& disk);

// The partitions of a master boot record by number (1 to 4); none for an empty entry or a protective one.
std::optional<FatPartition> PrimaryPartition(const std::vector<uint8_t>& mbr, int number);

// Formats the partition as FAT32: zeroed first in 64 MiB blocks (a full format), then mkfs.fat with the options.
// 0 when both went well, kMkfsFailed when mkfs.fat failed, else the error number of the failed write or session.
int FormatFatPartition(CardDisk& disk, const FatPartition& partition, const std::vector<std::string>& options);

// The mkfs.fat options that give the card image's file system of a card type, labelled "VANTOR-SD", for a volume
// behind hiddenSectors sectors.
std::vector<std::string> CardFormatOptions(int cardType, uint64_t hiddenSectors);
// A restored card's one volume, without a label.
std::vector<std::string> RestoreFormatOptions();
