// The two ready-made disk starts that a card gets before the recorder's layout is written behind its FAT volume:
// a partition table with one FAT32 partition of the size the layout leaves free, and the start of an empty FAT32
// file system in it. They are made in code; every byte not named here is zero.
#pragma once

#include <cstdint>
#include <vector>

// The one partition of a card image and its file system's parameters.
struct CardVolumeLayout {
    uint32_t firstSector = 0;
    uint32_t sectors = 0;
    uint8_t sectorsPerCluster = 0;
    uint16_t reservedSectors = 0;
    uint32_t fatSectors = 0;  // of each of the two FATs
};

inline constexpr uint8_t kFat32LbaPartitionType = 0x0C;
inline constexpr uint8_t kFat32PartitionType = 0x0B;

// The layout of the card image for a card type: 0 (about 81 MiB) or 1 (about 183 MiB); any other value is 0.
CardVolumeLayout CardImageLayout(int cardType);

// Image 195 (card type 0) or 196 (card type 1). Each runs through the root folder's cluster, so that what the disk
// held before cannot show as files: image 195 is 1 MiB, image 196 4 203 008 bytes.
std::vector<uint8_t> MakeCardImage(int cardType);

// A master boot record holding one partition entry of that type; boot code and the other entries are zero.
std::vector<uint8_t> MakePartitionTable(uint8_t type, uint32_t firstSector, uint32_t sectors);
