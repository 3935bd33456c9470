/*
 * Builds the first bytes of a card in memory: a partition table and an empty FAT32 volume.
 * CardImageLayout supplies the numbers, and MakeCardImage sizes a zeroed buffer from them, puts
 * the table in front and fills in the boot sectors, free-space sectors and FAT heads. The writers
 * set just the bytes that are not zero, so they depend on a cleared buffer.
 */
#include "ui/storage/core/card_images.h"

#include <algorithm>
#include <cstring>

#include "engine/card/byte_order.h"

namespace {

using engine::StoreLe16;
using engine::StoreLe32;

constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kHeads = 255;
constexpr uint32_t kSectorsPerTrack = 63;
constexpr uint32_t kRootCluster = 2;
constexpr uint32_t kFsInfoSector = 1;
constexpr uint32_t kBackupBootSector = 6;
constexpr uint32_t kImage195Bytes = 1u << 20;
constexpr uint32_t kVolumeSerial = 0x5A0C2E71;

// Cylinder, head and sector of an address, as the partition entry stores them; past the last cylinder it can
// express, the largest address.
void StoreChs(uint8_t* at, uint32_t lba) {
    // A cylinder is 255 * 63 = 16065 sectors, and the entry has ten bits for its number, hence the
    // limit of 1023.
    const uint32_t cylinder = lba / (kHeads * kSectorsPerTrack);
    if (cylinder > 1023) {
        at[0] = 0xFE;
        at[1] = 0xFF;
        at[2] = 0xFF;
        return;
    }
    const uint32_t head = (lba / kSectorsPerTrack) % kHeads;
    const uint32_t sector = lba % kSectorsPerTrack + 1;
    at[0] = static_cast<uint8_t>(head);
    // Sectors count from 1 to 63 and fill six bits; the top two carry bits 8 and 9 of the
    // cylinder. Cylinder 600 puts 0x80 here and 0x58 in the next byte.
    at[1] = static_cast<uint8_t>(sector | ((cylinder >> 2) & 0xC0));
    at[2] = static_cast<uint8_t>(cylinder & 0xFF);
}

void PutText(uint8_t* at, const char* text, size_t width) {
    std::memset(at, ' ', width);
    std::memcpy(at, text, std::min(width, std::strlen(text)));
}

void WriteBootSector(uint8_t* sector, const CardVolumeLayout& layout) {
    // The jump skips 0x58 bytes after its own two and lands on byte 90, just behind the type text
    // that ends at 89.
    sector[0] = 0xEB;
    sector[1] = 0x58;
    sector[2] = 0x90;
    PutText(sector + 3, "MSDOS5.0", 8);
    StoreLe16(sector + 11, kSectorBytes);
    sector[13] = layout.sectorsPerCluster;
    StoreLe16(sector + 14, layout.reservedSectors);
    sector[16] = 2;     // FATs
    sector[21] = 0xF8;  // fixed disk
    StoreLe16(sector + 24, kSectorsPerTrack);
    StoreLe16(sector + 26, kHeads);
    StoreLe32(sector + 28, layout.firstSector);
    StoreLe32(sector + 32, layout.sectors);
    StoreLe32(sector + 36, layout.fatSectors);
    StoreLe32(sector + 44, kRootCluster);
    StoreLe16(sector + 48, kFsInfoSector);
    StoreLe16(sector + 50, kBackupBootSector);
    sector[64] = 0x80;  // drive number
    sector[66] = 0x29;  // extended boot signature: serial, label and type follow
    StoreLe32(sector + 67, kVolumeSerial);
    PutText(sector + 71, "NO NAME", 11);
    PutText(sector + 82, "FAT32", 8);
    sector[510] = 0x55;
    sector[511] = 0xAA;
}

void WriteFsInfo(uint8_t* sector, uint32_t freeClusters) {
    StoreLe32(sector, 0x41615252);
    StoreLe32(sector + 484, 0x61417272);
    StoreLe32(sector + 488, freeClusters);
    StoreLe32(sector + 492, kRootCluster + 1);  // the next free cluster
    StoreLe32(sector + 508, 0xAA550000);
}

// The first FAT sector: the media and end marks, and the root folder's one cluster.
void WriteFatHead(uint8_t* sector) {
    // The low byte repeats the media byte 0xF8 of the boot sector; the two have to agree.
    StoreLe32(sector, 0x0FFFFFF8);
    StoreLe32(sector + 4, 0x0FFFFFFF);
    StoreLe32(sector + 8, 0x0FFFFFFF);
}

}  // namespace

CardVolumeLayout CardImageLayout(int cardType) {
    // A FAT sector maps 128 clusters, so the FAT size must follow the other numbers: here 366576
    // clusters plus two reserved entries fit into 2864 * 128 = 366592.
    if (cardType == 1) return {16, 374768, 1, 2464, 2864};
    return {62, 166346, 2, 38, 645};
}

std::vector<uint8_t> MakePartitionTable(uint8_t type, uint32_t firstSector, uint32_t sectors) {
    std::vector<uint8_t> mbr(kSectorBytes, 0);
    uint8_t* entry = &mbr[446];
    StoreChs(entry + 1, firstSector);
    entry[4] = type;
    // The end address is that of the last sector itself, so 62 and 166346 give 166407; sectors
    // must be at least 1.
    StoreChs(entry + 5, firstSector + sectors - 1);
    StoreLe32(entry + 8, firstSector);
    StoreLe32(entry + 12, sectors);
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    return mbr;
}

std::vector<uint8_t> MakeCardImage(int cardType) {
    const CardVolumeLayout layout = CardImageLayout(cardType);
    const uint32_t dataStart = layout.firstSector + layout.reservedSectors + 2 * layout.fatSectors;
    const uint32_t rootEnd = dataStart + layout.sectorsPerCluster;
    // For type 1 the root cluster ends at sector 16 + 2464 + 2 * 2864 + 1 = 8209, or 4203008
    // bytes. For type 0 it ends at sector 1392, well inside the fixed 1 MiB; a larger layout would
    // need a larger constant.
    const size_t bytes = cardType == 1 ? size_t{rootEnd} * kSectorBytes : kImage195Bytes;
    std::vector<uint8_t> image(bytes, 0);

    const std::vector<uint8_t> mbr = MakePartitionTable(kFat32PartitionType, layout.firstSector, layout.sectors);
    std::copy(mbr.begin(), mbr.end(), image.begin());
    uint8_t* volume = &image[size_t{layout.firstSector} * kSectorBytes];
    auto sector = [&](uint32_t n) { return volume + size_t{n} * kSectorBytes; };
    const uint32_t clusters = (layout.sectors - layout.reservedSectors - 2 * layout.fatSectors) / layout.sectorsPerCluster;
    for (uint32_t boot : {0u, kBackupBootSector}) {
        WriteBootSector(sector(boot), layout);
        // The root folder already takes one cluster, so one less is free. The pairs land in
        // sectors 0 and 1, and again in 6 and 7.
        WriteFsInfo(sector(boot + kFsInfoSector), clusters - 1);
    }
    for (uint32_t fat = 0; fat < 2; ++fat) WriteFatHead(sector(layout.reservedSectors + fat * layout.fatSectors));
    return image;
}
