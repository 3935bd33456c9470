/*
 * Builds the input of the frame parser tests: frames, their stored bytes, and pages cut from the
 * joined bytes. RandomFrames fills frames through MakeFrame, and LayOverPages turns them into
 * bytes with FrameBytes, which picks the short or the legacy header. A frame keeps its header in
 * the short form throughout, and only the writing step translates it. The same legacy flag
 * therefore has to go to RandomFrames, LayOverPages and IsIndexedBackward, or fields get cut and
 * the expected index is wrong.
 */
#include "tests/engine/frames/frame_pages.h"

#include <algorithm>

namespace frametest {
namespace {

// Writes the value with the highest group of seven bits first: 300 over five bytes gives 0, 0, 0,
// 2, 44. The first byte takes what is left without a mask; for a 32-bit value in five bytes that
// is at most four bits.
void PutSevenBit(uint8_t* bytes, uint64_t value, int count) {
    for (int i = count - 1; i >= 1; --i) {
        bytes[i] = uint8_t(value & 0x7F);
        value >>= 7;
    }
    bytes[0] = uint8_t(value);
}

}  // namespace

TestFrame MakeFrame(uint8_t type, uint8_t subtype, Bytes payload, uint8_t channel) {
    TestFrame frame;
    frame.header.type = type;
    frame.header.subtype = subtype;
    frame.header.channel = channel;
    // Counts the 24-byte header even for frames later stored with the 32-byte one. The size must
    // be read before the payload is moved away below.
    frame.header.totalLength = uint32_t(payload.size() + engine::kFrameHeaderBytes);
    frame.header.seconds = 1700000000;
    frame.header.microseconds = 1700000000123456ULL;
    frame.payload = std::move(payload);
    return frame;
}

Bytes LegacyHeaderBytes(const engine::FrameHeader& header, uint32_t payloadLength) {
    Bytes bytes(engine::kLegacyFrameHeaderBytes, 0);
    bytes[3] = 2;
    std::fill(bytes.begin() + 28, bytes.end(), 0xFF);
    uint8_t type = header.type;
    uint8_t subtype = header.subtype;
    // The legacy form has no type of its own for secondary video, so subtypes 0 and 1 are stored
    // as video subtypes 2 and 3.
    if (type == engine::kFrameTypeSecondaryVideo) {
        type = engine::kFrameTypeVideo;
        subtype = uint8_t(subtype + 2);
    }
    bytes[4] = type;
    PutSevenBit(&bytes[5], payloadLength, 5);
    if (type == engine::kFrameTypeVideo) {
        PutSevenBit(&bytes[10], header.seconds, 5);
        bytes[15] = header.channel & 0x0F;
        // Subtype and extra share one byte, four bits each, so an extra above 15 would lose its
        // upper bits.
        bytes[16] = uint8_t((subtype & 0x0F) | (header.extra << 4));
        bytes[17] = header.frameRate & 0x7F;
        PutSevenBit(&bytes[18], header.microseconds, 10);
    } else if (type == engine::kFrameTypeAudio) {
        PutSevenBit(&bytes[10], header.seconds, 5);
        PutSevenBit(&bytes[16], header.microseconds, 10);
        bytes[26] = subtype & 0x7F;
        bytes[27] = header.channel;
    }
    return bytes;
}

Bytes FrameBytes(const TestFrame& frame, bool legacy) {
    Bytes bytes;
    if (legacy) {
        bytes = LegacyHeaderBytes(frame.header, uint32_t(frame.payload.size()));
    } else {
        const auto header = engine::EncodeFrameHeader(frame.header);
        bytes.assign(header.begin(), header.end());
    }
    bytes.insert(bytes.end(), frame.payload.begin(), frame.payload.end());
    // The padding is not part of the length in the header: 5 payload bytes make 37 with the header
    // and are stored as 40.
    if (legacy) bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    return bytes;
}

std::vector<TestPage> LayOverPages(const std::vector<TestFrame>& frames, bool legacy, int32_t pageBytes) {
    Bytes stream;
    std::vector<size_t> starts;
    for (const TestFrame& frame : frames) {
        starts.push_back(stream.size());
        const Bytes bytes = FrameBytes(frame, legacy);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    // Rounds up, so a partly filled last page still counts; no frames give no pages.
    const size_t pageCount = (stream.size() + size_t(pageBytes) - 1) / size_t(pageBytes);
    stream.resize(pageCount * size_t(pageBytes), 0);
    std::vector<TestPage> pages(pageCount);
    for (size_t i = 0; i < pageCount; ++i) {
        const size_t begin = i * size_t(pageBytes);
        pages[i].data.assign(stream.begin() + long(begin), stream.begin() + long(begin + size_t(pageBytes)));
        // The starts ascend, so a binary search finds the first frame at or after the page's
        // beginning. A page wholly inside one long frame finds none and gets the page size as its
        // offset.
        auto first = std::lower_bound(starts.begin(), starts.end(), begin);
        const bool startsHere = first != starts.end() && *first < begin + size_t(pageBytes);
        pages[i].firstHeaderOffset = startsHere ? uint32_t(*first - begin) : uint32_t(pageBytes);
    }
    return pages;
}

std::vector<TestFrame> RandomFrames(std::mt19937& random, int count, bool legacy) {
    auto pick = [&random](uint32_t low, uint32_t high) {
        return std::uniform_int_distribution<uint32_t>(low, high)(random);
    };
    std::vector<TestFrame> frames;
    for (int i = 0; i < count; ++i) {
        static constexpr uint8_t kTypes[] = {0, 0, 0, 1, 1, 2, 4};
        const uint8_t type = kTypes[pick(0, sizeof kTypes - 1)];
        // Mostly small frames, now and then one running over several pages.
        const uint32_t size = pick(0, 9) == 0 ? pick(0, 3 * kPagePayload) : pick(0, 3000);
        Bytes payload(size);
        for (size_t k = 0; k < payload.size(); ++k) payload[k] = uint8_t(random() >> 7);
        TestFrame frame = MakeFrame(type, 0, std::move(payload));
        engine::FrameHeader& header = frame.header;
        header.subtype = uint8_t(type == 0 ? pick(0, 3) : type == 2 ? pick(0, 1) : pick(0, 3));
        header.channel = uint8_t(pick(0, 1));
        header.seconds = pick(0, UINT32_MAX);
        header.microseconds = uint64_t(pick(0, UINT32_MAX)) << 32 | pick(0, UINT32_MAX);
        header.extra = uint8_t(legacy ? pick(0, 15) : pick(0, 255));
        header.frameRate = uint8_t(legacy ? pick(0, 127) : pick(0, 255));
        // Legacy video with subtype 2 or 3 reads back as secondary video with 0 or 1, so the
        // expected header is put in that form here.
        if (legacy && type == 0 && header.subtype >= 2) {
            header.type = engine::kFrameTypeSecondaryVideo;
            header.subtype = uint8_t(header.subtype - 2);
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

bool IsIndexedBackward(const engine::FrameHeader& header, bool legacy) {
    if (legacy) return header.type == engine::kFrameTypeVideo && header.subtype <= 1;
    const bool video = header.type == engine::kFrameTypeVideo || header.type == engine::kFrameTypeSecondaryVideo;
    return video && engine::IsKeyFrameSubtype(header.subtype);
}

}  // namespace frametest
