// Card index files (".idx"): the index in a file, the data blocks in the card's raw data files.
#include <gtest/gtest.h>

#include "engine/card/card_dates.h"
#include "tests/engine/source/source_fixture.h"

namespace {

using sourcetest::CardEngine;
using sourcetest::QueueConsumer;

// An index file and a "DCIM" folder with one raw data file, made from the card image of `card`.
struct IndexFileCard {
    // The path given to OpenSource; it lies beside the "DCIM" folder, not in it.
    std::filesystem::path indexFile;
    // Holds only data blocks, from its first byte on. The tests delete, move or link it to see
    // what the reader does without it.
    std::filesystem::path rawFile;
};

// Splits the card image in two: the index goes into the index file twice, the blocks of the
// recordings go into the raw data file. Failures are recorded without stopping, so the paths come
// back either way.
IndexFileCard WriteIndexFileCard(const CardEngine& card) {
    const std::filesystem::path root = card.folder / "volume";
    std::filesystem::create_directories(root / "DCIM");
    IndexFileCard made{root / "card.idx", root / "DCIM" / "00000001.raw"};
    platform::RawDisk image;
    EXPECT_TRUE(image.OpenFile(card.image, platform::DiskAccess::ReadOnly));
    // One 512-byte entry for each block of the card, used or not. The cast keeps the product in 64
    // bits.
    const uint64_t indexBytes = uint64_t(card.card.header.blockCount()) * 512;
    std::vector<uint8_t> index(indexBytes);
    EXPECT_TRUE(image.ReadAt(engine::kFirstIndexOffset, index.data(), index.size()));

    platform::RawDisk indexFile;
    EXPECT_TRUE(indexFile.OpenFile(made.indexFile, platform::DiskAccess::ReadWriteCreate));
    // The file has to exist before it can be resized, so it is opened with create first. Growing
    // it leaves zeros beyond the entries written below, with room for 0x10000 entries, or 32 MiB,
    // from the second index on.
    std::filesystem::resize_file(made.indexFile, engine::kSecondIndexOffset + 0x10000 * 512);
    EXPECT_TRUE(indexFile.WriteAt(engine::kIndexFileIndexOffset, index.data(), index.size()));
    EXPECT_TRUE(indexFile.WriteAt(engine::kSecondIndexOffset, index.data(), index.size()));

    const uint64_t dataBytes = card.card.recordings.size() * engine::BlockBytes(card.card.geometry);
    std::vector<uint8_t> data(dataBytes);
    EXPECT_TRUE(image.ReadAt(card.card.dataStart, data.data(), data.size()));
    platform::RawDisk rawFile;
    EXPECT_TRUE(rawFile.OpenFile(made.rawFile, platform::DiskAccess::ReadWriteCreate));
    // Block 0 of the card lands at offset 0, so recording i starts at i * BlockBytes in the raw
    // data file, without the image's dataStart.
    EXPECT_TRUE(rawFile.WriteAt(0, data.data(), data.size()));
    return made;
}

// The disk number has to be in sourceHost before OpenIndex runs; without it the index does not
// open, as NeedsTheDiskOfItsCard shows. The result is null on failure and otherwise belongs to the
// engine's source.
engine::IndexRecord* OpenIndexFile(CardEngine& card, const std::filesystem::path& indexFile) {
    card.engine->OpenSource(indexFile.string().c_str());
    card.engine->sourceHost = std::to_string(sourcetest::kTestDisk);
    return card.engine->source.OpenIndex();
}

// Checks the listing against the card and then plays it through, so the page numbers of the index
// must lead to the right places in the raw data file.
TEST(CardIndexFile, ListsAndPlaysTheRecordingsOfTheRawDataFile) {
    CardEngine card(sourcetest::ThreeRecordings());
    const IndexFileCard files = WriteIndexFileCard(card);
    ASSERT_NE(OpenIndexFile(card, files.indexFile), nullptr);
    EXPECT_EQ(card.engine->source.rawFileMode, 2);
    const std::vector<engine::IndexRecord*> list = card.Listing();
    ASSERT_EQ(list.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(list[i]->firstPage(), card.card.recordings[i].firstPage);

    ASSERT_TRUE(sourcetest::StartReader(*card.engine, nullptr, 0));
    QueueConsumer consumer(*card.engine, false);
    ASSERT_TRUE(consumer.WaitForEnd(20000));
    const sourcetest::FrameCounts counts = sourcetest::CountFrames(card.card);
    int frames = 0;
    // The queue also carries trailer and end records, so only the two frame types are counted;
    // each match adds 1.
    for (const sourcetest::Taken& t : consumer.Video(0))
        frames += t.type == engine::kPacketKeyFrame || t.type == engine::kPacketFrame;
    EXPECT_EQ(frames, counts.keyFrames[0] + counts.otherFrames[0]);
}

// Reading never writes to a card: a missing raw data file is not created, the pages are simply not there.
TEST(CardIndexFile, LeavesAMissingRawDataFileMissing) {
    CardEngine card(sourcetest::ThreeRecordings());
    const IndexFileCard files = WriteIndexFileCard(card);
    std::filesystem::remove(files.rawFile);
    ASSERT_NE(OpenIndexFile(card, files.indexFile), nullptr);
    EXPECT_EQ(card.engine->source.rawFileMode, -1);
    ASSERT_TRUE(sourcetest::StartReader(*card.engine, nullptr, 0));
    QueueConsumer consumer(*card.engine, false);
    ASSERT_TRUE(consumer.WaitForEnd(20000));
    card.engine->StopEngine();
    EXPECT_EQ(card.engine->bytesRead[0].load(), 0);
    // An open that creates missing files would show up here as an empty raw data file in the
    // folder.
    EXPECT_TRUE(std::filesystem::is_empty(files.rawFile.parent_path()));
}

// Links lead nowhere off the card: a raw data file or a "dcim" folder that is a link to elsewhere is not read.
TEST(CardIndexFile, ReadsNoRawDataThroughALinkOutOfTheCard) {
    CardEngine card(sourcetest::ThreeRecordings());
    const IndexFileCard files = WriteIndexFileCard(card);
    const std::filesystem::path elsewhere = card.folder / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::rename(files.rawFile, elsewhere / files.rawFile.filename());
    // The order matters: the first pass puts a file link into the real folder, the second replaces
    // that whole folder with a link. The target holds readable blocks both times, so reading
    // nothing means the link was refused, not that data was lacking.
    for (const bool wholeFolder : {false, true}) {
        SCOPED_TRACE(wholeFolder ? "dcim folder" : "raw data file");
        const std::filesystem::path dcim = files.rawFile.parent_path();
        if (wholeFolder) {
            // remove_all deletes the link left by the first pass without following it, so the
            // moved raw data file survives for the second pass.
            std::filesystem::remove_all(dcim);
            std::filesystem::create_directory_symlink(elsewhere, dcim);
        } else {
            std::filesystem::create_symlink(elsewhere / files.rawFile.filename(), files.rawFile);
        }
        ASSERT_NE(OpenIndexFile(card, files.indexFile), nullptr);
        ASSERT_TRUE(sourcetest::StartReader(*card.engine, nullptr, 0));
        QueueConsumer consumer(*card.engine, false);
        ASSERT_TRUE(consumer.WaitForEnd(20000));
        card.engine->StopEngine();
        EXPECT_EQ(card.engine->bytesRead[0].load(), 0);
    }
}

// Opens the index file without setting sourceHost, the one step of OpenIndexFile left out, and
// expects no index.
TEST(CardIndexFile, NeedsTheDiskOfItsCard) {
    CardEngine card(sourcetest::ThreeRecordings());
    const IndexFileCard files = WriteIndexFileCard(card);
    card.engine->OpenSource(files.indexFile.string().c_str());
    EXPECT_EQ(card.engine->source.OpenIndex(), nullptr);
}

}  // namespace
