// Damaged pages through both parsers: whatever the bytes, every frame handed on must be consistent and within the
// payload buffer, and the sanitizers must stay quiet.
#include <gtest/gtest.h>

#include "engine/frames/frame_parser.h"
#include "tests/engine/frames/frame_pages.h"

namespace {

using frametest::Bytes;

// One seeded generator makes the pages and every later choice of the test, so a seed replays its
// whole run. Adding, dropping or reordering a Pick changes everything drawn after it.
class DamagedPages {
public:
    explicit DamagedPages(unsigned seed) : random_(seed) {}

    uint32_t Pick(uint32_t low, uint32_t high) { return std::uniform_int_distribution<uint32_t>(low, high)(random_); }

    // Real frame pages with bytes overwritten, or plain noise.
    std::vector<frametest::TestPage> Make(bool legacy) {
        const int32_t pageBytes = legacy ? frametest::kLegacyPagePayload : frametest::kPagePayload;
        std::vector<frametest::TestPage> pages =
            frametest::LayOverPages(frametest::RandomFrames(random_, 40, legacy), legacy, pageBytes);
        // The damage is drawn page by page and adds up: a page turned to noise can still get
        // single bytes overwritten and a wrong header offset.
        for (frametest::TestPage& page : pages) {
            if (Pick(0, 7) == 0) {
                for (uint8_t& byte : page.data) byte = uint8_t(Pick(0, 255));
            }
            const uint32_t damage = Pick(0, 40);
            for (uint32_t i = 0; i < damage; ++i) page.data[Pick(0, uint32_t(pageBytes - 1))] = HeaderishByte();
            // About one page in six gets a false offset. A quarter of these may be any 32-bit
            // value, far past the page; the rest stay between 0 and the page size.
            if (Pick(0, 5) == 0) page.firstHeaderOffset = Pick(0, 3) == 0 ? Pick(0, UINT32_MAX) : Pick(0, pageBytes);
        }
        return pages;
    }

private:
    // Bytes that make or break headers more often than noise does.
    uint8_t HeaderishByte() {
        static constexpr uint8_t kBytes[] = {0x00, 0x02, 0xFF, '$', 0x7F, 0x80, 0x18, 0x01};
        return Pick(0, 3) == 0 ? uint8_t(Pick(0, 255)) : kBytes[Pick(0, sizeof kBytes - 1)];
    }

    std::mt19937 random_;
};

// Serves as the sink of the page readers and is called directly after single steps. A failed
// ASSERT leaves only this function, which is enough to keep the reads below from using a bad
// pointer or length.
void ExpectSound(const engine::FrameHeader& header, const uint8_t* payload, int32_t length) {
    ASSERT_NE(payload, nullptr);
    ASSERT_GE(length, 0);
    ASSERT_LE(length, engine::kMaxFramePayloadBytes);
    EXPECT_EQ(header.totalLength, uint32_t(length) + engine::kFrameHeaderBytes);
    EXPECT_TRUE(engine::IsFrameType(header.type));
    // Volatile keeps the compiler from dropping the reads. One byte in every 4096 and the last one
    // are touched, so a sanitizer can report a payload that reaches beyond its buffer.
    volatile uint8_t touch = 0;
    for (int32_t i = 0; i < length; i += 4096) touch = touch ^ payload[i];
    if (length > 0) touch = touch ^ payload[length - 1];
}

TEST(FrameParserFuzz, DamagedPagesInBothDirectionsAndBothForms) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        DamagedPages damaged(seed);
        // Even seeds take the legacy form and odd ones the short form, giving 30 runs of each.
        const bool legacy = seed % 2 == 0;
        const auto pages = damaged.Make(legacy);
        engine::FrameParser parser;
        parser.SetLegacyLayout(legacy);
        // Pages come in random order and direction to the same parser, so what it carries over
        // from one page meets a page that does not follow it.
        for (int round = 0; round < 3 * int(pages.size()); ++round) {
            const frametest::TestPage& page = pages[damaged.Pick(0, uint32_t(pages.size() - 1))];
            // Short reads as well as whole pages.
            const int32_t size = damaged.Pick(0, 4) == 0 ? int32_t(damaged.Pick(0, uint32_t(page.data.size())))
                                                         : int32_t(page.data.size());
            if (damaged.Pick(0, 2) == 0) {
                parser.ReadPageBackward(page.data.data(), size, page.firstHeaderOffset, ExpectSound);
            } else {
                parser.ReadPageForward(page.data.data(), size, page.firstHeaderOffset, ExpectSound);
            }
            // The count of gathered bytes has to stay in range after every page, also when no
            // frame was handed on.
            ASSERT_GE(parser.Gathered(), 0);
            ASSERT_LE(parser.Gathered(), engine::kMaxFramePayloadBytes);
            // An occasional reset, about once in 31 rounds, lets later pages start with nothing
            // carried over.
            if (damaged.Pick(0, 30) == 0) parser.Reset();
        }
    }
}

TEST(FrameParserFuzz, SingleStepsOverRandomSlices) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        DamagedPages damaged(seed);
        const bool legacy = seed % 2 == 1;
        const auto pages = damaged.Make(legacy);
        engine::FrameParser parser;
        parser.SetLegacyLayout(legacy);
        // Lives across the rounds, so that a backward step can meet entries left from an earlier
        // slice.
        engine::BackwardFrameIndex index;
        for (int round = 0; round < 400; ++round) {
            const Bytes& data = pages[damaged.Pick(0, uint32_t(pages.size() - 1))].data;
            const uint32_t start = damaged.Pick(0, uint32_t(data.size()));
            // The slice always ends within the page. A start equal to the page size leaves a count
            // of 0, so empty input is covered too.
            const int32_t count = int32_t(damaged.Pick(0, uint32_t(data.size()) - start));
            if (damaged.Pick(0, 1) == 0) {
                const engine::ForwardStep step = parser.ParseForward(data.data() + start, count);
                ASSERT_GE(step.copied, 0);
                ASSERT_LE(step.copied, count);
                if (step.result == engine::kFrameComplete) ExpectSound(parser.Header(), parser.Payload(), parser.PayloadLength());
            } else {
                // The index may come from another page than the step, as a careless caller would pass it.
                parser.SetFirstHeaderOffset(damaged.Pick(0, UINT32_MAX));
                // Only about half of the backward steps refresh the index first; the others use it
                // as it stands.
                if (damaged.Pick(0, 1) == 0) parser.IndexBackward(data.data() + start, count, index);
                const int32_t mode = int32_t(damaged.Pick(0, 3));
                const engine::BackwardStep step = parser.StepBackward(mode, data.data() + start, count, index);
                ASSERT_GE(step.copied, 0);
                // A complete backward frame is checked by its assembled size alone, without
                // reading its payload.
                if (step.result == engine::kFrameComplete) {
                    ASSERT_LE(parser.AssembledBytes(), engine::kMaxFramePayloadBytes);
                }
            }
            ASSERT_LE(parser.Gathered(), engine::kMaxFramePayloadBytes);
        }
    }
}

}  // namespace
