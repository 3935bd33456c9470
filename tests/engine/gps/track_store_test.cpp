/*
 * Checks that a new store has no points, segments or text, a zero value, no open file and the
 * no-position mark in both coordinates.
 */
#include "engine/gps/track_store.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(TrackStore, StartsEmptyWithoutAPosition) {
    const TrackStore store;
    EXPECT_TRUE(store.points.empty());
    EXPECT_TRUE(store.segments.empty());
    EXPECT_TRUE(store.text.empty());
    EXPECT_EQ(store.value, 0.0);
    EXPECT_EQ(store.lastPosition.first, kNoTrackPosition);
    EXPECT_EQ(store.lastPosition.second, kNoTrackPosition);
    EXPECT_FALSE(store.file.is_open());
}

}  // namespace
}  // namespace engine
