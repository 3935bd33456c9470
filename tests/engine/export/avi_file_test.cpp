/*
 * Writes short AVI clips into a temporary folder and checks them three ways: through ffprobe and a
 * decoder, by raw header and index bytes at fixed offsets, and by reading them back with CAviFile.
 * WriteClip produces the file for the CAviFile tests, alternating one picture with one piece of
 * sound, and the packet counts, index entries and cut positions expected later follow from that
 * order. The last test drives engine::avi::Writer directly, with a size limit computed from the
 * first picture.
 */
#include "engine/export/avi_file.h"

#include "tests/engine/export/export_test_media.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {

using namespace exporttest;
using engine::CAviFile;

// Copies the bytes because a field may sit at an unaligned offset. The value comes out in the
// machine's byte order, which matches the file's little-endian fields on a little-endian host.
// offset + 4 must not pass the end of the file.
uint32_t U32At(const std::vector<uint8_t>& file, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, &file[offset], 4);
    return value;
}

// Opening for both reading and writing keeps the rest of the file; with out alone the stream would
// truncate it.
void PatchU32(const std::filesystem::path& path, long offset, uint32_t value) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offset);
    file.write(reinterpret_cast<const char*>(&value), 4);
}

// sound holds 16-bit samples; when it is empty, WriteClip writes no audio chunk at all.
struct Clip {
    std::vector<VideoFrame> frames;
    std::vector<int16_t> sound;
};

// Writes frames at 10 per second, with 100 ms of sound after each frame when sound is given.
void WriteClip(const std::filesystem::path& path, const Clip& clip, bool hevc, int audioType) {
    CAviFile avi;
    // A failed ASSERT leaves only this helper, so the calling test carries on with whatever was
    // written.
    ASSERT_TRUE(avi.Create(path, 64, 64, 10, hevc));
    std::vector<uint8_t> pcm = AsBytes(clip.sound);
    for (size_t i = 0; i < clip.frames.size(); ++i) {
        ASSERT_TRUE(avi.WriteVideoFrame(clip.frames[i].bytes.data(), int(clip.frames[i].bytes.size())));
        // 1600 bytes are 800 samples, 100 ms at 8000 Hz. Sound that runs out early leaves the
        // remaining pictures without an audio chunk, and sound beyond the last picture's piece is
        // not written.
        size_t from = i * 1600;
        if (from < pcm.size()) {
            ASSERT_TRUE(avi.WriteAudioFrame(&pcm[from], int(std::min<size_t>(1600, pcm.size() - from)), audioType));
        }
    }
    EXPECT_TRUE(avi.Close());
}

class AviClip : public testing::TestWithParam<bool> {};

TEST_P(AviClip, FfprobeReadsFramesAndSoundAsWrittenAndEveryFrameIsIndexedAsKey) {
    const bool hevc = GetParam();
    testsupport::TempFolder folder;
    Clip clip{MakeVideoFrames(folder.path(), hevc, 30, 10, 10), Tone(24000, 440, 8000, 8000)};
    ASSERT_EQ(clip.frames.size(), 30u);
    std::filesystem::path path = folder / "clip.avi";
    WriteClip(path, clip, hevc, 0x42);

    auto video = ProbeStream(path, "v:0");
    EXPECT_EQ(video["codec_name"], hevc ? "hevc" : "h264");
    EXPECT_EQ(video["codec_tag_string"], hevc ? "HEVC" : "X264");
    EXPECT_EQ(video["width"], "64");
    EXPECT_EQ(video["height"], "64");
    EXPECT_EQ(video["r_frame_rate"], "10/1");
    EXPECT_EQ(video["nb_read_packets"], "30");
    EXPECT_EQ(video["nb_frames"], "30");

    auto audio = ProbeStream(path, "a:0");
    EXPECT_EQ(audio["codec_name"], "pcm_s16le");
    EXPECT_EQ(audio["sample_rate"], "8000");
    EXPECT_EQ(audio["channels"], "1");
    EXPECT_EQ(DecodeAudio(path, 8000), clip.sound);
    // Players find the decoder by the tag alone.
    EXPECT_TRUE(DecodesCleanly(path));
    EXPECT_EQ(DecodedPictures(path), 30);

    std::vector<uint8_t> bytes = ReadAll(path);
    // The index marks every chunk, video frames key or not, as a key frame.
    size_t index = std::search(bytes.begin(), bytes.end(), std::begin("idx1"), std::end("idx1") - 1) - bytes.begin();
    ASSERT_LT(index, bytes.size());
    // The index size follows the tag and counts bytes, 16 per entry: 60 entries make 960.
    uint32_t entries = U32At(bytes, index + 4) / 16;
    EXPECT_EQ(entries, 30u + 30u);  // 3 s of sound in 1600-byte pieces
    int videoEntries = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        // The 8 skips the index tag and size. Within an entry the chunk id comes first and the
        // flags 4 bytes later, where 0x10 is the key frame flag.
        size_t entry = index + 8 + 16 * i;
        videoEntries += U32At(bytes, entry) == engine::avi::FourCC("00dc");
        EXPECT_EQ(U32At(bytes, entry + 4), 0x10u);
    }
    EXPECT_EQ(videoEntries, 30);
    // For H.264 the stream header says AVC1 while the tag ffprobe reported above is X264; for HEVC
    // the two are the same.
    EXPECT_EQ(U32At(bytes, 112), engine::avi::FourCC(hevc ? "HEVC" : "AVC1"));
    EXPECT_EQ(U32At(bytes, 128), 1000u);   // video scale
    EXPECT_EQ(U32At(bytes, 132), 10000u);  // video rate
}

INSTANTIATE_TEST_SUITE_P(Codecs, AviClip, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Hevc" : "H264"; });

TEST(AviFile, RateFieldsSitWhereTheClipWriterPatchesThem) {
    testsupport::TempFolder folder;
    Clip clip{MakeVideoFrames(folder.path(), false, 20, 10, 10), {}};
    std::filesystem::path path = folder / "clip.avi";
    WriteClip(path, clip, false, 0);
    std::vector<uint8_t> bytes = ReadAll(path);
    // At 10 pictures per second each lasts 100000 microseconds, and the rate is 10000 over a scale
    // of 1000.
    EXPECT_EQ(U32At(bytes, engine::avi::kMicroSecPerFrameOffset), 100000u);
    EXPECT_EQ(U32At(bytes, engine::avi::kFirstStreamRateOffset), 10000u);

    // What the clip writer does after closing when 20 frames took 4 seconds.
    PatchU32(path, 32, 4 * 1000000 / 20);
    // The scale stays 1000, so a rate of 5000 means 5 pictures per second, and 20 pictures last 4
    // seconds.
    PatchU32(path, 132, 20 * 1000 / 4);
    auto video = ProbeStream(path, "v:0");
    EXPECT_EQ(video["r_frame_rate"], "5/1");
    EXPECT_EQ(video["duration"], "4.000000");
    EXPECT_EQ(ProbeStream(path, "a:0").count("codec_name"), 0u);
}

TEST(AviFile, AacRecordingsDeclare32000SamplesPerSecond) {
    testsupport::TempFolder folder;
    Clip clip{MakeVideoFrames(folder.path(), false, 10, 10, 10), Tone(32000, 440, 32000, 8000)};
    std::filesystem::path path = folder / "clip.avi";
    // WriteAudioFrame takes no sample rate, so the audio type alone has to bring 32000 into the
    // header. The tone is 64000 bytes, but ten pictures carry only the first 16000, hence ten
    // packets.
    WriteClip(path, clip, false, 0x45);
    auto audio = ProbeStream(path, "a:0");
    EXPECT_EQ(audio["sample_rate"], "32000");
    EXPECT_EQ(audio["nb_read_packets"], "10");
    EXPECT_TRUE(DecodesCleanly(path));
}

TEST(AviFile, ReadsBackWhatItWrote) {
    testsupport::TempFolder folder;
    // 1000 samples are 2000 bytes, stored as one chunk of 1600 and one of 400.
    Clip clip{MakeVideoFrames(folder.path(), false, 12, 10, 10), Tone(1000, 440, 8000, 8000)};
    std::filesystem::path path = folder / "clip.avi";
    WriteClip(path, clip, false, 0x41);

    CAviFile avi;
    ASSERT_TRUE(avi.OpenRead(path));
    EXPECT_TRUE(avi.IsOpen());
    std::vector<uint8_t> buffer(65536);
    for (const VideoFrame& frame : clip.frames) {
        // bytes passes the room in and brings the frame size back, so it is set again before each
        // read.
        int bytes = int(buffer.size());
        ASSERT_TRUE(avi.ReadVideoFrame(buffer.data(), bytes));
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + bytes), frame.bytes);
    }
    int bytes = int(buffer.size());
    EXPECT_FALSE(avi.ReadVideoFrame(buffer.data(), bytes));

    // The sound comes back as one sequence across the chunks it was written in, in reads of any size.
    std::vector<uint8_t> sound;
    // A room of 301 is rounded down to 300, as half a sample is not returned. 1600 then takes the
    // 1300 left in the first chunk and 300 of the second, and 5000 gets the last 100.
    for (int room : {301, 1600, 5000}) {
        int got = room;
        ASSERT_TRUE(avi.ReadAudioFrame(buffer.data(), got));
        EXPECT_EQ(got, std::min(room / 2 * 2, 2000 - int(sound.size())));
        sound.insert(sound.end(), buffer.begin(), buffer.begin() + got);
    }
    EXPECT_EQ(sound, AsBytes(clip.sound));
    int got = 100;
    // At the end of the sound the read reports failure, not a successful read of zero bytes.
    EXPECT_FALSE(avi.ReadAudioFrame(buffer.data(), got));
    avi.Close();
    EXPECT_FALSE(avi.IsOpen());
}

TEST(AviFile, VideoFrameLargerThanTheRoomIsNotRead) {
    testsupport::TempFolder folder;
    Clip clip{MakeVideoFrames(folder.path(), false, 2, 10, 10), {}};
    std::filesystem::path path = folder / "clip.avi";
    WriteClip(path, clip, false, 0);
    CAviFile avi;
    ASSERT_TRUE(avi.OpenRead(path));
    // One byte short of the first picture, so the read has to refuse it.
    std::vector<uint8_t> buffer(clip.frames[0].bytes.size() - 1);
    int bytes = int(buffer.size());
    EXPECT_FALSE(avi.ReadVideoFrame(buffer.data(), bytes));
    bytes = 1000;
    EXPECT_FALSE(avi.ReadAudioFrame(buffer.data(), bytes));  // no audio stream
    EXPECT_EQ(bytes, 1000);
}

TEST(AviFile, DamagedFilesOpenWithTheirWholeChunksOrNotAtAll) {
    testsupport::TempFolder folder;
    Clip clip{MakeVideoFrames(folder.path(), false, 10, 10, 10), Tone(8000, 440, 8000, 8000)};
    std::filesystem::path path = folder / "clip.avi";
    WriteClip(path, clip, false, 0x42);
    const std::vector<uint8_t> good = ReadAll(path);
    // The list's tag, size and type take 12 bytes, so the first chunk starts here and its size
    // field is at moviData + 4.
    const size_t moviData = engine::avi::kMoviListOffset + 12;

    // The cut keeps two pictures and two sounds whole. Of the 44 bytes added to their data, 32 are
    // their headers and 8 the third picture's, leaving 4 bytes of it, less any padding. Offsets 16
    // and 104 hold the sizes of the header list and the first stream header: a huge value in the
    // first still opens but yields no pictures, in the second it fails the open.
    struct Case {
        const char* name;
        size_t keep;                 // bytes kept from the start
        size_t patchAt;              // 0: no patch
        uint32_t patch;
        bool opens;
        int framesReadable;
    } cases[] = {
        {"cut inside the third frame", moviData + clip.frames[0].bytes.size() + 1600 + 24 +
                                           clip.frames[1].bytes.size() + 1600 + 20, 0, 0, true, 2},
        {"huge first chunk size", good.size(), moviData + 4, 0xFFFFFFF0u, true, 0},
        {"huge header list size", good.size(), 16, 0xFFFFFFF0u, true, 0},
        {"huge stream header size", good.size(), 104, 0x7FFFFFFFu, false, 0},
        {"only the RIFF header", 12, 0, 0, false, 0},
        {"empty", 0, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(good.begin(), good.begin() + long(c.keep));
        if (c.patchAt) std::memcpy(&bytes[c.patchAt], &c.patch, 4);
        std::filesystem::path damaged = folder / "damaged.avi";
        WriteAll(damaged, bytes);
        CAviFile avi;
        ASSERT_EQ(avi.OpenRead(damaged), c.opens);
        if (!c.opens) continue;
        std::vector<uint8_t> buffer(65536);
        int read = 0;
        for (int bytesRead = int(buffer.size()); avi.ReadVideoFrame(buffer.data(), bytesRead);
             bytesRead = int(buffer.size()))
            ++read;
        EXPECT_EQ(read, c.framesReadable);
    }
}

TEST(AviWriter, RefusesAChunkThatWouldOutgrowTheSizeLimitAndStaysReadable) {
    testsupport::TempFolder folder;
    std::vector<VideoFrame> frames = MakeVideoFrames(folder.path(), false, 10, 10, 10);
    std::filesystem::path path = folder / "limited.avi";
    // Room for one chunk: 8 bytes of chunk header, the picture, 16 for its index entry, 8 for the
    // index header and 1 for padding an odd size. A second picture would need 24 bytes more
    // besides its data.
    const uint64_t limit = engine::avi::kMoviListOffset + 12 + 8 + 16 + 8 + frames[0].bytes.size() + 1;
    engine::avi::Writer writer(limit);
    ASSERT_TRUE(writer.Create(path));
    engine::avi::StreamHeader header;
    header.type = engine::avi::FourCC("vids");
    header.handler = engine::avi::FourCC("AVC1");
    header.scale = 1000;
    header.rate = 10000;
    // A 40-byte BITMAPINFOHEADER filled by hand: its own size, width and height 64, one plane, 24
    // bits and the compression tag. Each number fits the low byte of its little-endian field, so
    // the other bytes stay zero.
    std::vector<uint8_t> format(40, 0);
    format[0] = 40;
    format[4] = format[8] = 64;
    format[12] = 1;
    format[14] = 24;
    std::memcpy(&format[16], "X264", 4);
    ASSERT_EQ(writer.AddStream(header, format), 0);
    EXPECT_TRUE(writer.WriteChunk(0, frames[0].bytes.data(), uint32_t(frames[0].bytes.size()), true));
    EXPECT_FALSE(writer.WriteChunk(0, frames[1].bytes.data(), uint32_t(frames[1].bytes.size()), true));
    // The refused chunk must not spoil the file: closing still works within the limit, and only
    // the first picture is found.
    EXPECT_TRUE(writer.Close());
    EXPECT_LE(std::filesystem::file_size(path), limit);
    EXPECT_EQ(ProbeStream(path, "v:0")["nb_read_packets"], "1");
    EXPECT_TRUE(DecodesCleanly(path));
}

}  // namespace
