// Listing the recordings of cards and raw backups.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>

#include "engine/card/card_dates.h"
#include "engine/card/card_geometry.h"
#include "engine/source/parallel_reads.h"
#include "tests/support/synthetic/index_copies.h"
#include "tests/engine/source/source_fixture.h"

namespace {

using sourcetest::CardEngine;
using synthetic::CardLayout;
using synthetic::CardRequest;
using synthetic::NewestRecording;

// Source strings name a disk by scheme and number. Tests that open a card image pass this one; two
// refusal cases below use the same scheme with numbers that must fail.
const std::string kDiskSource = "vtr2://" + std::to_string(sourcetest::kTestDisk);

// The common form to which a listed record and a written recording are both reduced, so that one
// comparison covers pages and times. Both page bounds are inclusive: pages 4..6 are three pages.
struct Span {
    uint32_t firstPage;
    uint32_t lastPage;
    // Both ends are local seconds. The two SpanOf overloads must convert the same moment to the
    // same value, or equal recordings would compare unequal.
    int32_t start;
    int32_t end;
    bool operator==(const Span&) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup and prints spans with it when an
// expectation fails, instead of raw bytes. It has to stay in the namespace of Span for that.
std::ostream& operator<<(std::ostream& out, const Span& s) {
    return out << "[" << s.firstPage << ".." << s.lastPage << " " << s.start << ".." << s.end << "]";
}

// The listed side of a comparison. The casts are explicit because brace initialization rejects a
// narrowing conversion.
Span SpanOf(const engine::IndexRecord& r) {
    return {r.firstPage(), r.lastPage(), int32_t(engine::LocalTimeFromDateBytes(r.startDate())),
            int32_t(engine::LocalTimeFromDateBytes(r.endDate()))};
}

// The expected side, taken from what the synthetic writer reports to have written and not from
// anything the engine read.
Span SpanOf(const synthetic::WrittenRecording& r) {
    return {r.firstPage, r.lastPage, sourcetest::LocalSeconds(r.startSeconds), sourcetest::LocalSeconds(r.endSeconds)};
}

// A record built from page trailers ends at the date of its last page, which is not later than its last frame.
void ExpectRebuiltSpan(const engine::IndexRecord& record, const synthetic::WrittenRecording& written) {
    const Span span = SpanOf(record);
    const Span expected = SpanOf(written);
    EXPECT_EQ(span.firstPage, expected.firstPage);
    EXPECT_EQ(span.lastPage, expected.lastPage);
    EXPECT_EQ(span.start, expected.start);
    // The end is only bounded, not compared: any date from the written start up to the written end
    // passes, so a whole-span comparison would be too strict for rebuilt records.
    EXPECT_GE(span.end, expected.start);
    EXPECT_LE(span.end, expected.end);
}

// Keeps the order of the list, so comparing two results checks the order of the recordings as well
// as their contents. The pointers must not be null.
std::vector<Span> Spans(const std::vector<engine::IndexRecord*>& list) {
    std::vector<Span> spans;
    for (const engine::IndexRecord* r : list) spans.push_back(SpanOf(*r));
    return spans;
}

TEST(IndexListing, ListsRecordingsInStartOrderOnEveryLayout) {
    for (CardLayout layout : {CardLayout::Pages64K, CardLayout::Pages16K1024, CardLayout::Pages16K4096}) {
        SCOPED_TRACE(int(layout));
        CardEngine card(sourcetest::ThreeRecordings(layout));
        ASSERT_NE(card.Open(kDiskSource), nullptr);
        const auto& written = card.card.recordings;
        const std::vector<Span> expected{SpanOf(written[0]), SpanOf(written[1]), SpanOf(written[2])};
        EXPECT_EQ(Spans(card.Listing()), expected);
        // Records point back at the source that lists them, and the expected address is that of
        // this engine's own member, not of a copy.
        for (const engine::IndexRecord* r : card.Listing()) EXPECT_EQ(r->reader, &card.engine->source);
    }
}

TEST(IndexListing, SortsARawBackupByStartTime) {
    // The zone is set before anything is written or read, because the expected and the listed
    // times both go through local time.
    testsupport::ScopedEnv zone("TZ", "Asia/Tokyo");
    testsupport::TempFolder folder;
    CardRequest request = sourcetest::ThreeRecordings(CardLayout::Pages16K1024);
    // Swapping the first and third start makes the slots run from latest to earliest, so a listing
    // in slot order would fail and the expected order is 2, 1, 0.
    std::swap(request.recordings[0].start, request.recordings[2].start);
    const synthetic::SyntheticCard written = synthetic::WriteRawBackup(request, folder / "b.sd");
    engine::CQlpCtrl engine;
    // The path string is a temporary that lives until the end of this statement, so the pointer is
    // valid during the call only.
    engine.OpenSource((folder / "b.sd").string().c_str());
    std::vector<Span> spans;
    // A walk begins with the record OpenIndex returns, passes each record back to get the one
    // after it, and ends at null. An empty list would end it before the first step.
    for (engine::IndexRecord* r = engine.source.OpenIndex(); r; r = engine.source.NextIndexRecord(r))
        spans.push_back(SpanOf(*r));
    const auto& w = written.recordings;
    EXPECT_EQ(spans, (std::vector<Span>{SpanOf(w[2]), SpanOf(w[1]), SpanOf(w[0])}));
}

// The slots of a card are a ring: the list is in start order however the starts lie in the slots, recordings of
// equal starts in slot order.
TEST(IndexListing, ListsInStartOrderWhateverTheOrderOfTheSlots) {
    struct Case {
        const char* name;
        std::vector<int> starts;  // minutes of each slot's recording
    };
    // Ties keep slot order: starts 10, 20, 30, 10 must list slots 0, 3, 1, 2, and starts 10, 10,
    // 0, 10 must list slots 2, 0, 1, 3. The overlapping runs 10, 30, 0, 20 give 2, 0, 3, 1, which
    // no rotation of the slots can produce.
    const Case cases[] = {
        {"in order", {0, 10, 20, 30}},
        {"wrapped", {20, 30, 0, 10}},
        {"wrapped onto an equal start", {10, 20, 30, 10}},
        {"equal starts", {10, 10, 0, 10}},
        {"out of order", {30, 0, 20, 10}},
        {"two runs that overlap", {10, 30, 0, 20}},
    };
    testsupport::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardRequest request = sourcetest::ThreeRecordings(CardLayout::Pages16K1024);
        // Grows the three recordings to four by copying the first one. The copied start does not
        // matter, since the next line sets the start of each slot.
        request.recordings.resize(c.starts.size(), request.recordings[0]);
        // Minutes become seconds on a fixed base: slot 1 of the first case starts at 1'709'634'030
        // + 10 * 60 = 1'709'634'630.
        for (size_t i = 0; i < c.starts.size(); ++i) request.recordings[i].start = 1'709'634'030 + c.starts[i] * 60;
        const synthetic::SyntheticCard written = synthetic::WriteRawBackup(request, folder / "b.sd");
        // The engine lives for one case only, so it is destroyed before the next case writes the
        // same file again.
        engine::CQlpCtrl engine;
        engine.OpenSource((folder / "b.sd").string().c_str());
        // First pages are compared instead of times, because recordings of equal starts could not
        // be told apart by their start.
        std::vector<uint32_t> listed;
        for (engine::IndexRecord* r = engine.source.OpenIndex(); r; r = engine.source.NextIndexRecord(r))
            listed.push_back(r->firstPage());
        std::vector<size_t> order(c.starts.size());
        std::iota(order.begin(), order.end(), size_t{0});
        // Sorts slot numbers, not recordings. The sort has to be stable, as the lower slot must
        // come first when two starts are equal.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return c.starts[a] < c.starts[b]; });
        std::vector<uint32_t> expected;
        for (size_t i : order) expected.push_back(written.recordings[i].firstPage);
        EXPECT_EQ(listed, expected);
    }
}

TEST(IndexListing, CompletesTheNewestRecordingFromItsPages) {
    struct Case {
        CardLayout layout;
        NewestRecording newest;
    };
    // Each of the two layouts is tried with both states of the newest recording, and the
    // expectations below are the same for the four cases.
    for (const Case& c : {Case{CardLayout::Pages64K, NewestRecording::OpenRecord},
                          Case{CardLayout::Pages64K, NewestRecording::NoRecord},
                          Case{CardLayout::Pages16K1024, NewestRecording::OpenRecord},
                          Case{CardLayout::Pages16K1024, NewestRecording::NoRecord}}) {
        // Packs both values into one number for the failure message: layout value 1 with newest
        // value 2 would show as 12.
        SCOPED_TRACE(int(c.layout) * 10 + int(c.newest));
        CardRequest request = sourcetest::ThreeRecordings(c.layout);
        request.newest = c.newest;
        CardEngine card(request);
        ASSERT_NE(card.Open(kDiskSource), nullptr);
        const std::vector<engine::IndexRecord*> list = card.Listing();
        // A fatal check, because the lines below index the list up to element 2.
        ASSERT_EQ(list.size(), 3u);
        const auto& written = card.card.recordings;
        EXPECT_EQ(SpanOf(*list[0]), SpanOf(written[0]));
        EXPECT_EQ(SpanOf(*list[1]), SpanOf(written[1]));
        // The first two records come complete from the index and must match exactly; only the
        // third is rebuilt and gets the looser check on its end.
        ExpectRebuiltSpan(*list[2], written[2]);
        EXPECT_EQ(list[2]->rebuilt(), 1);
        // Block sequences count from 1 here, so the third recording has 3 even when the index
        // holds no record of it.
        EXPECT_EQ(list[2]->blockSeq(), 3u);
        // The rebuilt record plays the newest recording's own block.
        EXPECT_EQ(list[2]->dataOffset, written[2].dataOffset);
    }
}

TEST(IndexListing, AnEmptyIndexOpensWithTheRecordingFoundInBlockZero) {
    CardRequest request;
    request.recordings.push_back(synthetic::RecordingRequest{});
    // The only recording gets no index record, so there is no earlier record from which its block
    // or sequence could be derived.
    request.newest = NewestRecording::NoRecord;
    CardEngine card(request);
    ASSERT_NE(card.Open(kDiskSource), nullptr);
    const std::vector<engine::IndexRecord*> list = card.Listing();
    ASSERT_EQ(list.size(), 1u);
    // With nothing to continue from, the sequence starts at 1.
    EXPECT_EQ(list[0]->blockSeq(), 1u);
    EXPECT_EQ(list[0]->rebuilt(), 1);
    ExpectRebuiltSpan(*list[0], card.card.recordings[0]);
}

TEST(IndexListing, TheNewestRecordingWrappedOntoTheOldestCutsItsStart) {
    CardRequest request = sourcetest::ThreeRecordings();
    request.recordings[0].seconds = 8;  // longer than the newest, so part of it survives
    // Events the recorder did not keep: a kept block is never written over.
    request.recordings[0].events = {{1, 1, false}, {7, 2, false}};
    // Starts two minutes after the third recording, which makes it the last in the list although
    // its pages lie in the block of the first.
    request.recordings.push_back(sourcetest::Recording(request.recordings[2].start + 120, 2));
    request.newestWrapsOntoOldest = true;
    CardEngine card(request);
    ASSERT_NE(card.Open(kDiskSource), nullptr);
    const std::vector<engine::IndexRecord*> list = card.Listing();
    ASSERT_EQ(list.size(), 4u);
    const auto& written = card.card.recordings;
    const engine::IndexRecord& oldest = *list[0];
    // The oldest now begins at its first page after the newest one's pages.
    const uint32_t newestPages = written[3].lastPage - written[3].firstPage + 1;
    // Page numbers are kept, so the first page and the data offset move by the same number of
    // pages. If the newest wrote 2 pages over an oldest of pages 1..5, the oldest is listed as
    // 3..5 and its data begins two page sizes further on.
    EXPECT_EQ(oldest.firstPage(), written[0].firstPage + newestPages);
    EXPECT_EQ(oldest.lastPage(), written[0].lastPage);
    EXPECT_EQ(oldest.dataOffset, written[0].dataOffset + newestPages * card.card.geometry.pageBytes);
    // Its early event went with the overwritten pages; the later one stays.
    EXPECT_EQ(oldest.event(0).type, 0);
    // Events keep their places: the one at second 1 leaves an empty entry 0 behind, and the one at
    // second 7 is still entry 1 with its type 2.
    EXPECT_EQ(oldest.event(1).type, 2);
    ExpectRebuiltSpan(*list[3], written[3]);
    // The newest takes over the start of the block, which is where the oldest recording's data
    // used to begin.
    EXPECT_EQ(list[3]->dataOffset, written[0].dataOffset);
}

TEST(IndexListing, AnOldestRecordingOverwrittenWholeIsDropped) {
    CardRequest request = sourcetest::ThreeRecordings();
    // Blocks of two pages are small enough for a short recording to cover one completely.
    request.pagesPerBlock = 2;
    request.recordings[0].seconds = 1;
    // Long enough to fill every page of the block.
    request.recordings.push_back(sourcetest::Recording(request.recordings[2].start + 120, 6));
    request.newestWrapsOntoOldest = true;
    CardEngine card(request);
    const auto& written = card.card.recordings;
    // A precondition of the test. If the newest filled only one of the two pages, the oldest could
    // be cut instead of dropped and the count below would be wrong for another reason.
    ASSERT_EQ(written[3].lastPage - written[3].firstPage + 1, 2u) << "the newest must fill its block";
    ASSERT_NE(card.Open(kDiskSource), nullptr);
    const std::vector<engine::IndexRecord*> list = card.Listing();
    // Four recordings were requested, and the first one no longer has any page of its own.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(SpanOf(*list[0]), SpanOf(written[1]));
    EXPECT_EQ(SpanOf(*list[1]), SpanOf(written[2]));
    ExpectRebuiltSpan(*list[2], written[3]);
}

TEST(IndexListing, KeepsForeignStampsAndZeroTimesOut) {
    CardRequest request = sourcetest::ThreeRecordings();
    // The first two recordings each carry one reason to be left out, so neither reason hides the
    // other; the third carries none and must be the only one listed.
    request.recordings[0].indexStamp = request.formatStamp + 5;
    request.recordings[1].zeroTimes = true;
    CardEngine card(request);
    ASSERT_NE(card.Open(kDiskSource), nullptr);
    const std::vector<engine::IndexRecord*> list = card.Listing();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(SpanOf(*list[0]), SpanOf(card.card.recordings[2]));
}

// A large index is parsed by several threads side by side; a record magic of a 16-KiB layout still sets the
// geometry of every record after it, whichever thread parses them.
TEST(IndexListing, ARecordMagicOfALegacyLayoutSetsTheGeometryOfEveryRecordAfterIt) {
    // An index record takes one sector, so this many slots fill three read chunks and the magic in
    // the first chunk has to affect records of the later ones.
    constexpr uint32_t kSlots = 3 * engine::kReadChunkBytes / engine::kSectorBytes;
    CardRequest request;
    request.pagesPerBlock = 2;
    request.blockCount = kSlots;
    request.recordings.push_back(sourcetest::Recording(1'709'634'030, 3));
    CardEngine card(request);
    // The single written recording serves as the pattern for the whole index, so a long list is
    // obtained from a request for one recording.
    synthetic::WriteIndexCopies(card.image, *card.card.recordings[0].indexRecord, kSlots, 1'709'634'030, 10);
    platform::RawDisk writer;
    ASSERT_TRUE(writer.OpenFile(card.image, platform::DiskAccess::ReadWrite));
    std::array<uint8_t, 4> magic{};
    engine::StoreLe32(magic.data(), engine::kIndexMagic16K4096);
    // Replaces only the first four bytes of the record in slot 1, in the first index copy, which
    // is the one the list comes from.
    ASSERT_TRUE(writer.WriteAt(engine::kFirstIndexOffset + engine::kSectorBytes, magic.data(), magic.size()));
    writer.Close();

    ASSERT_NE(card.Open(kDiskSource), nullptr);
    const std::vector<engine::IndexRecord*> list = card.Listing();
    EXPECT_EQ(list.size(), kSlots);
    for (const engine::IndexRecord* r : list) {
        // A record's position is a byte offset on the card. One sector past the start of the index
        // is slot 1.
        const uint64_t slot = (r->recordPos - engine::kFirstIndexOffset) / engine::kSectorBytes;
        // The record with the magic already uses the new geometry. From slot 1 on a block is 4096
        // * 16 KiB = 64 MiB, so slot 2 begins 128 MiB into the data area; slot 0 begins at its
        // start with either block size.
        const uint64_t blockBytes = slot == 0 ? 2 * 0x10000 : 4096 * 0x4000;
        // Fatal, so that a wrong geometry is reported once and not for thousands of slots.
        ASSERT_EQ(r->dataOffset, engine::kDataAreaOffset + slot * blockBytes) << slot;
    }
}

// A card whose index mixes layouts: its newest recordings lie in the first slots, 64-KiB pages in blocks of 512 KiB,
// and an older one further on carries a 16-KiB record magic, which sets the geometry of every slot after it and so
// the geometry the block being written is scanned with. That block, the slot after the newest record's, is still
// found, wherever the magic lies in an index of several chunks.
TEST(IndexListing, TheNewestRecordingIsFoundOnACardWhoseIndexMixesLayouts) {
    constexpr uint32_t kChunkSlots = engine::kReadChunkBytes / engine::kSectorBytes;
    constexpr uint32_t kSlots = 3 * kChunkSlots;
    struct Case {
        const char* name;
        // Index slot that receives the 16-KiB record in both copies.
        uint32_t magicSlot;
    };
    // The magic has to lie beyond slot 3: slots 0 to 2 hold the older recordings, and slot 3
    // belongs to the block being written, which has no record.
    const Case cases[] = {{"first chunk", 5}, {"middle chunk", kChunkSlots + 5}, {"last slot", kSlots - 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardRequest request = sourcetest::ThreeRecordings();
        request.pagesPerBlock = 8;
        request.blockCount = kSlots;
        // Starting at 100 leaves lower page numbers free for the oldest recording, which gets
        // pages 1 and 2 below.
        request.firstPageSequence = 100;
        CardEngine card(request);
        const auto& older = card.card.recordings;

        // The recording being written, on 16-KiB pages, continuing the newest one's pages, in the slot after it.
        CardRequest newestRequest = sourcetest::ThreeRecordings(CardLayout::Pages16K1024);
        newestRequest.recordings = {sourcetest::Recording(older[2].startSeconds + 120, 3)};
        // The page numbers go on without a gap, so the pages read as the continuation of the
        // card's newest listed recording.
        newestRequest.firstPageSequence = older[2].lastPage + 1;
        newestRequest.newest = NewestRecording::NoRecord;
        // This second image only supplies 16-KiB pages; they are read back and copied into the
        // block of the card under test.
        const synthetic::SyntheticCard newest = synthetic::WriteCardImage(newestRequest, card.folder / "newest.img");
        const synthetic::WrittenRecording& written = newest.recordings[0];
        // The page range is inclusive, hence the 1: three pages of 16 KiB would need 49152 bytes.
        std::vector<uint8_t> pages((written.lastPage - written.firstPage + 1) * newest.geometry.pageBytes);
        platform::RawDisk reader;
        ASSERT_TRUE(reader.OpenFile(card.folder / "newest.img", platform::DiskAccess::ReadOnly));
        ASSERT_TRUE(reader.ReadAt(written.dataOffset, pages.data(), pages.size()));
        // Slot 3 is placed with the block size of the 16-KiB layout, not that of the card's own
        // 64-KiB pages. With 1024 pages to a block it begins 3 * 16 MiB = 48 MiB into the data,
        // where blocks of 512 KiB would put it at 1.5 MiB.
        const uint64_t newestBlock = card.card.dataStart + 3 * engine::BlockBytes(newest.geometry);

        // The oldest recording, on 16-KiB pages, its dates as such cards store them.
        engine::IndexRecord oldest = *older[0].indexRecord;
        oldest.setMagic(engine::kIndexMagic16K1024);
        oldest.setFirstPage(1);
        oldest.setLastPage(2);
        // Begins an hour before the first recording and ends three seconds later, so it must lead
        // the list although its slot comes after the others.
        oldest.setStartDate(engine::DateBytesFromNewFormat(uint32_t(older[0].startSeconds - 3600)));
        oldest.setEndDate(engine::DateBytesFromNewFormat(uint32_t(older[0].startSeconds - 3597)));
        const engine::SectorBytes oldestBytes = oldest.ToCardBytes();

        platform::RawDisk writer;
        ASSERT_TRUE(writer.OpenFile(card.image, platform::DiskAccess::ReadWrite));
        ASSERT_TRUE(writer.WriteAt(newestBlock, pages.data(), pages.size()));
        for (const uint64_t copy : {engine::kFirstIndexOffset, engine::kSecondIndexOffset}) {
            const uint64_t at = copy + c.magicSlot * engine::kSectorBytes;
            ASSERT_TRUE(writer.WriteAt(at, oldestBytes.data(), oldestBytes.size()));
        }
        writer.Close();

        ASSERT_NE(card.Open(kDiskSource), nullptr);
        const std::vector<engine::IndexRecord*> list = card.Listing();
        ASSERT_EQ(list.size(), 5u);
        // The position shows that the first entry is the record from the magic's slot, moved to
        // the front by its start time.
        EXPECT_EQ(list[0]->recordPos, engine::kFirstIndexOffset + c.magicSlot * engine::kSectorBytes);
        // The three older recordings follow the oldest one, hence the shift by one.
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(SpanOf(*list[k + 1]), SpanOf(older[k]));
        ExpectRebuiltSpan(*list[4], written);
        EXPECT_EQ(list[4]->blockSeq(), older[2].indexRecord->blockSeq() + 1);
        EXPECT_EQ(list[4]->dataOffset, newestBlock);
    }
}

TEST(IndexListing, WalkingEndsAtTheLastRecordAndForRecordsOfAnotherSource) {
    CardEngine card(sourcetest::ThreeRecordings());
    ASSERT_NE(card.Open(kDiskSource), nullptr);
    const std::vector<engine::IndexRecord*> list = card.Listing();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(card.engine->source.NextIndexRecord(list[2]), nullptr);
    // The copy equals a listed record but lies at another address, so a walk must not continue
    // from it as if it were the listed one.
    engine::IndexRecord stranger = *list[0];
    EXPECT_EQ(card.engine->source.NextIndexRecord(&stranger), nullptr);
    // A walk may start anywhere.
    EXPECT_EQ(card.engine->source.NextIndexRecord(list[0]), list[1]);
}

// Replaces a range of an existing file with one repeated byte, zero by default. A failed assertion
// returns from this helper only: the calling test is marked as failed but goes on.
void Overwrite(const std::filesystem::path& file, uint64_t offset, size_t count, uint8_t value = 0) {
    platform::RawDisk writer;
    ASSERT_TRUE(writer.OpenFile(file, platform::DiskAccess::ReadWrite));
    const std::vector<uint8_t> bytes(count, value);
    ASSERT_TRUE(writer.WriteAt(offset, bytes.data(), bytes.size()));
}

// Every source that lists nothing says why, so that the windows can tell the user.
TEST(IndexListing, RefusesSourcesItCannotReadAndSaysWhy) {
    using engine::OpenFailure;
    testsupport::TempFolder folder;
    const auto primaryHeader = engine::LayoutBase(0) + engine::kPrimaryHeaderOffset;
    // Writes an intact backup for a case to damage. Each case passes its own file name, so the
    // damage of one does not reach another.
    const auto backup = [&](const char* name) {
        const auto path = folder / name;
        synthetic::WriteRawBackup(sourcetest::ThreeRecordings(), path);
        return path;
    };
    struct Case {
        const char* name;
        // Runs after the card is made and before it is opened, so it can damage the image first.
        // Cases that open something else ignore the card.
        std::function<std::string(sourcetest::CardEngine&)> prepare;  // returns the source string
        OpenFailure failure;
    };
    const Case cases[] = {
        {"missing file", [&](auto&) { return (folder / "missing.sd").string(); }, OpenFailure::NoSuchSource},
        {"unregistered disk", [](auto&) { return std::string("vtr2://9"); }, OpenFailure::NoSuchSource},
        {"disk number out of range", [](auto&) { return std::string("vtr2://123456"); }, OpenFailure::NoSuchSource},
        {"stream", [](auto&) { return std::string("http://example.com/live"); }, OpenFailure::NotACard},
        {"backup without a header sector",
         [&](auto&) {
             const auto path = backup("junk.sd");
             Overwrite(path, engine::kBackupHeaderSectorOffset, engine::kSectorBytes);
             return path.string();
         },
         OpenFailure::NotACard},
        {"disk without a card header",
         [&](sourcetest::CardEngine& card) {
             // The whole header sector becomes zero, so the disk is not recognized as a card at
             // all, unlike the next case, where most of the header survives.
             Overwrite(card.image, primaryHeader, engine::kSectorBytes);
             return kDiskSource;
         },
         OpenFailure::NotACard},
        {"card header with a broken checksum",
         [&](sourcetest::CardEngine& card) {
             // Only bytes 0x100 to 0x103 of the header change, so it is still recognized as a card
             // header but fails its checksum.
             Overwrite(card.image, primaryHeader + 0x100, 4, 0xA5);
             return kDiskSource;
         },
         OpenFailure::UnreadableHeader},
        {"backup cut short inside its index",
         [&](auto&) {
             const auto path = backup("short.sd");
             // The header sector is kept and the file ends right behind it, so the failure has to
             // come from the index and not from a missing header.
             std::filesystem::resize_file(path, engine::kBackupHeaderSectorOffset + engine::kSectorBytes);
             return path.string();
         },
         OpenFailure::UnreadableIndex},
        // The list comes from the first copy, but a card whose second one cannot be read is not opened either.
        {"card cut short inside its first index copy",
         [&](sourcetest::CardEngine& card) {
             std::filesystem::resize_file(card.image, engine::kFirstIndexOffset + engine::kSectorBytes);
             return kDiskSource;
         },
         OpenFailure::UnreadableIndex},
        {"card cut short inside its second index copy",
         [&](sourcetest::CardEngine& card) {
             // The first copy stays whole and one sector of the second is left, so only reading
             // both copies reveals the damage.
             std::filesystem::resize_file(card.image, engine::kSecondIndexOffset + engine::kSectorBytes);
             return kDiskSource;
         },
         OpenFailure::UnreadableIndex},
        {"backup with an empty index",
         [&](auto&) {
             const auto path = backup("empty.sd");
             // Clears what lies before the header sector and keeps that sector, so the file is
             // accepted as a backup but has nothing to list.
             Overwrite(path, 0, engine::kBackupHeaderSectorOffset);
             return path.string();
         },
         OpenFailure::NoRecordings},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new card for each case, so no case sees an image damaged by an earlier one.
        CardEngine card(sourcetest::ThreeRecordings());
        // The string returned by prepare lives until this statement ends, which covers the whole
        // call.
        const engine::OpenResult opened = card.engine->OpenAndList(c.prepare(card).c_str(), 0);
        EXPECT_EQ(opened.first, nullptr);
        EXPECT_EQ(opened.failure, c.failure);
        // A refused source must not be left open.
        EXPECT_FALSE(card.engine->source.IsOpen());
    }
    // A card whose recording is gone from the index and from its block.
    CardEngine empty(sourcetest::ThreeRecordings());
    // The blocks have to be cleared too: with only the index gone, the newest recording would be
    // found by its pages and listed as a rebuilt record.
    Overwrite(empty.image, empty.card.dataStart, size_t(empty.card.sizeBytes - empty.card.dataStart));
    Overwrite(empty.image, engine::LayoutBase(0) + engine::kFirstIndexOffset,
              empty.card.header.blockCount() * engine::kSectorBytes);
    EXPECT_EQ(empty.engine->OpenAndList(kDiskSource.c_str(), 0).failure, OpenFailure::NoRecordings);
    // And one that lists its recordings.
    CardEngine listed(sourcetest::ThreeRecordings());
    // The counterpart to the refusals: the same kind of card, left undamaged, must open with no
    // failure.
    const engine::OpenResult opened = listed.engine->OpenAndList(kDiskSource.c_str(), 0);
    EXPECT_NE(opened.first, nullptr);
    EXPECT_EQ(opened.failure, OpenFailure::None);
}

TEST(IndexListing, OpensRawBackupsAndTsFiles) {
    testsupport::ScopedEnv zone("TZ", "America/New_York");
    testsupport::TempFolder folder;
    // Both names get the same raw backup contents, so only the file extension differs between
    // them.
    for (const char* name : {"backup.sd", "backup.ts"}) {
        for (CardLayout layout : {CardLayout::Pages64K, CardLayout::Pages16K4096}) {
            const auto path = folder / name;
            const synthetic::SyntheticCard written =
                synthetic::WriteRawBackup(sourcetest::ThreeRecordings(layout), path);
            // Destroyed at the end of each pass, before the next layout is written over the same
            // path.
            engine::CQlpCtrl engine;
            engine.OpenSource(path.string().c_str());
            std::vector<Span> spans;
            for (engine::IndexRecord* r = engine.source.OpenIndex(); r; r = engine.source.NextIndexRecord(r))
                spans.push_back(SpanOf(*r));
            std::vector<Span> expected;
            // The writing order serves as the expected order because these three recordings are
            // already written in start order.
            for (const auto& r : written.recordings) expected.push_back(SpanOf(r));
            EXPECT_EQ(spans, expected) << name;
        }
    }
}

}  // namespace
