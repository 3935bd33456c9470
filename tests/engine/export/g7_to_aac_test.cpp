#include "engine/export/g7_to_aac.h"

#include "tests/engine/export/export_test_media.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

using namespace exporttest;
using engine::G7ToAac;

struct AdtsFrame {
    uint8_t idAndCrc;  // byte 1: sync bits, MPEG version, layer, no-CRC bit
    int profile, rateIndex, channels;
    size_t bytes;
};

// Every ADTS frame of data; fails the test when data is not a whole number of frames.
std::vector<AdtsFrame> ParseAdts(const std::vector<uint8_t>& data) {
    std::vector<AdtsFrame> frames;
    for (size_t at = 0; at < data.size();) {
        EXPECT_GE(data.size() - at, 7u);
        if (data.size() - at < 7 || data[at] != 0xFF) {
            ADD_FAILURE() << "no ADTS frame at " << at;
            break;
        }
        const uint8_t* h = &data[at];
        size_t bytes = size_t(h[3] & 3) << 11 | size_t(h[4]) << 3 | h[5] >> 5;
        frames.push_back({h[1], h[2] >> 6, (h[2] >> 2) & 0xF, (h[2] & 1) << 2 | h[3] >> 6, bytes});
        if (bytes < 7 || at + bytes > data.size()) {
            ADD_FAILURE() << "ADTS frame runs past the output";
            break;
        }
        at += bytes;
    }
    return frames;
}

struct SoundCase {
    const char* name;
    int codec;
    const char* g711;  // ffmpeg's name of the coding, or null for 16-bit PCM
};

class Transcoder : public testing::TestWithParam<SoundCase> {};

TEST_P(Transcoder, EncodesTheRecordedToneIntoAdtsFramesThatDecodeToIt) {
    const SoundCase& sound = GetParam();
    testsupport::TempFolder folder;
    const std::vector<int16_t> tone = Tone(3 * 8000, 440, 8000, 8000);
    const std::vector<uint8_t> recorded = sound.g711 ? EncodeG711(folder.path(), tone, sound.g711) : AsBytes(tone);

    G7ToAac transcoder;
    ASSERT_TRUE(transcoder.Init(G7ToAac::MakeSettings(sound.codec, 1, 8000, 16)));
    std::vector<uint8_t> adts, out;
    size_t mostFramesInOneCall = 0;
    for (size_t at = 0; at < recorded.size(); at += 4000) {
        int bytes = int(std::min<size_t>(4000, recorded.size() - at));
        int result = transcoder.Transcode(&recorded[at], bytes, out);
        ASSERT_EQ(result, int(out.size()));
        mostFramesInOneCall = std::max(mostFramesInOneCall, ParseAdts(out).size());
        adts.insert(adts.end(), out.begin(), out.end());
    }
    // A record of a quarter or half second completes several frames in one call, all of them handed out.
    EXPECT_GE(mostFramesInOneCall, sound.g711 ? 3u : 1u);

    std::vector<AdtsFrame> frames = ParseAdts(adts);
    const size_t fullFrames = tone.size() / 1024;
    EXPECT_GE(frames.size(), fullFrames - 3);
    EXPECT_LE(frames.size(), fullFrames);
    for (const AdtsFrame& frame : frames) {
        EXPECT_EQ(frame.idAndCrc, 0xF9);  // MPEG-2, no CRC
        EXPECT_EQ(frame.profile, 1);      // low complexity
        EXPECT_EQ(frame.rateIndex, 11);   // 8000 Hz
        EXPECT_EQ(frame.channels, 1);
    }

    std::filesystem::path file = folder / "sound.aac";
    WriteAll(file, adts);
    EXPECT_TRUE(DecodesCleanly(file));
    std::vector<int16_t> decoded = DecodeAudio(file, 8000);
    EXPECT_GT(BestSnrDb(tone, decoded, 4096, 8000), 30.0);
}

INSTANTIATE_TEST_SUITE_P(Codings, Transcoder,
                         testing::Values(SoundCase{"MuLaw", G7ToAac::kCodecMuLaw, "mulaw"},
                                         SoundCase{"ALaw", G7ToAac::kCodecALaw, "alaw"},
                                         SoundCase{"Pcm16", G7ToAac::kCodecPcm16, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(G7ToAac, OutputWaitsForAFullFrameAndInputBeyondTheRingIsDroppedWhole) {
    G7ToAac transcoder;
    std::vector<uint8_t> out;
    std::vector<uint8_t> silence(G7ToAac::kRingBytes + 1, 0xFF);
    EXPECT_EQ(transcoder.Transcode(silence.data(), 320, out), -1);  // not set up
    ASSERT_TRUE(transcoder.Init(G7ToAac::MakeSettings(G7ToAac::kCodecMuLaw, 1, 8000, 16)));

    // Too much for the ring: nothing of it is taken, so no frame can complete.
    EXPECT_EQ(transcoder.Transcode(silence.data(), int(silence.size()), out), 0);
    // Three calls of 320 coded bytes give 1920 of the 2048 PCM bytes of a frame.
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(transcoder.Transcode(silence.data(), 320, out), 0);
        EXPECT_TRUE(out.empty());
    }
    // The whole ring's worth in one call is taken and every frame it completes comes out at once.
    int produced = transcoder.Transcode(silence.data(), G7ToAac::kRingBytes - 960, out);
    EXPECT_GT(produced, 0);
    EXPECT_GE(ParseAdts(out).size(), size_t(G7ToAac::kRingBytes / 1024 - 3));

    transcoder.Release();
    EXPECT_EQ(transcoder.Transcode(silence.data(), 320, out), -1);
}

TEST(G7ToAac, RefusesRatesAndSampleSizesTheEncoderCannotTake) {
    G7ToAac transcoder;
    EXPECT_FALSE(transcoder.Init(G7ToAac::MakeSettings(G7ToAac::kCodecALaw, 1, 12345, 16)));
    EXPECT_FALSE(transcoder.Init(G7ToAac::MakeSettings(G7ToAac::kCodecALaw, 0, 8000, 16)));
    EXPECT_FALSE(transcoder.Init(G7ToAac::MakeSettings(G7ToAac::kCodecALaw, 1, 8000, 8)));
    EXPECT_TRUE(transcoder.Init(G7ToAac::MakeSettings(G7ToAac::kCodecALaw, 1, 8000, 16)));
}

}  // namespace
