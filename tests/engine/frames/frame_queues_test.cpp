/*
 * Checks the record queues CVBuffer2 and CABuffer2: which records they refuse, what a push does to
 * the caller's record, and what Reset and Clear do to held ones. A record only points at its
 * bytes, so a Payload owns them while the record is pushed, and the queue makes its own copy. A
 * new queue already takes pushes, but Reset has to enable it before records can be popped, and
 * Reset also drops what was pushed earlier. The last two tests add a second thread, one to wait
 * for a pop and one to push during pops.
 */
#include "engine/frames/frame_queues.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace {

using engine::CABuffer2;
using engine::CVBuffer2;
using engine::FramePacket;
using engine::OwnedFramePacket;

struct Payload {
    std::vector<uint8_t> bytes;

    // Byte i is tag * 31 + i, cut to 8 bits, so tag 5 gives 155, 156 and so on. Neighbouring tags
    // differ from the first byte, which shows up swapped payloads.
    explicit Payload(uint32_t tag, size_t size = 16) : bytes(size) {
        for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(tag * 31 + i);
    }

    // The record borrows the bytes, so it is valid only while this Payload lives and its vector is
    // not reallocated.
    FramePacket Record(int32_t type = engine::kPacketKeyFrame) const {
        FramePacket record;
        record.data = bytes.data();
        record.length = int32_t(bytes.size());
        record.type = type;
        return record;
    }
};

FramePacket Numbered(const Payload& payload, uint32_t number) {
    FramePacket record = payload.Record();
    record.pageSeq = number;
    // The shift puts the number above the low 32 bits, so a time cut to 32 bits would come out as
    // 0.
    record.timeUs = uint64_t(number) << 33;
    return record;
}

TEST(FrameQueues, RefuseRecordsWithoutTypeDataOrLength) {
    const Payload payload(1);
    struct Case {
        const char* name;
        FramePacket record;
    };
    FramePacket noType = payload.Record(0);
    FramePacket noData = payload.Record();
    noData.data = nullptr;
    FramePacket empty = payload.Record();
    empty.length = 0;
    FramePacket negative = payload.Record();
    negative.length = -5;
    for (const Case& c : {Case{"type 0", noType}, Case{"no data", noData}, Case{"length 0", empty},
                          Case{"negative length", negative}}) {
        CVBuffer2 video(0);
        CABuffer2 audio;
        video.Reset();
        audio.Reset(nullptr);
        // PushRetry and PushAndReset change the record they are given, so each gets a copy of the
        // case.
        FramePacket retried = c.record;
        FramePacket audioRecord = c.record;
        EXPECT_FALSE(video.Push(c.record)) << c.name;
        EXPECT_FALSE(video.PushRetry(retried)) << c.name;
        // A refused PushRetry leaves the record as it was, so the caller can try again;
        // PushAndReset below clears the length even when it refuses.
        EXPECT_EQ(retried.type, c.record.type) << c.name;
        EXPECT_EQ(retried.length, c.record.length) << c.name;
        EXPECT_FALSE(audio.Push(c.record)) << c.name;
        EXPECT_FALSE(audio.PushAndReset(audioRecord)) << c.name;
        EXPECT_EQ(audioRecord.length, 0) << c.name;
        EXPECT_EQ(video.Count(), 0) << c.name;
        EXPECT_EQ(audio.Count(), 0) << c.name;
    }
}

TEST(FrameQueues, PopWaitsForResetThenGivesRecordsInOrder) {
    CVBuffer2 queue(1);
    std::vector<Payload> payloads;
    for (uint32_t i = 0; i < 25; ++i) payloads.emplace_back(i, 10 + i);
    for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(queue.Push(Numbered(payloads[i], i)));

    OwnedFramePacket popped;
    // 777 is a marker: a failed Pop must leave the caller's packet untouched.
    popped.record.pageSeq = 777;
    EXPECT_FALSE(queue.Pop(popped));
    EXPECT_EQ(popped.record.pageSeq, 777u);
    EXPECT_EQ(queue.Count(), 3);

    queue.Reset();
    EXPECT_EQ(queue.Count(), 0);
    for (uint32_t i = 0; i < 25; ++i) {
        ASSERT_TRUE(queue.Push(Numbered(payloads[i], i)));
        // The tenth record still fits the capacity of 10; the eleventh, i = 10, makes it grow to
        // 20.
        if (i == 9) { EXPECT_EQ(queue.Capacity(), 10); }
        if (i == 10) { EXPECT_EQ(queue.Capacity(), 20); }
    }
    for (uint32_t i = 0; i < 25; ++i) {
        ASSERT_TRUE(queue.Pop(popped));
        EXPECT_EQ(popped.record.pageSeq, i);
        EXPECT_EQ(popped.record.timeUs, uint64_t(i) << 33);
        ASSERT_EQ(popped.record.length, int32_t(payloads[i].bytes.size()));
        // The popped record points into the buffer that the packet itself owns, not at the
        // producer's bytes.
        EXPECT_EQ(popped.record.data, popped.payload.get());
        EXPECT_EQ(std::vector<uint8_t>(popped.record.data, popped.record.data + popped.record.length),
                  payloads[i].bytes);
    }
    EXPECT_FALSE(queue.Pop(popped));
}

TEST(FrameQueues, QueueKeepsItsOwnCopyOfThePayload) {
    CABuffer2 queue;
    queue.Reset(nullptr);
    Payload payload(5);
    const std::vector<uint8_t> original = payload.bytes;
    FramePacket record = payload.Record(engine::kPacketAac);
    record.rate = 1.0;
    record.channel = 1;
    EXPECT_TRUE(queue.PushAndReset(record));
    EXPECT_EQ(record.length, 0);
    // Overwrites the source bytes after the push; a queue that had kept only the pointer would now
    // hand out zeros.
    payload.bytes.assign(payload.bytes.size(), 0);

    OwnedFramePacket popped;
    ASSERT_TRUE(queue.Pop(popped));
    EXPECT_EQ(popped.record.type, engine::kPacketAac);
    EXPECT_EQ(popped.record.channel, 1);
    EXPECT_EQ(popped.record.rate, 1.0);
    EXPECT_EQ(std::vector<uint8_t>(popped.payload.get(), popped.payload.get() + popped.record.length), original);
}

TEST(FrameQueues, ClearEmptiesOnlyAnEnabledQueue) {
    const Payload payload(2);
    CVBuffer2 video(0);
    ASSERT_TRUE(video.Push(payload.Record()));
    // Before Reset the queue is not enabled, so Clear does nothing and the record stays.
    video.Clear();
    EXPECT_EQ(video.Count(), 1);
    video.Reset();
    ASSERT_TRUE(video.Push(payload.Record()));
    ASSERT_TRUE(video.Push(payload.Record()));
    video.Clear();
    EXPECT_EQ(video.Count(), 0);
    OwnedFramePacket popped;
    EXPECT_FALSE(video.Pop(popped));
}

TEST(FrameQueues, ResetDropsHeldRecordsAndZeroesTheSoundBookkeeping) {
    const Payload payload(3);
    CABuffer2 audio;
    ASSERT_TRUE(audio.Push(payload.Record(engine::kPacketMuLaw)));
    // The values start nonzero, so the zeros below can only come from Reset.
    engine::AudioBookkeeping bookkeeping{{1, 2, 3, 4}, 2.5, 6};
    audio.Reset(&bookkeeping);
    EXPECT_EQ(audio.Count(), 0);
    EXPECT_TRUE(audio.Enabled());
    EXPECT_EQ(bookkeeping.timing[0], 0);
    EXPECT_EQ(bookkeeping.timing[3], 0);
    EXPECT_EQ(bookkeeping.value, 0.0);
    EXPECT_EQ(bookkeeping.last, 0);
}

TEST(FrameQueues, PushRetryConsumesTheCallersRecordOnceQueued) {
    const Payload payload(4);
    CVBuffer2 queue(0);
    queue.Reset();
    FramePacket record = payload.Record(engine::kPacketPageTrailer);
    EXPECT_TRUE(queue.PushRetry(record));
    // Type and length are cleared in the caller's record only; the queued one keeps its type and
    // the default 16 bytes.
    EXPECT_EQ(record.type, 0);
    EXPECT_EQ(record.length, 0);
    OwnedFramePacket popped;
    ASSERT_TRUE(queue.Pop(popped));
    EXPECT_EQ(popped.record.type, engine::kPacketPageTrailer);
    EXPECT_EQ(popped.record.length, 16);
}

TEST(FrameQueues, AWaitForPopEndsWithARecordTakenOrItsTimeOut) {
    CVBuffer2 queue(0);
    queue.Reset();
    OwnedFramePacket popped;
    EXPECT_FALSE(queue.WaitForPop(20));
    EXPECT_FALSE(queue.Pop(popped));
    EXPECT_FALSE(queue.WaitForPop(20)) << "a Pop that found nothing took nothing";

    const Payload payload(8);
    FramePacket record = payload.Record();
    ASSERT_TRUE(queue.PushRetry(record));
    // The Pop below may run before this thread has begun to wait. The wait must return true in
    // either case, so a record taken just beforehand has to count.
    auto waiter = std::async(std::launch::async, [&queue] { return queue.WaitForPop(60'000); });
    ASSERT_TRUE(queue.Pop(popped));
    // 20 seconds is less than the 60-second time-out, so a wait that is over by now was ended by
    // the Pop.
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
}

TEST(FrameQueues, OneThreadPushesWhileAnotherPopsEverythingInOrder) {
    constexpr uint32_t kRecords = 20000;
    CVBuffer2 queue(0);
    queue.Reset();
    // Ends both loops: after a refused push the consumer would otherwise spin for ever on a record
    // that never comes.
    std::atomic<bool> refused{false};
    std::thread producer([&queue, &refused] {
        for (uint32_t i = 0; i < kRecords && !refused; ++i) {
            // The payload dies at the end of each pass, often before its record is popped, so this
            // relies on the queue's copy. Sizes run from 1 to 64; i = 70 gives 7.
            const Payload payload(i, 1 + i % 64);
            FramePacket record = Numbered(payload, i);
            if (!queue.PushRetry(record)) refused = true;
        }
    });
    uint32_t expected = 0;
    bool inOrder = true;
    OwnedFramePacket popped;
    while (expected < kRecords && !refused) {
        if (!queue.Pop(popped)) {
            std::this_thread::yield();
            continue;
        }
        const Payload payload(expected, 1 + expected % 64);
        inOrder = inOrder && popped.record.pageSeq == expected &&
                  std::equal(payload.bytes.begin(), payload.bytes.end(), popped.payload.get()) &&
                  popped.record.length == int32_t(payload.bytes.size());
        ++expected;
    }
    // A std::thread must be joined before it is destroyed, or the program terminates, so no ASSERT
    // may return from the test above this line.
    producer.join();
    EXPECT_FALSE(refused.load());
    EXPECT_EQ(expected, kRecords);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(queue.Count(), 0);
}

}  // namespace
