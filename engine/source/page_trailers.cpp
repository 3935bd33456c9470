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

}  // namespace engine
