/*
 * Pins down how DecodeAudioFrame accounts for its buffers. The int passed by reference carries the
 * room in bytes in and the bytes written out, while the return value is the number of record bytes
 * consumed. A caller therefore continues a record by moving its data pointer on by the result.
 * Output buffers start as 0xEE, so a write past the room shows.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "engine/audio/audio_decode.h"
#include "engine/audio/g711.h"
#include "engine/frames/frame_packet.h"

namespace engine {
namespace {

// Neighbouring bytes differ, so a skipped or repeated input byte shows up in the output.
std::vector<uint8_t> Counting(size_t size) {
    std::vector<uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
}

TEST(DecodeAudioFrame, MuLawRecordLargerThanTheRoomIsTakenInTwoCalls) {
    AacDecodeState aac;
    const std::vector<uint8_t> record = Counting(100);
    std::vector<uint8_t> out(200, 0xEE);

    // Each mu-law byte becomes a two-byte sample, so room for 120 bytes takes 60 of the 100 record
    // bytes.
    int outBytes = 120;
    EXPECT_EQ(DecodeAudioFrame(out.data(), outBytes, record.data(), 100, kPacketMuLaw, 0, aac), 60);
    EXPECT_EQ(outBytes, 120);
    EXPECT_EQ(out[120], 0xEE);

    // The 40 bytes left need exactly 80 bytes of room.
    outBytes = 80;
    EXPECT_EQ(DecodeAudioFrame(out.data() + 120, outBytes, record.data() + 60, 40, kPacketMuLaw, 0, aac), 40);
    EXPECT_EQ(outBytes, 80);
    for (size_t i = 0; i < record.size(); ++i) {
        // Samples are stored low byte first. The cast to uint16_t makes a negative sample
        // comparable with the joined bytes, which are never negative: -4 becomes 65532.
        EXPECT_EQ(out[2 * i] | (out[2 * i + 1] << 8), static_cast<uint16_t>(ExpandMuLaw(record[i]))) << i;
    }
}

TEST(DecodeAudioFrame, ALawWithAnOddRoomWritesWholeSamplesOnly) {
    AacDecodeState aac;
    const std::vector<uint8_t> record = Counting(10);
    std::vector<uint8_t> out(8, 0xEE);
    // Seven bytes hold three whole samples; the odd byte stays untouched and is not counted as
    // written.
    int outBytes = 7;
    EXPECT_EQ(DecodeAudioFrame(out.data(), outBytes, record.data(), 10, kPacketALaw, 0, aac), 3);
    EXPECT_EQ(outBytes, 6);
    EXPECT_EQ(out[6], 0xEE);
}

TEST(DecodeAudioFrame, PcmIsCopiedUnchangedUpToTheRoom) {
    AacDecodeState aac;
    const std::vector<uint8_t> record = Counting(50);
    std::vector<uint8_t> out(64, 0xEE);
    int outBytes = 30;
    EXPECT_EQ(DecodeAudioFrame(out.data(), outBytes, record.data(), 50, kPacketPcm, 0, aac), 30);
    EXPECT_EQ(outBytes, 30);
    EXPECT_TRUE(std::equal(record.begin(), record.begin() + 30, out.begin()));
    EXPECT_EQ(out[30], 0xEE);

    // With more room than data, the count drops to the 20 bytes copied.
    outBytes = 64;
    EXPECT_EQ(DecodeAudioFrame(out.data(), outBytes, record.data() + 30, 20, kPacketPcm, 0, aac), 20);
    EXPECT_EQ(outBytes, 20);
    EXPECT_TRUE(std::equal(record.begin() + 30, record.end(), out.begin()));
}

// The audio thread passes type 0 when it has no record, and the last byte of its previous block as fill.
TEST(DecodeAudioFrame, UnknownTypesFillTheWholeRoom) {
    struct Case {
        int typeCode;
        uint8_t fill;
        int dataBytes;
    };
    // Both types that come with data must consume all 24 bytes, yet none of them may reach the
    // output.
    for (const Case& c : {Case{0, 0x00, 0}, Case{0, 0x80, 0}, Case{0x43, 0x7F, 24}, Case{99, 0x01, 24}}) {
        AacDecodeState aac;
        const std::vector<uint8_t> record = Counting(24);
        std::vector<uint8_t> out(48, 0xEE);
        int outBytes = 40;
        EXPECT_EQ(DecodeAudioFrame(out.data(), outBytes, c.dataBytes ? record.data() : nullptr, c.dataBytes,
                                   c.typeCode, c.fill, aac),
                  c.dataBytes);
        EXPECT_EQ(outBytes, 40);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 40), std::vector<uint8_t>(40, c.fill));
        EXPECT_EQ(out[40], 0xEE);
    }
}

TEST(DecodeAudioFrame, NegativeLengthsWriteAndConsumeNothing) {
    AacDecodeState aac;
    const std::vector<uint8_t> record = Counting(8);
    std::vector<uint8_t> out(16, 0xEE);
    for (int typeCode : {kPacketPcm, kPacketMuLaw, kPacketALaw}) {
        int outBytes = -2;
        EXPECT_EQ(DecodeAudioFrame(out.data(), outBytes, record.data(), 8, typeCode, 0, aac), 0);
        EXPECT_EQ(outBytes, 0);
        // Reset because the call above set it to 0; now the record length is the negative one.
        outBytes = 16;
        EXPECT_EQ(DecodeAudioFrame(out.data(), outBytes, record.data(), -8, typeCode, 0, aac), 0);
        EXPECT_EQ(outBytes, 0);
    }
    // Checked after the loop, so a write by any type in either call would show.
    EXPECT_EQ(out, std::vector<uint8_t>(16, 0xEE));
}

}  // namespace
}  // namespace engine
