// Reading ranges of a disk in order with takers sharing the work on the chunks.
#include "engine/source/parallel_reads.h"

#include <gtest/gtest.h>

#include <fstream>
#include <algorithm>
#include <atomic>
#include <map>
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

    // Reads the ranges with that many takers, checking that every chunk holds the disk's bytes and comes once; how
    // many bytes of each range were handed over from its start on.
    std::vector<uint64_t> Read(const std::vector<ByteRange>& ranges, size_t takers, bool expectWhole) {
        std::mutex mutex;
        std::vector<std::map<uint64_t, size_t>> chunks(ranges.size());  // position -> length, per range
        bool same = true;
        const bool whole = engine::ReadRangesToTakers(
            disk_, ranges,
            [&](size_t range, uint64_t position, std::span<const uint8_t> bytes) {
                const std::lock_guard lock(mutex);
                EXPECT_LE(bytes.size(), kReadChunkBytes);
                EXPECT_TRUE(chunks[range].emplace(position, bytes.size()).second) << range << " " << position;
                for (size_t i = 0; i < bytes.size(); ++i)
                    same = same && bytes[i] == ByteAt(ranges[range].offset + position + i);
            },
            takers);
        EXPECT_EQ(whole, expectWhole);
        EXPECT_TRUE(same);
        std::vector<uint64_t> handed(ranges.size(), 0);
        for (size_t r = 0; r < ranges.size(); ++r) {
            for (const auto& [position, length] : chunks[r]) {
                EXPECT_EQ(position, handed[r]) << r;
                handed[r] = position + length;
            }
        }
        return handed;
    }

    testsupport::TempFolder folder_;
    platform::RawDisk disk_;
};

constexpr size_t kTakerCounts[] = {0, 1, 3};

TEST_F(ParallelReadsTest, HandsOverEveryChunkOnceAndWhole) {
    const std::vector<std::vector<ByteRange>> cases = {
        {},
        {{512, 0}},
        {{100, 512}},
        {{0, kFileBytes}},
        {{2 * kReadChunkBytes, kReadChunkBytes + 4096}, {0, 2 * kReadChunkBytes + 512}, {4096, 8192}},
    };
    for (size_t takers : kTakerCounts) {
        for (const std::vector<ByteRange>& ranges : cases) {
            SCOPED_TRACE(testing::Message() << takers << " takers, " << ranges.size() << " ranges");
            const std::vector<uint64_t> handed = Read(ranges, takers, true);
            for (size_t r = 0; r < ranges.size(); ++r) EXPECT_EQ(handed[r], ranges[r].length) << r;
        }
    }
}

TEST_F(ParallelReadsTest, HandsOverNothingAfterAReadThatFails) {
    // The second range runs past the file's end in its second chunk: the first range and one chunk of the second
    // are handed over, the third range not at all.
    const std::vector<ByteRange> ranges{{0, 4096}, {2 * kReadChunkBytes, 3 * kReadChunkBytes}, {0, 4096}};
    for (size_t takers : kTakerCounts) {
        SCOPED_TRACE(takers);
        EXPECT_EQ(Read(ranges, takers, false), (std::vector<uint64_t>{4096, kReadChunkBytes, 0}));
    }
}

TEST_F(ParallelReadsTest, ACallerThatThrowsGetsItsExceptionOnceNoChunkIsTakenAnyMore) {
    // Eight chunks, more than the buffers of three takers: the reading stops before it read them all.
    const std::vector<ByteRange> ranges{{0, kFileBytes}, {0, kFileBytes}};
    for (size_t takers : kTakerCounts) {
        SCOPED_TRACE(takers);
        std::atomic<size_t> calls{0};
        EXPECT_THROW(engine::ReadRangesToTakers(disk_, ranges,
                                                [&](size_t, uint64_t, std::span<const uint8_t>) {
                                                    ++calls;
                                                    throw std::runtime_error("parse failed");
                                                },
                                                takers),
                     std::runtime_error);
        EXPECT_GE(calls.load(), 1u);
        EXPECT_LE(calls.load(), std::max<size_t>(1, 2 * takers));
    }
}

}  // namespace
