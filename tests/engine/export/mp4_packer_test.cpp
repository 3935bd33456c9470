/*
 * Writes clips with the packer and checks them in two ways: ffprobe and ffmpeg read them as a
 * player would, and a small box reader compares tables and sample bytes. Children lists the boxes
 * of a range, Find follows a path through them, and Entries unpacks a table. The Mp4Packer tests
 * open, write and close a clip and then read the file. The Mp4Boxes tests fill an Mp4TrackContext
 * themselves and call the builders, which reaches offsets beyond 4 GiB without writing that much
 * data.
 */
#include "engine/export/mp4_packer.h"

#include "tests/engine/export/export_test_media.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

namespace {

using namespace exporttest;

// The casts come before the shifts so that a top byte of 0x80 or more does not overflow int. The
// caller makes sure that four bytes exist at that position.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
uint64_t Be64(const std::vector<uint8_t>& b, size_t at) { return uint64_t(Be32(b, at)) << 32 | Be32(b, at + 4); }

// Positions count from the start of the whole buffer, not of the parent, so a box found at any
// depth can be read directly. size includes the header.
struct Box {
    std::string type;
    size_t offset = 0;  // of the box
    size_t size = 0;
    size_t payload = 0;  // offset of the contents
};

// Lists the boxes side by side in [begin, end) without looking into them. A broken size ends the
// list early with no failure, so a caller that cares compares the end of the last box with end.
std::vector<Box> Children(const std::vector<uint8_t>& b, size_t begin, size_t end) {
    std::vector<Box> boxes;
    for (size_t at = begin; at + 8 <= end;) {
        Box box{std::string(b.begin() + long(at) + 4, b.begin() + long(at) + 8), at, Be32(b, at), at + 8};
        // A 32-bit size of 1 means that the real size follows the type as 64 bits, which moves the
        // contents from 8 to 16 bytes behind the start.
        if (box.size == 1) {
            box.size = size_t(Be64(b, at + 8));
            box.payload = at + 16;
        }
        // A size below 8 cannot cover its own header, and 0 would keep the loop in place.
        if (box.size < 8 || at + box.size > end) break;
        boxes.push_back(box);
        at += box.size;
    }
    return boxes;
}

// The box at a path such as "moov/trak[1]/mdia/minf/stbl/stts" (a [n] picks the n-th of that type), or a box of
// type "none" when it is missing.
Box Find(const std::vector<uint8_t>& b, const std::string& path) {
    Box current{"file", 0, b.size(), 0};
    size_t from = 0;
    while (from < path.size()) {
        size_t slash = path.find('/', from);
        std::string step = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        from = slash == std::string::npos ? path.size() : slash + 1;
        int wanted = 0;
        if (size_t bracket = step.find('['); bracket != std::string::npos) {
            // stoi stops at the closing bracket, so trak[1] gives 1; a step without brackets keeps
            // 0, the first match.
            wanted = std::stoi(step.substr(bracket + 1));
            step = step.substr(0, bracket);
        }
        bool found = false;
        // Children are expected right at the start of the contents. stsd has fields of its own
        // there, so a path can end at it but not lead further.
        for (const Box& child : Children(b, current.payload, current.offset + current.size)) {
            // The count drops only on a matching type, since the right side is not evaluated
            // otherwise. For trak[1] the first trak sees 1 and is passed over, the second sees 0
            // and is taken.
            if (child.type == step && wanted-- == 0) {
                current = child;
                found = true;
                break;
            }
        }
        if (!found) return Box{"none"};
    }
    return current;
}

// The entries of a full box that holds a count and then fixed-size entries of 32-bit values.
std::vector<std::vector<uint32_t>> Entries(const std::vector<uint8_t>& b, const Box& box, int valuesPerEntry,
                                           size_t skip = 0) {
    std::vector<std::vector<uint32_t>> entries;
    // The first 4 bytes are version and flags. stsz also has a common sample size before its
    // count, which callers pass over with skip 4. The box must exist: a "none" box has payload 0
    // and would be read from the start of the file.
    size_t at = box.payload + 4 + skip;
    uint32_t count = Be32(b, at);
    for (uint32_t i = 0; i < count; ++i) {
        std::vector<uint32_t> entry;
        for (int v = 0; v < valuesPerEntry; ++v) entry.push_back(Be32(b, at + 4 + 4 * (i * valuesPerEntry + v)));
        entries.push_back(entry);
    }
    return entries;
}

std::vector<uint8_t> UnitWithHeader(const std::vector<uint8_t>& frame, uint8_t header) {
    for (const std::vector<uint8_t>& unit : SplitUnits(frame))
        if (!unit.empty() && unit[0] == header) return unit;
    return {};
}

// key must be a key frame, since the parameter sets travel with those. The header bytes stand for
// H.264 types 7 and 8 (0x67, 0x68: SPS, PPS) and HEVC types 32, 33, 34 and 39 (0x40, 0x42, 0x44,
// 0x4E: VPS, SPS, PPS, SEI).
engine::Mp4OpenParams ParamsFor(const VideoFrame& key, bool hevc, bool withAudio) {
    engine::Mp4OpenParams params;
    params.width = 64;
    params.height = 64;
    params.sps = UnitWithHeader(key.bytes, hevc ? 0x42 : 0x67);
    params.pps = UnitWithHeader(key.bytes, hevc ? 0x44 : 0x68);
    if (hevc) {
        params.vps = UnitWithHeader(key.bytes, 0x40);
        params.sei = UnitWithHeader(key.bytes, 0x4E);
    }
    // A rate of 0 makes a clip without a sound track; otherwise the default rate of the struct
    // stays.
    if (!withAudio) params.audioSampleRate = 0;
    return params;
}

// ADTS frames of a 440 Hz tone made by ffmpeg, AAC LC, mono unless told.
std::vector<uint8_t> MakeAdts(const std::filesystem::path& folder, double seconds, int sampleRate = 8000,
                              int channels = 1) {
    std::filesystem::path file = folder / "tone.aac";
    Run("ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=" +
        std::to_string(sampleRate) + " -t " + std::to_string(seconds) + " -ac " + std::to_string(channels) +
        " -c:a aac -b:a 24k -f adts " + Quoted(file));
    return ReadAll(file);
}

std::vector<size_t> AdtsFrameStarts(const std::vector<uint8_t>& adts) {
    std::vector<size_t> starts;
    for (size_t at = 0; at + 7 <= adts.size();) {
        starts.push_back(at);
        // The frame length has 13 bits spread over three bytes and includes the header. Bytes 3 to
        // 5 of 40 0B 9F give 0 + 88 + 4 = 92, so the next frame starts 92 bytes on.
        at += size_t(adts[at + 3] & 3) << 11 | size_t(adts[at + 4]) << 3 | adts[at + 5] >> 5;
    }
    return starts;
}

class Mp4Clip : public testing::TestWithParam<bool> {};

TEST_P(Mp4Clip, VideoAndSoundReadBackWithTheirTablesFramesAndKeyFlags) {
    const bool hevc = GetParam();
    testsupport::TempFolder folder;
    std::vector<VideoFrame> frames = MakeVideoFrames(folder.path(), hevc, 30, 10, 10);
    ASSERT_EQ(frames.size(), 30u);
    const std::vector<uint8_t> adts = MakeAdts(folder.path(), 3.0);
    const std::vector<size_t> adtsStarts = AdtsFrameStarts(adts);
    ASSERT_GT(adtsStarts.size(), 20u);
    // The write calls below are handed the frames' own buffers, and the comparison at the end
    // needs bytes they cannot have touched.
    const std::vector<VideoFrame> original = frames;

    std::filesystem::path path = folder / "clip.mp4";
    std::FILE* file = engine::Mp4PackerOpen(path.string(), ParamsFor(frames[0], hevc, true));
    ASSERT_NE(file, nullptr);
    // Sound records of three ADTS frames each, one after every video frame.
    size_t nextAdts = 0;
    for (VideoFrame& frame : frames) {
        ASSERT_EQ(engine::Mp4PackerWriteVideo(file, frame.bytes.data(), int(frame.bytes.size()), 9000, frame.key), 0);
        if (nextAdts < adtsStarts.size()) {
            // The last record may hold fewer than three frames, and it ends with the data because
            // no further start exists.
            size_t last = std::min(nextAdts + 3, adtsStarts.size());
            size_t end = last < adtsStarts.size() ? adtsStarts[last] : adts.size();
            size_t from = adtsStarts[nextAdts];
            ASSERT_EQ(engine::Mp4PackerWriteAudio(file, &adts[from], int(end - from)), 0);
            nextAdts = last;
        }
    }
    ASSERT_TRUE(engine::Mp4PackerClose(file));

    auto video = ProbeStream(path, "v:0");
    EXPECT_EQ(video["codec_name"], hevc ? "hevc" : "h264");
    EXPECT_EQ(video["width"], "64");
    EXPECT_EQ(video["nb_read_packets"], "30");
    // 30 frames of 9000 ticks are 270000, which is 3 seconds at 90000 ticks per second.
    EXPECT_EQ(video["duration"], "3.000000");
    std::vector<std::string> flags = PacketFlags(path, "v:0");
    ASSERT_EQ(flags.size(), 30u);
    for (size_t i = 0; i < flags.size(); ++i) EXPECT_EQ(flags[i][0], i % 10 == 0 ? 'K' : '_') << i;
    auto audio = ProbeStream(path, "a:0");
    EXPECT_EQ(audio["codec_name"], "aac");
    EXPECT_EQ(audio["sample_rate"], "8000");
    EXPECT_EQ(audio["channels"], "1");
    EXPECT_EQ(audio["nb_read_packets"], std::to_string(adtsStarts.size()));  // one sample per ADTS frame
    EXPECT_TRUE(DecodesCleanly(path));
    std::filesystem::path adtsFile = folder / "tone.aac";
    EXPECT_EQ(DecodeAudio(path, 8000), DecodeAudio(adtsFile, 8000));

    const std::vector<uint8_t> b = ReadAll(path);
    // The expected layout is ftyp in bytes 0 to 27, then mdat, then moov with no gap.
    EXPECT_EQ(Find(b, "ftyp").offset, 0u);
    EXPECT_EQ(Find(b, "ftyp").size, 28u);
    Box mdat = Find(b, "mdat");
    EXPECT_EQ(mdat.offset, 28u);
    EXPECT_EQ(Find(b, "moov").offset, mdat.offset + mdat.size);
    // This is the last field of a version 0 mvhd, 96 bytes into its contents; it is one above the
    // two track IDs in use.
    EXPECT_EQ(Be32(b, Find(b, "moov/mvhd").payload + 96), 3u);  // next track ID
    const std::string videoTables = "moov/trak[0]/mdia/minf/stbl/";
    EXPECT_EQ(Entries(b, Find(b, videoTables + "stts"), 2), (std::vector<std::vector<uint32_t>>{{30, 9000}}));
    // Sync sample numbers count from 1, so key frames 0, 10 and 20 appear as 1, 11 and 21.
    EXPECT_EQ(Entries(b, Find(b, videoTables + "stss"), 1), (std::vector<std::vector<uint32_t>>{{1}, {11}, {21}}));
    auto offsets = Entries(b, Find(b, videoTables + "stco"), 1);
    auto sizes = Entries(b, Find(b, videoTables + "stsz"), 1, 4);
    ASSERT_EQ(offsets.size(), 30u);
    EXPECT_EQ(offsets[0][0], 36u);
    // Each sample holds its frame's units behind 4-byte lengths, parameter sets and SEI as units of their own.
    for (size_t i = 0; i < 30; ++i) {
        std::vector<std::vector<uint8_t>> units;
        for (size_t at = offsets[i][0]; at < offsets[i][0] + sizes[i][0];) {
            uint32_t length = Be32(b, at);
            units.emplace_back(b.begin() + long(at) + 4, b.begin() + long(at + 4 + length));
            at += 4 + length;
        }
        EXPECT_EQ(units, SplitUnits(original[i].bytes)) << i;
    }
    const std::string audioTables = "moov/trak[1]/mdia/minf/stbl/";
    EXPECT_EQ(Entries(b, Find(b, audioTables + "stts"), 2),
              (std::vector<std::vector<uint32_t>>{{uint32_t(adtsStarts.size()), 1024}}));
    EXPECT_EQ(Entries(b, Find(b, audioTables + "stsz"), 1, 4).size(), adtsStarts.size());
}

INSTANTIATE_TEST_SUITE_P(Codecs, Mp4Clip, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Hevc" : "H264"; });

TEST(Mp4Packer, VideoOnlyClipHasOneTrackAndATimeToSampleEntryPerDurationRun) {
    testsupport::TempFolder folder;
    std::vector<VideoFrame> frames = MakeVideoFrames(folder.path(), false, 3, 30, 10);
    std::filesystem::path path = folder / "clip.mp4";
    std::FILE* file = engine::Mp4PackerOpen(path.string(), ParamsFor(frames[0], false, false));
    ASSERT_NE(file, nullptr);
    // Two equal durations and a different one must give two runs, {2, 3000} and {1, 3600}.
    const uint32_t durations[] = {3000, 3000, 3600};
    for (size_t i = 0; i < 3; ++i)
        ASSERT_EQ(engine::Mp4PackerWriteVideo(file, frames[i].bytes.data(), int(frames[i].bytes.size()), durations[i],
                                              frames[i].key),
                  0);
    ASSERT_TRUE(engine::Mp4PackerClose(file));

    const std::vector<uint8_t> b = ReadAll(path);
    EXPECT_EQ(Be32(b, Find(b, "moov/mvhd").payload + 96), 2u);
    EXPECT_EQ(Find(b, "moov/trak[1]").type, "none");
    EXPECT_EQ(Entries(b, Find(b, "moov/trak/mdia/minf/stbl/stts"), 2),
              (std::vector<std::vector<uint32_t>>{{2, 3000}, {1, 3600}}));
    EXPECT_EQ(ProbeStream(path, "a:0").count("codec_name"), 0u);
    EXPECT_EQ(ProbeStream(path, "v:0")["nb_read_packets"], "3");
    EXPECT_TRUE(DecodesCleanly(path));
}

TEST(Mp4Packer, ParameterSetsOfAnySizeAreStoredWhole) {
    testsupport::TempFolder folder;
    engine::Mp4OpenParams params;
    params.width = params.height = 64;
    params.audioSampleRate = 0;
    // The bodies are filler, recognisable by value, behind a real header byte; nothing decodes
    // this clip, so only the stored bytes matter.
    params.sps.assign(124, 0x5A);
    params.sps[0] = 0x67;
    params.pps.assign(100, 0xA5);
    params.pps[0] = 0x68;
    std::filesystem::path path = folder / "clip.mp4";
    std::FILE* file = engine::Mp4PackerOpen(path.string(), params);
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> frame = {0, 0, 0, 1, 0x65, 0x88, 0x84};
    ASSERT_EQ(engine::Mp4PackerWriteVideo(file, frame.data(), int(frame.size()), 9000, true), 0);
    ASSERT_TRUE(engine::Mp4PackerClose(file));

    const std::vector<uint8_t> b = ReadAll(path);
    Box stsd = Find(b, "moov/trak/mdia/minf/stbl/stsd");
    // Find cannot enter stsd, so the type name is searched as bytes; taking one off the end drops
    // the literal's terminating null.
    auto avcC = std::search(b.begin() + long(stsd.offset), b.begin() + long(stsd.offset + stsd.size),
                            std::begin("avcC"), std::end("avcC") - 1);
    ASSERT_NE(avcC, b.begin() + long(stsd.offset + stsd.size));
    // p is the start of the avcC contents. The low five bits of byte 5 count the SPS units, so
    // 0xE1 means one, and each unit follows a 16-bit length. With 124 SPS bytes the PPS count sits
    // at p + 132 and the PPS itself at p + 135.
    const size_t p = size_t(avcC - b.begin()) + 4;
    EXPECT_EQ(b[p + 1], 0x5A);  // profile from the SPS
    EXPECT_EQ(b[p + 5], 0xE1);
    ASSERT_EQ(size_t(b[p + 6] << 8 | b[p + 7]), params.sps.size());
    EXPECT_TRUE(std::equal(params.sps.begin(), params.sps.end(), b.begin() + long(p + 8)));
    size_t ppsAt = p + 8 + params.sps.size();
    EXPECT_EQ(b[ppsAt], 1);
    ASSERT_EQ(size_t(b[ppsAt + 1] << 8 | b[ppsAt + 2]), params.pps.size());
    EXPECT_TRUE(std::equal(params.pps.begin(), params.pps.end(), b.begin() + long(ppsAt + 3)));
}

TEST(Mp4Packer, AacSoundIsDescribedByItsOwnFramesWhateverRateWasAnnounced) {
    testsupport::TempFolder folder;
    std::vector<VideoFrame> frames = MakeVideoFrames(folder.path(), false, 20, 10, 10);
    // Rate and channel count differ from what the clip is opened with, so matching values can come
    // only from the ADTS headers.
    const std::vector<uint8_t> adts = MakeAdts(folder.path(), 2.0, 32000, 2);
    std::filesystem::path path = folder / "clip.mp4";
    std::FILE* file = engine::Mp4PackerOpen(path.string(), ParamsFor(frames[0], false, true));  // 8000 Hz mono
    ASSERT_NE(file, nullptr);
    for (VideoFrame& frame : frames)
        ASSERT_EQ(engine::Mp4PackerWriteVideo(file, frame.bytes.data(), int(frame.bytes.size()), 9000, frame.key), 0);
    ASSERT_EQ(engine::Mp4PackerWriteAudio(file, adts.data(), int(adts.size())), 0);
    ASSERT_TRUE(engine::Mp4PackerClose(file));

    auto audio = ProbeStream(path, "a:0");
    EXPECT_EQ(audio["sample_rate"], "32000");
    EXPECT_EQ(audio["channels"], "2");
    // One frame lasts 1024 / 32000 = 0.032 seconds, so the tolerance allows for about three frames
    // of encoder padding.
    EXPECT_NEAR(std::stod(audio["duration"]), 2.0, 0.1);
    EXPECT_TRUE(DecodesCleanly(path));
    EXPECT_EQ(DecodeAudio(path, 32000), DecodeAudio(folder / "tone.aac", 32000));
}

TEST(Mp4Packer, MdatSizeIsCurrentAfterEverySampleSoAClipCutShortReads) {
    testsupport::TempFolder folder;
    std::vector<VideoFrame> frames = MakeVideoFrames(folder.path(), false, 5, 10, 10);
    std::filesystem::path path = folder / "clip.mp4";
    std::FILE* file = engine::Mp4PackerOpen(path.string(), ParamsFor(frames[0], false, true));
    ASSERT_NE(file, nullptr);
    for (VideoFrame& frame : frames) {
        ASSERT_EQ(engine::Mp4PackerWriteVideo(file, frame.bytes.data(), int(frame.bytes.size()), 9000, frame.key), 0);
        // Pushes the bytes buffered in file out, because ReadAll opens the path separately.
        std::fflush(file);
        std::vector<uint8_t> b = ReadAll(path);
        EXPECT_EQ(Find(b, "ftyp").size, 28u);
        Box mdat = Find(b, "mdat");
        EXPECT_EQ(mdat.offset, 28u);
        // No moov exists before closing, so the mdat must reach exactly the end of the file. With
        // a size too large, Children would drop the box and Find would return "none".
        EXPECT_EQ(mdat.offset + mdat.size, b.size());
    }
    ASSERT_TRUE(engine::Mp4PackerClose(file));
}

TEST(Mp4Packer, DamagedSamplesAreRefusedOrCutAtTheFirstBrokenAdtsFrame) {
    testsupport::TempFolder folder;
    std::vector<VideoFrame> frames = MakeVideoFrames(folder.path(), false, 1, 10, 10);
    const std::vector<uint8_t> adts = MakeAdts(folder.path(), 0.5);
    const std::vector<size_t> starts = AdtsFrameStarts(adts);
    ASSERT_GE(starts.size(), 3u);
    std::filesystem::path path = folder / "clip.mp4";
    std::FILE* file = engine::Mp4PackerOpen(path.string(), ParamsFor(frames[0], false, true));
    ASSERT_NE(file, nullptr);

    std::vector<uint8_t> tiny = {0, 0, 0, 1};
    EXPECT_EQ(engine::Mp4PackerWriteVideo(file, tiny.data(), int(tiny.size()), 9000, false), engine::kMp4BadSample);
    // The address of an int poses as a file, so the packer must recognise its open files by
    // pointer and not look into this one.
    int unknown = 0;
    EXPECT_EQ(engine::Mp4PackerWriteVideo(reinterpret_cast<std::FILE*>(&unknown), frames[0].bytes.data(), 10, 9000,
                                          true),
              engine::kMp4UnknownFile);
    ASSERT_EQ(engine::Mp4PackerWriteVideo(file, frames[0].bytes.data(), int(frames[0].bytes.size()), 9000, true), 0);

    // There is no 0xFF sync byte, so no frame is found; the call still returns 0 and adds no
    // sample, as the count of two below shows.
    std::vector<uint8_t> junk(300, 0x42);
    EXPECT_EQ(engine::Mp4PackerWriteAudio(file, junk.data(), int(junk.size())), 0);
    // Two whole frames, then a third cut short: the two are kept.
    EXPECT_EQ(engine::Mp4PackerWriteAudio(file, adts.data(), int(starts[2] + 5)), 0);
    ASSERT_TRUE(engine::Mp4PackerClose(file));

    const std::vector<uint8_t> b = ReadAll(path);
    auto sizes = Entries(b, Find(b, "moov/trak[1]/mdia/minf/stbl/stsz"), 1, 4);
    ASSERT_EQ(sizes.size(), 2u);
    // Samples are stored without the 7-byte ADTS header, so a frame of 92 bytes becomes a sample
    // of 85.
    EXPECT_EQ(sizes[0][0], starts[1] - 7);
    EXPECT_EQ(sizes[1][0], starts[2] - starts[1] - 7);
    EXPECT_TRUE(DecodesCleanly(path));
}

TEST(Mp4Packer, OpensUpTo32FilesAndLogsOpeningAndClosing) {
    testsupport::TempFolder folder;
    std::vector<VideoFrame> frames = MakeVideoFrames(folder.path(), false, 10, 10, 10);
    engine::Mp4OpenParams params = ParamsFor(frames[0], false, true);
    std::vector<std::FILE*> files;
    // The log goes to standard output, so capturing has to begin before the first file is opened.
    testing::internal::CaptureStdout();
    for (int i = 0; i < engine::kMp4MaxFiles; ++i) {
        files.push_back(engine::Mp4PackerOpen((folder / ("clip" + std::to_string(i) + ".mp4")).string(), params));
        ASSERT_NE(files.back(), nullptr);
    }
    EXPECT_EQ(engine::Mp4PackerOpen((folder / "one-too-many.mp4").string(), params), nullptr);
    // Ten frames of 9000 ticks make the one second that the closing message reports.
    for (VideoFrame& frame : frames)
        ASSERT_EQ(engine::Mp4PackerWriteVideo(files[0], frame.bytes.data(), int(frame.bytes.size()), 9000, frame.key),
                  0);
    EXPECT_TRUE(engine::Mp4PackerClose(files[0]));
    EXPECT_FALSE(engine::Mp4PackerClose(files[0]));  // no longer known
    files[0] = engine::Mp4PackerOpen((folder / "again.mp4").string(), params);
    EXPECT_NE(files[0], nullptr);
    for (std::FILE* file : files) engine::Mp4PackerClose(file);
    std::string log = testing::internal::GetCapturedStdout();

    const std::string first = (folder / "clip0.mp4").string();
    EXPECT_NE(log.find("PACK_MP4 (20220415): " + first + " opened\n"), std::string::npos);
    EXPECT_NE(log.find("PACK_MP4: " + first + " closed, duration 1 seconds\n"), std::string::npos);
    EXPECT_EQ(log.find("one-too-many"), std::string::npos);
}

TEST(Mp4Packer, EmptyPathOrBadParametersOpenNothing) {
    engine::Mp4OpenParams params;
    EXPECT_EQ(engine::Mp4PackerOpen("", params), nullptr);
    testsupport::TempFolder folder;
    // An SPS length is stored in 16 bits, so 70000 bytes cannot be described.
    params.sps.assign(70000, 1);
    EXPECT_EQ(engine::Mp4PackerOpen((folder / "clip.mp4").string(), params), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder / "clip.mp4"));
}

// Boxes that hold child boxes, with the bytes of their own fields in front of the children.
const std::map<std::string, size_t> kContainerFields = {{"moov", 0}, {"trak", 0}, {"mdia", 0}, {"minf", 0},
                                                        {"dinf", 0}, {"stbl", 0}, {"dref", 8}, {"stsd", 8},
                                                        {"avc1", 78}, {"hev1", 78}, {"mp4a", 28}};

// The boxes of [begin, end) fill it exactly, and so do the children of every container among them. Returns the
// types met, in order.
std::vector<std::string> ExpectBoxesFill(const std::vector<uint8_t>& b, size_t begin, size_t end) {
    std::vector<std::string> types;
    // Follows the end of the last box listed. Because Children stops at a broken size without a
    // failure, the mismatch shows up as this value falling short of end. An empty range passes,
    // since begin equals end.
    size_t at = begin;
    for (const Box& box : Children(b, begin, end)) {
        types.push_back(box.type);
        if (const auto container = kContainerFields.find(box.type); container != kContainerFields.end()) {
            // The recursion starts behind the container's own fields; for stsd these are 4 bytes
            // of version and flags and 4 of entry count. Inner types get the parent's name in
            // front, which yields full paths such as moov/trak/mdia.
            for (std::string& inner : ExpectBoxesFill(b, box.payload + container->second, box.offset + box.size))
                types.push_back(box.type + "/" + inner);
        }
        at = box.offset + box.size;
    }
    EXPECT_EQ(at, end) << "the boxes from " << begin << " end early or run past their parent";
    return types;
}

// The moov is built into a buffer that grows with it, so no box is written past its end; what can go wrong is a
// size field that disagrees with what was written. At the largest parameters the packer accepts, every box still
// ends where its parent says, and the sound's descriptor lengths still fit their byte.
TEST(Mp4Boxes, EveryBoxEndsWithinItsParentAtTheLargestParametersAccepted) {
    for (const bool hevc : {false, true}) {
        SCOPED_TRACE(hevc ? "HEVC" : "H.264");
        engine::Mp4TrackContext track;
        track.hevc = hevc;
        track.params.width = track.params.height = UINT16_MAX;
        track.params.audioSampleRate = UINT16_MAX;
        for (std::vector<uint8_t>* unit : {&track.params.sps, &track.params.pps, &track.params.vps, &track.params.sei})
            unit->assign(UINT16_MAX, 0x5A);
        track.params.aacConfig.assign(104, 0x12);
        for (int sample = 0; sample < 3; ++sample) {
            track.video.Add(100, 36 + 100 * uint64_t(sample), 9000);
            // An offset of 5 GiB does not fit 32 bits, so the sound track needs co64 while the
            // video offsets 36, 136 and 236 stay small.
            track.audio.Add(10, 5ull << 30, 1024);
        }
        const std::vector<uint8_t> b = engine::BuildMp4Moov(track, 0);
        const std::vector<std::string> types = ExpectBoxesFill(b, 0, b.size());
        const std::string entry =
            hevc ? "moov/trak/mdia/minf/stbl/stsd/hev1/hvcC" : "moov/trak/mdia/minf/stbl/stsd/avc1/avcC";
        EXPECT_NE(std::find(types.begin(), types.end(), entry), types.end());
        EXPECT_NE(std::find(types.begin(), types.end(), "moov/trak/mdia/minf/stbl/stsd/mp4a/esds"), types.end());

        // The ES descriptor's length byte counts what follows it to the end of the esds box.
        // The esds box is the last of the sound's sample description.
        const Box stsd = Find(b, "moov/trak[1]/mdia/minf/stbl/stsd");
        const size_t end = stsd.offset + stsd.size;
        const auto tag = std::search(b.begin() + long(stsd.offset), b.begin() + long(end), std::begin("esds"),
                                     std::end("esds") - 1);
        ASSERT_NE(tag, b.begin() + long(end));
        const size_t descriptor = size_t(tag - b.begin()) + 8;  // behind the type, version and flags
        ASSERT_EQ(b[descriptor], 3);
        // A set top bit would announce a further length byte, so a one-byte length must stay below
        // 128.
        EXPECT_LT(b[descriptor + 1], 0x80);
        EXPECT_EQ(descriptor + 2 + b[descriptor + 1], end);
    }
}

// ---- clips beyond 4 GiB ----

TEST(Mp4Boxes, FileStartSwitchesToA64BitMdatWithoutMovingTheMedia) {
    // mdatSize counts 8 header bytes plus the media. Above UINT32_MAX the mdat header grows from 8
    // to 16 bytes and ftyp shrinks from 28 to 20, so the media starts at 28 + 8 = 20 + 16 = 36 in
    // both forms. The second and third cases stand on either side of that limit.
    struct Case {
        uint64_t mdatSize;
        uint32_t ftypSize;
        uint64_t mdatBoxSize;
    } cases[] = {{8, 28, 8}, {uint64_t(UINT32_MAX), 28, UINT32_MAX}, {uint64_t(UINT32_MAX) + 1, 20, (1ull << 32) + 8},
                 {5ull << 30, 20, (5ull << 30) + 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mdatSize);
        std::vector<uint8_t> start = engine::BuildMp4FileStart(c.mdatSize);
        ASSERT_EQ(start.size(), engine::kMp4FileStartBytes);
        EXPECT_EQ(Be32(start, 0), c.ftypSize);
        EXPECT_EQ(std::string(start.begin() + c.ftypSize + 4, start.begin() + c.ftypSize + 8), "mdat");
        uint64_t size = Be32(start, c.ftypSize) == 1 ? Be64(start, c.ftypSize + 8) : Be32(start, c.ftypSize);
        EXPECT_EQ(size, c.mdatBoxSize);
        // Either way the box ends where the media written so far ends.
        EXPECT_EQ(c.ftypSize + size, engine::kMp4MdatPosition + c.mdatSize);
    }
}

TEST(Mp4Boxes, ChunkOffsetsBeyond4GiBAreWrittenAsCo64) {
    engine::Mp4TrackContext track;
    track.params.width = track.params.height = 64;
    track.params.sps = {0x67, 0x64, 0, 10};
    track.params.pps = {0x68, 0xEE};
    track.video.Add(100, 36, 9000);
    // One offset beyond 32 bits moves the whole table to co64, the small first offset of 36
    // included.
    track.video.Add(100, (5ull << 30), 9000);
    track.audio.Add(10, 200, 1024);

    std::vector<uint8_t> b = engine::BuildMp4Moov(track, 0);
    const std::string videoTables = "moov/trak[0]/mdia/minf/stbl/";
    EXPECT_EQ(Find(b, videoTables + "stco").type, "none");
    Box co64 = Find(b, videoTables + "co64");
    ASSERT_EQ(co64.type, "co64");
    EXPECT_EQ(Be32(b, co64.payload + 4), 2u);
    EXPECT_EQ(Be64(b, co64.payload + 8), 36u);
    EXPECT_EQ(Be64(b, co64.payload + 16), 5ull << 30);
    EXPECT_EQ(Find(b, "moov/trak[1]/mdia/minf/stbl/stco").type, "stco");  // each track chooses for itself
}

// A clip whose media data passes 4 GiB, laid out as the packer lays it out, in a sparse file: only the last
// frames are real; ffprobe and ffmpeg must find and decode them through the 64-bit mdat and co64.
TEST(Mp4Boxes, ClipBeyond4GiBReadsInFfmpeg) {
    testsupport::TempFolder folder;
    std::vector<VideoFrame> frames = MakeVideoFrames(folder.path(), false, 10, 10, 10);
    std::filesystem::path path = folder / "big.mp4";
    engine::Mp4TrackContext track;
    track.params = ParamsFor(frames[0], false, false);
    track.mdatSize = 8 + (4ull << 30) + 12345;  // a hole of more than 4 GiB before the first frame

    std::vector<uint8_t> media;
    for (VideoFrame& frame : frames) {
        std::vector<uint8_t> sample;
        for (const std::vector<uint8_t>& unit : SplitUnits(frame.bytes)) {
            for (int i = 3; i >= 0; --i) sample.push_back(uint8_t(unit.size() >> (8 * i)));
            sample.insert(sample.end(), unit.begin(), unit.end());
        }
        // The offset is taken before this sample joins media, so media.size() is the total of the
        // earlier frames; mdatSize must not change until the loop is done.
        track.video.Add(uint32_t(sample.size()), track.mdatPosition + track.mdatSize + media.size(), 9000);
        // Runs after Add, so the count includes this frame and serves as its number counted from
        // 1.
        if (frame.key) track.video.syncSamples.push_back(track.video.sampleCount);
        media.insert(media.end(), sample.begin(), sample.end());
    }
    track.mdatSize += media.size();
    std::vector<uint8_t> start = engine::BuildMp4FileStart(track.mdatSize);
    std::vector<uint8_t> moov = engine::BuildMp4Moov(track, 0);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(start.data()), long(start.size()));
        // Seeking over the hole leaves it unwritten. The target is the first frame's offset, since
        // the media length added to mdatSize above is taken off again.
        out.seekp(long(track.mdatPosition + track.mdatSize - media.size()));
        out.write(reinterpret_cast<const char*>(media.data()), long(media.size()));
        out.write(reinterpret_cast<const char*>(moov.data()), long(moov.size()));
        // A disk without room says nothing about the format, so the test is skipped instead of
        // failing.
        if (!out) GTEST_SKIP() << "no room for a sparse file of 4 GiB here";
    }
    auto video = ProbeStream(path, "v:0");
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["nb_read_packets"], "10");
    EXPECT_TRUE(DecodesCleanly(path));
}

}  // namespace
