// Clip exports of synthetic recordings: frames handed to the clip writers the way the reader's frame pusher hands
// them over during an export, the files checked with ffprobe and ffmpeg and by their bytes.
#include "engine/control/qlp_ctrl.h"
#include "engine/export/record_ctx.h"
#include "engine/export/avi_riff.h"
#include "engine/export/g7_to_aac.h"
#include "engine/frames/frame_packet.h"

#include "tests/engine/export/clip_export_feed.h"
#include "tests/engine/export/export_test_media.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <set>

namespace {

using namespace exporttest;
using engine::CQlpCtrl;
using synthetic::SoundCodec;
using synthetic::VideoCodec;

constexpr int kFps = synthetic::kFixtureFps;

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint32_t Be16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) << 8 | b[at + 1]; }

// Where the contents of the first box of a type begin, or 0.
size_t BoxContents(const std::vector<uint8_t>& file, const std::string& type) {
    auto found = std::search(file.begin(), file.end(), type.begin(), type.end());
    return found == file.end() ? 0 : size_t(found - file.begin()) + 4;
}

// Flags of the video entries ("00dc") of the AVI index.
std::vector<uint32_t> VideoIndexFlags(const std::vector<uint8_t>& file) {
    size_t at = BoxContents(file, "idx1");
    std::vector<uint32_t> flags;
    if (at == 0) return flags;
    const size_t end = std::min(file.size(), at + 4 + Le32(file, at));
    const std::string video = "00dc";
    for (size_t entry = at + 4; entry + 16 <= end; entry += 16)
        if (std::equal(video.begin(), video.end(), file.begin() + long(entry))) flags.push_back(Le32(file, entry + 4));
    return flags;
}

std::set<std::string> FileNames(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

double Number(const std::map<std::string, std::string>& values, const std::string& key) {
    auto found = values.find(key);
    return found == values.end() ? -1 : std::atof(found->second.c_str());
}

// The recorded tone as 16-bit samples: the PCM fixture, which the other sound fixtures were made from.
std::vector<int16_t> RecordedTone() {
    std::vector<uint8_t> bytes = ReadAll(synthetic::FixtureFolder() / "sound.pcm");
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

// Seconds between the recorded times of the first and the last picture of channel 1.
double PictureSpan(const std::vector<synthetic::Frame>& frames) {
    std::vector<uint64_t> times;
    for (const synthetic::Frame& frame : frames)
        if (frame.header.type == engine::kFrameTypeVideo && frame.header.channel == 0)
            times.push_back(frame.header.microseconds);
    return times.empty() ? 0 : double(times.back() - times.front()) / 1e6;
}

class ClipExport : public ::testing::Test {
protected:
    testsupport::ScopedEnv zone{"TZ", "UTC"};
    testsupport::TempFolder folder;
    CQlpCtrl engine;
    clipexport::ExportFeed feed{engine};

    void StartExport(bool mp4, int splitSeconds = 600, int64_t exportEnd = clipexport::kStart + 3600,
                     bool bothChannels = false) {
        engine::ClipExportOptions options = clipexport::ChannelOneExport(folder.path(), mp4, splitSeconds, exportEnd);
        if (bothChannels) options.video[1] = true;
        clipexport::PrepareExport(engine, options);
    }
    void StopExport() { engine.SetRecording(0, "", 0); }
    std::filesystem::path First(const char* extension) const {
        return folder / (std::string("first-Cam1.") + extension);
    }
};

TEST_F(ClipExport, AviPassesThePicturesThroughWithPcmSoundAndTheMeasuredRate) {
    clipexport::Recording recording(VideoCodec::H264, SoundCodec::MuLaw, 3);
    StartExport(false);
    feed.Push(recording.frames);
    StopExport();

    const std::filesystem::path clip = First("avi");
    EXPECT_EQ(FileNames(folder.path()), std::set<std::string>{"first-Cam1.avi"});
    const std::vector<const synthetic::Bytes*> pictures = recording.Pictures();
    auto video = ProbeStream(clip, "v:0");
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["width"], "160");
    EXPECT_EQ(video["height"], "96");
    EXPECT_EQ(video["nb_read_packets"], std::to_string(pictures.size()));
    // Recorded 0.1 s apart: 2.9 s from the first picture to the last, and the clip lasts 3 s, as long as its sound.
    EXPECT_NEAR(PictureSpan(recording.frames), 2.9, 1e-9);
    EXPECT_EQ(pictures.size(), 30u);
    EXPECT_NEAR(Number(video, "duration"), 3.0, 0.05);
    std::vector<std::string> flags = PacketFlags(clip, "v:0");
    EXPECT_EQ(std::count_if(flags.begin(), flags.end(), [](const std::string& f) { return f[0] == 'K'; }), 3);
    auto sound = ProbeStream(clip, "a:0");
    EXPECT_EQ(sound["codec_name"], "pcm_s16le");
    EXPECT_EQ(sound["sample_rate"], "8000");
    EXPECT_EQ(sound["channels"], "1");
    EXPECT_TRUE(DecodesCleanly(clip));

    // The rate measured over that span, 29 gaps between 30 pictures, replaces the one declared at creation.
    const std::vector<uint8_t> bytes = ReadAll(clip);
    const std::vector<uint32_t> indexFlags = VideoIndexFlags(bytes);
    EXPECT_EQ(indexFlags.size(), pictures.size());
    for (uint32_t f : indexFlags) EXPECT_EQ(f & engine::avi::kIndexKeyFrame, engine::avi::kIndexKeyFrame);
    const uint32_t rate = 10'000;
    const uint32_t microSecPerFrame = 100'000;
    EXPECT_EQ(Le32(bytes, engine::avi::kMicroSecPerFrameOffset), microSecPerFrame);
    EXPECT_EQ(Le32(bytes, engine::avi::kFirstStreamRateOffset), rate);
    engine::avi::Reader reader;
    ASSERT_TRUE(reader.Open(clip));
    EXPECT_EQ(reader.mainHeader().microSecPerFrame, microSecPerFrame);
    EXPECT_EQ(reader.stream(reader.FindStream(engine::avi::FourCC("vids"))).header.rate, rate);

    engine::CAviFile file;
    ASSERT_TRUE(file.OpenRead(clip));
    for (const synthetic::Bytes* picture : pictures) {
        std::vector<uint8_t> read(64 * 1024);
        int size = int(read.size());
        ASSERT_TRUE(file.ReadVideoFrame(read.data(), size));
        read.resize(size_t(size));
        EXPECT_EQ(read, *picture);
    }
}

// An export never replaces a clip: exported again, the clips take the next free names, and the rate fix-up of
// an AVI clip goes to the file that was written, leaving the earlier clip as it was.
TEST_F(ClipExport, ExportedAgainTheClipsTakeTheNextFreeNames) {
    clipexport::Recording recording(VideoCodec::H264, SoundCodec::MuLaw, 3);
    for (const bool mp4 : {false, true}) {
        SCOPED_TRACE(mp4 ? "mp4" : "avi");
        const char* extension = mp4 ? "mp4" : "avi";
        std::ofstream(First(extension)) << "an earlier clip";
        StartExport(mp4);
        feed.Push(recording.frames);
        StopExport();
        const std::filesystem::path again = folder / (std::string("first-Cam1_2.") + extension);
        const std::vector<uint8_t> earlier = ReadAll(First(extension));
        EXPECT_EQ(std::string(earlier.begin(), earlier.end()), "an earlier clip");
        EXPECT_TRUE(DecodesCleanly(again));
        if (!mp4) {
            // Measured between the first and the last picture's time: 10 pictures a second.
            EXPECT_EQ(Le32(ReadAll(again), engine::avi::kFirstStreamRateOffset), 10'000u);
        }
    }
}

TEST_F(ClipExport, Mp4HoldsEveryPictureWithKeyMarksAndParameterSetsAtTheirSize) {
    clipexport::Recording recording(VideoCodec::H264, SoundCodec::ALaw, 3);
    StartExport(true);
    feed.Push(recording.frames);
    StopExport();

    const std::filesystem::path clip = First("mp4");
    auto video = ProbeStream(clip, "v:0");
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["width"], "160");
    EXPECT_EQ(video["height"], "96");
    EXPECT_EQ(video["nb_read_packets"], "30");
    EXPECT_NEAR(Number(video, "duration"), 3.0, 0.01);
    std::vector<std::string> flags = PacketFlags(clip, "v:0");
    ASSERT_EQ(flags.size(), 30u);
    for (size_t i = 0; i < flags.size(); ++i) EXPECT_EQ(flags[i][0] == 'K', i % kFps == 0) << i;
    EXPECT_TRUE(DecodesCleanly(clip));

    const std::vector<uint8_t> bytes = ReadAll(clip);
    const std::vector<std::vector<uint8_t>> units = SplitUnits(*recording.Pictures()[0]);
    size_t at = BoxContents(bytes, "avcC");
    ASSERT_NE(at, 0u);
    const uint32_t spsBytes = Be16(bytes, at + 6);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(at + 8), bytes.begin() + long(at + 8 + spsBytes)), units[0]);
    at += 8 + spsBytes + 1;
    const uint32_t ppsBytes = Be16(bytes, at);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(at + 2), bytes.begin() + long(at + 2 + ppsBytes)), units[1]);
}

TEST_F(ClipExport, HevcClipsKeepEveryParameterSetWhole) {
    for (bool mp4 : {false, true}) {
        SCOPED_TRACE(mp4 ? "mp4" : "avi");
        clipexport::Recording recording(VideoCodec::Hevc, SoundCodec::None, 2);
        StartExport(mp4);
        feed.Push(recording.frames);
        StopExport();

        const std::filesystem::path clip = First(mp4 ? "mp4" : "avi");
        auto video = ProbeStream(clip, "v:0");
        EXPECT_EQ(video["nb_read_packets"], "20");
        if (!mp4) {
            engine::avi::Reader reader;
            ASSERT_TRUE(reader.Open(clip));
            const auto& stream = reader.stream(reader.FindStream(engine::avi::FourCC("vids")));
            EXPECT_EQ(stream.header.handler, engine::avi::FourCC("HEVC"));
            ASSERT_GE(stream.format.size(), 20u);
            EXPECT_EQ(Le32(stream.format, 16), engine::avi::FourCC("HEVC"));
            EXPECT_EQ(Le32(stream.format, 4), 160u);
        }
        EXPECT_EQ(video["codec_name"], "hevc");
        EXPECT_EQ(video["width"], "160");
        EXPECT_TRUE(DecodesCleanly(clip));
        EXPECT_EQ(DecodedPictures(clip), 20);
        if (!mp4) {
            std::filesystem::remove(clip);
            continue;
        }
        // VPS, SPS, PPS and the SEI of the first key frame, which is far longer than the rest.
        const std::vector<uint8_t> bytes = ReadAll(clip);
        const std::vector<std::vector<uint8_t>> units = SplitUnits(*recording.Pictures()[0]);
        ASSERT_GE(units.size(), 5u);
        ASSERT_GT(units[3].size(), 1000u);
        size_t at = BoxContents(bytes, "hvcC");
        ASSERT_NE(at, 0u);
        at += 22;
        ASSERT_EQ(bytes[at], 4);
        ++at;
        for (int array = 0; array < 4; ++array) {
            const uint32_t unitBytes = Be16(bytes, at + 3);
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(at + 5), bytes.begin() + long(at + 5 + unitBytes)),
                      units[size_t(array)]);
            at += 5 + unitBytes;
        }
    }
}

struct SoundCase {
    SoundCodec codec;
    bool mp4;
    const char* codecName;
    int sampleRate;   // declared by the clip
    double minSnrDb;  // of the decoded sound against the recorded tone
};

std::string SoundCaseName(const ::testing::TestParamInfo<SoundCase>& info) {
    static const char* const kNames[] = {"None", "MuLaw", "ALaw", "Pcm", "Aac"};
    return std::string(kNames[int(info.param.codec)]) + (info.param.mp4 ? "InMp4" : "InAvi");
}

class ClipExportSound : public ClipExport, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(ClipExportSound, DecodesToTheRecordedTone) {
    const SoundCase& c = GetParam();
    clipexport::Recording recording(VideoCodec::H264, c.codec, 3);
    StartExport(c.mp4);
    feed.Push(recording.frames);
    StopExport();

    const std::filesystem::path clip = First(c.mp4 ? "mp4" : "avi");
    auto sound = ProbeStream(clip, "a:0");
    EXPECT_EQ(sound["codec_name"], c.codecName);
    EXPECT_EQ(sound["sample_rate"], std::to_string(c.sampleRate));
    EXPECT_EQ(sound["channels"], "1");
    if (c.mp4 && c.codec == SoundCodec::Aac) {
        // The recorded ADTS frames go in as they are, one sample each.
        EXPECT_EQ(sound["nb_read_packets"], std::to_string(feed.soundFramesGiven));
    }
    EXPECT_TRUE(DecodesCleanly(clip));

    const std::vector<int16_t> decoded = DecodeAudio(clip, synthetic::kSoundSampleRate);
    const double givenSamples = double(feed.soundMicrosecondsGiven) * synthetic::kSoundSampleRate / 1e6;
    EXPECT_NEAR(double(decoded.size()), givenSamples, 0.08 * givenSamples);
    EXPECT_GT(BestSnrDb(RecordedTone(), decoded, 4096, 8000), c.minSnrDb);
}

INSTANTIATE_TEST_SUITE_P(
    SoundKinds, ClipExportSound,
    ::testing::Values(SoundCase{SoundCodec::MuLaw, false, "pcm_s16le", 8000, 30},
                      SoundCase{SoundCodec::ALaw, false, "pcm_s16le", 8000, 30},
                      SoundCase{SoundCodec::Pcm, false, "pcm_s16le", 8000, 90},
                      // FAAD2 hands out low-rate AAC at twice the rate; the stream declares what it holds.
                      SoundCase{SoundCodec::Aac, false, "pcm_s16le", 16000, 12},
                      SoundCase{SoundCodec::MuLaw, true, "aac", 8000, 15},
                      SoundCase{SoundCodec::ALaw, true, "aac", 8000, 15},
                      SoundCase{SoundCodec::Pcm, true, "aac", 8000, 15},
                      SoundCase{SoundCodec::Aac, true, "aac", 8000, 12}),
    SoundCaseName);

TEST_F(ClipExport, AnAacRecordOfSeveralFramesGivesOneSamplePerFrame) {
    clipexport::Recording recording(VideoCodec::H264, SoundCodec::Aac, 3);
    std::deque<synthetic::Bytes> joined;
    std::vector<synthetic::Frame> frames;
    const synthetic::Frame* pending = nullptr;
    for (const synthetic::Frame& frame : recording.frames) {
        if (frame.header.type != engine::kFrameTypeAudio) {
            frames.push_back(frame);
        } else if (!pending) {
            pending = &frame;
        } else {
            joined.push_back(*pending->payload);
            joined.back().insert(joined.back().end(), frame.payload->begin(), frame.payload->end());
            frames.push_back(*pending);
            frames.back().payload = &joined.back();
            pending = nullptr;
        }
    }
    StartExport(true);
    feed.Push(frames);
    StopExport();

    ASSERT_GT(feed.soundFramesGiven, 10);
    EXPECT_EQ(ProbeStream(First("mp4"), "a:0")["nb_read_packets"], std::to_string(2 * feed.soundFramesGiven));
    EXPECT_TRUE(DecodesCleanly(First("mp4")));
}

// Halfway through, the recorder's AAC sound changes from 8 kHz mono to 48 kHz stereo: the AVI clip's stream keeps
// the rate its sound began at, and the sound after the change is converted to it, so that each tone keeps its pitch
// and the clip holds as much sound as it was given.
TEST_F(ClipExport, AviSoundKeepsItsPitchWhereTheAacChangesRate) {
    clipexport::Recording recording(VideoCodec::H264, SoundCodec::Aac, 4);
    const std::vector<synthetic::Bytes> higher =
        synthetic::SplitAdtsFrames(EncodeAacTone(folder.path(), 660, 48000, 2, 1.0));
    const auto isSound = [](const synthetic::Frame& frame) { return frame.header.type == engine::kFrameTypeAudio; };
    const auto soundRecords = size_t(std::count_if(recording.frames.begin(), recording.frames.end(), isSound));
    // From the middle of the recording on, each sound record is a frame of the higher tone.
    std::vector<synthetic::Frame> frames;
    size_t sound = 0;
    for (const synthetic::Frame& frame : recording.frames) {
        frames.push_back(frame);
        if (isSound(frame) && sound++ >= soundRecords / 2) frames.back().payload = &higher[sound % higher.size()];
    }
    StartExport(false);
    feed.Push(frames);
    StopExport();

    constexpr int kClipRate = 16000;  // FAAD2 doubles 8 kHz AAC
    EXPECT_EQ(ProbeStream(First("avi"), "a:0")["sample_rate"], std::to_string(kClipRate));
    const std::vector<int16_t> decoded = DecodeAudio(First("avi"), kClipRate);
    const double givenSamples = double(feed.soundMicrosecondsGiven) * kClipRate / 1e6;
    // Each decoder holds back the first frame it is given: one frame of each tone.
    const double heldBack = 1024.0 * kClipRate / 8000 + 1024.0 * kClipRate / 48000;
    EXPECT_NEAR(double(decoded.size()), givenSamples - heldBack, 4);
    constexpr int kSpan = 2000;
    constexpr double kAmplitude = 4096;  // of both tones
    ASSERT_GT(decoded.size(), size_t(4 * kSpan));
    const std::vector<int16_t> lower(decoded.begin() + kSpan, decoded.begin() + 2 * kSpan + 64);
    const std::vector<int16_t> last(decoded.end() - kSpan - 64, decoded.end());
    EXPECT_GT(BestSnrDb(Tone(kSpan, 440, kClipRate, kAmplitude), lower, 64, kSpan), 15);
    EXPECT_GT(BestSnrDb(Tone(kSpan, 660, kClipRate, kAmplitude), last, 64, kSpan), 15);
}

// Both channels at once: each writer names its clip by its channel and takes the recording's sound.
TEST_F(ClipExport, BothChannelsWriteTheirOwnClipsAtOnce) {
    for (bool mp4 : {false, true}) {
        SCOPED_TRACE(mp4 ? "mp4" : "avi");
        const char* ext = mp4 ? "mp4" : "avi";
        clipexport::Recording recording(VideoCodec::H264, SoundCodec::MuLaw, 2, true);
        StartExport(mp4, 600, clipexport::kStart + 3600, true);
        feed.Push(recording.frames);
        StopExport();

        for (int channel : {1, 2}) {
            const std::filesystem::path clip = folder / ("first-Cam" + std::to_string(channel) + "." + ext);
            EXPECT_EQ(ProbeStream(clip, "v:0")["nb_read_packets"],
                      std::to_string(recording.Pictures(channel - 1).size()));
            EXPECT_EQ(ProbeStream(clip, "a:0")["sample_rate"], "8000");
            EXPECT_TRUE(DecodesCleanly(clip));
        }
    }
}

// The AAC frames of an MP4 clip's sound as stored (no ADTS headers), read back with the ffmpeg tool.
std::string StoredAac(const std::filesystem::path& clip) {
    return Run("ffmpeg -v error -i " + Quoted(clip) + " -map 0:a -c copy -f data -");
}

// What an encoder of its own makes of the sound records a clip writer takes: those from its channel's first key
// frame on, in the form the MP4 file stores them.
std::string OwnEncoding(const std::vector<synthetic::Frame>& frames, int channel) {
    engine::G7ToAac encoder;
    if (!encoder.Init(engine::G7ToAac::MakeSettings(engine::G7ToAac::kCodecMuLaw, 1, 8000, 16))) return {};
    bool active = false;
    std::string stored;
    for (const synthetic::Frame& frame : frames) {
        if (frame.header.type == engine::kFrameTypeVideo && frame.header.channel == channel)
            active |= engine::IsKeyFrameSubtype(frame.header.subtype);
        if (frame.header.type != engine::kFrameTypeAudio || !active) continue;
        std::vector<uint8_t> adts;
        if (encoder.Transcode(frame.payload->data(), int(frame.payload->size()), adts) < 0) return {};
        for (size_t at = 0; at + 7 <= adts.size();) {
            const size_t header = (adts[at + 1] & 1) ? 7 : 9;
            const size_t length = size_t(adts[at + 3] & 3) << 11 | size_t(adts[at + 4]) << 3 | adts[at + 5] >> 5;
            stored.append(adts.begin() + long(at + header), adts.begin() + long(at + length));
            at += length;
        }
    }
    return stored;
}

// Both channels' MP4 clips hold exactly the sound an encoder of their own would make of the records each took (the
// recording's sound is on the first channel only, so the second's clip takes that): byte for byte the same sound
// when both start on the same record, and a sound of its own for a channel that starts later.
TEST_F(ClipExport, EachMp4ClipHoldsTheSoundOfTheRecordsItTook) {
    for (const bool secondStartsLater : {false, true}) {
        SCOPED_TRACE(secondStartsLater ? "second channel starts later" : "both start together");
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directories(folder.path());
        clipexport::Recording recording(VideoCodec::H264, SoundCodec::MuLaw, 3, true);
        // The recording's first sound comes between the channels' first pictures: left out, both writers start
        // on the same sound record; or the second channel's first second left out, it starts a second later.
        std::vector<synthetic::Frame> frames = recording.frames;
        bool secondSeen = false;
        std::erase_if(frames, [&](const synthetic::Frame& frame) {
            const bool second = frame.header.type == engine::kFrameTypeVideo && frame.header.channel == 1;
            secondSeen |= second;
            if (secondStartsLater) return second && frame.header.seconds < clipexport::kStart + 1;
            return frame.header.type == engine::kFrameTypeAudio && !secondSeen;
        });
        StartExport(true);
        engine.exportVideo[1] = engine.exportAudio[1] = 1;
        feed.Push(frames);
        StopExport();

        const std::string first = StoredAac(folder / "first-Cam1.mp4");
        const std::string second = StoredAac(folder / "first-Cam2.mp4");
        ASSERT_GT(first.size(), 1000u);
        ASSERT_GT(second.size(), 1000u);
        EXPECT_TRUE(first == OwnEncoding(frames, 0));
        EXPECT_TRUE(second == OwnEncoding(frames, 1));
        EXPECT_EQ(first == second, !secondStartsLater);
    }
}

// A frame the packer refuses (no failed write) ends the file; the next key frame starts another, named from the
// refused frame's time so that the first file stays as it was.
TEST_F(ClipExport, AFileEndedByARefusedFrameIsKeptBesideTheNext) {
    clipexport::Recording recording(VideoCodec::H264, SoundCodec::MuLaw, 3);
    const synthetic::Bytes tooShort{0, 0, 1};
    std::vector<synthetic::Frame> frames;
    int pictures = 0;
    for (const synthetic::Frame& frame : recording.frames) {
        frames.push_back(frame);
        if (frame.header.type == engine::kFrameTypeVideo && ++pictures == 15) {
            frames.push_back(frame);
            frames.back().header.subtype = 1;
            frames.back().payload = &tooShort;
        }
    }
    StartExport(true);
    feed.Push(frames);
    EXPECT_EQ(engine.recordingOpen, 0);
    StopExport();

    const std::string next = "2024-03-05_10-20-31__2024-03-05_10-30-31-Cam1.mp4";
    EXPECT_EQ(FileNames(folder.path()), (std::set<std::string>{"first-Cam1.mp4", next}));
    EXPECT_EQ(ProbeStream(First("mp4"), "v:0")["nb_read_packets"], "15");
    EXPECT_EQ(ProbeStream(folder / next, "v:0")["nb_read_packets"], "10");
    EXPECT_TRUE(DecodesCleanly(First("mp4")));
    EXPECT_TRUE(DecodesCleanly(folder / next));
}

// As on a full disk: no file may grow past the limit. The first failed write ends the channel's export: no new file
// at the key frames after it, and a file that holds no whole picture is removed.
TEST_F(ClipExport, AFailedWriteEndsTheExportAndLeavesNoFileWithoutAPicture) {
    struct Case {
        bool mp4;
        rlim_t limit;
        bool picturesFit;  // whether some pictures fit before the first failed write
    };
    clipexport::Recording recording(VideoCodec::H264, SoundCodec::MuLaw, 3);
    const Case cases[] = {
        {false, engine::avi::kMoviListOffset + 100, false},
        {false, 20'000, true},
        {true, 100, false},
        {true, 3'000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mp4 ? "mp4 " : "avi ") + std::to_string(c.limit));
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directories(folder.path());
        StartExport(c.mp4);
        {
            const testsupport::FileSizeLimit full(c.limit);
            feed.Push(recording.frames);
        }
        EXPECT_TRUE(engine.recorders[0]->Stopped());
        EXPECT_EQ(engine.recordingOpen, 0);
        StopExport();
        EXPECT_TRUE(engine.recorders[0]->TakeWriteFailure());

        const std::filesystem::path clip = First(c.mp4 ? "mp4" : "avi");
        if (!c.picturesFit) {
            EXPECT_TRUE(FileNames(folder.path()).empty());
            continue;
        }
        EXPECT_EQ(FileNames(folder.path()), std::set<std::string>{clip.filename().string()});
        EXPECT_EQ(std::filesystem::file_size(clip), c.limit);
        // An AVI file without its index still reads: some of the pictures, not all.
        if (!c.mp4) {
            const int pictures = std::atoi(ProbeStream(clip, "v:0")["nb_read_packets"].c_str());
            EXPECT_GT(pictures, 0);
            EXPECT_LT(pictures, int(recording.Pictures().size()));
        }
    }
}

// The next export after a failed one writes again.
TEST_F(ClipExport, AnExportAfterAFailedOneWritesItsClips) {
    clipexport::Recording recording(VideoCodec::H264, SoundCodec::MuLaw, 3);
    StartExport(false);
    {
        const testsupport::FileSizeLimit full(engine::avi::kMoviListOffset + 100);
        feed.Push(recording.frames);
    }
    StopExport();
    ASSERT_TRUE(engine.recorders[0]->Stopped());
    StartExport(false);
    feed.Push(recording.frames);
    StopExport();
    EXPECT_FALSE(engine.recorders[0]->TakeWriteFailure());
    EXPECT_EQ(ProbeStream(First("avi"), "v:0")["nb_read_packets"], std::to_string(recording.Pictures().size()));
}

TEST_F(ClipExport, NothingIsWrittenBeforeTheFirstKeyFrame) {
    clipexport::Recording recording(VideoCodec::H264, SoundCodec::MuLaw, 3);
    // Start on the fourth picture of the first second.
    std::vector<synthetic::Frame> frames;
    int pictures = 0;
    for (const synthetic::Frame& frame : recording.frames)
        if (frame.header.type != engine::kFrameTypeVideo || ++pictures > 3) frames.push_back(frame);
    const auto firstKey = std::find_if(frames.begin(), frames.end(), [](const synthetic::Frame& f) {
        return f.header.type == engine::kFrameTypeVideo && f.header.subtype == 0;
    });
    StartExport(false);

    feed.Push({frames.begin(), firstKey});
    EXPECT_TRUE(FileNames(folder.path()).empty());
    EXPECT_FALSE(engine.recorders[0]->Active());
    EXPECT_EQ(feed.soundFramesGiven, 0);

    feed.Push({firstKey, frames.end()});
    StopExport();
    const std::filesystem::path clip = First("avi");
    EXPECT_EQ(ProbeStream(clip, "v:0")["nb_read_packets"], "20");
    engine::CAviFile file;
    ASSERT_TRUE(file.OpenRead(clip));
    std::vector<uint8_t> read(64 * 1024);
    int size = int(read.size());
    ASSERT_TRUE(file.ReadVideoFrame(read.data(), size));
    read.resize(size_t(size));
    EXPECT_EQ(read, *firstKey->payload);
    EXPECT_TRUE(DecodesCleanly(clip));
}

TEST_F(ClipExport, AnOpenThatFailedIsRetriedAtTheNextKeyFrame) {
    clipexport::Recording recording(VideoCodec::H264, SoundCodec::MuLaw, 3);
    const std::filesystem::path out = folder / "out";
    clipexport::PrepareExport(engine, clipexport::ChannelOneExport(out, true, 600, clipexport::kStart + 3600));
    std::filesystem::remove_all(out);
    const auto fifthPicture = std::find_if(recording.frames.begin(), recording.frames.end(),
                                           [pictures = 0](const synthetic::Frame& f) mutable {
                                               return f.header.type == engine::kFrameTypeVideo && ++pictures == 5;
                                           });
    feed.Push({recording.frames.begin(), fifthPicture});
    std::filesystem::create_directories(out);
    feed.Push({fifthPicture, recording.frames.end()});
    StopExport();

    const std::filesystem::path clip = out / "first-Cam1.mp4";
    EXPECT_EQ(ProbeStream(clip, "v:0")["nb_read_packets"], "20");
    EXPECT_EQ(PacketFlags(clip, "v:0").at(0)[0], 'K');
    EXPECT_TRUE(DecodesCleanly(clip));
}

// Two seconds of ten pictures each, one second apart, that no decoder can measure and that carry no recorded times:
// the frame size comes from the recorder's resolution code, the rate is measured between the page times, and key
// frames of 128 bytes or less are not counted in it.
TEST_F(ClipExport, TheMeasuredRateLeavesOutKeyFramesOf128BytesOrLess) {
    struct Case {
        int keyBytes;
        uint32_t rate;
        uint32_t microSecPerFrame;
    };
    for (const Case& c : {Case{128, 18000, 55555}, Case{129, 20000, 50000}}) {
        SCOPED_TRACE(c.keyBytes);
        StartExport(false);
        engine::CRecordCtx& recorder = *engine.recorders[0];
        recorder.resolutionIndex = 6;
        for (int i = 0; i < 2 * kFps; ++i) {
            const bool key = i % kFps == 0;
            std::vector<uint8_t> picture(key ? size_t(c.keyBytes) : 500, 0);
            picture[3] = 1;
            const uint32_t time = uint32_t(clipexport::kStart) + uint32_t(i / kFps);
            recorder.WriteVideo(engine::ExportFrameInfo::Video(int32_t(picture.size()), key, kFps, time),
                                picture.data());
        }
        StopExport();

        const std::vector<uint8_t> bytes = ReadAll(First("avi"));
        EXPECT_EQ(Le32(bytes, engine::avi::kFirstStreamRateOffset), c.rate);
        EXPECT_EQ(Le32(bytes, engine::avi::kMicroSecPerFrameOffset), c.microSecPerFrame);
        engine::avi::Reader reader;
        ASSERT_TRUE(reader.Open(First("avi")));
        EXPECT_EQ(reader.mainHeader().width, 1280u);
        EXPECT_EQ(reader.mainHeader().height, 720u);
        EXPECT_EQ(reader.ChunkCount(reader.FindStream(engine::avi::FourCC("vids"))), uint32_t(2 * kFps));
        std::filesystem::remove(First("avi"));  // the next case's clip takes the name again
    }
}

class ClipExportSplit : public ClipExport, public ::testing::WithParamInterface<bool> {};

// Seven seconds cut every two: the first file takes the export's name, the next the split frame's second and two
// seconds on, the last ends at the export's end because less than two seconds remain. The time zone is added.
TEST_P(ClipExportSplit, NamesItsFilesFromTheSplitTimes) {
    const bool mp4 = GetParam();
    const char* ext = mp4 ? "mp4" : "avi";
    clipexport::Recording recording(VideoCodec::H264, SoundCodec::MuLaw, 7);
    StartExport(mp4, 2, clipexport::kStart + 6);
    engine.timeZoneSeconds = 3600;
    feed.Push(recording.frames);
    StopExport();

    const std::string second = "2024-03-05_11-20-32__2024-03-05_11-20-34-Cam1.";
    const std::string third = "2024-03-05_11-20-35__2024-03-05_11-20-36-Cam1.";
    EXPECT_EQ(FileNames(folder.path()), (std::set<std::string>{std::string("first-Cam1.") + ext, second + ext,
                                                               third + ext}));
    EXPECT_EQ(engine.recorders[0]->splitCount, 2);
    // Each file starts on a key frame and no picture is lost between them.
    const std::pair<std::filesystem::path, int> files[] = {
        {First(ext), 30}, {folder / (second + ext), 30}, {folder / (third + ext), 10}};
    for (const auto& [file, pictures] : files) {
        SCOPED_TRACE(file.filename().string());
        EXPECT_EQ(ProbeStream(file, "v:0")["nb_read_packets"], std::to_string(pictures));
        std::vector<std::string> flags = PacketFlags(file, "v:0");
        ASSERT_FALSE(flags.empty());
        EXPECT_EQ(flags[0][0], 'K');
        EXPECT_TRUE(DecodesCleanly(file));
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, ClipExportSplit, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Mp4" : "Avi"; });

}  // namespace
