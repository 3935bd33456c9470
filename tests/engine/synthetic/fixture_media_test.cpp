#include <gtest/gtest.h>

#include "tests/support/synthetic/fixture_media.h"

namespace synthetic {
namespace {

// First NAL unit type after the start code of an access unit.
int FirstNalType(const Bytes& unit, VideoCodec codec) {
    size_t at = unit[2] == 1 ? 3 : 4;
    return codec == VideoCodec::H264 ? (unit[at] & 0x1F) : ((unit[at] >> 1) & 0x3F);
}

struct VideoCase {
    VideoCodec codec;
    int parameterSetType;  // SPS for H.264, VPS for HEVC
};

void PrintTo(const VideoCase& c, std::ostream* out) { *out << (c.codec == VideoCodec::H264 ? "H.264" : "HEVC"); }

class VideoFixtureTest : public testing::TestWithParam<VideoCase> {};

TEST_P(VideoFixtureTest, SplitsIntoThreeSecondsOfPicturesWithParameterSetsOnEveryKeyFrame) {
    const VideoCase c = GetParam();
    const auto units = LoadVideoFixture(FixtureFolder(), c.codec);
    ASSERT_EQ(units.size(), 3u * kFixtureFps);
    for (size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE(i);
        const bool keyExpected = i % kFixtureFps == 0;
        EXPECT_EQ(units[i].key, keyExpected);
        EXPECT_EQ(FirstNalType(units[i].data, c.codec) == c.parameterSetType, keyExpected);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoFixtureTest,
                         testing::Values(VideoCase{VideoCodec::H264, 7}, VideoCase{VideoCodec::Hevc, 32}));

TEST(SplitAccessUnitsTest, StartsAPictureAtEachFirstSliceAndKeepsParameterSetsWithTheirPicture) {
    // SPS, PPS, IDR slice (first_mb 0), non-IDR slice (first_mb 0), non-IDR slice continuing it (first_mb > 0).
    const Bytes stream = {0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xCE, 0, 0, 1, 0x65, 0x88, 0x11,
                          0, 0, 1,    0x41, 0x9A, 0x22, 0, 0, 1, 0x41, 0x40, 0x33};
    const auto units = SplitAccessUnits(stream, VideoCodec::H264);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_TRUE(units[0].key);
    EXPECT_EQ(units[0].data, Bytes(stream.begin(), stream.begin() + 17));
    EXPECT_FALSE(units[1].key);
    EXPECT_EQ(units[1].data, Bytes(stream.begin() + 17, stream.end()));
}

// G.711 and PCM hold one second of the tone; AAC holds 3.2 s, a whole number of both its frames and the tone's
// periods, so that it too loops without a seam.
TEST(SoundFixtureTest, GivesWholeLoopsOfTheToneInEveryCodec) {
    const auto folder = FixtureFolder();
    const struct {
        SoundCodec codec;
        int64_t microseconds;
    } cases[] = {{SoundCodec::MuLaw, 1'000'000}, {SoundCodec::ALaw, 1'000'000}, {SoundCodec::Pcm, 1'000'000},
                 {SoundCodec::Aac, 3'200'000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.codec));
        const auto frames = LoadSoundFixture(folder, c.codec);
        ASSERT_FALSE(frames.empty());
        int64_t total = 0;
        for (const Bytes& frame : frames) {
            total += SoundFrameMicroseconds(c.codec, frame);
            if (c.codec == SoundCodec::Aac) {
                ASSERT_GE(frame.size(), 7u);
                EXPECT_EQ(frame[0], 0xFF);
                EXPECT_EQ(frame[1] & 0xF0, 0xF0);
            }
        }
        EXPECT_EQ(total, c.microseconds);
    }
    EXPECT_TRUE(LoadSoundFixture(folder, SoundCodec::None).empty());
}

}  // namespace
}  // namespace synthetic
