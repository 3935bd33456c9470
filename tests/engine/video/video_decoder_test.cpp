#include "engine/video/video_decoder.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/support/synthetic/fixture_media.h"

namespace {

using synthetic::VideoCodec;

// The fixtures' key frames are IDR pictures with their parameter sets before them; the other frames are not.
TEST(IsIdrFrame, TellsTheKeyFramesOfTheFixturesFromTheOthers) {
    for (const auto& [videoCodec, frameCodec] : {std::pair{VideoCodec::H264, engine::FrameCodec::H264},
                                                 std::pair{VideoCodec::Hevc, engine::FrameCodec::Hevc}}) {
        SCOPED_TRACE(int(videoCodec));
        const std::vector<synthetic::VideoAccessUnit> units =
            synthetic::LoadVideoFixture(synthetic::FixtureFolder(), videoCodec);
        int keys = 0;
        for (const synthetic::VideoAccessUnit& unit : units) {
            EXPECT_EQ(engine::IsIdrFrame(frameCodec, unit.data.data(), int32_t(unit.data.size())), unit.key);
            keys += unit.key ? 1 : 0;
        }
        EXPECT_GT(keys, 1);
    }
}

// The first picture slice decides, whatever comes before it; a frame without one is no IDR picture.
TEST(IsIdrFrame, JudgesTheFirstPictureSlice) {
    struct Case {
        const char* name;
        engine::FrameCodec codec;
        std::vector<uint8_t> bytes;
        bool idr;
    };
    const Case cases[] = {
        {"H.264 IDR after SPS, PPS and SEI", engine::FrameCodec::H264,
         {0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xCE, 0, 0, 1, 0x06, 0x05, 0, 0, 1, 0x65, 0x88}, true},
        {"H.264 other slice", engine::FrameCodec::H264, {0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x41, 0x9A}, false},
        {"HEVC IDR_W_RADL after VPS, SPS, PPS", engine::FrameCodec::Hevc,
         {0, 0, 1, 0x40, 0x01, 0, 0, 1, 0x42, 0x01, 0, 0, 1, 0x44, 0x01, 0, 0, 1, 0x26, 0x01, 0xAF}, true},
        {"HEVC IDR_N_LP", engine::FrameCodec::Hevc, {0, 0, 0, 1, 0x28, 0x01, 0xAF}, true},
        // A clean random access picture may be followed by pictures that refer to those before it.
        {"HEVC CRA", engine::FrameCodec::Hevc, {0, 0, 1, 0x40, 0x01, 0, 0, 1, 0x2A, 0x01, 0xAF}, false},
        {"HEVC trailing picture", engine::FrameCodec::Hevc, {0, 0, 1, 0x02, 0x01, 0xD0}, false},
        {"parameter sets only", engine::FrameCodec::H264, {0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xCE}, false},
        {"no start code", engine::FrameCodec::H264, {0x65, 0x88, 0x84, 0x00}, false},
        {"start code at the very end", engine::FrameCodec::H264, {0x12, 0, 0, 1}, false},
        {"no codec", engine::FrameCodec::None, {0, 0, 1, 0x65, 0x88}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::IsIdrFrame(c.codec, c.bytes.data(), int32_t(c.bytes.size())), c.idr) << c.name;
    }
    EXPECT_FALSE(engine::IsIdrFrame(engine::FrameCodec::H264, nullptr, 0));
}

}  // namespace
