/*
 * Checks mu-law and A-law decoding against ffmpeg's output, and the decoder classes' handling of
 * sizes and bad arguments. The parameterized test writes all 256 codes to a file, has ffmpeg
 * decode them, and compares that one reference with each decoding path. The two plain tests need
 * no ffmpeg: they check return codes and that a refused call leaves the byte count as it was.
 */
#include "engine/audio/g711.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include "engine/audio/audio_decode.h"
#include "engine/frames/frame_packet.h"
#include "tests/engine/audio/ffmpeg_tool.h"
#include "tests/support/temp_folder.h"

namespace engine {
namespace {

using enginetest::ReadBytes;
using enginetest::RunFfmpeg;
using enginetest::ToSamples;
using enginetest::WriteBytes;

// One companding law: ffmpeg's name for the raw input format, and the packet type, expansion
// function and decoder factory that must agree with it. The factory hands over a raw pointer that
// the caller must own.
struct G711Case {
    const char* ffmpegFormat;
    int typeCode;
    int16_t (*expand)(uint8_t);
    IDecodeToPcm* (*makeDecoder)();
};

// googletest finds this by its name and signature, and shows the format name in messages instead
// of the bytes of the struct.
void PrintTo(const G711Case& c, std::ostream* os) {
    *os << c.ffmpegFormat;
}

class G711AgainstFfmpeg : public testing::TestWithParam<G711Case> {};

// Every code through each of our three paths (the expansion, DecodeAudioFrame, the IDecodeToPcm decoder) must
// give exactly the sample that FFmpeg's decoder gives.
TEST_P(G711AgainstFfmpeg, AllCodesDecodeBitExact) {
    const G711Case& c = GetParam();
    testsupport::TempFolder folder;
    std::vector<uint8_t> codes(256);
    // Byte i holds code i, so sample i of the reference is the expansion of code i and can be
    // indexed by the code itself.
    std::iota(codes.begin(), codes.end(), 0);
    WriteBytes(folder / "codes", codes);
    // The input has no header, so its format, rate and channel count must be given ahead of -i.
    ASSERT_TRUE(RunFfmpeg({"-f", c.ffmpegFormat, "-ar", "8000", "-ac", "1", "-i", (folder / "codes").string(), "-f",
                           "s16le", "-c:a", "pcm_s16le", (folder / "reference.pcm").string()}));
    const std::vector<uint8_t> reference = ReadBytes(folder / "reference.pcm");
    ASSERT_EQ(reference.size(), 512u);
    const std::vector<int16_t> referenceSamples = ToSamples(reference);

    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(c.expand(static_cast<uint8_t>(code)), referenceSamples[code]) << "code " << code;
    }

    AacDecodeState unusedAac;
    std::vector<uint8_t> frameOut(512);
    // Goes in as the room available and comes back as the bytes written; the return value counts
    // input consumed, hence 256 beside 512.
    int outBytes = 512;
    EXPECT_EQ(DecodeAudioFrame(frameOut.data(), outBytes, codes.data(), 256, c.typeCode, 0, unusedAac), 256);
    EXPECT_EQ(outBytes, 512);
    EXPECT_EQ(frameOut, reference);

    std::unique_ptr<IDecodeToPcm> decoder(c.makeDecoder());
    decoder->Init({});
    std::vector<uint8_t> decoderOut(512);
    int bytes = 512;
    // Unlike DecodeAudioFrame, this returns the bytes written, not the bytes consumed.
    EXPECT_EQ(decoder->Decode(decoderOut.data(), &bytes, codes.data(), 256), 512);
    EXPECT_EQ(bytes, 512);
    EXPECT_EQ(decoderOut, reference);
}

INSTANTIATE_TEST_SUITE_P(
    Laws, G711AgainstFfmpeg,
    testing::Values(G711Case{"mulaw", kPacketMuLaw, ExpandMuLaw, []() -> IDecodeToPcm* { return new G711UToPcm; }},
                    G711Case{"alaw", kPacketALaw, ExpandALaw, []() -> IDecodeToPcm* { return new G711AToPcm; }}),
    [](const testing::TestParamInfo<G711Case>& info) { return std::string(info.param.ffmpegFormat); });

TEST(G711Decoder, ReportsFrameSizesAndRefusesTooLittleRoomWithoutWriting) {
    G711UToPcm decoder;
    EXPECT_EQ(decoder.Init({}), 0);
    EXPECT_EQ(decoder.GetInputSize(), 160);
    EXPECT_EQ(decoder.GetOutputSize(), 320);

    const std::vector<uint8_t> input(160, 0x00);
    // The 0xEE fill would reveal even a partial write by the refused call.
    std::vector<uint8_t> out(320, 0xEE);
    // 160 codes need 320 bytes, so this is one byte short.
    int bytes = 319;
    EXPECT_EQ(decoder.Decode(out.data(), &bytes, input.data(), 160), -2);
    EXPECT_EQ(bytes, 319);
    EXPECT_EQ(out, std::vector<uint8_t>(320, 0xEE));

    bytes = 320;
    EXPECT_EQ(decoder.Decode(out.data(), &bytes, input.data(), 160), 320);
    EXPECT_EQ(bytes, 320);
    EXPECT_EQ(ToSamples(out), std::vector<int16_t>(160, ExpandMuLaw(0x00)));
}

TEST(G711Decoder, RefusesMissingBuffersAndEmptyInput) {
    G711AToPcm decoder;
    decoder.Init({});
    const std::vector<uint8_t> input(10, 0xD5);
    std::vector<uint8_t> out(20);
    int bytes = 20;
    EXPECT_EQ(decoder.Decode(nullptr, &bytes, input.data(), 10), -1);
    EXPECT_EQ(decoder.Decode(out.data(), nullptr, input.data(), 10), -1);
    EXPECT_EQ(decoder.Decode(out.data(), &bytes, nullptr, 10), -1);
    EXPECT_EQ(decoder.Decode(out.data(), &bytes, input.data(), 0), -1);
    EXPECT_EQ(decoder.Decode(out.data(), &bytes, input.data(), -4), -1);
    // The count still holds the room offered, so none of the refused calls changed it.
    EXPECT_EQ(bytes, 20);
}

}  // namespace
}  // namespace engine
