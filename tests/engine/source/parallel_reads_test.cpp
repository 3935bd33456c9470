// Reading ranges of a disk side by side.
#include "engine/source/parallel_reads.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

using engine::ByteRange;
using engine::kReadChunkBytes;

constexpr uint64_t kFileBytes = 3 * kReadChunkBytes + 4096;

uint8_t ByteAt(uint64_t offset) { return uint8_t((offset * 7 + offset / 251) & 0xFF); }

class ParallelReadsTest : public testing::Test {
protected:
    void SetUp() override {
        std::vector<uint8_t> bytes(kFileBytes);
        for (uint64_t i = 0; i < kFileBytes; ++i) bytes[i] = ByteAt(i);
        std::ofstream(folder_ / "disk.img", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ASSERT_TRUE(disk_.OpenFile(folder_ / "disk.img", platform::DiskAccess::ReadOnly));
    }

    // Reads the ranges, checking that each range's chunks come in order and hold the disk's bytes; how many bytes
    // of each range were handed over.
    std::vector<uint64_t> Read(const std::vector<ByteRange>& ranges, bool expectWhole) {
        std::mutex mutex;
        std::vector<uint64_t> next(ranges.size(), 0);  // where each range's next chunk must start
        bool same = true;
        const bool whole = engine::ReadRangesInParallel(
            disk_, ranges, [&](size_t range, uint64_t position, std::span<const uint8_t> bytes) {
                const std::lock_guard lock(mutex);
                EXPECT_EQ(position, next[range]) << range;
                EXPECT_LE(bytes.size(), kReadChunkBytes);
                for (size_t i = 0; i < bytes.size(); ++i)
                    same = same && bytes[i] == ByteAt(ranges[range].offset + position + i);
                next[range] = position + bytes.size();
            });
        EXPECT_EQ(whole, expectWhole);
        EXPECT_TRUE(same);
        return next;
    }

    testsupport::TempFolder folder_;
    platform::RawDisk disk_;
};

TEST_F(ParallelReadsTest, HandsOverEveryRangeInOrderAndWhole) {
    const std::vector<std::vector<ByteRange>> cases = {
        {},
        {{512, 0}},
        {{100, 512}},
        {{0, kFileBytes}},
        {{2 * kReadChunkBytes, kReadChunkBytes + 4096}, {0, 2 * kReadChunkBytes + 512}, {4096, 8192}},
    };
    for (const std::vector<ByteRange>& ranges : cases) {
        SCOPED_TRACE(ranges.size());
        const std::vector<uint64_t> handed = Read(ranges, true);
        for (size_t r = 0; r < ranges.size(); ++r) EXPECT_EQ(handed[r], ranges[r].length) << r;
    }
}

TEST_F(ParallelReadsTest, StopsAtAReadThatFails) {
    // The second range runs past the file's end in its second chunk: it hands over its first chunk only, and the
    // first range at most all it has.
    const std::vector<ByteRange> ranges{{0, 4096}, {2 * kReadChunkBytes, 3 * kReadChunkBytes}};
    const std::vector<uint64_t> handed = Read(ranges, false);
    EXPECT_LE(handed[0], 4096u);
    EXPECT_EQ(handed[1], kReadChunkBytes);
}

TEST_F(ParallelReadsTest, ACallerThatThrowsOnAnyRangeGetsItsExceptionAndNoReadingIsLeftBehind) {
    const std::vector<ByteRange> ranges{{0, kFileBytes}, {0, kFileBytes}};
    for (size_t throwing = 0; throwing < ranges.size(); ++throwing) {
        SCOPED_TRACE(throwing);
        std::mutex mutex;
        std::vector<int> calls(ranges.size(), 0);
        EXPECT_THROW(engine::ReadRangesInParallel(disk_, ranges,
                                                  [&](size_t range, uint64_t, std::span<const uint8_t>) {
                                                      const std::lock_guard lock(mutex);
                                                      ++calls[range];
                                                      if (range == throwing) throw std::runtime_error("parse failed");
                                                  }),
                     std::runtime_error);
        EXPECT_EQ(calls[throwing], 1);
    }
}

}  // namespace
