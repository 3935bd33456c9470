/*
 * Checks when a record listing tells its listener about changes: at once outside a batch, and once
 * at the end of the outermost batch otherwise. The notice set by the fixture counts the calls and
 * copies the start times, so a test sees both how often it ran and what the list held at that
 * moment.
 */
#include "ui/storage/core/record_listing.h"

#include <gtest/gtest.h>

namespace {

RecordListEntry Entry(int32_t start) { return {nullptr, start, start + 60, 0, 0}; }

class RecordListingTest : public ::testing::Test {
protected:
    RecordListingTest() {
        listing_.SetChangeNotice([this] {
            ++notices_;
            // Reading the listing inside the notice shows that the change is already in place when
            // the notice runs.
            startTimesSeen_ = listing_.StartTimes();
        });
    }
    RecordListing listing_;
    int notices_ = 0;
    std::vector<int32_t> startTimesSeen_;
};

TEST_F(RecordListingTest, EveryChangeOutsideABatchIsAnnouncedAtOnceAndAClearEvenOfNothing) {
    listing_.Add(Entry(100), {"start", "end", "0:01:00"});
    EXPECT_EQ(notices_, 1);
    EXPECT_EQ(startTimesSeen_, std::vector<int32_t>{100});
    EXPECT_EQ(listing_.Texts(0).duration, "0:01:00");
    listing_.Clear();
    listing_.Clear();
    EXPECT_EQ(notices_, 3);
    EXPECT_TRUE(listing_.empty());
}

TEST_F(RecordListingTest, ABatchAnnouncesItsChangesOnceAtItsOuterEndAndNothingWhenNothingChanged) {
    { RecordListing::Batch unchanged(listing_); }
    EXPECT_EQ(notices_, 0);
    {
        RecordListing::Batch build(listing_);
        listing_.Clear();
        {
            // Closing this inner batch must stay silent, because the outer one is still open.
            RecordListing::Batch inner(listing_);
            listing_.Add(Entry(100));
        }
        listing_.Add(Entry(700));
        EXPECT_EQ(notices_, 0);
    }
    EXPECT_EQ(notices_, 1);
    EXPECT_EQ(startTimesSeen_, (std::vector<int32_t>{100, 700}));
    EXPECT_EQ(listing_.back().endTime, 760);
}

}  // namespace
