/*
 * Tests how a FrameParser cuts frames out of page bytes, forward and backward, in a current layout
 * with a 24-byte header and a legacy one with 32 bytes. Some tests call ParseForward, or
 * IndexBackward followed by StepBackward, and check the returned step and the parser's state.
 * Others feed whole pages to ReadPageForward or ReadPageBackward and gather the delivered frames
 * in a Collected. The parser keeps an unfinished frame between calls, so the order of the calls is
 * part of what is tested. Legacy headers are expected to come out converted to the current form.
 */
#include "engine/frames/frame_parser.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/engine/frames/frame_pages.h"

namespace {

using engine::FrameParser;
using frametest::Bytes;
using frametest::FrameBytes;
using frametest::MakeFrame;

// The default 0x55 is not the '$' that starts a current header, so filler cannot be taken for one.
Bytes Filler(size_t size, uint8_t value = 0x55) { return Bytes(size, value); }

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// headers[i] and payloads[i] belong to the same delivered frame.
struct Collected {
    std::vector<engine::FrameHeader> headers;
    std::vector<Bytes> payloads;

    // The sink holds a pointer to this object, so a Collected must stay in place while a parser
    // uses it. Payload bytes are copied at once, so tests can still compare them after the parser
    // has gone on to other pages.
    FrameParser::FrameSink Sink() {
        return [this](const engine::FrameHeader& header, const uint8_t* payload, int32_t length) {
            headers.push_back(header);
            payloads.emplace_back(payload, payload + length);
        };
    }
};

TEST(FrameParserForward, FrameOfTotalLength24CompletesWithEmptyPayload) {
    FrameParser parser;
    const Bytes data = FrameBytes(MakeFrame(0, 0, {}), false);
    // The 24 bytes are the header alone, so the frame completes at once instead of leaving the
    // parser waiting for payload.
    const engine::ForwardStep step = parser.ParseForward(data.data(), int32_t(data.size()));
    EXPECT_EQ(step.result, engine::kFrameComplete);
    EXPECT_EQ(step.copied, 0);
    EXPECT_EQ(step.consumed, 24);
    EXPECT_EQ(parser.PayloadLength(), 0);
    EXPECT_EQ(0, std::memcmp(parser.HeaderBytes(), data.data(), 24));
}

// 32 header bytes and 13 payload bytes make 45, which the step rounds up to 48. The consumed count
// can thus lie past the data handed in, and a caller must compare it with its own length before
// reading on.
TEST(FrameParserForward, LegacyFrameOf45BytesConsumes48) {
    FrameParser parser;
    parser.SetLegacyLayout(true);
    const Bytes payload = Filler(13, 0x11);
    Bytes data = frametest::LegacyHeaderBytes(MakeFrame(1, 0, payload).header, 13);
    data = Concat(data, payload);
    ASSERT_EQ(data.size(), 45u);
    const engine::ForwardStep step = parser.ParseForward(data.data(), int32_t(data.size()));
    EXPECT_EQ(step.result, engine::kFrameComplete);
    EXPECT_EQ(step.copied, 13);
    EXPECT_EQ(step.consumed, 48);
    EXPECT_EQ(Bytes(parser.Payload(), parser.Payload() + 13), payload);
    // The stored header is in the current form: 24 + 13 = 37, not the 45 bytes read.
    EXPECT_EQ(parser.Header().totalLength, 37u);
}

TEST(FrameParserForward, LegacyHeaderCut20BytesBeforeTheEndIsCompletedFromTheNextPage) {
    FrameParser parser;
    parser.SetLegacyLayout(true);
    const engine::FrameHeader header = MakeFrame(0, 1, Filler(40)).header;
    const Bytes frame = Concat(frametest::LegacyHeaderBytes(header, 40), Filler(40, 0x22));
    // 24 filler bytes and 20 header bytes make 44. The parser has to search past the filler to
    // find the header at offset 24, and then reports the 20 bytes as Partial().
    const Bytes first = Concat(Filler(24), Bytes(frame.begin(), frame.begin() + 20));
    const Bytes second(frame.begin() + 20, frame.end());

    const engine::ForwardStep cut = parser.ParseForward(first.data(), int32_t(first.size()));
    EXPECT_EQ(cut.result, engine::kHeaderCut);
    EXPECT_EQ(parser.Partial(), 20);
    EXPECT_EQ(cut.copied, 0);
    EXPECT_EQ(cut.consumed, int32_t(first.size()));

    // This call's data starts with the 12 missing header bytes (32 - 20), followed by the payload.
    // Only the payload counts as copied, while consumed covers both, 52, and leaves out the bytes
    // of the call before.
    const engine::ForwardStep done = parser.ParseForward(second.data(), int32_t(second.size()));
    EXPECT_EQ(done.result, engine::kFrameComplete);
    EXPECT_EQ(done.copied, 40);
    EXPECT_EQ(done.consumed, 12 + 40);
    EXPECT_EQ(parser.Header().type, engine::kFrameTypeVideo);
    EXPECT_EQ(parser.Header().subtype, 1);
    EXPECT_EQ(parser.Header().microseconds, header.microseconds);
    EXPECT_EQ(Bytes(parser.Payload(), parser.Payload() + 40), Filler(40, 0x22));
}

// A payload cut twice is put together over three calls. In the current layout 1024 bytes are fed
// as 500, 300 and 224, which add 476, 300 and 224 payload bytes. In the legacy layout there are
// 1032 bytes, which add 468, 300 and 232.
TEST(FrameParserForward, PayloadRunningOverPagesIsGathered) {
    for (bool legacy : {false, true}) {
        FrameParser parser;
        parser.SetLegacyLayout(legacy);
        Bytes payload(1000);
        // The pattern repeats only after 256 bytes, so a piece stored a few bytes off would not
        // compare equal.
        for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i * 7);
        const Bytes frame = FrameBytes(MakeFrame(0, 0, payload), legacy);
        const int32_t header = legacy ? 32 : 24;
        const engine::ForwardStep first = parser.ParseForward(frame.data(), 500);
        EXPECT_EQ(first.result, engine::kBytesCarried);
        EXPECT_EQ(first.copied, 500 - header);
        EXPECT_EQ(first.consumed, 500);
        // State 2 stands while payload bytes are awaited; completion brings it back to 0, ready
        // for a new header.
        EXPECT_EQ(parser.State(), 2);
        EXPECT_EQ(parser.Gathered(), 500 - header);
        const engine::ForwardStep second = parser.ParseForward(frame.data() + 500, 300);
        EXPECT_EQ(second.result, engine::kBytesCarried);
        const engine::ForwardStep last = parser.ParseForward(frame.data() + 800, int32_t(frame.size()) - 800);
        EXPECT_EQ(last.result, engine::kFrameComplete);
        EXPECT_EQ(last.copied, 1000 + header - 800);
        EXPECT_EQ(Bytes(parser.Payload(), parser.Payload() + 1000), payload) << legacy;
        EXPECT_EQ(parser.State(), 0);
    }
}

// typeByte goes in at offset 4 and subtypeByte into the low half of offset 16; the want fields
// hold the converted values. wantSubtype is not compared where wantType is 4.
struct LegacyConversion {
    const char* name;
    uint8_t typeByte;
    uint8_t subtypeByte;
    uint8_t wantType;
    uint8_t wantSubtype;
};

// Legacy type 0 maps to two types: bit 1 of the subtype byte picks type 2 instead of 0, and bit 0
// stays as the subtype. So 0x03 becomes type 2, subtype 1. Legacy types 3 and 4 both become 4.
TEST(FrameParserForward, LegacyTypesAndSubtypesAreConverted) {
    const LegacyConversion cases[] = {
        {"key frame", 0x00, 0x00, 0, 0},
        {"other frame, high type bits ignored", 0xA0, 0x01, 0, 1},
        {"secondary key frame", 0x00, 0x02, 2, 0},
        {"secondary other frame", 0x00, 0x03, 2, 1},
        {"type 3", 0x03, 0x00, 4, 0},
        {"type 4", 0x04, 0x00, 4, 0},
    };
    for (const LegacyConversion& c : cases) {
        FrameParser parser;
        parser.SetLegacyLayout(true);
        Bytes data = frametest::LegacyHeaderBytes(MakeFrame(0, 0, Filler(8)).header, 8);
        data[4] = c.typeByte;
        // The high half of this byte must arrive as extra: 0x50 | 0x03 = 0x53 gives extra 5 and
        // leaves 3 for the type and subtype.
        data[16] = uint8_t(0x50 | c.subtypeByte);
        data = Concat(data, Filler(8));
        const engine::ForwardStep step = parser.ParseForward(data.data(), int32_t(data.size()));
        ASSERT_EQ(step.result, engine::kFrameComplete) << c.name;
        EXPECT_EQ(parser.Header().type, c.wantType) << c.name;
        if (c.wantType != 4) {
            EXPECT_EQ(parser.Header().subtype, c.wantSubtype) << c.name;
            EXPECT_EQ(parser.Header().extra, 5) << c.name;
        }
        EXPECT_EQ(parser.HeaderBytes()[0], '$') << c.name;
        // The parser rewrites a legacy header in the current form, so the raw bytes and the
        // decoded header must describe the same frame.
        EXPECT_EQ(engine::DecodeFrameHeader(parser.HeaderBytes()), parser.Header()) << c.name;
    }
}

// For legacy type 2 the length field is ignored: it says 1000, yet 12 bytes complete the frame,
// and the converted total is 24 + 12 = 36.
TEST(FrameParserForward, LegacyTypeTwoAlwaysHasTwelveBytes) {
    FrameParser parser;
    parser.SetLegacyLayout(true);
    Bytes data = frametest::LegacyHeaderBytes(MakeFrame(4, 0, Filler(1000)).header, 1000);
    data[4] = 2;
    data = Concat(data, Filler(12, 0x33));
    const engine::ForwardStep step = parser.ParseForward(data.data(), int32_t(data.size()));
    EXPECT_EQ(step.result, engine::kFrameComplete);
    EXPECT_EQ(parser.PayloadLength(), 12);
    EXPECT_EQ(parser.Header().type, engine::kFrameTypeOther);
    EXPECT_EQ(parser.Header().totalLength, 36u);
}

TEST(FrameParserForward, SevenBitNumbersKeepOnlyTheBitsThatFit) {
    FrameParser parser;
    parser.SetLegacyLayout(true);
    Bytes data = frametest::LegacyHeaderBytes(MakeFrame(0, 0, {}).header, 0);
    const uint8_t seconds[] = {0xFF, 0x80, 0x80, 0x80, 0x81};  // high group overflows, high bits of the rest ignored
    std::memcpy(&data[10], seconds, 5);
    const uint8_t micro[] = {0xFF, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0xFE};
    std::memcpy(&data[18], micro, 10);
    ASSERT_EQ(parser.ParseForward(data.data(), int32_t(data.size())).result, engine::kFrameComplete);
    // Each byte gives 7 bits, highest group first. 0xFF gives 0x7F shifted by 28, of which 32 bits
    // keep 0xF0000000; the 0x80 bytes add 0 and 0x81 adds 1.
    EXPECT_EQ(parser.Header().seconds, 0xF0000001u);
    // Ten groups make 70 bits, so only the lowest bit of the first fits, as bit 63. The next eight
    // fill bits 7 to 62, and 0xFE adds 0x7E, which leaves just bit 0 clear.
    EXPECT_EQ(parser.Header().microseconds, 0xFFFFFFFFFFFFFFFEull);
}

struct Refusal {
    const char* name;
    bool legacy;
    Bytes data;
};

// Puts a chosen total length into an otherwise well-formed current header. The 64 bytes behind it
// need not match that total; they are there so that the header is not at the very end of the data.
Bytes HeaderWithTotal(uint32_t total, uint8_t type = 0) {
    engine::FrameHeader header = MakeFrame(type, 0, {}).header;
    header.totalLength = total;
    const auto bytes = engine::EncodeFrameHeader(header);
    return Concat(Bytes(bytes.begin(), bytes.end()), Filler(64));
}

// Takes the payload length, not the total as HeaderWithTotal does, because that is what the legacy
// header stores.
Bytes LegacyWithPayloadLength(uint32_t length) {
    return Concat(frametest::LegacyHeaderBytes(MakeFrame(0, 0, {}).header, length), Filler(64));
}

// A refusal must copy nothing and leave state 0, so that the parser can start on a new header. The
// size limit is tested one byte over: a total of maximum + 25, less 24 header bytes, is maximum +
// 1. A total of 10 would mean a payload of -14, and UINT32_MAX read as a signed 32-bit number is
// -1.
TEST(FrameParserForward, BadHeadersGiveNoFrame) {
    const Refusal cases[] = {
        {"no dollar sign", false, Filler(100)},
        {"type 3", false, HeaderWithTotal(30, 3)},
        {"type 5", false, HeaderWithTotal(30, 5)},
        {"total length below the header", false, HeaderWithTotal(10)},
        {"total length zero", false, HeaderWithTotal(0)},
        {"payload above the buffer", false, HeaderWithTotal(uint32_t(engine::kMaxFramePayloadBytes) + 25)},
        {"largest total length", false, HeaderWithTotal(UINT32_MAX)},
        {"legacy, fewer than 4 bytes", true, Bytes{0, 0, 0}},
        {"legacy, no marks", true, Filler(100)},
        {"legacy, lead mark without end mark", true, Concat(Bytes{0, 0, 0, 2}, Filler(60))},
        {"legacy payload above the buffer", true, LegacyWithPayloadLength(uint32_t(engine::kMaxFramePayloadBytes) + 1)},
        {"legacy type 5", true, [] {
             // Starts from a legacy frame of acceptable length and changes only the type at offset
             // 4, so that the type is what causes the refusal.
             Bytes data = LegacyWithPayloadLength(4);
             data[4] = 5;
             return data;
         }()},
    };
    for (const Refusal& c : cases) {
        FrameParser parser;
        parser.SetLegacyLayout(c.legacy);
        const engine::ForwardStep step = parser.ParseForward(c.data.data(), int32_t(c.data.size()));
        EXPECT_EQ(step.result, engine::kNoFrame) << c.name;
        EXPECT_EQ(step.copied, 0) << c.name;
        EXPECT_EQ(parser.State(), 0) << c.name;
    }
}

// Counterpart to the maximum + 25 case above: a total of maximum + 24 leaves exactly the maximum
// and is accepted. Only 64 payload bytes are supplied, hence carried and not complete.
TEST(FrameParserForward, PayloadOfExactlyTheBufferSizeIsTaken) {
    FrameParser parser;
    const Bytes data = HeaderWithTotal(uint32_t(engine::kMaxFramePayloadBytes) + 24);
    const engine::ForwardStep step = parser.ParseForward(data.data(), int32_t(data.size()));
    EXPECT_EQ(step.result, engine::kBytesCarried);
    EXPECT_EQ(parser.PayloadLength(), engine::kMaxFramePayloadBytes);
}

// A cut header must be completed by the very next call. 10 + 5 = 15 bytes are still short of 24,
// so the partial header is given up instead of waiting for a third call.
TEST(FrameParserForward, HeaderCutTwiceIsDropped) {
    FrameParser parser;
    const Bytes header = HeaderWithTotal(40);
    ASSERT_EQ(parser.ParseForward(header.data(), 10).result, engine::kHeaderCut);
    EXPECT_EQ(parser.ParseForward(header.data() + 10, 5).result, engine::kNoFrame);
    EXPECT_EQ(parser.State(), 0);
}

// The same rule with the 32-byte header: 8 + 10 = 18 bytes are too few.
TEST(FrameParserForward, LegacyHeaderRestMissingFromTheNextDataGivesNoFrame) {
    FrameParser parser;
    parser.SetLegacyLayout(true);
    const Bytes header = LegacyWithPayloadLength(8);
    ASSERT_EQ(parser.ParseForward(header.data(), 8).result, engine::kHeaderCut);
    EXPECT_EQ(parser.ParseForward(header.data() + 8, 10).result, engine::kNoFrame);
}

// The page starts with a complete, valid frame, so a delivery would show that the offset was
// ignored. 0x80000000 and 0xFFFFFFFF turn negative if treated as int32_t, and must still count as
// past the end.
TEST(FrameParserForward, FirstHeaderOffsetAtOrPastThePageEndMeansNoHeaderStarts) {
    for (uint32_t offset : {uint32_t(frametest::kPagePayload), 0x80000000u, 0xFFFFFFFFu}) {
        FrameParser parser;
        Collected frames;
        Bytes page = FrameBytes(MakeFrame(0, 0, Filler(100)), false);
        page.resize(frametest::kPagePayload, 0);
        parser.ReadPageForward(page.data(), int32_t(page.size()), offset, frames.Sink());
        EXPECT_TRUE(frames.headers.empty()) << offset;
        EXPECT_EQ(parser.State(), 0);
    }
}

TEST(FrameParserForward, OversizedFrameIsDroppedAndTheNextPageResynchronises) {
    FrameParser parser;
    Collected frames;
    Bytes first = HeaderWithTotal(uint32_t(engine::kMaxFramePayloadBytes) + 1000);
    first.resize(frametest::kPagePayload, 0x77);
    parser.ReadPageForward(first.data(), int32_t(first.size()), 0, frames.Sink());
    EXPECT_TRUE(frames.headers.empty());

    const frametest::TestFrame good = MakeFrame(1, 0, Filler(50, 0x44));
    // The first 300 bytes stand for the rest of the dropped frame. With no frame in progress they
    // must be skipped, and the first header offset passed with the page, 300, is where reading
    // picks up again.
    Bytes second = Concat(Filler(300, 0x77), FrameBytes(good, false));
    second.resize(frametest::kPagePayload, 0);
    parser.ReadPageForward(second.data(), int32_t(second.size()), 300, frames.Sink());
    ASSERT_EQ(frames.headers.size(), 1u);
    EXPECT_EQ(frames.headers[0], good.header);
    EXPECT_EQ(frames.payloads[0], good.payload);
}

// ---- backwards ----

TEST(FrameParserBackward, PageWithOneIndexedFrameDeliversOnlyTheBytesInFrontOfIt) {
    for (bool legacy : {false, true}) {
        FrameParser parser;
        parser.SetLegacyLayout(legacy);
        Bytes page = Concat(Filler(100, 0x99), FrameBytes(MakeFrame(0, 0, Filler(40)), legacy));
        page.resize(frametest::kLegacyPagePayload, 0);
        // The walk over the headers starts at this offset, so it has to be set before
        // IndexBackward; from 0 it would meet filler.
        parser.SetFirstHeaderOffset(100);
        engine::BackwardFrameIndex index;
        parser.IndexBackward(page.data(), int32_t(page.size()), index);
        ASSERT_EQ(index.count, 1) << legacy;
        // The cursor starts on the last entry, count - 1, because frames are taken from the back
        // of the page.
        EXPECT_EQ(index.cursor, 0);
        EXPECT_EQ(index.entries[0].offset, 100);
        // Both layouts report 24 + 40 = 64, though the legacy frame takes 72 bytes on the page.
        EXPECT_EQ(index.entries[0].totalLength, 64u);

        // The 100 bytes before the first header are the end of a frame begun on an earlier page.
        // They are gathered for it, and this step does not give out the indexed frame.
        const engine::BackwardStep step = parser.StepBackward(0, page.data(), int32_t(page.size()), index);
        EXPECT_EQ(step.result, engine::kBytesCarried);
        EXPECT_EQ(step.copied, 100);
        EXPECT_EQ(parser.Gathered(), 100);
        EXPECT_EQ(Bytes(parser.Payload(), parser.Payload() + 100), Filler(100, 0x99));
    }
}

// Each frame takes 24 + 10 = 34 bytes without gaps, so the offsets tell which frames were indexed:
// numbers 0, 2 and 5. Type 0 counts with subtypes 0 and 2, type 2 with subtype 0, and the type 1
// and type 4 frames are passed over.
TEST(FrameParserBackward, OnlyKeyFramesOfBothVideosAreIndexedInTheShortForm) {
    FrameParser parser;
    std::vector<frametest::TestFrame> frames = {
        MakeFrame(0, 0, Filler(10)), MakeFrame(0, 1, Filler(10)), MakeFrame(0, 2, Filler(10)),
        MakeFrame(0, 3, Filler(10)), MakeFrame(1, 0, Filler(10)), MakeFrame(2, 0, Filler(10)),
        MakeFrame(2, 1, Filler(10)), MakeFrame(4, 0, Filler(10)),
    };
    const auto pages = frametest::LayOverPages(frames, false, frametest::kPagePayload);
    engine::BackwardFrameIndex index;
    parser.IndexBackward(pages[0].data.data(), frametest::kPagePayload, index);
    ASSERT_EQ(index.count, 3);
    EXPECT_EQ(index.entries[0].offset, 0);
    EXPECT_EQ(index.entries[1].offset, 2 * 34);
    EXPECT_EQ(index.entries[2].offset, 5 * 34);
}

// The next header is found from the total length of the one before, so a length of 0 at offset 34
// would hold the walk there for ever. It has to stop and keep the entry already found.
TEST(FrameParserBackward, MalformedTotalLengthEndsTheWalk) {
    FrameParser parser;
    Bytes page = Concat(FrameBytes(MakeFrame(0, 0, Filler(10)), false), HeaderWithTotal(0));
    page.resize(frametest::kPagePayload, 0);
    engine::BackwardFrameIndex index;
    parser.IndexBackward(page.data(), int32_t(page.size()), index);
    EXPECT_EQ(index.count, 1);
}

TEST(FrameParserBackward, IndexStopsAt128Entries) {
    for (bool legacy : {false, true}) {
        FrameParser parser;
        parser.SetLegacyLayout(legacy);
        // An 8-byte payload makes frames of 32 or 40 bytes, small enough for the first page to
        // fill the index.
        std::vector<frametest::TestFrame> frames(200, MakeFrame(0, 0, Filler(8)));
        const auto pages = frametest::LayOverPages(frames, legacy, frametest::kLegacyPagePayload);
        engine::BackwardFrameIndex index;
        parser.IndexBackward(pages[0].data.data(), frametest::kLegacyPagePayload, index);
        EXPECT_EQ(index.count, engine::kMaxBackwardFrames) << legacy;
        EXPECT_EQ(index.cursor, engine::kMaxBackwardFrames - 1);
    }
}

TEST(FrameParserBackward, OversizedLegacyFrameIsNotIndexed) {
    FrameParser parser;
    parser.SetLegacyLayout(true);
    // The length is one byte above the limit, so indexing must apply the same limit as forward
    // parsing.
    Bytes page = LegacyWithPayloadLength(uint32_t(engine::kMaxFramePayloadBytes) + 1);
    page.resize(frametest::kLegacyPagePayload, 0);
    engine::BackwardFrameIndex index;
    parser.IndexBackward(page.data(), int32_t(page.size()), index);
    EXPECT_EQ(index.count, 0);
}

TEST(FrameParserBackward, UnknownModeDeliversNothing) {
    FrameParser parser;
    Bytes page = FrameBytes(MakeFrame(0, 0, Filler(10)), false);
    page.resize(frametest::kPagePayload, 0);
    engine::BackwardFrameIndex index;
    parser.IndexBackward(page.data(), int32_t(page.size()), index);
    // The page holds a frame that can be indexed, so the empty result comes from mode 1; the other
    // tests pass 0.
    EXPECT_EQ(parser.StepBackward(1, page.data(), int32_t(page.size()), index).result, engine::kNoFrame);
}

TEST(FrameParserBackward, FirstHeaderOffsetPastThePageEndCarriesTheWholePage) {
    FrameParser parser;
    Bytes page = Filler(frametest::kPagePayload, 0x12);
    engine::BackwardFrameIndex index;
    // As a signed 32-bit number this offset is -16. It must mean that no header starts here, so
    // the whole page belongs to a frame begun earlier.
    parser.SetFirstHeaderOffset(0xFFFFFFF0u);
    parser.IndexBackward(page.data(), int32_t(page.size()), index);
    EXPECT_EQ(index.count, 0);
    const engine::BackwardStep step = parser.StepBackward(0, page.data(), int32_t(page.size()), index);
    EXPECT_EQ(step.result, engine::kBytesCarried);
    EXPECT_EQ(step.copied, frametest::kPagePayload);
}

// A key frame followed by far more than a buffer of non-key frames: the carried bytes stop growing at the buffer
// size, and the key frame still comes out whole.
TEST(FrameParserBackward, CarriedBytesStopAtTheBufferSize) {
    FrameParser parser;
    Bytes keyPayload(100000);
    for (size_t i = 0; i < keyPayload.size(); ++i) keyPayload[i] = uint8_t(i * 13 + 1);
    std::vector<frametest::TestFrame> frames = {MakeFrame(1, 0, Filler(500)), MakeFrame(0, 0, keyPayload)};
    // This many 40000-byte frames already exceed the buffer, since the division drops less than
    // one frame and 10 are added. Three times as many follow the key frame.
    const int32_t filler = engine::kMaxFramePayloadBytes / 40000 + 10;
    for (int32_t i = 0; i < filler * 3; ++i) frames.push_back(MakeFrame(0, 1, Filler(40000, uint8_t(i))));
    const auto pages = frametest::LayOverPages(frames, false, frametest::kPagePayload);
    // Checks the set-up: without this much data the limit tested below might not be reached.
    ASSERT_GT(int64_t(pages.size()) * frametest::kPagePayload, int64_t(engine::kMaxFramePayloadBytes) + 200000);

    Collected delivered;
    int32_t mostCarried = 0;
    // Backward reading takes the newest page first, so the tail of a frame is gathered before its
    // header turns up.
    for (auto page = pages.rbegin(); page != pages.rend(); ++page) {
        parser.ReadPageBackward(page->data.data(), frametest::kPagePayload, page->firstHeaderOffset, delivered.Sink());
        mostCarried = std::max(mostCarried, parser.Gathered());
    }
    EXPECT_EQ(mostCarried, engine::kMaxFramePayloadBytes);
    // The key frame is reached with the buffer already full, so for it to come out whole the bytes
    // given up must be those furthest behind it. The type 1 frame in front and the non-key frames
    // are not delivered.
    ASSERT_EQ(delivered.headers.size(), 1u);
    EXPECT_EQ(delivered.headers[0], frames[1].header);
    EXPECT_EQ(delivered.payloads[0], keyPayload);
}

TEST(FrameParserBackward, FrameWhoseEndWasNeverReadIsNotDelivered) {
    // The newest page holds two key frames, the second running on into a page that is not read.
    FrameParser parser;
    const std::vector<frametest::TestFrame> frames = {MakeFrame(0, 0, Filler(100, 1)),
                                                      MakeFrame(0, 0, Filler(frametest::kPagePayload, 2))};
    const auto pages = frametest::LayOverPages(frames, false, frametest::kPagePayload);
    Collected delivered;
    parser.ReadPageBackward(pages[0].data.data(), frametest::kPagePayload, 0, delivered.Sink());
    // The first frame lies wholly in this page. The second starts at offset 124 with a payload one
    // page long, so its end would have had to be gathered from the next page beforehand.
    ASSERT_EQ(delivered.headers.size(), 1u);
    EXPECT_EQ(delivered.payloads[0], frames[0].payload);
}

TEST(FrameParserDirection, TurningRoundForgetsTheFrameInProgress) {
    FrameParser parser;
    const std::vector<frametest::TestFrame> frames = {MakeFrame(0, 0, Filler(100, 3)),
                                                      MakeFrame(0, 1, Filler(frametest::kPagePayload, 4)),
                                                      MakeFrame(1, 0, Filler(100, 5))};
    const auto pages = frametest::LayOverPages(frames, false, frametest::kPagePayload);
    ASSERT_EQ(pages.size(), 2u);
    Collected ignored;
    // Forward reading stops inside the second frame, and backward reading then gathers bytes from
    // the other page. Both remainders must be dropped when the direction changes, or they would be
    // mixed into the frames read next.
    parser.ReadPageForward(pages[0].data.data(), frametest::kPagePayload, 0, ignored.Sink());
    parser.ReadPageBackward(pages[1].data.data(), frametest::kPagePayload, pages[1].firstHeaderOffset, ignored.Sink());

    Collected delivered;
    for (const frametest::TestPage& page : pages) {
        parser.ReadPageForward(page.data.data(), frametest::kPagePayload, page.firstHeaderOffset, delivered.Sink());
    }
    // The first frame counts again here, because its earlier delivery went to ignored.
    ASSERT_EQ(delivered.headers.size(), 3u);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(delivered.headers[i], frames[i].header);
        EXPECT_EQ(delivered.payloads[i], frames[i].payload);
    }
}

}  // namespace
