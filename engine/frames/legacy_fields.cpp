/*
 * Decodes the fields of a legacy frame header from its raw bytes. ReadLegacyFields stores the type
 * first because it selects the byte layout, and ConvertLegacyType renumbers type and subtype in
 * place afterwards.
 */
#include "engine/frames/legacy_fields.h"

namespace engine {

uint32_t ReadSevenBitNumber32(const uint8_t* bytes) {
    uint32_t value = bytes[0];
    // The bytes 0, 0, 0, 1, 5 give 1 * 128 + 5 = 133. Four shifts move the first byte up by 28
    // bits, so its low four bits are what fits.
    for (int i = 1; i < 5; ++i) value = (value << 7) | (bytes[i] & 0x7F);
    return value;
}

uint64_t ReadSevenBitNumber64(const uint8_t* bytes) {
    uint64_t value = bytes[0];
    // Nine shifts add up to 63 bits, so just the lowest bit of the first byte survives.
    for (int i = 1; i < 10; ++i) value = (value << 7) | (bytes[i] & 0x7F);
    return value;
}

void ReadLegacyFields(const uint8_t* bytes, FrameHeader& header) {
    header.type = bytes[4] & 0x0F;
    if (header.type == kFrameTypeVideo) {
        header.seconds = ReadSevenBitNumber32(bytes + 10);
        header.channel = bytes[15] & 0x0F;
        header.subtype = bytes[16] & 0x0F;
        header.extra = bytes[16] >> 4;
        header.frameRate = bytes[17] & 0x7F;
        header.microseconds = ReadSevenBitNumber64(bytes + 18);
    } else if (header.type == kFrameTypeAudio) {
        header.seconds = ReadSevenBitNumber32(bytes + 10);
        header.microseconds = ReadSevenBitNumber64(bytes + 16);
        header.subtype = bytes[26] & 0x7F;
        header.channel = bytes[27];
    }
}

void ConvertLegacyType(FrameHeader& header) {
    if (header.type == kFrameTypeVideo && (header.subtype == 2 || header.subtype == 3)) {
        header.type = kFrameTypeSecondaryVideo;
        header.subtype -= 2;
    } else if (header.type >= 2 && header.type <= 4) {
        header.type = kFrameTypeOther;
    }
}

}  // namespace engine
