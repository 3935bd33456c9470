// Frames written the way the recorder lays them into page payloads, for the frame parser tests. Written apart from
// the parser so that the two check each other.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "engine/frames/frame_header.h"

namespace frametest {

using Bytes = std::vector<uint8_t>;

inline constexpr int32_t kPagePayload = 0xFE00;
inline constexpr int32_t kLegacyPagePayload = 0x3E00;

struct TestFrame {
    engine::FrameHeader header;  // 24-byte form; totalLength = payload size + 24
    Bytes payload;
};

struct TestPage {
    Bytes data;
    uint32_t firstHeaderOffset = 0;  // the page size when no header starts in the page
};

TestFrame MakeFrame(uint8_t type, uint8_t subtype, Bytes payload, uint8_t channel = 0);

// The 32-byte legacy header of a frame given in the 24-byte form.
Bytes LegacyHeaderBytes(const engine::FrameHeader& header, uint32_t payloadLength);
// Header and payload as stored; legacy frames padded with zeros to a multiple of 4 bytes.
Bytes FrameBytes(const TestFrame& frame, bool legacy);
// Lays the frames back to back from the start of the first page; the last page is padded with zeros.
std::vector<TestPage> LayOverPages(const std::vector<TestFrame>& frames, bool legacy, int32_t pageBytes);

// Frames of every kind with random fields and payloads; sizes up to a few pages. Fields that the legacy
// form cannot store are kept within its range when `legacy` is set.
std::vector<TestFrame> RandomFrames(std::mt19937& random, int count, bool legacy);

// Whether the backward index of a page enters the frame.
bool IsIndexedBackward(const engine::FrameHeader& header, bool legacy);

}  // namespace frametest
