// The synthetic writer's cards and raw backups read back through the card records and the frame parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "engine/card/card_geometry.h"
#include "engine/card/card_records.h"
#include "engine/card/sto_reader.h"
#include "engine/frames/frame_parser.h"
#include "engine/gps/gps_sentences.h"
#include "platform/core/raw_disk.h"
#include "tests/support/scoped_env.h"
#include "tests/support/synthetic/demo_recording.h"
#include "tests/support/synthetic/synthetic_card.h"
#include "tests/support/temp_folder.h"

namespace synthetic {
namespace {

// Writes synthetic cards and raw backups into a temporary folder, then reads the bytes back and
// compares them with what the writer reports and with the frames the request should give. A
// request goes to the writer, ImageFile fetches sectors and pages from the result, and the
// engine's record classes and frame parser decode them. The variant tests run one pair of
// recordings through several layouts and codecs; the option tests change one aspect of a request
// and look only at the index slots or trailers it touches. An image has to be written before it is
// opened, and a later write replaces what the helpers see.
constexpr int64_t kStart = 1'709'634'030;  // 2024-03-05 10:20:30 on the recorder's clock

// Fields not set here keep their defaults; tests that need foreign stamps, zero times or a fixture
// folder set them on the returned request.
RecordingRequest Recording(int64_t start, int seconds, std::vector<EventMark> events = {}) {
    RecordingRequest recording;
    recording.start = start;
    recording.seconds = seconds;
    recording.events = std::move(events);
    return recording;
}

// Owns a copy of the payload, so a frame stays usable after the parser's callback and the page
// buffer behind it are gone.
struct ParsedFrame {
    engine::FrameHeader header;
    Bytes payload;
};

// Read-only view of a written image or backup. A failed open or read throws, which GoogleTest
// reports as a failure of the running test, so no check ever runs on bytes that were not read.
class ImageFile {
public:
    // An exception is used because the ASSERT macros return from the function and so cannot stand
    // in a constructor.
    explicit ImageFile(const std::filesystem::path& path) {
        if (!file_.OpenFile(path, platform::DiskAccess::ReadOnly)) throw std::runtime_error("cannot open image");
    }
    Bytes Read(uint64_t offset, size_t length) const {
        Bytes bytes(length);
        if (!file_.ReadAt(offset, bytes.data(), length)) throw std::runtime_error("short read");
        return bytes;
    }
    // Returns the fixed-size array that the FromCardBytes functions and the checksum take, so
    // callers need no span of their own.
    engine::SectorBytes Sector(uint64_t offset) const {
        engine::SectorBytes sector;
        if (!file_.ReadAt(offset, sector.data(), sector.size())) throw std::runtime_error("short read");
        return sector;
    }
    // An unknown size becomes 0, which no expected size equals, so the comparison fails instead of
    // passing unnoticed.
    uint64_t Size() const { return file_.Size().value_or(0); }

private:
    platform::RawDisk file_;
};

// The stored checksum fills the last four bytes of the 512-byte sector: 0x1FC is 508, and 508 + 4
// = 512.
bool ChecksumMatches(const engine::SectorBytes& sector) {
    return engine::LoadLe32(&sector[0x1FC]) == engine::SectorChecksum(sector);
}

// The two page formats code dates differently, and decoding with the wrong function gives a wrong
// time. Both branches end in seconds on the scale of a request's start, so callers can compare
// them directly.
int64_t TimeOfField(const engine::CardGeometry& geometry, const engine::DateBytes& field) {
    if (geometry.legacyPages == 1) return engine::NewFormatFromDateBytes(field);
    return engine::NewFormatSeconds(field);
}

// The trailer is the last sector of a page: in a page of 65536 bytes it starts at 65024. The page
// must be at least one sector long.
engine::PageTrailer TrailerOf(const Bytes& page) {
    return engine::PageTrailer::FromCardBytes(std::span<const uint8_t, engine::kSectorBytes>(
        page.data() + page.size() - engine::kSectorBytes, engine::kSectorBytes));
}

// Frames stand in the order the parser completed them, which is what lets ExpectSameFrames pair
// them with the written ones by position.
struct ReadBack {
    std::vector<ParsedFrame> frames;
    // 64-KiB pages: the header found at each trailer's first-frame offset, with the number of the frame it should
    // be (frames completed before the page, plus one when a frame runs on into the page).
    std::vector<std::pair<size_t, engine::FrameHeader>> pageStarts;
};

// Reads every page of a written recording, checks its trailer and hands the payloads to the frame parser.
ReadBack ReadRecording(const ImageFile& image, const SyntheticCard& card, const WrittenRecording& rec, uint32_t stamp) {
    // One parser serves the whole recording, because a frame can begin in one page and end in a
    // later one; a new parser for each page would lose such frames.
    engine::FrameParser parser;
    // Has to be set before the first page goes in, as the frame headers of the two formats differ.
    parser.SetLegacyLayout(card.geometry.legacyPages == 1);
    ReadBack result;
    // lastPage is inclusive: pages 5 to 7 give k = 0, 1, 2. The subtraction is unsigned, so a
    // closed range with lastPage not below firstPage is required.
    for (uint32_t k = 0; k <= rec.lastPage - rec.firstPage; ++k) {
        SCOPED_TRACE("page " + std::to_string(k));
        const Bytes page = image.Read(card.PageOffset(rec.dataOffset, k), card.geometry.pageBytes);
        const engine::PageTrailer trailer = TrailerOf(page);
        EXPECT_EQ(trailer.magic(), engine::kPageTrailerMagic);
        EXPECT_EQ(trailer.formatStamp(), stamp);
        // Sequence numbers run on over the whole card, so page k of a recording carries its first
        // number plus k.
        EXPECT_EQ(trailer.sequence(), rec.firstPage + k);
        const int64_t date = TimeOfField(card.geometry, trailer.date());
        EXPECT_GE(date, rec.startSeconds);
        EXPECT_LE(date, rec.endSeconds);
        EXPECT_EQ(trailer.secondDate(), trailer.date());
        EXPECT_GE(trailer.sampleCount(), 1);
        EXPECT_LE(trailer.sampleCount(), engine::kTrailerSampleSlots);
        // At rest the z axis shows gravity: 512 counts stand for 1 g, the same scale on which the
        // demo test takes 768 as 1.5 g.
        EXPECT_EQ(trailer.sample(0).z, 512);
        const uint32_t offset = trailer.firstFrameOffset();
        // A header that would run past the payload cannot be decoded from this page alone, so such
        // a page adds no entry. Legacy pages are left out altogether.
        if (card.geometry.legacyPages == 0 && offset + engine::kFrameHeaderBytes <= card.geometry.payloadBytes) {
            EXPECT_EQ(page[offset], engine::kFrameHeaderMark);
            const engine::FrameHeader first = engine::DecodeFrameHeader(&page[offset]);
            // The page's date is the second of the first frame that starts in it, not of a frame
            // running on from the page before.
            EXPECT_EQ(first.seconds, date);
            // Has to come before the page is parsed, while the count still covers earlier pages
            // only. With 10 frames complete and an eleventh running on, the first header in this
            // page belongs to index 11; with nothing pending it belongs to index 10.
            result.pageStarts.emplace_back(result.frames.size() + (parser.State() != 0 ? 1 : 0), first);
        }
        // Only the payload part goes to the parser; the trailer that follows it would otherwise be
        // taken for frame data.
        parser.ReadPageForward(page.data(), static_cast<int32_t>(card.geometry.payloadBytes), offset,
                               [&](const engine::FrameHeader& header, const uint8_t* payload, int32_t length) {
                                   result.frames.push_back({header, Bytes(payload, payload + length)});
                               });
    }
    return result;
}

// Compares by position, so a lost or doubled frame has to stop the check at the size; the loop
// would otherwise index past the end or report a mismatch for each later frame.
void ExpectSameFrames(const ReadBack& read, const std::vector<Frame>& written) {
    ASSERT_EQ(read.frames.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const engine::FrameHeader& a = read.frames[i].header;
        const engine::FrameHeader& b = written[i].header;
        // The legacy header of sound carries no frame rate or extra value, so only the common fields count.
        EXPECT_EQ(a.totalLength, b.totalLength);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.channel, b.channel);
        EXPECT_EQ(a.subtype, b.subtype);
        EXPECT_EQ(a.seconds, b.seconds);
        EXPECT_EQ(a.microseconds, b.microseconds);
        // The written frame holds its payload through a pointer, so the dereference compares
        // contents, not addresses.
        EXPECT_EQ(read.frames[i].payload, *written[i].payload);
    }
    // Empty for legacy geometries. The headers listed here come from the newer format, so they can
    // be compared whole, frame rate and extra value included.
    for (const auto& [index, header] : read.pageStarts) {
        ASSERT_LT(index, written.size());
        EXPECT_EQ(header, written[index].header);
    }
}

// Pictures that ffprobe decodes from the channel's video payloads put back to back.
int DecodablePictures(const std::vector<ParsedFrame>& frames, uint8_t channel, VideoCodec codec,
                      const std::filesystem::path& scratch) {
    {
        // The inner block ends before ffprobe starts, so that the file is closed and its last
        // bytes are flushed. Opening it truncates what an earlier recording left there.
        std::ofstream out(scratch, std::ios::binary);
        for (const ParsedFrame& frame : frames)
            if (frame.header.type == engine::kFrameTypeVideo && frame.header.channel == channel)
                out.write(reinterpret_cast<const char*>(frame.payload.data()), std::streamsize(frame.payload.size()));
    }
    // The format is named because a bare elementary stream has no container to tell it. With
    // -count_frames ffprobe decodes the stream to count its pictures, and the output options
    // reduce the answer to a bare number. The quotes keep a path with spaces in one piece.
    const std::string command = std::string("ffprobe -v error -f ") + (codec == VideoCodec::H264 ? "h264" : "hevc") +
                                " -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 '" +
                                scratch.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    // A result of -1 can never equal an expected picture count, so a missing pipe or an empty
    // answer fails the comparison.
    if (pipe == nullptr) return -1;
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    // Waits for ffprobe to end; the line has already been copied out of the pipe.
    pclose(pipe);
    return read ? std::atoi(line) : -1;
}

// Both channels have video but only the first has sound, so a mix-up of channels shows up as a
// wrong frame. The recordings touch: the first covers seconds 0 to 2 from kStart, the second
// begins at 3. The first carries a kept event of type 1 at its second 1.
CardRequest TwoRecordings(CardLayout layout, VideoCodec video, SoundCodec sound) {
    CardRequest request;
    request.layout = layout;
    request.channels = {ChannelMedia{true, video, sound}, ChannelMedia{true, video, SoundCodec::None}};
    // The second is long enough to fill several pages of every geometry.
    request.recordings = {Recording(kStart, 3, {{1, 1, true}}), Recording(kStart + 3, 14)};
    return request;
}

// One combination for the parameterised tests. The name also becomes the suffix of the test's
// name, so it must be unique and hold only letters and digits.
struct VariantCase {
    const char* name;
    CardLayout layout;
    VideoCodec video;
    SoundCodec sound;
    GpsSentences gps;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const VariantCase& c, std::ostream* out) { *out << c.name; }

class SyntheticCardVariantTest : public testing::TestWithParam<VariantCase> {
protected:
    testsupport::TempFolder folder_;
    // Berlin is an hour ahead of UTC on the date of kStart, so a time that went through a local
    // conversion on one side only would be 3600 seconds off and fail the date checks.
    testsupport::ScopedEnv zone_{"TZ", "Europe/Berlin"};
};

// Works from the outside in: card header, index copies, then for each recording its index record,
// its pages and its frames. The geometry decoded from the header is carried on, so each later
// record is checked against it.
TEST_P(SyntheticCardVariantTest, CardImageReadsBackThroughTheCardRecords) {
    const VariantCase c = GetParam();
    CardRequest request = TwoRecordings(c.layout, c.video, c.sound);
    request.gps = c.gps;
    const SyntheticCard card = WriteCardImage(request, folder_ / "card.img");
    const ImageFile image(folder_ / "card.img");
    EXPECT_EQ(image.Size(), card.sizeBytes);

    // Both header copies: valid, equal, and giving the card's geometry.
    const engine::SectorBytes primary = image.Sector(engine::kPrimaryHeaderOffset);
    EXPECT_EQ(image.Sector(engine::kBackupHeaderOffset), primary);
    EXPECT_TRUE(ChecksumMatches(primary));
    const auto header = engine::CardHeader::FromCardBytes(primary);
    EXPECT_EQ(header.formatStamp(), engine::kDefaultFormatStamp);
    // Two recordings on four blocks leave two index slots free, which the last check of this test
    // relies on.
    EXPECT_EQ(header.blockCount(), 4);
    engine::CardGeometry geometry;
    ASSERT_TRUE(engine::ApplyHeaderGeometry(geometry, header.magic(), header.pagesPerBlock(), 0xFF));
    EXPECT_EQ(geometry, card.geometry);
    // The image has eight blocks more than the header counts: with a count of 4, twelve blocks
    // follow the start of the data.
    EXPECT_EQ(card.dataStart + (header.blockCount() + 8) * engine::BlockBytes(geometry), card.sizeBytes);

    // Index copies: equal; one record per recording in its slot, the free slots empty.
    const Bytes index = image.Read(engine::kFirstIndexOffset, header.blockCount() * engine::kSectorBytes);
    EXPECT_EQ(image.Read(engine::kSecondIndexOffset, index.size()), index);
    // The expected frames are built from the fixtures and the request, not from the image, so an
    // error in laying out pages cannot hide in both sides.
    const MediaSet media = MediaSet::Load(FixtureFolder(), request.channels);
    // Page numbers start at 1 and run on from one recording to the next. 0 is thus free to serve
    // as the last page of an open record.
    uint32_t expectedFirstPage = 1;
    for (size_t r = 0; r < request.recordings.size(); ++r) {
        SCOPED_TRACE("recording " + std::to_string(r));
        const WrittenRecording& rec = card.recordings[r];
        // The loop reads the index at position r, so the writer must have put recording r in that
        // slot; anything else would compare the wrong pair.
        ASSERT_EQ(rec.slot, r);
        const auto record = engine::IndexRecord::FromCardBytes(
            std::span<const uint8_t, engine::kSectorBytes>(index.data() + r * engine::kSectorBytes, 512));
        // The geometry already holds the header's result, so the record's magic has to be accepted
        // and leave it unchanged.
        EXPECT_TRUE(engine::ApplyIndexGeometry(geometry, record.magic()));
        EXPECT_EQ(geometry, card.geometry);
        EXPECT_EQ(record.blockSeq(), r + 1);
        EXPECT_EQ(record.formatStamp(), engine::kDefaultFormatStamp);
        EXPECT_EQ(record.firstPage(), expectedFirstPage);
        EXPECT_EQ(record.firstPage(), rec.firstPage);
        EXPECT_EQ(record.lastPage(), rec.lastPage);
        // The second recording must span at least two pages, so that frames running over a page
        // border are covered; the first may fit in one.
        EXPECT_GE(rec.lastPage, rec.firstPage + (r == 1 ? 1 : 0));
        EXPECT_EQ(TimeOfField(card.geometry, record.startDate()), request.recordings[r].start);
        const RecordingRequest& wanted = request.recordings[r];
        // The end date is the last second covered, not the one after it: 3 seconds from 10:20:30
        // end at 10:20:32.
        EXPECT_EQ(TimeOfField(card.geometry, record.endDate()), wanted.start + wanted.seconds - 1);
        EXPECT_EQ(record.dataOffset, 0u);  // bookkeeping is not card bytes
        expectedFirstPage = rec.lastPage + 1;

        const auto expected = RecordingFrames(media, request.recordings[r].start, request.recordings[r].seconds);
        const ReadBack read = ReadRecording(image, card, rec, engine::kDefaultFormatStamp);
        ExpectSameFrames(read, expected);
        // The second channel is decoded as well, since equal bytes alone would not show that they
        // form a playable stream. A recording of 3 seconds must give 3 * kFixtureFps pictures.
        EXPECT_EQ(DecodablePictures(read.frames, 1, c.video, folder_ / "channel1.es"),
                  request.recordings[r].seconds * kFixtureFps);
    }
    // Slots 2 and 3 must be all zero: two sectors, 1024 bytes.
    EXPECT_EQ(std::count(index.begin() + 2 * engine::kSectorBytes, index.end(), 0),
              std::ptrdiff_t(2 * engine::kSectorBytes));
}

// The backup has a layout of its own: index records in the first sectors, the card header at
// 0x1FFFC00 and the recordings' blocks from 0x2000000 on.
TEST_P(SyntheticCardVariantTest, RawBackupHoldsTheRecordingsAtTheFileOffsets) {
    const VariantCase c = GetParam();
    const CardRequest request = TwoRecordings(c.layout, c.video, c.sound);
    const SyntheticCard card = WriteRawBackup(request, folder_ / "backup.sd");
    const ImageFile file(folder_ / "backup.sd");
    const uint64_t blockBytes = engine::BlockBytes(card.geometry);
    // Exactly one block per recording follows the 32 MiB in front, with no spare blocks as on a
    // card.
    EXPECT_EQ(file.Size(), 0x2000000 + 2 * blockBytes);

    // The header sector lies 1024 bytes before the first block, as 0x2000000 - 0x1FFFC00 = 0x400.
    const engine::SectorBytes headerSector = file.Sector(0x1FFFC00);
    EXPECT_TRUE(ChecksumMatches(headerSector));
    engine::CardGeometry geometry;
    // Takes the fields straight from their byte positions, so this check does not depend on the
    // accessors of CardHeader.
    ASSERT_TRUE(engine::ApplyHeaderGeometry(geometry, engine::LoadLe32(&headerSector[0]),
                                            engine::LoadLe16(&headerSector[0x1A]), headerSector[0x16]));
    EXPECT_EQ(geometry, card.geometry);

    const MediaSet media = MediaSet::Load(FixtureFolder(), request.channels);
    for (size_t r = 0; r < 2; ++r) {
        SCOPED_TRACE("recording " + std::to_string(r));
        const engine::SectorBytes sector = file.Sector(r * engine::kSectorBytes);
        // Only the newer format's backups carry the record checksum.
        if (card.geometry.legacyPages == 1)
            EXPECT_EQ(engine::LoadLe32(&sector[0x1FC]), 0u);
        else
            EXPECT_TRUE(ChecksumMatches(sector));
        const auto record = engine::IndexRecord::FromCardBytes(sector);
        EXPECT_EQ(record.blockSeq(), r + 1);
        EXPECT_EQ(record.firstPage(), card.recordings[r].firstPage);
        EXPECT_EQ(record.lastPage(), card.recordings[r].lastPage);
        // For a backup dataOffset is an offset in the file, which is why ReadRecording can be used
        // unchanged below.
        EXPECT_EQ(card.recordings[r].dataOffset, 0x2000000 + r * blockBytes);
        ExpectSameFrames(ReadRecording(file, card, card.recordings[r], engine::kDefaultFormatStamp),
                         RecordingFrames(media, request.recordings[r].start, request.recordings[r].seconds));
    }
    // The sector after the second record must be empty, or a reader would find a third recording.
    const Bytes rest = file.Read(2 * engine::kSectorBytes, engine::kSectorBytes);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), 0), std::ptrdiff_t(rest.size()));
}

// The five cases cover three layouts, both video codecs, four sound codecs and both kinds of GPS
// sentence without running every combination. The function at the end names each test after its
// case.
INSTANTIATE_TEST_SUITE_P(
    Variants, SyntheticCardVariantTest,
    testing::Values(VariantCase{"Pages64KH264MuLaw", CardLayout::Pages64K, VideoCodec::H264, SoundCodec::MuLaw,
                                GpsSentences::Rmc},
                    VariantCase{"Pages64KHevcAac", CardLayout::Pages64K, VideoCodec::Hevc, SoundCodec::Aac,
                                GpsSentences::CarInfo},
                    VariantCase{"Pages64KH264Pcm", CardLayout::Pages64K, VideoCodec::H264, SoundCodec::Pcm,
                                GpsSentences::Rmc},
                    VariantCase{"Pages16K1024H264ALaw", CardLayout::Pages16K1024, VideoCodec::H264,
                                SoundCodec::ALaw, GpsSentences::Rmc},
                    VariantCase{"Pages16K4096H264Aac", CardLayout::Pages16K4096, VideoCodec::H264, SoundCodec::Aac,
                                GpsSentences::CarInfo}),
    [](const testing::TestParamInfo<VariantCase>& info) { return std::string(info.param.name); });

// Tests of single request options. All images go to the same card.img, so IndexSlot and TrailerAt
// show the card written last.
class SyntheticCardOptionsTest : public testing::Test {
protected:
    SyntheticCard Write(const CardRequest& request) { return WriteCardImage(request, folder_ / "card.img"); }
    // Opens the file again on each call, so a record read after a second Write comes from the new
    // image.
    engine::IndexRecord IndexSlot(size_t slot) const {
        return engine::IndexRecord::FromCardBytes(
            ImageFile(folder_ / "card.img").Sector(engine::kFirstIndexOffset + slot * engine::kSectorBytes));
    }
    // The page is counted from the start of the block, not by sequence number. This makes it
    // possible to look at a block that holds pages of two recordings.
    engine::PageTrailer TrailerAt(const SyntheticCard& card, uint64_t blockOffset, uint32_t page) const {
        const ImageFile image(folder_ / "card.img");
        return engine::PageTrailer::FromCardBytes(
            image.Sector(card.PageOffset(blockOffset, page) + card.geometry.payloadBytes));
    }

    testsupport::TempFolder folder_;
    testsupport::ScopedEnv zone_{"TZ", "UTC"};
};

// Three recordings end to end on small blocks of 8 pages. The last is half as long as the first,
// so when it wraps onto the oldest block it leaves some old pages standing.
CardRequest ThreeRecordings() {
    CardRequest request;
    request.pagesPerBlock = 8;
    request.recordings = {Recording(kStart, 12), Recording(kStart + 12, 12), Recording(kStart + 24, 6)};
    return request;
}

TEST_F(SyntheticCardOptionsTest, NewestRecordingStillBeingWrittenHasAnOpenRecordOrNone) {
    CardRequest request = ThreeRecordings();
    request.newest = NewestRecording::OpenRecord;
    SyntheticCard card = Write(request);
    engine::IndexRecord open = IndexSlot(2);
    EXPECT_EQ(open.blockSeq(), 3u);
    EXPECT_EQ(open.firstPage(), card.recordings[1].lastPage + 1);
    // A record is open when it has a first page but a last page of 0 and an empty end date. Its
    // pages are on the card all the same, as the trailer check shows.
    EXPECT_EQ(open.lastPage(), 0u);
    EXPECT_EQ(open.endDate(), engine::DateBytes{});
    EXPECT_EQ(TrailerAt(card, card.recordings[2].dataOffset, 0).sequence(), open.firstPage());

    // Here the slot stays empty and only the page trailers, whose numbers run on from the second
    // recording, tell that a third one exists.
    request.newest = NewestRecording::NoRecord;
    card = Write(request);
    EXPECT_FALSE(card.recordings[2].indexRecord.has_value());
    EXPECT_EQ(IndexSlot(2).magic(), 0u);
    EXPECT_EQ(IndexSlot(1).lastPage(), card.recordings[1].lastPage);
    EXPECT_EQ(TrailerAt(card, card.recordings[2].dataOffset, 0).sequence(), card.recordings[1].lastPage + 1);
}

// Three recordings share two blocks, so the third goes to block 0. The index slot there still
// describes the first recording, while the block starts with pages of the third.
TEST_F(SyntheticCardOptionsTest, NewestRecordingWrappedOverTheOldestBlockLeavesTheOldIndexRecord) {
    CardRequest request = ThreeRecordings();
    request.newestWrapsOntoOldest = true;
    const SyntheticCard card = Write(request);
    const WrittenRecording& oldest = card.recordings[0];
    const WrittenRecording& newest = card.recordings[2];
    EXPECT_EQ(card.header.blockCount(), 2);
    EXPECT_EQ(newest.slot, 0u);
    EXPECT_FALSE(newest.indexRecord.has_value());
    const uint32_t overwritten = newest.lastPage - newest.firstPage + 1;
    // At least one old page has to survive, or the last trailer check below would read past the
    // old recording.
    ASSERT_LT(overwritten, oldest.lastPage - oldest.firstPage + 1);

    const engine::IndexRecord slot0 = IndexSlot(0);
    EXPECT_EQ(slot0.blockSeq(), 1u);
    EXPECT_EQ(slot0.firstPage(), oldest.firstPage);
    EXPECT_EQ(slot0.lastPage(), oldest.lastPage);
    EXPECT_EQ(TrailerAt(card, oldest.dataOffset, 0).sequence(), card.recordings[1].lastPage + 1);
    EXPECT_EQ(TrailerAt(card, oldest.dataOffset, overwritten - 1).sequence(), newest.lastPage);
    // The first page not overwritten keeps its old number. If the oldest recording starts at page
    // 1 and 3 pages are overwritten, page 3 of the block still carries 4.
    EXPECT_EQ(TrailerAt(card, oldest.dataOffset, overwritten).sequence(), oldest.firstPage + overwritten);

    // Five blocks would leave room for a third recording without wrapping, so the two options
    // contradict each other and the request is refused.
    request.blockCount = 5;
    EXPECT_THROW(Write(request), std::invalid_argument);
}

// The stamp of a record and that of its pages can be set apart from the card's. Recording 0
// differs only in its index record, recording 1 only in its pages.
TEST_F(SyntheticCardOptionsTest, ForeignStampsAndZeroTimesGoWhereAsked) {
    CardRequest request = ThreeRecordings();
    request.formatStamp = 10005;
    request.recordings[0].indexStamp = 10000;
    request.recordings[1].pageStamp = 10000;
    request.recordings[2].zeroTimes = true;
    const SyntheticCard card = Write(request);
    EXPECT_EQ(card.header.formatStamp(), 10005u);
    EXPECT_EQ(IndexSlot(0).formatStamp(), 10000u);
    EXPECT_EQ(TrailerAt(card, card.recordings[0].dataOffset, 0).formatStamp(), 10005u);
    EXPECT_EQ(IndexSlot(1).formatStamp(), 10005u);
    EXPECT_EQ(TrailerAt(card, card.recordings[1].dataOffset, 0).formatStamp(), 10000u);
    const engine::IndexRecord zero = IndexSlot(2);
    EXPECT_EQ(engine::NewFormatSeconds(zero.startDate()), 0u);
    EXPECT_EQ(engine::NewFormatSeconds(zero.endDate()), 0u);
    EXPECT_EQ(zero.lastPage(), card.recordings[2].lastPage);
    // Zero times affect the index record alone; the page trailers keep their dates.
    EXPECT_NE(engine::NewFormatSeconds(TrailerAt(card, card.recordings[2].dataOffset, 0).date()), 0u);
}

TEST_F(SyntheticCardOptionsTest, EventsMarkTheirPageAndTheIndexRecord) {
    CardRequest request;
    request.layout = CardLayout::Pages16K1024;  // small pages, so each second has pages of its own
    // The later event is listed first on purpose: the index keeps the order of the request, not
    // the order in time.
    request.recordings = {Recording(kStart, 6, {{4, 2, false}, {2, 1, true}})};
    const SyntheticCard card = Write(request);
    const engine::IndexRecord record = IndexSlot(0);
    EXPECT_EQ(record.eventCount(), 2);
    EXPECT_EQ(record.eventClass(), 1);  // the kept G-sensor event
    const uint16_t types[] = {2, 1};
    const int seconds[] = {4, 2};
    for (size_t e = 0; e < 2; ++e) {
        SCOPED_TRACE(e);
        const engine::IndexEvent event = record.event(e);
        EXPECT_EQ(event.type, types[e]);
        // Turns the event's card-wide page number into a page counted from the start of the
        // recording, as TrailerAt expects.
        const uint32_t page = event.pageSequence - record.firstPage();
        const engine::PageTrailer trailer = TrailerAt(card, card.recordings[0].dataOffset, page);
        EXPECT_EQ(trailer.sequence(), event.pageSequence);
        EXPECT_EQ(trailer.eventType(), types[e]);
        EXPECT_EQ(trailer.keepFlag(), types[e] == 1 ? 1 : 0);
        // A knock of more than 1 g on the x axis marks the event's page.
        EXPECT_GT(trailer.sample(0).x, 512);
        const int64_t date = engine::NewFormatFromDateBytes(trailer.date());
        // The marked page is the earliest that can hold the event's second. For the event at
        // second 4 its date is at most kStart + 4, and the page before is dated earlier and
        // carries no event.
        EXPECT_LE(date, kStart + seconds[e]);
        if (page > 0) {
            const engine::PageTrailer before = TrailerAt(card, card.recordings[0].dataOffset, page - 1);
            EXPECT_EQ(before.eventType(), 0);
            EXPECT_LT(engine::NewFormatFromDateBytes(before.date()), kStart + seconds[e]);
        }
    }
}

TEST_F(SyntheticCardOptionsTest, GpsSentencesTraceTheRouteAcrossRecordings) {
    CardRequest request = ThreeRecordings();
    request.layout = CardLayout::Pages16K1024;
    request.gps = GpsSentences::CarInfo;
    const SyntheticCard card = Write(request);
    // The lowest latitude there is, so the first page passes; after that the latitude may not fall
    // from page to page, nor from one recording to the next.
    double lastLatitude = -90;
    for (const WrittenRecording& rec : card.recordings) {
        for (uint32_t k = 0; k <= rec.lastPage - rec.firstPage; ++k) {
            const engine::PageTrailer trailer = TrailerAt(card, rec.dataOffset, k);
            double latitude = 0, longitude = 0, speed = 0, course = 0;
            ASSERT_EQ(engine::ParseRmcForMap(trailer.gpsText(1), &latitude, &longitude, &speed, &course), 1);
            // RMC gives speed in knots, and one knot is 1.852 km/h: 50 km/h would read as about
            // 27.0.
            EXPECT_NEAR(speed, request.route.speedKmh / 1.852, 0.1);
            EXPECT_NEAR(course, request.route.headingDegrees, 0.1);
            EXPECT_GE(latitude, lastLatitude);
            lastLatitude = latitude;

            std::string carText, timeText;
            double carLatitude = 0, carLongitude = 0;
            std::array<uint8_t, 8> flags{};
            // With this setting the first text area holds the recorder's own sentence and the
            // second an RMC. Both must give the same position; values that are not needed are
            // passed as null, and the text converter hands its input back unchanged.
            ASSERT_EQ(engine::ParseCarInfoSentence(trailer.gpsText(0), carText, carLatitude, carLongitude, nullptr,
                                                   nullptr, nullptr, nullptr, timeText, flags,
                                                   [](const std::string& text) { return text; }),
                      1);
            EXPECT_NEAR(carLatitude, latitude, 1e-4);
            EXPECT_NEAR(carLongitude, longitude, 1e-4);
        }
    }
    // The loop also accepts a standstill, so this makes sure that the drive moved at all.
    EXPECT_GT(lastLatitude, request.route.latitude);
}

// What a new user is shown: three minutes in three recordings of about a second a page, an event in the second,
// sound on both channels, a drive that changes speed and heading, told by RMC in the event recording and the
// recorder's own sentence in the others, with a hard brake and bumps among the G-sensor samples.
TEST_F(SyntheticCardOptionsTest, DemoDrivesThreeMinutesWithTelemetryWorthWatching) {
    const CardRequest request = DemoRequest();
    const SyntheticCard card = Write(request);
    ASSERT_EQ(card.recordings.size(), 3u);
    EXPECT_GE(card.recordings.back().endSeconds - card.recordings.front().startSeconds, 170);
    EXPECT_EQ(card.recordings[1].indexRecord->eventCount(), 1);

    // Starting values outside the expected range, so that the first page sets all four.
    double slowest = 1e9, fastest = 0, minHeading = 360, maxHeading = 0;
    int hardBrakes = 0, bumps = 0;
    for (size_t r = 0; r < card.recordings.size(); ++r) {
        const WrittenRecording& recording = card.recordings[r];
        const uint32_t pages = recording.lastPage - recording.firstPage + 1;
        const int64_t seconds = recording.endSeconds - recording.startSeconds + 1;
        // Between 0.75 and 1.25 seconds a page: 60 seconds on 56 pages give 1.07. The end second
        // is inclusive, hence the 1 added above.
        EXPECT_NEAR(double(seconds) / pages, 1.0, 0.25) << "recording " << r;
        for (int channel = 0; channel < 2; ++channel) {
            EXPECT_TRUE(std::any_of(recording.frames.begin(), recording.frames.end(), [&](const auto& frame) {
                return frame.type == engine::kFrameTypeAudio && frame.channel == channel;
            })) << "no sound on channel " << channel;
        }
        for (uint32_t page = 0; page < pages; ++page) {
            const engine::PageTrailer trailer = TrailerAt(card, recording.dataOffset, page);
            const std::string_view area1 = trailer.gpsText(0);
            double speed = 0, heading = 0;
            // Only the recording with the event uses RMC in the first area. Both branches end in
            // km/h, so the extremes span all three recordings.
            if (r == 1) {
                ASSERT_EQ(area1.substr(0, 6), "$GPRMC");
                double latitude = 0, longitude = 0, knots = 0;
                ASSERT_EQ(engine::ParseRmcForMap(area1, &latitude, &longitude, &knots, &heading), 1);
                speed = knots * 1.852;
            } else {
                ASSERT_EQ(area1.substr(0, 2), "$,");
                std::string carText, timeText;
                double latitude = 0, longitude = 0, knots = 0;
                std::array<uint8_t, 8> flags{};
                ASSERT_EQ(engine::ParseCarInfoSentence(area1, carText, latitude, longitude, &knots, &heading, nullptr,
                                                       nullptr, timeText, flags,
                                                       [](const std::string& text) { return text; }),
                          1);
                speed = knots * 1.852;
            }
            slowest = std::min(slowest, speed);
            fastest = std::max(fastest, speed);
            minHeading = std::min(minHeading, heading);
            maxHeading = std::max(maxHeading, heading);
            for (size_t i = 0; i < trailer.usableSampleCount(); ++i) {
                const engine::GsensorSample sample = trailer.sample(i);
                // With 512 counts to 1 g, -200 is about -0.39 g. Samples with 1 g or more on x
                // belong to the event's knock and would otherwise count as braking.
                hardBrakes += sample.y < -200 && std::abs(sample.x) < 512;  // below -0.4 g, not the event's knock
                bumps += sample.z > 768;                                    // above 1.5 g
            }
        }
    }
    EXPECT_LT(slowest, 15);
    EXPECT_GT(fastest, 70);
    EXPECT_GT(maxHeading - minHeading, 90);
    EXPECT_GE(hardBrakes, 5);
    EXPECT_GE(bumps, 3);
}

TEST_F(SyntheticCardOptionsTest, RegisteredImageReadsAsACardDisk) {
    for (CardLayout layout : {CardLayout::Pages64K, CardLayout::Pages16K4096}) {
        SCOPED_TRACE(static_cast<int>(layout));
        CardRequest request = ThreeRecordings();
        request.layout = layout;
        request.formatStamp = 10015;
        request.layoutIndex = 1;
        const SyntheticCard card = Write(request);
        // The engine's layout number is global, so it is set to match the request for this read
        // and put back right after it, before the remaining checks.
        const int previousLayout = engine::LayoutIndex.exchange(1);
        // Registers the finished image under disk number 7. The registration lives for one pass of
        // the loop, so the next layout can use the number again.
        const DiskImageRegistration disk(7, folder_ / "card.img");
        engine::CardHeader header;
        engine::CardGeometry geometry;
        EXPECT_TRUE(engine::ReadCardHeadersDated(disk.diskNumber(), header, nullptr, &geometry));
        engine::LayoutIndex = previousLayout;
        EXPECT_EQ(header.formatStamp(), 10015u);
        EXPECT_EQ(header.blockCount(), card.header.blockCount());
        EXPECT_EQ(geometry, card.geometry);
    }
}

TEST_F(SyntheticCardOptionsTest, VideoRunsAtTheRateAsked) {
    CardRequest request;
    request.videoFps = 30;
    request.recordings = {Recording(kStart, 2)};
    const SyntheticCard card = Write(request);
    const ReadBack read = ReadRecording(ImageFile(folder_ / "card.img"), card, card.recordings[0],
                                        engine::kDefaultFormatStamp);
    std::vector<uint64_t> times;  // of channel 1's pictures
    for (const ParsedFrame& frame : read.frames) {
        if (frame.header.type != engine::kFrameTypeVideo || frame.header.channel != 0) continue;
        EXPECT_EQ(frame.header.frameRate, 30);
        times.push_back(frame.header.microseconds);
    }
    // 30 pictures a second for 2 seconds.
    ASSERT_EQ(times.size(), 60u);
    EXPECT_EQ(times[1] - times[0], 33'333u);
    // Each time is worked out from the start and not by adding rounded steps: 30 steps of 33'333
    // would give only 999'990.
    EXPECT_EQ(times[30] - times[0], 1'000'000u);
    // 0 and 256 lie just outside 1 to 255, the non-zero values of a single byte.
    for (int rate : {0, 256}) {
        request.videoFps = rate;
        EXPECT_THROW(Write(request), std::invalid_argument) << rate;
    }
}

// A recording with a fixture folder of its own takes its sound from there, each AAC frame timed at the rate its
// header codes, while the others keep the card's.
TEST_F(SyntheticCardOptionsTest, RecordingTakesItsSoundFromItsOwnFixtureFolder) {
    const std::filesystem::path own = folder_ / "own";
    std::filesystem::copy(FixtureFolder(), own);
    // The fixture's frames, their headers made to code 48 kHz (rate index 3).
    std::vector<Bytes> frames = LoadSoundFixture(own, SoundCodec::Aac);
    {
        // The frames are already in memory, which matters because this truncates the file they
        // were loaded from. The block closes it before the card is written.
        std::ofstream out(own / "sound.aac", std::ios::binary | std::ios::trunc);
        for (Bytes& frame : frames) {
            // The rate index sits in bits 2 to 5 of the third ADTS header byte. The mask clears
            // them and 3 << 2 sets the new index: 0x6C, which codes 8 kHz, becomes 0x4C. The sound
            // data itself stays as it was.
            frame[2] = uint8_t((frame[2] & ~0x3C) | 3 << 2);
            out.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
        }
    }
    CardRequest request;
    request.channels = {ChannelMedia{true, VideoCodec::H264, SoundCodec::Aac}, ChannelMedia{false}};
    request.recordings = {Recording(kStart, 2), Recording(kStart + 2, 2)};
    request.recordings[1].fixtureFolder = own;
    const SyntheticCard card = Write(request);

    const std::vector<Bytes> fixture = LoadSoundFixture(FixtureFolder(), SoundCodec::Aac);
    const struct {
        const std::vector<Bytes>& frames;
        uint64_t frameUs;
    } expected[] = {{fixture, 1024 * 1'000'000 / 8000}, {frames, 1024 * 1'000'000 / 48000}};
    for (size_t r = 0; r < 2; ++r) {
        SCOPED_TRACE("recording " + std::to_string(r));
        const ReadBack read = ReadRecording(ImageFile(folder_ / "card.img"), card, card.recordings[r],
                                            engine::kDefaultFormatStamp);
        std::vector<const ParsedFrame*> sound;
        for (const ParsedFrame& frame : read.frames)
            if (frame.header.type == engine::kFrameTypeAudio) sound.push_back(&frame);
        // Two frames are the least that show the spacing between them.
        ASSERT_GE(sound.size(), 2u);
        for (size_t i = 0; i < sound.size(); ++i) {
            // The fixture repeats when it runs out. At 48 kHz, 2 seconds need about 94 frames,
            // more than three rounds of its 25.
            EXPECT_EQ(sound[i]->payload, expected[r].frames[i % expected[r].frames.size()]) << "frame " << i;
            // Times count from the start of each recording, not of the card, so recording 1 begins
            // again at kStart + 2.
            EXPECT_EQ(sound[i]->header.microseconds, uint64_t(kStart + 2 * int64_t(r)) * 1'000'000 +
                                                         i * expected[r].frameUs)
                << "frame " << i;
        }
    }
}

// Requests that cannot be met raise an exception instead of giving a shortened or empty card: 30
// seconds in a one-page block, no recordings at all, and a wrapped recording in a raw backup.
TEST(SyntheticCardRequestTest, RefusesRecordingsThatDoNotFitTheirBlock) {
    testsupport::TempFolder folder;
    CardRequest request;
    request.pagesPerBlock = 1;
    request.recordings = {Recording(kStart, 30)};
    EXPECT_THROW(WriteCardImage(request, folder / "card.img"), std::invalid_argument);
    request.recordings.clear();
    EXPECT_THROW(WriteCardImage(request, folder / "card.img"), std::invalid_argument);
    request.recordings = {Recording(kStart, 3)};
    request.newestWrapsOntoOldest = true;
    EXPECT_THROW(WriteRawBackup(request, folder / "backup.sd"), std::invalid_argument);
}

}  // namespace
}  // namespace synthetic
