// Page geometry and regions of the recorder's raw card layout.
//
// A reader keeps the geometry of the card it opened in its own CardGeometry value, so that another card's header
// read cannot change the pages under it. The process-wide "current" geometry is the one of the header read last;
// the storage tools and the settings load read it.
#pragma once

#include <atomic>
#include <cstdint>

namespace engine {

inline constexpr uint32_t kHeaderMagic64K = 0x6F6F6F6F;        // 'oooo'
inline constexpr uint32_t kHeaderMagic16K1024 = 0x78964124;
inline constexpr uint32_t kHeaderMagic16K4096 = 0x4F4F4F4F;    // 'OOOO'
inline constexpr uint32_t kIndexMagic64K = 0x6B6B6B6B;         // 'kkkk'
inline constexpr uint32_t kIndexMagic16K1024 = 0x49852376;
inline constexpr uint32_t kIndexMagic16K4096 = 0x4B4B4B4B;     // 'KKKK'
inline constexpr uint32_t kPageTrailerMagic = 0x83062437;
inline constexpr uint32_t kUserInfoMagic = 0x6F6F6F6F;         // 'oooo'

inline constexpr uint32_t kDefaultFormatStamp = 10000;

// Byte offsets from the start of the disk, before the layout base is added.
inline constexpr uint64_t kLayoutBaseStep = 0x6000000;
inline constexpr uint64_t kPrimaryHeaderOffset = 0x6000000;
inline constexpr uint64_t kUserInfoOffset = 0x6100400;
inline constexpr uint64_t kBackupHeaderOffset = 0x7000000;
inline constexpr uint64_t kFirstIndexOffset = 0x8000000;
inline constexpr uint64_t kSecondIndexOffset = 0xA000000;
inline constexpr uint64_t kDataAreaOffset = 0x18000000;

struct CardGeometry {
    uint64_t pageBytes = 0x10000;
    uint64_t payloadBytes = 0xFE00;  // pageBytes minus the 512-byte page trailer
    int32_t pagesPerBlock = 256;
    int32_t legacyPages = 0;         // 1: 16-KiB pages and legacy (date byte) records

    bool operator==(const CardGeometry&) const = default;
};

// Mode flag (0 or 1) of the header whose geometry was applied last; 1 = the card keeps only event recordings.
// Written by every header read, read by the storage tools.
extern std::atomic<int> HeaderModeFlag;
// Layout base selector (0 or 1), set by the storage tools and the main window from the FAT volume size.
extern std::atomic<int> LayoutIndex;

// Layout base B for a layout index: 0 or 96 MiB (any value other than 1 counts as 0).
uint64_t LayoutBase(int layoutIndex);

CardGeometry CurrentCardGeometry();
void SetCurrentCardGeometry(const CardGeometry& geometry);

// Sets geometry from a header's first word, its u16 at 0x01A and its byte at 0x016, all as they lie in the
// sector; stores modeFlag in HeaderModeFlag when it is 0 or 1. True when the magic is a header magic; any other
// magic leaves the sizes but clears legacyPages.
bool ApplyHeaderGeometry(CardGeometry& geometry, uint32_t magic, uint16_t pagesPerBlock, uint8_t modeFlag);
// The same on the process-wide current geometry.
bool ApplyHeaderGeometry(uint32_t magic, uint16_t pagesPerBlock, uint8_t modeFlag);

// True for the three index magics; 'kkkk' keeps the header's geometry, the other two set a legacy geometry.
bool ApplyIndexGeometry(CardGeometry& geometry, uint32_t indexMagic);

// Bytes of one data block. 64-bit: a card's pages-per-block count can make it exceed 2 GiB.
uint64_t BlockBytes(const CardGeometry& geometry);
// Of the process-wide current geometry.
uint64_t BlockBytes();

}  // namespace engine
