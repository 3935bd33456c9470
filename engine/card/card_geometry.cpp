/*
 * Turns header and index magics into page and block sizes, either in a geometry the caller owns or
 * in the process-wide one, which is copied in and out under a mutex. A header has to be applied
 * before its index, because the 64-KiB index magic sets nothing and relies on the sizes already
 * there.
 */
#include "engine/card/card_geometry.h"

#include <mutex>

namespace engine {

std::atomic<int> HeaderModeFlag{0};
std::atomic<int> LayoutIndex{0};

namespace {

std::mutex currentGeometryMutex;
CardGeometry currentGeometry;  // guarded by currentGeometryMutex

void SetLegacyGeometry(CardGeometry& geometry, int32_t pagesPerBlock) {
    geometry.pageBytes = 0x4000;
    geometry.payloadBytes = 0x3E00;
    geometry.pagesPerBlock = pagesPerBlock;
    geometry.legacyPages = 1;
}

}  // namespace

uint64_t LayoutBase(int layoutIndex) { return layoutIndex == 1 ? kLayoutBaseStep : 0; }

CardGeometry CurrentCardGeometry() {
    std::lock_guard lock(currentGeometryMutex);
    return currentGeometry;
}

void SetCurrentCardGeometry(const CardGeometry& geometry) {
    std::lock_guard lock(currentGeometryMutex);
    currentGeometry = geometry;
}

bool ApplyHeaderGeometry(CardGeometry& geometry, uint32_t magic, uint16_t pagesPerBlock, uint8_t modeFlag) {
    // Cleared first because the 64-KiB branch does not set it, and a legacy geometry may have been
    // applied before.
    geometry.legacyPages = 0;
    bool known = true;
    if (magic == kHeaderMagic64K) {
        geometry.pageBytes = 0x10000;
        geometry.payloadBytes = 0xFE00;
        // A zero count keeps the earlier value, so that the block does not become empty.
        if (pagesPerBlock > 0) geometry.pagesPerBlock = pagesPerBlock;
    } else if (magic == kHeaderMagic16K1024) {
        SetLegacyGeometry(geometry, 1024);
    } else if (magic == kHeaderMagic16K4096) {
        SetLegacyGeometry(geometry, 4096);
    } else {
        known = false;
    }
    if (modeFlag <= 1) HeaderModeFlag = modeFlag;
    return known;
}

bool ApplyHeaderGeometry(uint32_t magic, uint16_t pagesPerBlock, uint8_t modeFlag) {
    // Held over the whole change, so that CurrentCardGeometry cannot copy a half-set geometry. The
    // mutex is not recursive: the overload called here must not lock it.
    std::lock_guard lock(currentGeometryMutex);
    return ApplyHeaderGeometry(currentGeometry, magic, pagesPerBlock, modeFlag);
}

bool ApplyIndexGeometry(CardGeometry& geometry, uint32_t indexMagic) {
    switch (indexMagic) {
    case kIndexMagic64K: return true;
    case kIndexMagic16K1024: SetLegacyGeometry(geometry, 1024); return true;
    case kIndexMagic16K4096: SetLegacyGeometry(geometry, 4096); return true;
    default: return false;
    }
}

uint64_t BlockBytes(const CardGeometry& geometry) {
    // A negative count can only come from outside the three geometries; treat it as an empty block.
    if (geometry.pagesPerBlock <= 0) return 0;
    uint64_t pageUnit = geometry.legacyPages == 1 ? 16384 : 65536;
    // Widened before multiplying: 256 pages of 64 KiB give 16 MiB, 4096 pages of 16 KiB give 64
    // MiB.
    return static_cast<uint64_t>(geometry.pagesPerBlock) * pageUnit;
}

uint64_t BlockBytes() { return BlockBytes(CurrentCardGeometry()); }

}  // namespace engine
