// Random frame sequences laid over pages the way the recorder writes them must come back whole: every frame
// forwards in order, and the indexed frames backwards, newest first.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/frames/frame_parser.h"
#include "tests/engine/frames/frame_pages.h"

namespace {

using frametest::TestFrame;

struct Delivered {
    engine::FrameHeader header;
    frametest::Bytes payload;
};

enum class Reading { Forward, Backward, ForwardKeptBackToBack };

// Kept pages go back to back into buffers of three pages, as a reader lays the pages it reads; the older buffers
// stay while the frames are read.
constexpr size_t kPagesPerBuffer = 3;

std::vector<Delivered> ReadPages(const std::vector<frametest::TestPage>& pages, bool legacy, Reading reading) {
    engine::FrameParser parser;
    parser.SetLegacyLayout(legacy);
    std::vector<Delivered> delivered;
    auto sink = [&delivered](const engine::FrameHeader& header, const uint8_t* payload, int32_t length) {
        delivered.push_back({header, frametest::Bytes(payload, payload + length)});
    };
    const int32_t size = int32_t(pages.front().data.size());
    std::vector<frametest::Bytes> buffers;
    switch (reading) {
    case Reading::Backward:
        for (auto page = pages.rbegin(); page != pages.rend(); ++page) {
            parser.ReadPageBackward(page->data.data(), size, page->firstHeaderOffset, sink);
        }
        break;
    case Reading::Forward:
        for (const frametest::TestPage& page : pages) {
            parser.ReadPageForward(page.data.data(), size, page.firstHeaderOffset, sink);
        }
        break;
    case Reading::ForwardKeptBackToBack:
        buffers.reserve(pages.size() / kPagesPerBuffer + 1);
        for (size_t i = 0; i < pages.size(); ++i) {
            if (i % kPagesPerBuffer == 0) buffers.emplace_back(kPagesPerBuffer * size_t(size));
            uint8_t* at = buffers.back().data() + i % kPagesPerBuffer * size_t(size);
            std::copy(pages[i].data.begin(), pages[i].data.end(), at);
            parser.ReadPageForward(at, size, pages[i].firstHeaderOffset, sink, true);
        }
        break;
    }
    return delivered;
}

// The fields that the stored form of the frame's type carries.
void ExpectSameFrame(const TestFrame& want, const Delivered& got, bool legacy, size_t position) {
    SCOPED_TRACE(testing::Message() << "frame " << position << (legacy ? " (legacy)" : ""));
    EXPECT_EQ(got.payload, want.payload);
    const engine::FrameHeader& a = want.header;
    const engine::FrameHeader& b = got.header;
    if (!legacy) {
        EXPECT_EQ(b, a);
        return;
    }
    EXPECT_EQ(b.totalLength, a.totalLength);
    EXPECT_EQ(b.type, a.type);
    if (a.type == engine::kFrameTypeOther) return;
    EXPECT_EQ(b.channel, a.channel);
    EXPECT_EQ(b.subtype, a.subtype);
    EXPECT_EQ(b.seconds, a.seconds);
    EXPECT_EQ(b.microseconds, a.microseconds);
    if (a.type == engine::kFrameTypeAudio) return;
    EXPECT_EQ(b.extra, a.extra);
    EXPECT_EQ(b.frameRate, a.frameRate);
}

std::vector<size_t> FrameStarts(const std::vector<TestFrame>& frames, bool legacy) {
    std::vector<size_t> starts;
    size_t position = 0;
    for (const TestFrame& frame : frames) {
        starts.push_back(position);
        position += frametest::FrameBytes(frame, legacy).size();
    }
    return starts;
}

// Backwards, a page entered with nothing carried cannot tell whether its only indexed frame is complete and
// skips it. That happens at the newest page and behind a page whose first indexed frame starts at its very
// beginning. A header cut by the page end is not indexed at all. Shift such frames and end the recording with
// two pages of sound so that every indexed frame is due.
void MakeEveryIndexedFrameReachable(std::vector<TestFrame>& frames, bool legacy, int32_t pageBytes) {
    const size_t headerBytes = legacy ? engine::kLegacyFrameHeaderBytes : engine::kFrameHeaderBytes;
    for (bool shifted = true; shifted;) {
        shifted = false;
        const std::vector<size_t> starts = FrameStarts(frames, legacy);
        for (size_t i = 0; i < frames.size(); ++i) {
            const size_t inPage = starts[i] % size_t(pageBytes);
            const bool awkward = inPage == 0 || inPage + headerBytes > size_t(pageBytes);
            if (awkward && frametest::IsIndexedBackward(frames[i].header, legacy)) {
                frames.insert(frames.begin() + long(i), frametest::MakeFrame(1, 0, frametest::Bytes(4, 9)));
                shifted = true;
                break;
            }
        }
    }
    for (int i = 0; i * 1000 < 2 * pageBytes; ++i) frames.push_back(frametest::MakeFrame(1, 1, frametest::Bytes(1000, 7)));
}

class FrameParserProperty : public testing::TestWithParam<bool> {};

// Also from kept pages that follow one another in memory, where frames are handed on from the pages themselves,
// and across the ends of the buffers, where they are gathered after all.
TEST_P(FrameParserProperty, EveryFrameComesBackForwardsInOrder) {
    const bool legacy = GetParam();
    const int32_t pageBytes = legacy ? frametest::kLegacyPagePayload : frametest::kPagePayload;
    for (const Reading reading : {Reading::Forward, Reading::ForwardKeptBackToBack}) {
        for (unsigned seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << (reading == Reading::Forward ? "" : ", kept"));
            std::mt19937 random(seed);
            const std::vector<TestFrame> frames = frametest::RandomFrames(random, 120, legacy);
            const auto pages = frametest::LayOverPages(frames, legacy, pageBytes);
            const std::vector<Delivered> delivered = ReadPages(pages, legacy, reading);
            ASSERT_EQ(delivered.size(), frames.size());
            for (size_t i = 0; i < frames.size(); ++i) ExpectSameFrame(frames[i], delivered[i], legacy, i);
        }
    }
}

TEST_P(FrameParserProperty, IndexedFramesComeBackBackwardsNewestFirst) {
    const bool legacy = GetParam();
    const int32_t pageBytes = legacy ? frametest::kLegacyPagePayload : frametest::kPagePayload;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::vector<TestFrame> frames = frametest::RandomFrames(random, 120, legacy);
        MakeEveryIndexedFrameReachable(frames, legacy, pageBytes);
        std::vector<TestFrame> expected;
        for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
            if (frametest::IsIndexedBackward(frame->header, legacy)) expected.push_back(*frame);
        }
        ASSERT_GT(expected.size(), 10u);
        const std::vector<Delivered> delivered =
            ReadPages(frametest::LayOverPages(frames, legacy, pageBytes), legacy, Reading::Backward);
        ASSERT_EQ(delivered.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) ExpectSameFrame(expected[i], delivered[i], legacy, i);
    }
}

INSTANTIATE_TEST_SUITE_P(BothHeaderForms, FrameParserProperty, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Legacy" : "Short"; });

}  // namespace
