// The frame header that sits in front of every frame inside the card's data pages, in its two stored forms:
// the 24-byte form of 64 KiB-page cards and the 32-byte form of the older 16 KiB-page cards. Everything after
// the frame parser sees only the 24-byte form.
#pragma once

#include <array>
#include <cstdint>

namespace engine {

inline constexpr int32_t kFrameHeaderBytes = 24;
inline constexpr int32_t kLegacyFrameHeaderBytes = 32;
inline constexpr uint8_t kFrameHeaderMark = '$';

// Values of FrameHeader::type. 3 and everything from 5 up are not frames.
inline constexpr uint8_t kFrameTypeVideo = 0;
inline constexpr uint8_t kFrameTypeAudio = 1;
inline constexpr uint8_t kFrameTypeSecondaryVideo = 2;
inline constexpr uint8_t kFrameTypeOther = 4;

// Audio values of FrameHeader::subtype; any other audio subtype is 16-bit PCM.
inline constexpr uint8_t kAudioSubtypeMuLaw = 0;
inline constexpr uint8_t kAudioSubtypeAac = 1;
inline constexpr uint8_t kAudioSubtypeALaw = 2;

// The 24-byte header, decoded. Stored little-endian without alignment:
// 0 '$', 1 totalLength (u32), 5 type, 6 channel, 7 subtype, 8 seconds (u32), 12 microseconds (u64),
// 20 extra, 21 frameRate, 22..23 reserved.
struct FrameHeader {
    uint32_t totalLength = 0;  // header included: the payload is totalLength - 24 bytes
    uint8_t type = 0;
    uint8_t channel = 0;
    // Video: 0 and 2 key frame, 1 and 3 other frame (2 and 3 are HEVC). Audio: see kAudioSubtype*.
    uint8_t subtype = 0;
    uint32_t seconds = 0;       // since 1970
    uint64_t microseconds = 0;  // frame time in microseconds
    uint8_t extra = 0;          // carried along, never interpreted
    uint8_t frameRate = 0;      // frames per second, 0 when the recorder wrote none

    bool operator==(const FrameHeader&) const = default;
};

using FrameHeaderBytes = std::array<uint8_t, kFrameHeaderBytes>;

bool IsFrameType(uint8_t type);
bool IsKeyFrameSubtype(uint8_t subtype);

// The 24 bytes of a header, '$' first and the reserved bytes zero.
FrameHeaderBytes EncodeFrameHeader(const FrameHeader& header);
// Reads the fields of 24 header bytes; the caller has checked the '$'.
FrameHeader DecodeFrameHeader(const uint8_t* bytes);

// Payload length of a legacy header (a type 2 header always has 12 bytes, whatever it stores).
uint32_t LegacyPayloadLength(const uint8_t* bytes);
// Converts the 32 bytes of a legacy header into the 24-byte form. The fields that the legacy form of its type
// does not carry keep what `header` held before, and totalLength is left to the caller (the payload length may
// not fit beside the header).
void DecodeLegacyFrameHeader(const uint8_t* bytes, FrameHeader& header);

// Whether two consecutive sound frame times lie so far apart that playback jumped: compared on their low 32-bit
// words as a signed difference, more than 2 s either way.
bool IsFrameTimeJump(uint64_t previousUs, uint64_t currentUs);

// One frame start found in a page when reading backwards.
struct BackwardFrameEntry {
    uint32_t totalLength = 0;  // payload + 24
    uint8_t type = 0;
    uint8_t channel = 0;
    uint8_t subtype = 0;
    uint32_t seconds = 0;
    uint64_t microseconds = 0;
    uint8_t extra = 0;
    uint8_t frameRate = 0;
    int32_t offset = 0;  // where the frame's header starts in the page payload
};

// The 24-byte header of a frame indexed in a legacy page, with the legacy type conversion applied.
FrameHeader MakeFrameHeader(const BackwardFrameEntry& entry);

}  // namespace engine
