// libFuzzer entry for the frame parser: the input picks the header form, the direction, the page size and each
// page's first-header offset, and the rest is laid over pages as a damaged card would present them.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/frames/frame_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const bool legacy = data[0] & 1;
    const bool backward = data[0] & 2;
    const int32_t pageSize = 32 + (static_cast<int32_t>(data[1]) << 4 | data[2]) % 4064;
    data += 3;
    size -= 3;

    engine::FrameParser parser;
    parser.SetLegacyLayout(legacy);
    size_t pages = size / (4 + static_cast<size_t>(pageSize));
    auto sink = [](const engine::FrameHeader&, const uint8_t* payload, int32_t length) {
        // Touch every byte handed on, so that an overread shows under the sanitizers.
        volatile uint8_t sum = 0;
        for (int32_t i = 0; i < length; ++i) sum = sum + payload[i];
    };
    for (size_t i = 0; i < pages; ++i) {
        const size_t page = backward ? pages - 1 - i : i;
        const uint8_t* at = data + page * (4 + static_cast<size_t>(pageSize));
        uint32_t firstHeaderOffset;
        std::memcpy(&firstHeaderOffset, at, 4);
        if (backward) parser.ReadPageBackward(at + 4, pageSize, firstHeaderOffset, sink);
        else parser.ReadPageForward(at + 4, pageSize, firstHeaderOffset, sink);
    }
    return 0;
}
