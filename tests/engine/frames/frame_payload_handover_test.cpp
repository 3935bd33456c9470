// Frames gathered from several pages are handed from the parser to a queue in their own buffer, and frames over
// pages that the reader keeps back to back are handed on from the pages: neither is copied again.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/frames/frame_parser.h"
#include "engine/frames/frame_queues.h"
#include "tests/engine/frames/frame_pages.h"

namespace {

using frametest::Bytes;

struct Handed {
    Bytes payload;
    bool ownBuffer = false;
};

// Reads the pages forward, taking over every gathered buffer, and checks that it holds the payload handed on.
std::vector<Handed> ReadTakingGatheredBuffers(engine::FrameParser& parser, const std::vector<frametest::TestPage>& pages,
                                              std::vector<engine::PayloadBuffer>& taken) {
    std::vector<Handed> handed;
    for (const frametest::TestPage& page : pages) {
        parser.ReadPageForward(page.data.data(), int32_t(page.data.size()), page.firstHeaderOffset,
                               [&](const engine::FrameHeader&, const uint8_t* payload, int32_t length) {
                                   engine::PayloadBuffer buffer = parser.TakeGatheredPayload();
                                   EXPECT_FALSE(parser.TakeGatheredPayload());  // once only
                                   if (buffer) { EXPECT_EQ(buffer.get(), payload); }
                                   handed.push_back({Bytes(payload, payload + length), bool(buffer)});
                                   if (buffer) taken.push_back(std::move(buffer));
                               });
    }
    return handed;
}

TEST(FramePayloadHandover, OnlyFramesCutByAPageEndComeInABufferOfTheirOwn) {
    for (const bool legacy : {false, true}) {
        const int32_t pageBytes = legacy ? frametest::kLegacyPagePayload : frametest::kPagePayload;
        const std::vector<frametest::TestFrame> frames = {
            frametest::MakeFrame(1, 0, Bytes(size_t(pageBytes) / 2, 0x11)),      // inside page 0
            frametest::MakeFrame(1, 1, Bytes(size_t(pageBytes) * 5 / 2, 0x22)),  // pages 0 to 3
            frametest::MakeFrame(1, 1, Bytes(100, 0x33)),                         // inside page 3
            frametest::MakeFrame(1, 1, Bytes(size_t(pageBytes), 0x44)),           // pages 3 and 4
        };
        engine::FrameParser parser;
        parser.SetLegacyLayout(legacy);
        std::vector<engine::PayloadBuffer> taken;
        const std::vector<Handed> handed =
            ReadTakingGatheredBuffers(parser, frametest::LayOverPages(frames, legacy, pageBytes), taken);
        ASSERT_EQ(handed.size(), frames.size()) << legacy;
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(handed[i].payload, frames[i].payload) << legacy << " frame " << i;
            EXPECT_EQ(handed[i].ownBuffer, i == 1 || i == 3) << legacy << " frame " << i;
        }
        // The taken buffers still hold their frames after the parser gathered others.
        ASSERT_EQ(taken.size(), 2u);
        EXPECT_EQ(Bytes(taken[0].get(), taken[0].get() + frames[1].payload.size()), frames[1].payload) << legacy;
        EXPECT_EQ(Bytes(taken[1].get(), taken[1].get() + frames[3].payload.size()), frames[3].payload) << legacy;
    }
}

// Kept pages: a frame running on into a page that lies right behind its page in memory is handed on from where it
// lies; into a page elsewhere, it is gathered from the kept page after all.
TEST(FramePayloadHandover, FramesOverKeptPagesBackToBackAreNotCopied) {
    const int32_t pageBytes = frametest::kPagePayload;
    const std::vector<frametest::TestFrame> frames = {
        frametest::MakeFrame(1, 0, Bytes(size_t(pageBytes) / 2, 0x11)),      // inside page 0
        frametest::MakeFrame(1, 1, Bytes(size_t(pageBytes) * 5 / 2, 0x22)),  // pages 0 to 3
        frametest::MakeFrame(1, 1, Bytes(size_t(pageBytes), 0x44)),           // pages 3 and 4
    };
    const std::vector<frametest::TestPage> pages = frametest::LayOverPages(frames, false, pageBytes);
    for (const bool backToBack : {true, false}) {
        SCOPED_TRACE(backToBack ? "back to back" : "apart");
        // Apart: every page in a buffer of its own, one page's room between them.
        Bytes memory(pages.size() * size_t(pageBytes) * (backToBack ? 1 : 2));
        engine::FrameParser parser;
        std::vector<Handed> handed;
        std::vector<const uint8_t*> starts;
        for (size_t i = 0; i < pages.size(); ++i) {
            uint8_t* at = memory.data() + i * size_t(pageBytes) * (backToBack ? 1 : 2);
            std::copy(pages[i].data.begin(), pages[i].data.end(), at);
            parser.ReadPageForward(at, pageBytes, pages[i].firstHeaderOffset,
                                   [&](const engine::FrameHeader&, const uint8_t* payload, int32_t length) {
                                       handed.push_back({Bytes(payload, payload + length),
                                                         bool(parser.TakeGatheredPayload())});
                                       starts.push_back(payload);
                                   },
                                   true);
        }
        ASSERT_EQ(handed.size(), frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(handed[i].payload, frames[i].payload) << "frame " << i;
            const bool inPages = starts[i] >= memory.data() && starts[i] < memory.data() + memory.size();
            EXPECT_EQ(handed[i].ownBuffer, !backToBack && i > 0) << "frame " << i;
            EXPECT_EQ(inPages, !handed[i].ownBuffer) << "frame " << i;
        }
    }
}

TEST(FramePayloadHandover, QueueKeepsTheHandedBufferAndRefusesAForeignOne) {
    const auto pool = engine::PayloadPool::Create();
    engine::PayloadBuffer buffer = pool->Take(300);
    ASSERT_TRUE(buffer);
    for (int i = 0; i < 300; ++i) buffer[size_t(i)] = uint8_t(i);
    uint8_t* const bytes = buffer.get();
    const std::vector<uint8_t> other(300, 7);

    engine::CVBuffer2 queue(0);
    queue.Reset();
    engine::FramePacket foreign;
    foreign.data = other.data();
    foreign.length = 300;
    foreign.type = engine::kPacketFrame;
    EXPECT_FALSE(queue.PushRetry(foreign, buffer));
    EXPECT_EQ(buffer.get(), bytes);  // still the caller's
    EXPECT_EQ(foreign.type, engine::kPacketFrame);

    engine::FramePacket record = foreign;
    record.data = bytes;
    record.pageSeq = 12;
    EXPECT_TRUE(queue.PushRetry(record, buffer));
    EXPECT_FALSE(buffer);
    EXPECT_EQ(record.length, 0);

    engine::OwnedFramePacket popped;
    ASSERT_TRUE(queue.Pop(popped));
    EXPECT_EQ(popped.payload.get(), bytes);
    EXPECT_EQ(popped.record.data, bytes);
    EXPECT_EQ(popped.record.pageSeq, 12u);
    EXPECT_EQ(popped.record.length, 300);
    EXPECT_EQ(popped.payload[299], uint8_t(299));
}

}  // namespace
