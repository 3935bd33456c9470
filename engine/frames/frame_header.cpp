/*
 * Packs and unpacks the 24-byte header at fixed offsets and brings legacy headers into the same
 * FrameHeader. Legacy input arrives as raw bytes or as an entry indexed while reading backwards,
 * and both paths end in ConvertLegacyType. Nothing here keeps state or checks buffer sizes, so
 * callers must pass whole headers.
 */
#include "engine/frames/frame_header.h"

#include "engine/card/byte_order.h"
#include "engine/frames/legacy_fields.h"

namespace engine {
namespace {

}  // namespace

bool IsFrameType(uint8_t type) { return type <= kFrameTypeOther && type != 3; }

// Looks at the subtype alone: mu-law (0) and A-law (2) sound pass too, so the frame type must be
// checked separately.
bool IsKeyFrameSubtype(uint8_t subtype) { return subtype == 0 || subtype == 2; }

FrameHeaderBytes EncodeFrameHeader(const FrameHeader& header) {
    FrameHeaderBytes bytes{};
    bytes[0] = kFrameHeaderMark;
    StoreLe32(&bytes[1], header.totalLength);
    bytes[5] = header.type;
    bytes[6] = header.channel;
    bytes[7] = header.subtype;
    StoreLe32(&bytes[8], header.seconds);
    StoreLe64(&bytes[12], header.microseconds);
    bytes[20] = header.extra;
    bytes[21] = header.frameRate;
    return bytes;
}

FrameHeader DecodeFrameHeader(const uint8_t* bytes) {
    FrameHeader header;
    header.totalLength = LoadLe32(bytes + 1);
    header.type = bytes[5];
    header.channel = bytes[6];
    header.subtype = bytes[7];
    header.seconds = LoadLe32(bytes + 8);
    header.microseconds = LoadLe64(bytes + 12);
    header.extra = bytes[20];
    header.frameRate = bytes[21];
    return header;
}

uint32_t LegacyPayloadLength(const uint8_t* bytes) {
    constexpr uint32_t kTypeTwoPayload = 12;
    return (bytes[4] & 0x0F) == 2 ? kTypeTwoPayload : ReadSevenBitNumber32(bytes + 5);
}

void DecodeLegacyFrameHeader(const uint8_t* bytes, FrameHeader& header) {
    // Must come first, as the conversion works on the fields already in the header.
    ReadLegacyFields(bytes, header);
    ConvertLegacyType(header);
}

bool IsFrameTimeJump(uint64_t previousUs, uint64_t currentUs) {
    constexpr int64_t kJumpUs = 2000000;
    // Subtracting modulo 2^32 keeps the result right when the low word wraps: 4294967000 to
    // 4294968000 compares 704 with 4294967000 and gives 1000.
    const int64_t difference = int32_t(uint32_t(currentUs) - uint32_t(previousUs));
    return difference > kJumpUs || difference < -kJumpUs;
}

FrameHeader MakeFrameHeader(const BackwardFrameEntry& entry) {
    FrameHeader header;
    header.totalLength = entry.totalLength;
    header.type = entry.type;
    header.channel = entry.channel;
    header.subtype = entry.subtype;
    header.seconds = entry.seconds;
    header.microseconds = entry.microseconds;
    header.extra = entry.extra;
    header.frameRate = entry.frameRate;
    ConvertLegacyType(header);
    return header;
}

}  // namespace engine
