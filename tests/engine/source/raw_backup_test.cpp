// Raw backups: ".sd" files of chosen recordings that open again as sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string_view>

#include "engine/card/byte_order.h"
#include "engine/card/card_dates.h"
#include "engine/control/engine_messages.h"
#include "tests/engine/source/source_fixture.h"
#include "tests/support/file_size_limit.h"

namespace {

using sourcetest::CardEngine;
using synthetic::CardLayout;

// Each test writes a synthetic card, exports chosen recordings to an ".sd" file with
// ExportIndexRecords, waits for the end message and then judges the file by its raw bytes or by
// opening it as a source in a second engine. The records handed to an export are pointers obtained
// from the engine's own source, so they are used only while that engine lives with the source
// still open. Most checks on a written file come after StopEngine, when the run is over. The last
// test drives StartClipExport through the same messages and looks for a clip instead of a backup.
const std::string kDiskSource = "vtr2://" + std::to_string(sourcetest::kTestDisk);

// Messages posted until the end of the copy run (lParam of the end message, count of progress messages).
struct CopyOutcome {
    // Stays 0 when no end message came in time; WaitForCopyEnd has then already recorded a
    // failure.
    intptr_t end = 0;
    int progress = 0;
};

// Polls the message target until the end message turns up. TakeAll empties the target, so progress
// is summed over all polls, and a second call would not see the messages counted here.
CopyOutcome WaitForCopyEnd(platform::RecordingMessageTarget& messages) {
    CopyOutcome outcome;
    bool ended = false;
    const bool inTime = sourcetest::WaitUntil(
        [&] {
            // A batch is gone from the target once taken, so the loop works through all of it even
            // after the end message.
            for (const platform::WindowMessage& m : messages.TakeAll()) {
                if (m.message == engine::WM_ENGINE_TELEMETRY) ++outcome.progress;
                if (m.message == engine::WM_ENGINE_STREAM_END) {
                    outcome.end = m.lParam;
                    ended = true;
                }
            }
            return ended;
        },
        60'000);
    // ADD_FAILURE does not leave the function: the caller still gets an outcome and goes on to
    // stop its engine.
    if (!inTime) ADD_FAILURE() << "the copy did not end";
    return outcome;
}

// Reads through its own handle, apart from the engine's. A failed read only records a failure, and
// the result still has the asked length, so callers may index into it.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path, uint64_t offset, size_t length) {
    platform::RawDisk file;
    std::vector<uint8_t> bytes(length);
    EXPECT_TRUE(file.OpenFile(path, platform::DiskAccess::ReadOnly));
    EXPECT_TRUE(file.ReadAt(offset, bytes.data(), bytes.size())) << offset;
    return bytes;
}

// The values of one index entry, copied out so that listings of two engines can be compared after
// one of them is gone. The defaulted comparison covers all four fields.
struct Listed {
    uint32_t firstPage;
    uint32_t lastPage;
    std::time_t start;
    std::time_t end;
    bool operator==(const Listed&) const = default;
};

// Opens the source in an engine of its own, so nothing the exporting engine still holds can colour
// the result. A source whose index does not open gives an empty list.
std::vector<Listed> ListSource(const std::string& source) {
    engine::CQlpCtrl engine;
    engine.OpenSource(source.c_str());
    std::vector<Listed> listed;
    for (engine::IndexRecord* r = engine.source.OpenIndex(); r; r = engine.source.NextIndexRecord(r)) {
        listed.push_back({r->firstPage(), r->lastPage(), engine::LocalTimeFromDateBytes(r->startDate()),
                          engine::LocalTimeFromDateBytes(r->endDate())});
    }
    return listed;
}

// The same four values for records already at hand, in the order given, as the expected side of a
// comparison with ListSource. The records must still belong to an open source.
std::vector<Listed> ListRecords(const std::vector<engine::IndexRecord*>& records) {
    std::vector<Listed> listed;
    for (const engine::IndexRecord* r : records) {
        listed.push_back({r->firstPage(), r->lastPage(), engine::LocalTimeFromDateBytes(r->startDate()),
                          engine::LocalTimeFromDateBytes(r->endDate())});
    }
    return listed;
}

// Checks the layout of the file piece by piece and then as a whole. Index entry i lies at i * 512
// and its block at kBackupDataOffset + i * blockBytes, so the third recording has its entry at
// byte 1024 and its pages two blocks into the data.
TEST(RawBackup, CopiesThreeRecordingsThatOpenAgainWithTheSamePages) {
    for (CardLayout layout : {CardLayout::Pages64K, CardLayout::Pages16K1024}) {
        SCOPED_TRACE(int(layout));
        synthetic::CardRequest request = sourcetest::ThreeRecordings(layout);
        request.newest = synthetic::NewestRecording::NoRecord;  // one of them rebuilt from its pages
        CardEngine card(request);
        ASSERT_NE(card.Open(kDiskSource), nullptr);
        const std::vector<engine::IndexRecord*> records = card.Listing();
        ASSERT_EQ(records.size(), 3u);
        const auto output = card.folder / "copies" / "backup.sd";
        ASSERT_TRUE(card.engine->ExportIndexRecords(output.string(), records.data(), 3));
        EXPECT_EQ(WaitForCopyEnd(card.messages).end, engine::kCopyEndComplete);
        // The copy must already count as finished when its end message is seen, before StopEngine
        // is called.
        EXPECT_EQ(card.engine->source.copyActive.load(), 0);
        card.engine->StopEngine();
        EXPECT_EQ(card.engine->source.BackupOutput(), output);

        const engine::CardGeometry& geometry = card.card.geometry;
        const uint64_t blockBytes = engine::BlockBytes(geometry);
        const std::vector<uint8_t> header = ReadBytes(output, engine::kBackupHeaderSectorOffset, 512);
        EXPECT_EQ(engine::LoadLe32(header.data()), card.card.header.magic());
        for (size_t i = 0; i < 3; ++i) {
            const std::vector<uint8_t> index = ReadBytes(output, i * 512, 512);
            EXPECT_EQ(engine::LoadLe32(index.data()), records[i]->magic());
            EXPECT_EQ(engine::LoadBe32(&index[0x0C8]), records[i]->firstPage());
            const synthetic::WrittenRecording& written = card.card.recordings[i];
            // Both page numbers are inclusive, hence the + 1. Only the pages that were written are
            // compared, not the rest of the block.
            const uint32_t pages = written.lastPage - written.firstPage + 1;
            EXPECT_EQ(ReadBytes(output, engine::kBackupDataOffset + i * blockBytes, pages * geometry.pageBytes),
                      ReadBytes(card.image, written.dataOffset, pages * geometry.pageBytes));
        }
        // Reading the backup back ties the pieces together: index, header and data must agree well
        // enough for an engine to list the same pages and times, the rebuilt recording included.
        EXPECT_EQ(ListSource(output.string()), ListRecords(records));
    }
}

// Uses a zone hours away from UTC, so a start time that was converted on its way into the file
// would differ from startSeconds by hours.
TEST(RawBackup, WritesNewFormatTimesAsTheRecordersWallClock) {
    CardEngine card(sourcetest::ThreeRecordings(), "America/Los_Angeles");
    ASSERT_NE(card.Open(kDiskSource), nullptr);
    const std::vector<engine::IndexRecord*> records = card.Listing();
    const auto output = card.folder / "b.sd";
    ASSERT_TRUE(card.engine->ExportIndexRecords(output.string(), records.data(), 1));
    EXPECT_EQ(WaitForCopyEnd(card.messages).end, engine::kCopyEndComplete);
    card.engine->StopEngine();
    const std::vector<uint8_t> index = ReadBytes(output, 0, 512);
    // This time is stored little-endian, unlike the big-endian first page at 0x0C8 that the layout
    // test reads.
    EXPECT_EQ(engine::LoadLe32(&index[0x0CC]), uint32_t(card.card.recordings[0].startSeconds));
    // 0x1FC is 508, so the checksum fills the last four bytes of the 512-byte sector. An entry
    // changed for the backup needs its checksum computed anew.
    EXPECT_EQ(engine::LoadLe32(&index[0x1FC]), engine::SectorChecksum(index));
}

// Counts the progress messages of a single recording, so that exactly one run of steps is
// expected.
TEST(RawBackup, PostsProgressInStepsOfFiveOncePerStep) {
    synthetic::CardRequest request = sourcetest::ThreeRecordings(CardLayout::Pages16K1024);
    request.recordings.resize(1);
    request.recordings[0].seconds = 110;
    CardEngine card(request);
    const synthetic::WrittenRecording& written = card.card.recordings[0];
    // With fewer pages, one page could carry the progress across two steps at once, and the count
    // below would depend on the recording's length.
    ASSERT_GE(written.lastPage - written.firstPage, 90u) << "every step of 5 needs a page of its own";
    engine::IndexRecord* record = card.Open(kDiskSource);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(card.engine->ExportIndexRecords((card.folder / "b.sd").string(), &record, 1));
    const CopyOutcome outcome = WaitForCopyEnd(card.messages);
    EXPECT_EQ(outcome.end, engine::kCopyEndComplete);
    // Steps of 5 from 0 to 90 make 90 / 5 + 1 = 19 messages. A message per page would give at
    // least 91.
    EXPECT_EQ(outcome.progress, 19);  // 0, 5, ..., 90
}

// Limits the file size so that the copy breaks off in the second recording, then checks that the
// file still opens and lists the first one alone.
TEST(RawBackup, ReportsAFullDiskAndIndexesOnlyWhatWasCopied) {
    CardEngine card(sourcetest::ThreeRecordings());
    ASSERT_NE(card.Open(kDiskSource), nullptr);
    const std::vector<engine::IndexRecord*> records = card.Listing();
    const auto output = card.folder / "full.sd";
    const uint64_t blockBytes = engine::BlockBytes(card.card.geometry);
    CopyOutcome outcome;
    {
        // Room for the first recording's block only.
        testsupport::FileSizeLimit limit(engine::kBackupDataOffset + blockBytes + card.card.geometry.pageBytes / 2);
        ASSERT_TRUE(card.engine->ExportIndexRecords(output.string(), records.data(), 3));
        outcome = WaitForCopyEnd(card.messages);
        // The engine is stopped while the limit still stands, so whatever the run does to finish
        // the file happens under it too. The file is read back only after the limit has ended.
        card.engine->StopEngine();
    }
    EXPECT_EQ(outcome.end, engine::kCopyEndFailed);
    EXPECT_EQ(ListSource(output.string()), ListRecords({records[0]}));
}

// A digest of a file's bytes, to tell that a file was left exactly as it was.
size_t Digest(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string chunk(1 << 20, '\0');
    size_t digest = 0;
    // The last read usually comes up short and sets the fail state, but gcount still tells of its
    // bytes. A file of 2.5 MiB goes round three times, the third time with 512 KiB; the next read
    // gets nothing and ends the loop.
    while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0) {
        const size_t hash = std::hash<std::string_view>()(std::string_view(chunk.data(), size_t(in.gcount())));
        // Multiplying before mixing in the next hash makes the order of the chunks count.
        // std::hash is only sure to repeat its values within one run of the program, so digests
        // are compared but never stored.
        digest = digest * 1099511628211u ^ hash;
    }
    return digest;
}

// Bare file names, sorted because directory_iterator gives no fixed order. It throws when the
// folder does not exist, so callers also rely on the folder being there.
std::vector<std::filesystem::path> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) entries.push_back(entry.path().filename());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Exports to a name that is already taken: the backup goes to "reused_2.sd", BackupOutput reports
// that name rather than the requested one, and the older file keeps its bytes.
TEST(RawBackup, NeverReplacesAFileThatIsThere) {
    CardEngine card(sourcetest::ThreeRecordings());
    const auto folder = card.folder / "backups";
    std::filesystem::create_directories(folder);
    const auto output = folder / "reused.sd";
    synthetic::WriteRawBackup(sourcetest::ThreeRecordings(), output);
    const size_t before = Digest(output);
    engine::IndexRecord* record = card.Open(kDiskSource);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(card.engine->ExportIndexRecords(output.string(), &record, 1));
    EXPECT_EQ(WaitForCopyEnd(card.messages).end, engine::kCopyEndComplete);
    card.engine->StopEngine();
    EXPECT_EQ(card.engine->source.BackupOutput(), folder / "reused_2.sd");
    EXPECT_EQ(Digest(output), before);
    EXPECT_EQ(ListSource((folder / "reused_2.sd").string()), ListRecords({record}));
    // Nothing of the temporary name is left.
    EXPECT_EQ(FolderEntries(folder), (std::vector<std::filesystem::path>{"reused.sd", "reused_2.sd"}));
}

// The source is reached by its own name, by a symbolic link and by a hard link. The hard link is a
// full name of the same file with no link to resolve, so comparing resolved paths would not catch
// it.
TEST(RawBackup, RefusesToWriteOverItsOwnSource) {
    testsupport::ScopedEnv zone("TZ", "Europe/Berlin");
    testsupport::TempFolder folder;
    const auto source = folder / "self.sd";
    synthetic::WriteRawBackup(sourcetest::ThreeRecordings(), source);
    std::filesystem::create_symlink(source, folder / "link.sd");
    std::filesystem::create_hard_link(source, folder / "hard.sd");
    const size_t before = Digest(source);
    engine::CQlpCtrl engine;
    engine.OpenSource(source.string().c_str());
    engine::IndexRecord* record = engine.source.OpenIndex();
    ASSERT_NE(record, nullptr);
    for (const char* name : {"self.sd", "link.sd", "hard.sd"}) {
        EXPECT_FALSE(engine.ExportIndexRecords((folder / name).string(), &record, 1)) << name;
        // The refusal comes before a run starts, so there is no end message to wait for.
        EXPECT_EQ(engine.running.load(), 0);
    }
    engine.StopEngine();
    EXPECT_EQ(Digest(source), before);
    EXPECT_EQ(FolderEntries(folder.path()), (std::vector<std::filesystem::path>{"hard.sd", "link.sd", "self.sd"}));
}

// An engine on a raw backup file, with the recordings its index lists and the messages it posts.
struct BackupFileEngine {
    // The message target is set before the source is opened. The records point into this engine's
    // source and are good only until it opens another one or is destroyed.
    explicit BackupFileEngine(const std::filesystem::path& source) {
        engine.notifyWindow[0] = &messages;
        engine.OpenSource(source.string().c_str());
        for (engine::IndexRecord* r = engine.source.OpenIndex(); r; r = engine.source.NextIndexRecord(r))
            records.push_back(r);
    }

    // Declared before the engine, which keeps a pointer to it: members are destroyed in reverse
    // order, so the target outlives the engine.
    platform::RecordingMessageTarget messages;
    engine::CQlpCtrl engine;
    std::vector<engine::IndexRecord*> records;
};

// Cuts the source where the third recording's data begins, so two blocks are whole and the third
// is missing. The run ends as failed, yet the backup stays under its requested name with the two
// recordings it could copy.
TEST(RawBackup, ACutOffSourceGivesAnIncompleteBackupOfWhatItHolds) {
    testsupport::ScopedEnv zone("TZ", "Europe/Berlin");
    testsupport::TempFolder folder;
    const auto source = folder / "cut.sd";
    const synthetic::SyntheticCard written = synthetic::WriteRawBackup(sourcetest::ThreeRecordings(), source);
    // The file ends where the third recording's pages begin, a few pages into the second one's would do the same.
    std::filesystem::resize_file(source, written.recordings[2].dataOffset);
    BackupFileEngine opened(source);
    engine::CQlpCtrl& engine = opened.engine;
    platform::RecordingMessageTarget& messages = opened.messages;
    std::vector<engine::IndexRecord*>& records = opened.records;
    ASSERT_EQ(records.size(), 3u) << "the index still lists the recording whose pages are gone";
    const auto copy = folder / "copy.sd";
    ASSERT_TRUE(engine.ExportIndexRecords(copy.string(), records.data(), 3));
    EXPECT_EQ(WaitForCopyEnd(messages).end, engine::kCopyEndFailed);
    engine.StopEngine();
    EXPECT_EQ(engine.source.BackupOutput(), copy);
    EXPECT_EQ(ListSource(copy.string()), ListRecords({records[0], records[1]}));
    // Slot 2 covers bytes 1024 to 1535. An entry there would list a recording whose pages were
    // never copied.
    EXPECT_EQ(ReadBytes(copy, 2 * 512, 512), std::vector<uint8_t>(512, 0)) << "the third slot stays empty";
}

// The limit ends the file exactly where the header sector would begin, so that sector cannot be
// written. The export reports this by returning false, without starting a run.
TEST(RawBackup, FailsAndLeavesNothingWhenItsHeaderCannotBeWritten) {
    CardEngine card(sourcetest::ThreeRecordings());
    engine::IndexRecord* record = card.Open(kDiskSource);
    ASSERT_NE(record, nullptr);
    const auto folder = card.folder / "backups";
    {
        testsupport::FileSizeLimit limit(engine::kBackupHeaderSectorOffset);
        EXPECT_FALSE(card.engine->ExportIndexRecords((folder / "b.sd").string(), &record, 1));
    }
    EXPECT_EQ(card.engine->running.load(), 0);
    // The test does not create this folder itself, and listing it would throw if it were missing:
    // the folder is there, but holds neither a backup nor a temporary file.
    EXPECT_TRUE(FolderEntries(folder).empty());
}

TEST(RawBackup, CopiesFromARawBackup) {
    testsupport::ScopedEnv zone("TZ", "Europe/Berlin");
    testsupport::TempFolder folder;
    const auto source = folder / "first.sd";
    synthetic::WriteRawBackup(sourcetest::ThreeRecordings(CardLayout::Pages16K4096), source);
    BackupFileEngine opened(source);
    engine::CQlpCtrl& engine = opened.engine;
    platform::RecordingMessageTarget& messages = opened.messages;
    std::vector<engine::IndexRecord*>& records = opened.records;
    // After the reversal the first two records are the ones listed third and second. They are
    // handed over in that order, yet the copy must list the second before the third.
    std::reverse(records.begin(), records.end());
    const auto copy = folder / "second.sd";
    ASSERT_TRUE(engine.ExportIndexRecords(copy.string(), records.data(), 2));
    EXPECT_EQ(WaitForCopyEnd(messages).end, engine::kCopyEndComplete);
    engine.StopEngine();
    std::vector<Listed> expected = ListRecords({records[1], records[0]});
    EXPECT_EQ(ListSource(copy.string()), expected);
}

// Four refusals: an empty path, a count of zero, a record that is not the source's own, and an
// engine that is already running. None of them may leave a file behind.
TEST(RawBackup, IsRefusedWhileTheEngineRunsAndForBadArguments) {
    CardEngine card(sourcetest::ThreeRecordings());
    engine::IndexRecord* record = card.Open(kDiskSource);
    ASSERT_NE(record, nullptr);
    const auto output = card.folder / "never.sd";
    // A copy with the same contents at another address: a record is accepted for being one of the
    // source's entries, not for what it holds.
    engine::IndexRecord stranger = *record;
    engine::IndexRecord* strangerPointer = &stranger;
    EXPECT_FALSE(card.engine->ExportIndexRecords("", &record, 1));
    EXPECT_FALSE(card.engine->ExportIndexRecords(output.string(), &record, 0));
    EXPECT_FALSE(card.engine->ExportIndexRecords(output.string(), &strangerPointer, 1));
    ASSERT_TRUE(sourcetest::StartReader(*card.engine, nullptr, 0));
    EXPECT_FALSE(card.engine->ExportIndexRecords(output.string(), &record, 1));
    card.engine->StopEngine();
    EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace

namespace {

// A clip export runs the reader over a time range and hands the frames to the clip writers.
TEST(ClipExportRun, ReadsTheRangeIntoAClipAndEnds) {
    // The range is the whole second recording, taken from its index entry in local time, so the
    // export has frames to write and an end to reach.
    CardEngine card(sourcetest::ThreeRecordings());
    ASSERT_NE(card.Open(kDiskSource), nullptr);
    const std::vector<engine::IndexRecord*> records = card.Listing();
    engine::CQlpCtrl& engine = *card.engine;
    const auto folder = card.folder / "clips";
    engine::ClipExportOptions options;
    options.path = (folder / "clip.avi").string();
    options.folder = folder.string();
    options.record = records[1];
    options.rangeStart = int32_t(engine::LocalTimeFromDateBytes(records[1]->startDate()));
    options.rangeEnd = int32_t(engine::LocalTimeFromDateBytes(records[1]->endDate()));
    ASSERT_TRUE(engine.StartClipExport(options));
    const CopyOutcome outcome = WaitForCopyEnd(card.messages);
    EXPECT_EQ(outcome.end, engine::kCopyEndComplete);
    EXPECT_GT(outcome.progress, 0);
    EXPECT_EQ(engine.source.copyActive.load(), 0);
    engine.StopEngine();
    // Nothing was queued for playback, and the range's frames reached a clip.
    EXPECT_EQ(engine.videoQueue[0]->Count(), 0);
    bool clip = false;
    // Searches the whole card folder by extension, so the test does not depend on the name or
    // subfolder the clip was given.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(card.folder.path()))
        clip = clip || entry.path().extension() == ".avi";
    EXPECT_TRUE(clip);
}

}  // namespace
