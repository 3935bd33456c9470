/*
 * Checks the frame header helpers against hand-written values: the stored bytes in both
 * directions, the conversion of a legacy index entry, and the test for a jump between two sound
 * times. The cases share no state, so each can run alone.
 */
#include "engine/frames/frame_header.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameHeader, StoredLittleEndianAtFixedOffsets) {
    engine::FrameHeader header;
    header.totalLength = 0x04030201;
    header.type = 1;
    header.channel = 1;
    header.subtype = 2;
    header.seconds = 0x0B0A0908;
    // Each byte differs from its neighbours, so a swapped or shifted byte shows in the comparison:
    // the low word 0x17161514 is stored first, as 14 15 16 17.
    header.microseconds = 0x1312111017161514ull;
    header.extra = 0xEE;
    header.frameRate = 30;
    const engine::FrameHeaderBytes want = {'$',  0x01, 0x02, 0x03, 0x04, 1,    1,    2,    0x08, 0x09, 0x0A, 0x0B,
                                           0x14, 0x15, 0x16, 0x17, 0x10, 0x11, 0x12, 0x13, 0xEE, 30,   0,    0};
    EXPECT_EQ(engine::EncodeFrameHeader(header), want);
    EXPECT_EQ(engine::DecodeFrameHeader(want.data()), header);
}

TEST(FrameHeader, LegacyIndexEntryBecomesAShortHeader) {
    engine::BackwardFrameEntry entry;
    entry.totalLength = 124;
    entry.type = 0;
    entry.channel = 1;
    entry.subtype = 3;
    entry.seconds = 77;
    entry.microseconds = 77000001;
    entry.extra = 9;
    entry.frameRate = 25;
    entry.offset = 400;
    // Type 0 with subtype 3 becomes secondary video with subtype 1, since legacy subtypes from 2
    // up mark that stream.
    const engine::FrameHeader header = engine::MakeFrameHeader(entry);
    EXPECT_EQ(header.type, engine::kFrameTypeSecondaryVideo);
    EXPECT_EQ(header.subtype, 1);
    EXPECT_EQ(header.totalLength, 124u);
    EXPECT_EQ(header.channel, 1);
    EXPECT_EQ(header.seconds, 77u);
    EXPECT_EQ(header.microseconds, 77000001u);
    EXPECT_EQ(header.extra, 9);
    EXPECT_EQ(header.frameRate, 25);
}

TEST(FrameHeader, SoundTimesMoreThanTwoSecondsApartAreAJump) {
    struct Case {
        uint64_t previous;
        uint64_t current;
        bool jump;
    };
    // A gap of exactly 2000000 is still no jump, one more is, in either direction. Across the
    // wrap, 0xFFFFFFF0 to 0x10 counts as 32.
    const Case cases[] = {
        {1000000, 3000000, false},
        {1000000, 3000001, true},
        {3000001, 1000000, true},
        {0xFFFFFFF0ull, 0x100000010ull, false},      // across the wrap of the low word
        {0x500000000ull, 0x900000000ull + 5, false},  // only the low words count
    };
    for (const Case& c : cases) EXPECT_EQ(engine::IsFrameTimeJump(c.previous, c.current), c.jump) << c.current;
}

}  // namespace
