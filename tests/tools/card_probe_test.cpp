// End-to-end runs of card-probe on synthetic cards: its JSON against what the synthetic writer put in.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/card/card_geometry.h"
#include "engine/control/engine_messages.h"
#include "engine/export/avi_riff.h"
#include "tests/support/drive_tree/fake_drive_tree.h"
#include "engine/source/source_box_ctx.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scoped_env.h"
#include "tests/support/synthetic/frame_stream.h"
#include "tests/support/synthetic/synthetic_card.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/json_value.h"
#include "tests/tools/tool_process.h"

namespace {

namespace fs = std::filesystem;
using synthetic::CardLayout;
using synthetic::CardRequest;
using synthetic::SyntheticCard;
using synthetic::WrittenRecording;
using toolstest::JsonValue;

constexpr int64_t kFirstStart = 1'709'634'030;  // 2024-03-05 10:20:30 on the recorder's clock

// The recorder's clock as the tool prints it.
std::string WallClock(int64_t seconds) {
    // gmtime_r and not localtime_r: the recorder's clock has no zone, and the fixture sets TZ to
    // Europe/Berlin. 1'709'634'030 has to print as 2024-03-05 10:20:30; a tool that applied the
    // zone would print 11:20:30.
    const std::time_t value = seconds;
    std::tm fields{};
    gmtime_r(&value, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
    return text;
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Three recordings two minutes apart; the second has a kept push-button event. Sound on channel 1 only.
CardRequest ThreeRecordings(CardLayout layout) {
    CardRequest request;
    request.layout = layout;
    request.channels = {synthetic::ChannelMedia{true, synthetic::VideoCodec::H264, synthetic::SoundCodec::MuLaw},
                        synthetic::ChannelMedia{true, synthetic::VideoCodec::H264, synthetic::SoundCodec::None}};
    // The starts are 10:20:30, 10:22:30 and 10:24:30, so recordings of a few seconds stay well
    // apart and a time in the output points to one recording.
    for (int i = 0; i < 3; ++i) {
        synthetic::RecordingRequest recording;
        recording.start = kFirstStart + i * 120;
        recording.seconds = 3;
        // Second 1, type 2, kept: the index record gets event class 2 and one event. Tests below
        // count on position 1 being the only recording with an event.
        if (i == 1) recording.events = {synthetic::EventMark{1, 2, true}};
        request.recordings.push_back(recording);
    }
    return request;
}

// Indexed by the frame header's channel, 0 and 1; the tool prints the same channels as 1 and 2.
struct VideoCounts {
    int frames[2] = {0, 0};
    int keyFrames[2] = {0, 0};
};

// Counts from the frame headers the writer returned, not from a second reading of the file, so the
// expected numbers do not depend on the tool under test. Sound frames are skipped, and so are
// channels above 1, which would index past the arrays.
VideoCounts CountVideo(const SyntheticCard& card) {
    VideoCounts counts;
    for (const WrittenRecording& recording : card.recordings) {
        for (const engine::FrameHeader& frame : recording.frames) {
            if (frame.type != engine::kFrameTypeVideo || frame.channel > 1) continue;
            ++counts.frames[frame.channel];
            if (engine::IsKeyFrameSubtype(frame.subtype)) ++counts.keyFrames[frame.channel];
        }
    }
    return counts;
}

int PageCount(const SyntheticCard& card) {
    int pages = 0;
    for (const WrittenRecording& recording : card.recordings) pages += int(recording.lastPage - recording.firstPage + 1);
    return pages;
}

// Gives each test an empty folder, a foreign time zone and the tool to run. A test writes its
// source with Image or Backup first, since both fill card, and takes its expected values from card
// afterwards; the next call of either replaces card. Expected numbers thus come from the writer,
// and actual ones from the JSON of a separate program.
class CardProbe : public ::testing::Test {
protected:
    toolstest::ToolRun Probe(const std::vector<std::string>& arguments) {
        return toolstest::RunTool(CARD_PROBE_PATH, arguments, folder.path());
    }

    // A run that must succeed, its output parsed.
    JsonValue ProbeJson(const std::vector<std::string>& arguments) {
        // EXPECT instead of ASSERT, because a function that returns a value cannot use ASSERT. The
        // output of a failed run is still parsed, and its standard error is printed with the
        // failure.
        const toolstest::ToolRun run = Probe(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return toolstest::ParseJson(run.out);
    }

    // The image: prefix tells the tool to open the file as a card; without it the path is refused,
    // as the test of the failures checks.
    std::string Image(const CardRequest& request) {
        const fs::path image = folder / "card.img";
        card = synthetic::WriteCardImage(request, image);
        return "image:" + image.string();
    }

    std::string Backup(const CardRequest& request) {
        const fs::path file = folder / "card.sd";
        card = synthetic::WriteRawBackup(request, file);
        return file.string();
    }

    // Stream fields of a media file as ffprobe reads them.
    JsonValue Streams(const fs::path& file) {
        // ffprobe is a second reader besides the tool, so a clip it accepts is checked
        // independently of the engine. Callers rely on the order of the streams: video at 0 and
        // sound at 1.
        const toolstest::ToolRun run = toolstest::RunTool(
            "ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height", "-of", "json",
                        file.string()},
            folder.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return toolstest::ParseJson(run.out)["streams"];
    }

    // Declared first, so the zone is set before the other members exist and released after they
    // are gone. Berlin is ahead of UTC, which makes a wrong conversion visible in the printed
    // times.
    testsupport::ScopedEnv zone{"TZ", "Europe/Berlin"};
    testsupport::TempFolder folder;
    SyntheticCard card;
};

// For a record the tool takes from the index as stored, so its fields must match exactly. The
// ASSERT lines leave only this helper, not the calling test; the one on the size keeps the loop
// from reading event types that are not there.
void ExpectIndexedRecord(const JsonValue& listed, const WrittenRecording& written) {
    ASSERT_TRUE(written.indexRecord.has_value());
    const engine::IndexRecord& index = *written.indexRecord;
    EXPECT_EQ(listed["slot"].Int(), int64_t(written.slot));
    EXPECT_EQ(listed["blockSeq"].Int(), index.blockSeq());
    EXPECT_EQ(listed["firstPage"].Int(), written.firstPage);
    EXPECT_EQ(listed["lastPage"].Int(), written.lastPage);
    EXPECT_EQ(listed["start"].Str(), WallClock(written.startSeconds));
    EXPECT_EQ(listed["end"].Str(), WallClock(written.endSeconds));
    EXPECT_EQ(listed["eventClass"].Int(), index.eventClass());
    EXPECT_EQ(listed["eventCount"].Int(), index.eventCount());
    ASSERT_EQ(listed["eventTypes"].size(), index.usableEventCount());
    for (size_t i = 0; i < index.usableEventCount(); ++i) EXPECT_EQ(listed["eventTypes"][i].Int(), index.event(i).type);
    EXPECT_EQ(listed["pageFlag"].Int(), index.pageFlag());
}

// A record the loader completed from page trailers ends at its last page's date, not later than its last frame.
void ExpectRebuiltRecord(const JsonValue& listed, const WrittenRecording& written) {
    EXPECT_EQ(listed["rebuilt"].Int(), 1);
    EXPECT_EQ(listed["firstPage"].Int(), written.firstPage);
    EXPECT_EQ(listed["lastPage"].Int(), written.lastPage);
    EXPECT_EQ(listed["start"].Str(), WallClock(written.startSeconds));
    // Comparing the printed times as text works because year to second have fixed widths and stand
    // in that order, so the text sorts like the time.
    EXPECT_GE(listed["end"].Str(), WallClock(written.startSeconds));
    EXPECT_LE(listed["end"].Str(), WallClock(written.endSeconds));
}

// The geometry is compared with what the writer derived from the layout, and the last three fields
// with the stored header. The caller passes the magic, so that it is checked against a value not
// taken from the card object.
void ExpectHeader(const JsonValue& header, const SyntheticCard& card, uint32_t magic) {
    EXPECT_EQ(header["magic"].Str(), Hex(magic));
    EXPECT_EQ(header["pageBytes"].Int(), int64_t(card.geometry.pageBytes));
    EXPECT_EQ(header["payloadBytes"].Int(), int64_t(card.geometry.payloadBytes));
    EXPECT_EQ(header["pagesPerBlock"].Int(), card.geometry.pagesPerBlock);
    EXPECT_EQ(header["legacyPages"].Int(), card.geometry.legacyPages);
    EXPECT_EQ(header["blockCount"].Int(), card.header.blockCount());
    EXPECT_EQ(header["formatStamp"].Int(), card.header.formatStamp());
    EXPECT_EQ(header["modeFlag"].Int(), card.header.modeFlag());
}

TEST_F(CardProbe, ListsACardImageAndARawBackupAsTheyWereWritten) {
    // Both formats hold the same three recordings, so one set of expectations fits. They differ in
    // source kind, 11 for an image and 12 for a backup, and in the newest record, which a backup
    // takes from its index with rebuilt 0.
    for (bool image : {true, false}) {
        SCOPED_TRACE(image ? "card image" : "raw backup");
        const CardRequest request = ThreeRecordings(CardLayout::Pages64K);
        const std::string source = image ? Image(request) : Backup(request);
        const JsonValue listing = ProbeJson({"list", source});
        EXPECT_TRUE(listing["opens"].Bool());
        EXPECT_EQ(listing["sourceKind"].Int(), image ? 11 : 12);
        ExpectHeader(listing["header"], card, engine::kHeaderMagic64K);
        const JsonValue& records = listing["records"];
        ASSERT_EQ(records.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            // A card's newest recording is always completed from its pages.
            if (image && i == 2) {
                ExpectRebuiltRecord(records[i], card.recordings[i]);
            } else {
                ExpectIndexedRecord(records[i], card.recordings[i]);
                EXPECT_EQ(records[i]["rebuilt"].Int(), 0);
            }
        }
        // ExpectIndexedRecord would also pass if the written and the listed events were both
        // empty; this makes sure that there is one.
        EXPECT_EQ(records[1]["eventTypes"].size(), 1u);
    }
}

// The third index record has last page 0 and no end date here, so the tool can find both only in
// the pages. Its block sequence is still in the record: the writer stores the position plus 1,
// hence 3.
TEST_F(CardProbe, ListsTheNewestRecordingStillBeingWrittenUpToItsLastPage) {
    CardRequest request = ThreeRecordings(CardLayout::Pages64K);
    request.newest = synthetic::NewestRecording::OpenRecord;
    const JsonValue records = ProbeJson({"list", Image(request)})["records"];
    ASSERT_EQ(records.size(), 3u);
    ExpectIndexedRecord(records[0], card.recordings[0]);
    ExpectRebuiltRecord(records[2], card.recordings[2]);
    EXPECT_EQ(records[2]["blockSeq"].Int(), 3);
}

// A card of layout 1 holds its layout 96 MiB further on: given as image1: it opens, given as image: no card is found.
TEST_F(CardProbe, OpensACardImageOfLayoutOneGivenAsImage1) {
    CardRequest request = ThreeRecordings(CardLayout::Pages64K);
    request.layoutIndex = 1;
    const std::string path = Image(request).substr(std::string("image:").size());
    const JsonValue listing = ProbeJson({"list", "image1:" + path});
    EXPECT_TRUE(listing["opens"].Bool());
    ExpectHeader(listing["header"], card, engine::kHeaderMagic64K);
    ASSERT_EQ(listing["records"].size(), 3u);
    ExpectIndexedRecord(listing["records"][0], card.recordings[0]);
    ExpectIndexedRecord(listing["records"][1], card.recordings[1]);
    EXPECT_EQ(ProbeJson({"trips", "image1:" + path})["trips"].size(), 3u);

    // Read from layout base 0, the same file shows no card, and the tool must not go on to the
    // other base by itself.
    const toolstest::ToolRun asLayoutZero = Probe({"list", "image:" + path});
    EXPECT_EQ(asLayoutZero.exitCode, 1);
    EXPECT_NE(asLayoutZero.err.find(path + " does not open as a card"), std::string::npos) << asLayoutZero.err;
}

// The legacy headers are written without pages per block, so the tool has to derive 1024 or 4096
// from the magic.
TEST_F(CardProbe, ListsLegacyCardsWithTheirSixteenKilobytePages) {
    struct Case {
        CardLayout layout;
        uint32_t magic;
        int pagesPerBlock;
    };
    for (const Case& c : {Case{CardLayout::Pages16K1024, engine::kHeaderMagic16K1024, 1024},
                          Case{CardLayout::Pages16K4096, engine::kHeaderMagic16K4096, 4096}}) {
        SCOPED_TRACE(c.pagesPerBlock);
        const JsonValue listing = ProbeJson({"list", Image(ThreeRecordings(c.layout))});
        const JsonValue& header = listing["header"];
        ExpectHeader(header, card, c.magic);
        EXPECT_EQ(header["legacyPages"].Int(), 1);
        EXPECT_EQ(header["pageBytes"].Int(), 16384);
        EXPECT_EQ(header["payloadBytes"].Int(), 16384 - 512);
        EXPECT_EQ(header["pagesPerBlock"].Int(), c.pagesPerBlock);
        ASSERT_EQ(listing["records"].size(), 3u);
        // The third record is not compared: a card's newest recording is completed from its pages,
        // so it need not equal the index record.
        ExpectIndexedRecord(listing["records"][0], card.recordings[0]);
        ExpectIndexedRecord(listing["records"][1], card.recordings[1]);
    }
}

TEST_F(CardProbe, ABackupOfChosenRecordingsListsThemAgain) {
    const std::string source = Image(ThreeRecordings(CardLayout::Pages64K));
    const JsonValue original = ProbeJson({"list", source})["records"];
    const fs::path output = folder / "backups" / "copy.sd";

    // The order given, 2 before 0, decides the slots in the copy, while the listing sorts by
    // start: the first recording shows up first but from slot 1. Block and page sequences go over
    // unchanged.
    const JsonValue backup = ProbeJson({"backup", source, output.string(), "--records", "2,0"});
    EXPECT_TRUE(backup["complete"].Bool());
    EXPECT_EQ(backup["endResult"].Int(), engine::kCopyEndComplete);
    EXPECT_EQ(backup["records"].Int(), 2);
    ASSERT_GT(backup["progress"].size(), 0u);
    // Progress reports carry recording times. Each must fall into one of the two chosen
    // recordings; a time such as 10:22:31 would show that the one in between was copied too.
    for (const JsonValue& time : backup["progress"].items) {
        const bool inFirst = time.Str() >= original[0]["start"].Str() && time.Str() <= original[0]["end"].Str();
        const bool inLast = time.Str() >= original[2]["start"].Str() && time.Str() <= original[2]["end"].Str();
        EXPECT_TRUE(inFirst || inLast) << time.Str();
    }

    const JsonValue copy = ProbeJson({"list", output.string()});
    EXPECT_EQ(copy["sourceKind"].Int(), 12);
    EXPECT_EQ(copy["header"]["magic"].Str(), Hex(engine::kHeaderMagic64K));
    EXPECT_EQ(copy["header"]["pagesPerBlock"].Int(), card.geometry.pagesPerBlock);
    const JsonValue& records = copy["records"];
    ASSERT_EQ(records.size(), 2u);
    // Listed by start time again, each in the slot it was written to.
    for (const auto& [listedAt, originalAt, slot] : {std::tuple{0, 0, 1}, std::tuple{1, 2, 0}}) {
        SCOPED_TRACE(listedAt);
        const JsonValue& record = records[size_t(listedAt)];
        const JsonValue& from = original[size_t(originalAt)];
        EXPECT_EQ(record["slot"].Int(), slot);
        for (const char* field : {"blockSeq", "firstPage", "lastPage", "eventClass", "eventCount"})
            EXPECT_EQ(record[field].Int(), from[field].Int()) << field;
        EXPECT_EQ(record["start"].Str(), from["start"].Str());
        EXPECT_EQ(record["end"].Str(), from["end"].Str());
    }
}

TEST_F(CardProbe, ABackupNeverReplacesAFileAndReportsWhatItCouldNotCopy) {
    CardRequest request = ThreeRecordings(CardLayout::Pages16K1024);
    request.recordings[2].seconds = 10;  // pages enough to cut it after its first one
    const std::string source = Backup(request);
    const uintmax_t sourceSize = fs::file_size(source);
    // Source and output are the same path: the tool must refuse before it writes, which the
    // unchanged size confirms.
    const toolstest::ToolRun ontoItself = Probe({"backup", source, source, "--records", "0"});
    EXPECT_EQ(ontoItself.exitCode, 1);
    EXPECT_NE(ontoItself.err.find("is the source"), std::string::npos) << ontoItself.err;
    EXPECT_EQ(fs::file_size(source), sourceSize);

    const fs::path output = folder / "copy.sd";
    // A file of 4 bytes is in the way. The backup still succeeds, under the name copy_2.sd, and
    // the 4 bytes stay.
    std::ofstream(output) << "kept";
    const JsonValue copy = ProbeJson({"backup", source, output.string(), "--records", "1,2"});
    EXPECT_TRUE(copy["complete"].Bool());
    EXPECT_EQ(copy["output"].Str(), (folder / "copy_2.sd").string());
    EXPECT_EQ(fs::file_size(output), 4u);

    // A source cut off inside its last recording: that recording is copied as far as it goes, and the copy says so.
    const WrittenRecording& last = card.recordings[2];
    ASSERT_GE(last.lastPage, last.firstPage + 1) << "the cut needs a recording of two pages or more";
    // The backup writer lays blocks in request order, so the last recording lies at the end of the
    // file and the cut leaves exactly its first page; the earlier two stay whole. ProbeJson cannot
    // be used for the next run because it expects exit code 0, but the JSON is still printed, with
    // complete false.
    fs::resize_file(source, last.dataOffset + card.geometry.pageBytes);
    const toolstest::ToolRun cutRun = Probe({"backup", source, (folder / "cut.sd").string(), "--records", "0,1,2"});
    EXPECT_EQ(cutRun.exitCode, 1);
    const JsonValue cut = toolstest::ParseJson(cutRun.out);
    EXPECT_FALSE(cut["complete"].Bool());
    EXPECT_EQ(cut["endResult"].Int(), engine::kCopyEndFailed);
    const JsonValue copied = ProbeJson({"list", (folder / "cut.sd").string()})["records"];
    ASSERT_EQ(copied.size(), 3u);
    EXPECT_EQ(copied[2]["firstPage"].Int(), card.recordings[2].firstPage);
}

TEST_F(CardProbe, ExportsClipsThatFfprobeReads) {
    struct Case {
        const char* format;
        const char* sound;  // ffprobe's name of the clips' sound
    };
    const std::string source = Backup(ThreeRecordings(CardLayout::Pages64K));
    const JsonValue fixture = Streams(synthetic::FixtureFolder() / "video.h264");
    for (const Case& c : {Case{"mp4", "aac"}, Case{"avi", "pcm_s16le"}}) {
        SCOPED_TRACE(c.format);
        // Quotes, a backslash, a tab and a non-ASCII letter in the folder name must survive the JSON.
        const fs::path clips = folder / (std::string("clips \"") + c.format + "\" \\\t\xC3\xBC");
        // The record position counts from 0 and the channel names from 1: the files end in
        // -Cam1.mp4 and -Cam2.mp4.
        const JsonValue files = ProbeJson({"export", source, clips.string(), "--record", "1", "--format", c.format})["files"];
        ASSERT_EQ(files.size(), 2u);
        for (size_t channel = 0; channel < 2; ++channel) {
            SCOPED_TRACE(channel);
            const fs::path file = files[channel]["path"].Str();
            EXPECT_EQ(file.parent_path(), clips);
            const std::string ending = "-Cam" + std::to_string(channel + 1) + "." + c.format;
            EXPECT_TRUE(file.filename().string().ends_with(ending)) << file;
            EXPECT_EQ(files[channel]["bytes"].Int(), int64_t(fs::file_size(file)));

            // The first channel's sound, the only one recorded, goes into both channels' clips.
            const JsonValue streams = Streams(file);
            ASSERT_EQ(streams.size(), 2u);
            EXPECT_EQ(streams[0]["codec_type"].Str(), "video");
            EXPECT_EQ(streams[0]["codec_name"].Str(), "h264");
            EXPECT_EQ(streams[0]["width"].Int(), fixture[0]["width"].Int());
            EXPECT_EQ(streams[0]["height"].Int(), fixture[0]["height"].Int());
            EXPECT_EQ(streams[1]["codec_type"].Str(), "audio");
            EXPECT_EQ(streams[1]["codec_name"].Str(), c.sound);
        }
    }
}

// As onto a nearly full disk: no file may grow past the limit. The export reports its end as the player's export
// worker does (exit code 1, the reason on standard error) and leaves no file without a whole picture, and no
// new file at every key frame after the first failed write: at most one per channel.
TEST_F(CardProbe, AnExportOntoAFullDiskReportsItAndLeavesNoEmptyClips) {
    struct Case {
        const char* format;
        rlim_t limit;
        bool picturesFit;  // whether some pictures fit before the first failed write
    };
    const std::string source = Backup(ThreeRecordings(CardLayout::Pages64K));
    // The limits, in bytes, lie around the first picture: 100 bytes past kMoviListOffset, or 100
    // bytes of MP4, leave no room for a whole picture, while 20'000 and 3'000 admit some and still
    // stop the export before its end.
    const std::vector<Case> cases = {
        {"avi", engine::avi::kMoviListOffset + 100, false},
        {"avi", 20'000, true},
        {"mp4", 100, false},
        {"mp4", 3'000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.limit));
        const fs::path clips = folder / ("clips-" + std::string(c.format) + std::to_string(c.limit));
        fs::create_directories(clips);
        toolstest::ToolRun run;
        {
            // The limit has a block of its own so that it ends with the run; the checks after it
            // work without it.
            testsupport::FileSizeLimit limit(c.limit);
            run = Probe({"export", source, clips.string(), "--record", "1", "--format", c.format});
        }
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("the export into " + clips.string() + " is incomplete"), std::string::npos) << run.err;
        const JsonValue result = toolstest::ParseJson(run.out);
        EXPECT_FALSE(result["complete"].Bool());
        std::vector<fs::path> left;
        for (const fs::directory_entry& entry : fs::directory_iterator(clips)) left.push_back(entry.path());
        // The tool's list must match the folder: a clip removed for lack of a picture must not be
        // reported, and one left behind must be.
        ASSERT_EQ(result["files"].size(), left.size());
        if (!c.picturesFit) {
            EXPECT_TRUE(left.empty());
            continue;
        }
        EXPECT_EQ(left.size(), 2u);  // one clip per channel
        for (const fs::path& clip : left) {
            SCOPED_TRACE(clip.filename().string());
            EXPECT_LE(fs::file_size(clip), c.limit);
            // More than half of the limit shows that the pictures written before the failure were
            // kept, not just a file header: over 10'000 of 20'000 bytes for AVI, over 1'500 of
            // 3'000 for MP4.
            EXPECT_GT(fs::file_size(clip), c.limit / 2);
        }
    }
}

TEST_F(CardProbe, ExportingAgainIntoTheSameFolderListsNewClipsBesideTheFirst) {
    const std::string source = Backup(ThreeRecordings(CardLayout::Pages64K));
    // One channel only, so each run lists exactly one clip. The second run would give the same
    // name again, as recording and channel are the same, and the tool adds _2 before the ending.
    const std::vector<std::string> exportOne = {"export", source, (folder / "clips").string(), "--record", "0",
                                                "--format", "avi", "--channels", "1"};
    const JsonValue first = ProbeJson(exportOne)["files"];
    const JsonValue again = ProbeJson(exportOne)["files"];
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(again.size(), 1u);
    const fs::path firstClip = first[0]["path"].Str();
    EXPECT_EQ(again[0]["path"].Str(), (firstClip.parent_path() / (firstClip.stem().string() + "_2.avi")).string());
    EXPECT_EQ(again[0]["bytes"].Int(), first[0]["bytes"].Int());
    EXPECT_EQ(int64_t(fs::file_size(firstClip)), first[0]["bytes"].Int());
}

TEST_F(CardProbe, ExportsOnlyTheChosenChannelInFilesOfTheSplitLength) {
    CardRequest request = ThreeRecordings(CardLayout::Pages64K);
    request.recordings[0].seconds = 20;
    const std::string source = Backup(request);
    // Frames reach the clip writer with their page's time, and a file is cut where that time is exactly its start
    // plus the split length: split where the second page starts.
    const synthetic::MediaSet media = synthetic::MediaSet::Load(synthetic::FixtureFolder(), request.channels);
    // Lays out the recording again with the functions the writer used, since a WrittenRecording
    // holds only the page range and not each page's time. The argument false stands for the layout
    // that is not legacy.
    const std::vector<synthetic::PagePayload> pages = synthetic::LayFramesIntoPages(
        synthetic::RecordingFrames(media, request.recordings[0].start, request.recordings[0].seconds), false,
        card.geometry.payloadBytes);
    ASSERT_GE(pages.size(), 2u);
    // If the first two pages start at seconds 0 and 4, split becomes 4. A split of 0 would mean
    // that both start in the same second and no cut could be expected, so the test stops there.
    const int64_t split = pages[1].seconds - pages[0].seconds;
    ASSERT_GT(split, 0);

    const JsonValue files = ProbeJson({"export", source, (folder / "clips").string(), "--record", "0", "--format",
                                       "mp4", "--channels", "2", "--split", std::to_string(split)})["files"];
    ASSERT_GE(files.size(), 2u);
    for (const JsonValue& file : files.items) {
        EXPECT_TRUE(file["path"].Str().ends_with("-Cam2.mp4")) << file["path"].Str();
        EXPECT_GT(file["bytes"].Int(), 0);
    }
}

TEST_F(CardProbe, PlaysEveryPictureAndTrailerOfTheCardAtNormalSpeed) {
    const std::string source = Image(ThreeRecordings(CardLayout::Pages64K));
    const VideoCounts video = CountVideo(card);
    const JsonValue fixture = Streams(synthetic::FixtureFolder() / "video.h264");
    const JsonValue play = ProbeJson({"play", source, "--rate", "1"});
    EXPECT_EQ(play["ended"].Str(), "endOfList");
    const JsonValue& channels = play["channels"];
    ASSERT_EQ(channels.size(), 2u);
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const JsonValue& channel = channels[size_t(c)];
        EXPECT_EQ(channel["channel"].Int(), c + 1);
        EXPECT_EQ(channel["pictures"].Int(), video.frames[c]);
        EXPECT_EQ(channel["keyFrames"].Int(), video.keyFrames[c]);
        // The engine takes the decoder's row length as the picture width.
        EXPECT_GE(channel["width"].Int(), fixture[0]["width"].Int());
        EXPECT_EQ(channel["height"].Int(), fixture[0]["height"].Int());
        ASSERT_EQ(channel["streamEnds"].size(), 1u);
        // Here channels are counted from 0, unlike the channel field above, which starts at 1.
        EXPECT_EQ(channel["streamEnds"][0].Int(), c);
        // The last recording covers three seconds from 10:24:30, so its last picture falls in
        // 10:24:32.
        EXPECT_EQ(channel["lastPictureTime"].Str(), WallClock(card.recordings.back().startSeconds + 2));
    }
    // The reader hands every page trailer to the first channel; each carries an RMC fix and G-sensor samples.
    EXPECT_EQ(channels[0]["telemetry"].Int(), PageCount(card));
    EXPECT_EQ(channels[0]["gpsFixes"].Int(), PageCount(card));
    EXPECT_GT(channels[0]["gsensorSamples"].Int(), 0);
    EXPECT_EQ(channels[1]["telemetry"].Int(), 0);
    // Only the first channel recorded sound: the second channel's output never starts.
    EXPECT_GT(channels[0]["soundNonZeroSamples"].Int(), 0);
    EXPECT_EQ(channels[1]["soundFramesOut"].Int(), 0);
}

TEST_F(CardProbe, PlaysOnlyKeyFramesFastAndBackwards) {
    const std::string source = Backup(ThreeRecordings(CardLayout::Pages64K));
    const VideoCounts video = CountVideo(card);
    // These rates leave out the pictures between key frames, so the picture count drops to the
    // number of key frames, and each channel still ends once.
    for (const char* rate : {"2", "8", "-1"}) {
        SCOPED_TRACE(rate);
        const JsonValue play = ProbeJson({"play", source, "--rate", rate});
        EXPECT_EQ(play["ended"].Str(), "endOfList");
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(play["channels"][size_t(c)]["pictures"].Int(), video.keyFrames[c]) << c;
            EXPECT_EQ(play["channels"][size_t(c)]["keyFrames"].Int(), video.keyFrames[c]) << c;
            EXPECT_EQ(play["channels"][size_t(c)]["streamEnds"].size(), 1u);
        }
        // Backwards the last picture is the first recording's first.
        const int64_t last = rate[0] == '-' ? card.recordings.front().startSeconds : card.recordings.back().startSeconds + 2;
        // Forward the last picture is a key frame in 10:24:32, backwards one in 10:20:30. The
        // forward case therefore needs the fixture to have a key frame in the recording's third
        // second.
        EXPECT_EQ(play["channels"][0]["lastPictureTime"].Str(), WallClock(last));
    }
}

TEST_F(CardProbe, PlaysFromAGivenTimeForTheGivenSeconds) {
    CardRequest request = ThreeRecordings(CardLayout::Pages64K);
    // Eight seconds leave room for the two played: from 10:22:32 on, the span ends at 10:22:34 and
    // the recording goes on to 10:22:37.
    request.recordings[1].seconds = 8;
    const std::string source = Backup(request);
    const int64_t from = card.recordings[1].startSeconds + 2;
    const JsonValue play = ProbeJson({"play", source, "--rate", "1", "--from", WallClock(from), "--seconds", "2"});
    EXPECT_EQ(play["ended"].Str(), "secondsPlayed");
    // The span ends with the channel that got furthest; neither went before the start or past the recording.
    std::string furthest;
    for (const JsonValue& channel : play["channels"].items) {
        EXPECT_LT(channel["pictures"].Int(), CountVideo(card).frames[0]);
        if (!channel.Has("lastPictureTime")) continue;
        const std::string last = channel["lastPictureTime"].Str();
        EXPECT_GE(last, WallClock(from));
        EXPECT_LE(last, WallClock(card.recordings[1].endSeconds));
        // The empty start value sorts before any time, so channels without a picture do not count;
        // if none had one, the check below would fail.
        furthest = std::max(furthest, last);
    }
    EXPECT_GE(furthest, WallClock(from + 2));
}

TEST_F(CardProbe, GivesNoPictureTimeForAChannelThatShowedNoPicture) {
    CardRequest request = ThreeRecordings(CardLayout::Pages64K);
    // The second channel keeps its place in the output but has no frames at all: no video here,
    // and no sound from ThreeRecordings.
    request.channels[1].video = false;
    const std::string source = Backup(request);
    // The seek to the start time moves both channels' play times, also the one of the channel without pictures.
    const JsonValue channels = ProbeJson({"play", source, "--rate", "1", "--from",
                                          WallClock(card.recordings[1].startSeconds + 1), "--seconds", "1"})["channels"];
    EXPECT_GT(channels[0]["pictures"].Int(), 0);
    EXPECT_TRUE(channels[0].Has("lastPictureTime"));
    EXPECT_EQ(channels[1]["pictures"].Int(), 0);
    // The field must be missing, not filled with the play time that the seek has set.
    EXPECT_FALSE(channels[1].Has("lastPictureTime"));
}

TEST_F(CardProbe, ReportsFailuresOnStandardErrorWithAnExitCode) {
    // The prefix is removed to give an existing card image as a plain path, which the tool must
    // refuse with a hint at image:.
    const std::string image = Image(ThreeRecordings(CardLayout::Pages64K)).substr(std::string("image:").size());
    const std::string source = Backup(ThreeRecordings(CardLayout::Pages64K));
    const std::string missing = (folder / "missing.sd").string();
    const std::string missingImage = (folder / "missing.img").string();
    const fs::path notACard = folder / "zeros.img";
    std::ofstream(notACard).close();
    // One MiB of zeros: the file exists and can be read but has no card header, so the failure
    // comes from opening the card and not from a missing file.
    fs::resize_file(notACard, 1 << 20);
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;  // part of what standard error says
    };
    // Code 2 stands for a command the tool cannot act on: unknown words, missing or malformed
    // options, or a position that is not listed (three recordings have 0 to 2). Code 1 is for
    // well-formed commands whose source is missing or does not open, or whose start time no
    // recording holds.
    const std::vector<Case> cases = {
        {{"list", missing}, 1, "the file " + missing + " does not exist"},
        {{"list", image}, 1, image + " is not a .sd, .ts or .idx file (a card image is given as image:"},
        {{"list", "image:" + missingImage}, 1, "the card image " + missingImage + " does not exist"},
        {{"list", "image:" + notACard.string()}, 1, notACard.string() + " does not open as a card"},
        {{"play", missing, "--rate", "1"}, 1, missing + " does not exist"},
        {{"backup", missing, (folder / "out.sd").string(), "--records", "0"}, 1, missing + " does not exist"},
        {{"play", source, "--rate", "3"}, 2, "--rate must be one of"},
        {{"play", source}, 2, "play needs --rate"},
        {{"play", source, "--rate", "1", "--from", "2024-03-05 25:00:00"}, 2, "--from must read"},
        {{"play", source, "--rate", "1", "--from", "2030-01-01 00:00:00"}, 1, "no listed recording holds"},
        {{"backup", source, (folder / "out.sd").string(), "--records", "0,3"}, 2, "no listed recording at position 3"},
        {{"export", source, (folder / "clips").string(), "--record", "0", "--format", "mov"}, 2, "--format must be"},
        {{"list", source, "--rate", "1"}, 2, "unknown option --rate"},
        {{"list"}, 2, "expected 1 arguments"},
        {{"examine", source}, 2, "unknown command examine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + (c.arguments.size() > 1 ? c.arguments[1] : ""));
        const toolstest::ToolRun run = Probe(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // Standard output stays empty on these failures, so that a reader of the JSON does not get
        // half a result.
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("vtr2://"), std::string::npos) << run.err;
    }
    EXPECT_FALSE(fs::exists(folder / "out.sd"));
}

TEST_F(CardProbe, HelpPrintsTheUsage) {
    // Help is a success, so it goes to standard output with code 0, unlike the usage errors above.
    const toolstest::ToolRun run = Probe({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.starts_with("usage: card-probe list SOURCE")) << run.out;
    EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST_F(CardProbe, ABackupWhoseOutputCannotBeWrittenReportsItAndFails) {
    const std::string source = Backup(ThreeRecordings(CardLayout::Pages64K));
    const fs::path output = folder / "full.sd";
    toolstest::ToolRun run;
    {
        // As on a full disk: the output cannot grow into the recordings' pages.
        testsupport::FileSizeLimit limit(engine::kBackupDataOffset + card.geometry.pageBytes / 2);
        run = Probe({"backup", source, output.string(), "--records", "0"});
    }
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(toolstest::ParseJson(run.out)["complete"].Bool());
    EXPECT_NE(run.err.find("the backup into " + output.string() + " is incomplete"), std::string::npos) << run.err;
}

// The rows of the source dialog's list: an ordinary recording, a kept push-button event, another ordinary one.
TEST_F(CardProbe, ListsTripsAsTheSourceDialogShowsThem) {
    for (uint8_t modeFlag : {0, 1}) {
        SCOPED_TRACE(modeFlag ? "card keeping only events" : "card keeping every recording");
        CardRequest request = ThreeRecordings(CardLayout::Pages64K);
        request.modeFlag = modeFlag;
        const JsonValue trips = ProbeJson({"trips", Backup(request)})["trips"];
        // Mode flag 1 leaves only the recording with the kept event in the list, 0 leaves all
        // three; listed maps each expected row to its recording.
        const std::vector<size_t> listed = modeFlag ? std::vector<size_t>{1} : std::vector<size_t>{0, 1, 2};
        ASSERT_EQ(trips.size(), listed.size());
        for (size_t row = 0; row < listed.size(); ++row) {
            const JsonValue& trip = trips[row];
            const WrittenRecording& written = card.recordings[listed[row]];
            const bool event = listed[row] == 1;
            // Ids number the rows shown, from 1: with mode flag 1 the second recording has id 1.
            EXPECT_EQ(trip["id"].Str(), std::to_string(row + 1));
            EXPECT_EQ(trip["recordTime"].Str(), WallClock(written.startSeconds));
            EXPECT_EQ(trip["timeEnd"].Str(), WallClock(written.endSeconds));
            // One digit is enough as long as a recording's end and start are less than 10 s apart,
            // as in these three-second ones.
            EXPECT_EQ(trip["duration"].Str(), "00:00:0" + std::to_string(written.endSeconds - written.startSeconds));
            EXPECT_EQ(trip["eventType"].Str(), event ? "Push Button By Not Overwrite" : "Record Start");
            EXPECT_EQ(trip["eventCode"].Int(), event ? 3 : 1);
            EXPECT_EQ(trip["records"].Int(), 1);
            // 16 pages of 64 KiB make 1 MiB, printed as 1 MB: the size is that of the whole block,
            // not of the pages in use.
            const uint64_t blockMiB = (card.geometry.pageBytes * card.geometry.pagesPerBlock) >> 20;
            EXPECT_EQ(trip["size"].Str(), std::to_string(blockMiB) + " MB");
        }
    }
    const toolstest::ToolRun missing = Probe({"trips", (folder / "missing.sd").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.out.empty()) << missing.out;
}

TEST_F(CardProbe, ListsTheDrivesOfAFakeTree) {
    using testsupport::Bus;
    const fs::path root = folder / "root";
    // Three kinds of disk: the internal system disk, a USB card whose partition is much smaller
    // than the disk, and a USB drive of size 0 without partitions, as a reader without a card
    // shows.
    testsupport::FakeDriveTree tree(root);
    tree.AddDisk("sda", 256ull << 30, false, Bus::Internal);
    tree.Mount(tree.AddPartition("sda", 1, 256ull << 30), "/", "ext4");
    tree.AddDisk("sdb", 8ull << 30, true, Bus::Usb);
    tree.Mount(tree.AddPartition("sdb", 1, 70ull << 20), "/media/user/CARD 01");
    tree.AddLabel("sdb1", "CARD 01");
    tree.AddDisk("sdc", 0, true, Bus::Usb);

    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "forced" : "not forced");
        std::vector<std::string> arguments = {"drives", "--root", root.string()};
        if (force) arguments.push_back("--force");
        const JsonValue drives = ProbeJson(arguments);
        const JsonValue& removable = drives["removable"];
        // With --force the empty drive is added, by its device path as it has no mount point; the
        // card stays first in both runs.
        ASSERT_EQ(removable.size(), force ? 2u : 1u);
        EXPECT_EQ(removable[0]["root"].Str(), "/media/user/CARD 01/");
        EXPECT_EQ(removable[0]["disk"].Str(), "sdb");
        EXPECT_EQ(removable[0]["diskNumber"].Int(), 1);
        EXPECT_EQ(removable[0]["label"].Str(), "CARD 01");
        if (force) {
            EXPECT_EQ(removable[1]["root"].Str(), "/dev/sdc");
        }
        // The mounted system disk is not offered as a local drive; it appears only under disks,
        // marked holdsSystem.
        EXPECT_EQ(drives["local"].size(), 0u);

        const JsonValue& disks = drives["disks"];
        ASSERT_EQ(disks.size(), 3u);
        EXPECT_EQ(disks[0]["name"].Str(), "sda");
        EXPECT_TRUE(disks[0]["holdsSystem"].Bool());
        // Hides the fixture's member of the same name in this loop; here card is the JSON of sdb.
        const JsonValue& card = disks[1];
        EXPECT_EQ(card["diskNumber"].Int(), 1);
        EXPECT_TRUE(card["removable"].Bool());
        EXPECT_TRUE(card["usb"].Bool());
        EXPECT_FALSE(card["holdsSystem"].Bool());
        EXPECT_EQ(card["sizeBytes"].Int(), int64_t{8} << 30);
        EXPECT_EQ(card["partitionCount"].Int(), 1);
        ASSERT_EQ(card["volumes"].size(), 1u);
        EXPECT_EQ(card["volumes"][0]["device"].Str(), "sdb1");
        EXPECT_EQ(card["volumes"][0]["mountPoint"].Str(), "/media/user/CARD 01");
        EXPECT_EQ(card["volumes"][0]["sizeBytes"].Int(), int64_t{70} << 20);
        EXPECT_EQ(disks[2]["sizeBytes"].Int(), 0);
    }
    // A stray word, an option given twice and an option without its value are usage errors, code
    // 2.
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"drives", "sdb"},
                                                  std::vector<std::string>{"drives", "--force", "--force"},
                                                  std::vector<std::string>{"drives", "--root"}}) {
        const toolstest::ToolRun run = Probe(wrong);
        EXPECT_EQ(run.exitCode, 2) << wrong.back();
        EXPECT_FALSE(run.err.empty());
    }
}

}  // namespace
