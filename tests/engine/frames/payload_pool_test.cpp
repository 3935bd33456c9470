/*
 * Tests how a pool hands out, takes back and frees byte buffers. A buffer goes back when its
 * handle is reset or destroyed, and the kept counts show whether the pool held on to it. The last
 * test goes through a frame queue and reads a popped payload after the queue is gone.
 */
#include "engine/frames/payload_pool.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/frames/frame_queues.h"

namespace {

using engine::PayloadBuffer;
using engine::PayloadPool;

TEST(PayloadPool, ReleasedBufferIsReusedByTheSmallestFittingTake) {
    const auto pool = PayloadPool::Create();
    PayloadBuffer small = pool->Take(100);
    PayloadBuffer large = pool->Take(3 * PayloadPool::kGranule);
    ASSERT_TRUE(small && large);
    const uint8_t* smallBytes = small.get();
    const uint8_t* largeBytes = large.get();
    // The large buffer goes back first, so a pool handing out the oldest kept buffer that fits
    // would fail the next take.
    large.reset();
    small.reset();
    EXPECT_EQ(pool->KeptBuffers(), 2u);
    // Sizes count in whole granules: 100 bytes take one and the large buffer three, which makes
    // four.
    EXPECT_EQ(pool->KeptBytes(), 4 * PayloadPool::kGranule);

    PayloadBuffer fitsSmall = pool->Take(PayloadPool::kGranule);
    EXPECT_EQ(fitsSmall.get(), smallBytes);
    PayloadBuffer tooLargeForAny = pool->Take(3 * PayloadPool::kGranule + 1);
    EXPECT_NE(tooLargeForAny.get(), largeBytes);
    EXPECT_EQ(pool->KeptBuffers(), 1u);
    PayloadBuffer fitsLarge = pool->Take(2 * PayloadPool::kGranule);
    EXPECT_EQ(fitsLarge.get(), largeBytes);
    EXPECT_EQ(pool->KeptBuffers(), 0u);
}

TEST(PayloadPool, BuffersPastEitherLimitAreFreedNotKept) {
    struct Case {
        const char* name;
        size_t length;
        size_t taken;
        size_t keptBuffers;
    };
    const size_t bytesPerBuffer = PayloadPool::kMaxKeptBytes / 4;
    for (const Case& c : {Case{"count limit", 1, PayloadPool::kMaxKeptBuffers + 5, PayloadPool::kMaxKeptBuffers},
                          Case{"byte limit", bytesPerBuffer, 6, 4}}) {
        const auto pool = PayloadPool::Create();
        std::vector<PayloadBuffer> taken;
        // All buffers are held at once, because releasing each before the next take would reuse
        // one buffer and reach neither limit.
        for (size_t i = 0; i < c.taken; ++i) taken.push_back(pool->Take(c.length));
        taken.clear();
        EXPECT_EQ(pool->KeptBuffers(), c.keptBuffers) << c.name;
        EXPECT_LE(pool->KeptBytes(), PayloadPool::kMaxKeptBytes) << c.name;
    }
}

// A popped payload may outlive its queue (and the queue's pool): it is then simply freed.
TEST(PayloadPool, PoppedPayloadOutlivesItsQueue) {
    std::vector<uint8_t> bytes(5000, 0x5A);
    engine::FramePacket record;
    record.data = bytes.data();
    record.length = int32_t(bytes.size());
    record.type = engine::kPacketKeyFrame;
    engine::OwnedFramePacket popped;
    {
        engine::CVBuffer2 queue(0);
        queue.Reset();
        ASSERT_TRUE(queue.Push(record));
        ASSERT_TRUE(queue.Push(record));
        ASSERT_TRUE(queue.Pop(popped));
        // The second pop replaces the first payload while the queue still lives, so only the
        // second outlives it.
        ASSERT_TRUE(queue.Pop(popped));
    }
    EXPECT_EQ(std::vector<uint8_t>(popped.payload.get(), popped.payload.get() + popped.record.length), bytes);
    popped.payload.reset();
}

}  // namespace
