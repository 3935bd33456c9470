/*
 * Judges a page trailer on its raw bytes, turns it into host order, and trims the sample lists.
 */
#include "engine/source/page_trailers.h"

#include <algorithm>

#include "engine/card/byte_order.h"

namespace engine {

bool IsValidTrailer(const uint8_t* raw, uint32_t formatStamp) {
    return LoadLe32(raw) == kPageTrailerMagic && LoadBe32(raw + 0x1F8) == formatStamp && LoadBe32(raw + 0x004) != 0;
}

PageTrailer HostTrailer(const uint8_t* raw, const CardGeometry& geometry, bool withSecondDate) {
    PageTrailer trailer;
    std::copy(raw, raw + kSectorBytes, trailer.bytes.begin());
    if (geometry.legacyPages == 0) {
        trailer.setDate(DateBytesFromNewFormat(LoadLe32(raw + 0x008)));
        if (withSecondDate) trailer.setSecondDate(DateBytesFromNewFormat(LoadLe32(raw + 0x01C)));
    }
    SwapPageTrailer(trailer);
    return trailer;
}

void DropOldSamples(std::vector<int>& x, std::vector<int>& y, std::vector<int>& z, int32_t& base, size_t kept) {
    // The shortest list sets the count, so the erase stays within all three.
    const size_t held = std::min({x.size(), y.size(), z.size()});
    // Waiting for twice `kept` spares moving the rest on every call: with kept 100, 199 samples
    // stay, while 200 lose 100 and base grows by 100.
    if (held < 2 * kept) return;
    const size_t dropped = held - kept;
    for (std::vector<int>* list : {&x, &y, &z}) list->erase(list->begin(), list->begin() + std::ptrdiff_t(dropped));
    base += int32_t(dropped);
}

}  // namespace engine
