// The reader's page memory: kept pages lie back to back, and a share of a run outlives the reader's hold on it.
#include "engine/source/page_runs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kPageBytes = 0x10000;
constexpr uint32_t kPayloadBytes = 0xFE00;

// Keeps pages until the room of the next page is no longer right behind the last kept payload.
size_t PagesUntilANewRun(engine::PageRuns& runs) {
    uint8_t* page = runs.NextPage();
    for (size_t kept = 1;; ++kept) {
        std::memset(page, 0, kPageBytes);  // a whole page, trailer included, fits the room
        runs.KeepPage();
        uint8_t* next = runs.NextPage();
        if (next != page + kPayloadBytes) return kept;
        page = next;
    }
}

TEST(PageRuns, KeptPagesGoBackToBackUntilTheRunIsFull) {
    engine::PageRuns runs;
    runs.SetUp(kPageBytes, kPayloadBytes);
    uint8_t* first = runs.NextPage();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(runs.NextPage(), first);  // a page not kept leaves its room to the next one
    const size_t perRun = PagesUntilANewRun(runs);
    EXPECT_GE(perRun, 2u);
    EXPECT_EQ(PagesUntilANewRun(runs), perRun);
}

TEST(PageRuns, ASharedFrameOutlivesTheRunsAndForeignBytesAreNotShared) {
    engine::PageRuns runs;
    runs.SetUp(kPageBytes, kPayloadBytes);
    uint8_t* page = runs.NextPage();
    ASSERT_NE(page, nullptr);
    std::memset(page, 0x5A, kPageBytes);
    runs.KeepPage();
    engine::PayloadBuffer share = runs.Share(page + 100, 1000);
    ASSERT_TRUE(share);
    EXPECT_EQ(share.get(), page + 100);

    const std::vector<uint8_t> foreign(1000, 1);
    EXPECT_FALSE(runs.Share(foreign.data(), foreign.size()));
    EXPECT_FALSE(runs.Share(page + 100, size_t(1) << 30));  // runs on beyond the run

    // The reader forgets its runs and fills many more pages: the shared bytes stay as they were.
    runs.SetUp(kPageBytes, kPayloadBytes);
    for (int i = 0; i < 100; ++i) {
        uint8_t* other = runs.NextPage();
        ASSERT_NE(other, nullptr);
        std::memset(other, 0xC3, kPageBytes);
        runs.KeepPage();
    }
    EXPECT_EQ(share[0], 0x5A);
    EXPECT_EQ(share[999], 0x5A);
}

}  // namespace
