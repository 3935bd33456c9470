#include "platform/core/sound_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using platform::SoundCapture;
using platform::SoundRun;

std::vector<SoundRun> Capture(SoundCapture::Keep keep, const std::vector<std::vector<int16_t>>& blocks,
                              uint32_t secondRate = 8000) {
    SoundCapture capture(keep);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(blocks[i].data());
        capture.Append(i + 1 < blocks.size() ? 8000 : secondRate, 1, bytes, blocks[i].size() * 2);
    }
    return capture.Runs();
}

// A capture that keeps only counts tells as much about the sound as one that keeps every sample, by its counts
// and checksums, while holding no samples.
TEST(SoundCapture, CountsAndChecksumsTheSoundWithOrWithoutKeepingIt) {
    const std::vector<std::vector<int16_t>> sound{{0, 5, -7, 0}, {300, 0}, {1, 2, 3}};
    const std::vector<SoundRun> kept = Capture(SoundCapture::Keep::Samples, sound, 16000);
    const std::vector<SoundRun> counted = Capture(SoundCapture::Keep::CountsOnly, sound, 16000);
    ASSERT_EQ(kept.size(), 2u);
    ASSERT_EQ(counted.size(), 2u);
    EXPECT_EQ(kept[0].samples, (std::vector<int16_t>{0, 5, -7, 0, 300, 0}));
    for (size_t r = 0; r < 2; ++r) {
        EXPECT_TRUE(counted[r].samples.empty());
        EXPECT_EQ(counted[r].sampleCount, kept[r].sampleCount);
        EXPECT_EQ(counted[r].nonZeroSamples, kept[r].nonZeroSamples);
        EXPECT_EQ(counted[r].checksum, kept[r].checksum);
    }
    EXPECT_EQ(counted[0].sampleCount, 6);
    EXPECT_EQ(counted[0].nonZeroSamples, 3);
    EXPECT_EQ(counted[1].sampleCount, 3);

    // One changed sample, or the same samples in another order, change the checksum.
    const std::vector<SoundRun> changed = Capture(SoundCapture::Keep::CountsOnly, {{0, 5, -7, 0, 301, 0}});
    const std::vector<SoundRun> reordered = Capture(SoundCapture::Keep::CountsOnly, {{5, 0, -7, 0, 300, 0}});
    EXPECT_NE(changed[0].checksum, counted[0].checksum);
    EXPECT_NE(reordered[0].checksum, counted[0].checksum);
    EXPECT_NE(counted[0].checksum, SoundRun::kEmptySoundChecksum);
}

}  // namespace
