// First-in-first-out queues of frame records between the reader and each channel's video and audio thread. A
// queue keeps its own copy of every payload, in a buffer of its payload pool, or the buffer a pusher hands over
// with the record; a popped payload belongs to the thread that popped it. The queues have no size limit: the
// reader holds back while a video queue holds more than 500 records.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/frames/frame_packet.h"
#include "engine/thread/crit_secs.h"
#include "platform/core/threads.h"

namespace engine {

// The queued records, oldest at index 0, in an array that grows by a fixed step. Not locked itself: its
// queue's lock guards it, except for Count, which the reader reads without the lock.
class PtrArray {
public:
    static constexpr int kOutOfMemory = -7001;
    static constexpr int kLargestCapacity = -7002;
    static constexpr int32_t kGrowStep = 10;

    int32_t Count() const { return count_.load(std::memory_order_relaxed); }
    int32_t Capacity() const { return capacity_; }
    // 0, or kOutOfMemory, or kLargestCapacity when the capacity cannot grow any further.
    int Grow();
    // Takes the record; false when the array was full and could not grow, and the record then stays the caller's.
    bool Append(std::unique_ptr<OwnedFramePacket>& record);
    std::unique_ptr<OwnedFramePacket> TakeOldest();
    // Releases every record and the array itself.
    void Empty();

private:
    std::atomic<int32_t> count_{0};  // written under the queue's lock; the reader polls it without
    int32_t capacity_ = 0;
    std::unique_ptr<std::unique_ptr<OwnedFramePacket>[]> items_;
};

// What the video and audio queues share.
class FrameQueue : public CCritSecs {
public:
    // Records held; read without the lock, so only a hint while other threads push and pop.
    int32_t Count() const { return items_.Count(); }
    int32_t Capacity() const;
    bool Enabled() const;

    // Takes the oldest record when the queue is enabled; `out` is left alone otherwise.
    bool Pop(OwnedFramePacket& out);
    // Waits until a Pop took a record since the last wait, or the time-out passed; true for a Pop.
    bool WaitForPop(uint32_t timeoutMs) const { return popped_.Wait(timeoutMs); }
    // Ends a WaitForPop at once, as a Pop would: a seek must not wait for the consumer.
    void WakePusher() const { popped_.Set(); }
    // Drops every record, when the queue is enabled.
    void Clear();

protected:
    // Refuses a record without type, data or length; false also when the copy cannot be queued.
    bool PushCopy(const FramePacket& record);
    // Queues `payload` itself, whose start record.data must be, in place of a copy. The buffer is taken only when
    // the record is queued.
    bool PushBuffer(const FramePacket& record, PayloadBuffer& payload);
    // Empties the queue and enables it.
    void ResetItems();

private:
    PtrArray items_;
    bool enabled_ = false;  // under the lock
    // Set by every Pop that took a record: a pusher that holds back waits on it rather than polling the count.
    mutable platform::AutoResetEvent popped_;
    const std::shared_ptr<PayloadPool> pool_ = PayloadPool::Create();
};

bool IsQueueableRecord(const FramePacket& record);

class CVBuffer2 final : public FrameQueue {
public:
    explicit CVBuffer2(int32_t channel) : channel_(channel) {}

    int32_t Channel() const { return channel_; }
    void Reset() { ResetItems(); }
    // Queues a copy. A pusher that paces itself does so after the push, never under the lock, which the video
    // thread's Pop needs.
    bool Push(const FramePacket& record) { return PushCopy(record); }
    // Pushes until the copy is queued, 1 ms apart; then the caller's record counts as consumed (type and
    // length 0). False only for a record that can never be queued.
    bool PushRetry(FramePacket& record);
    // PushRetry that queues `payload` itself (see PushBuffer) rather than a copy.
    bool PushRetry(FramePacket& record, PayloadBuffer& payload);

private:
    const int32_t channel_;
};

// The reader's sound bookkeeping of one channel, zeroed whenever its audio queue is reset.
struct AudioBookkeeping {
    int32_t timing[4] = {};
    double value = 0.0;
    int32_t last = 0;
};

class CABuffer2 final : public FrameQueue {
public:
    // Zeroes the caller's bookkeeping (when given), then empties and enables the queue.
    void Reset(AudioBookkeeping* bookkeeping);
    bool Push(const FramePacket& record) { return PushCopy(record); }
    // Push, after which the caller's record length is 0 whatever the outcome.
    bool PushAndReset(FramePacket& record);
};

}  // namespace engine
