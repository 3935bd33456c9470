/*
 * A table of volume sizes and earlier layouts runs through LayoutIndexForVolume: 71 up to below 85
 * MiB gives 0, 171 and 184 give 1, and sizes such as 70, 85 or 185 return the earlier value.
 */
#include "ui/storage/core/volume_layout.h"

#include <gtest/gtest.h>

namespace {

TEST(VolumeLayout, SizeBandsChooseTheLayoutAndOtherSizesKeepThePreviousOne) {
    constexpr uint64_t kMiB = 1ull << 20;
    struct Case {
        uint64_t bytes;
        int previous;
        int layout;
    } cases[] = {
        {70 * kMiB, 1, 1},  {71 * kMiB, 1, 0},       {84 * kMiB, 1, 0},  {85 * kMiB - 1, 1, 0},
        {85 * kMiB, 1, 1},  {170 * kMiB, 0, 0},      {171 * kMiB, 0, 1}, {184 * kMiB, 0, 1},
        {185 * kMiB, 0, 0}, {0, 1, 1},               {8ull << 30, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(LayoutIndexForVolume(c.bytes, c.previous), c.layout) << (c.bytes >> 20);
}

}  // namespace
