// Reading ranges of a disk ahead of the caller.
#include "engine/source/read_ahead.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

using engine::ByteRange;
using engine::kReadAheadChunkBytes;

// Checks that ReadRangesAhead hands the chunks of a list of ranges to a callback in order, stops
// at a failed read and passes on an exception from the callback. The disk is a file whose bytes
// follow from their offsets, so each test can tell where a chunk came from. The file is three
// chunks and 4096 bytes long, so reading it whole ends with a short chunk.
constexpr uint64_t kFileBytes = 3 * kReadAheadChunkBytes + 4096;

// The first term alone repeats every 256 bytes; the second shifts the pattern, so data from a
// wrong offset shows. ByteAt(0) is 0, while ByteAt(256) is 1792 + 1 cut to 8 bits, which is 1.
uint8_t ByteAt(uint64_t offset) { return uint8_t((offset * 7 + offset / 251) & 0xFF); }

class ReadAheadTest : public testing::Test {
protected:
    void SetUp() override {
        std::vector<uint8_t> bytes(kFileBytes);
        for (uint64_t i = 0; i < kFileBytes; ++i) bytes[i] = ByteAt(i);
        // The stream is a temporary: it closes at the end of the statement, so the bytes are in
        // the file before the disk opens it.
        std::ofstream(folder_ / "disk.img", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ASSERT_TRUE(disk_.OpenFile(folder_ / "disk.img", platform::DiskAccess::ReadOnly));
    }

    testsupport::TempFolder folder_;
    // Declared after the folder and so destroyed first: the file is closed before its folder goes.
    platform::RawDisk disk_;
};

// The cases cover no ranges, an empty range, an offset off the sector grid, the whole file, and a
// later range that lies earlier on the disk.
TEST_F(ReadAheadTest, HandsOverEveryRangeInOrderAndWhole) {
    const std::vector<std::vector<ByteRange>> cases = {
        {},
        {{512, 0}},
        {{100, 512}},
        {{0, kFileBytes}},
        {{2 * kReadAheadChunkBytes, kReadAheadChunkBytes + 4096}, {0, 2 * kReadAheadChunkBytes + 512}},
    };
    for (const std::vector<ByteRange>& ranges : cases) {
        SCOPED_TRACE(ranges.size());
        std::vector<uint64_t> next(ranges.size(), 0);  // where each range's next chunk must start
        size_t lastRange = 0;
        // Gathers the byte comparisons into one result, as an expectation per byte could flood the
        // output.
        bool same = true;
        const bool whole = engine::ReadRangesAhead(
            disk_, ranges, [&](size_t range, uint64_t position, std::span<const uint8_t> bytes) {
                EXPECT_GE(range, lastRange);
                lastRange = range;
                EXPECT_EQ(position, next[range]);
                EXPECT_LE(bytes.size(), kReadAheadChunkBytes);
                for (size_t i = 0; i < bytes.size(); ++i)
                    same = same && bytes[i] == ByteAt(ranges[range].offset + position + i);
                next[range] = position + bytes.size();
            });
        EXPECT_TRUE(whole);
        EXPECT_TRUE(same);
        for (size_t r = 0; r < ranges.size(); ++r) EXPECT_EQ(next[r], ranges[r].length) << r;
    }
}

TEST_F(ReadAheadTest, StopsAtAReadThatFails) {
    // The second range runs past the file's end in its second chunk: the first range and one chunk are handed over.
    const std::vector<ByteRange> ranges{{0, 4096}, {2 * kReadAheadChunkBytes, 3 * kReadAheadChunkBytes}};
    uint64_t handed = 0;
    EXPECT_FALSE(engine::ReadRangesAhead(disk_, ranges, [&](size_t, uint64_t, std::span<const uint8_t> bytes) {
        handed += bytes.size();
    }));
    // The failing chunk still has 4096 bytes inside the file, but none of them are handed over.
    EXPECT_EQ(handed, 4096 + kReadAheadChunkBytes);
}

TEST_F(ReadAheadTest, ACallerThatThrowsLeavesNoReadingBehind) {
    const std::vector<ByteRange> ranges{{0, kFileBytes}};
    int calls = 0;
    EXPECT_THROW(engine::ReadRangesAhead(disk_, ranges,
                                         [&](size_t, uint64_t, std::span<const uint8_t>) {
                                             ++calls;
                                             throw std::runtime_error("parse failed");
                                         }),
                 std::runtime_error);
    // The range spans four chunks, so a single call shows that nothing is handed over after the
    // exception.
    EXPECT_EQ(calls, 1);
}

}  // namespace
