/*
 * Passes frame records from a pusher to a popper through a growable array in which each record
 * owns its payload buffer. PushCopy copies the payload and then joins PushBuffer, which allocates
 * before it locks and appends; Pop moves the oldest record out and then signals popped_. A queue
 * starts disabled, and Pop and Clear do nothing until ResetItems has run.
 */
#include "engine/frames/frame_queues.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace engine {

int PtrArray::Grow() {
    const int64_t wanted = int64_t(capacity_) + kGrowStep;
    // Checked in 64 bits, before the sum is narrowed.
    if (wanted > INT32_MAX) return kLargestCapacity;
    const int32_t capacity = int32_t(wanted);
    std::unique_ptr<std::unique_ptr<OwnedFramePacket>[]> items(
        new (std::nothrow) std::unique_ptr<OwnedFramePacket>[size_t(capacity)]);
    // The old array is still untouched here, so a failed growth loses no record.
    if (!items) return kOutOfMemory;
    std::move(items_.get(), items_.get() + Count(), items.get());
    items_ = std::move(items);
    capacity_ = capacity;
    return 0;
}

bool PtrArray::Append(std::unique_ptr<OwnedFramePacket>& record) {
    const int32_t count = Count();
    if (count == capacity_ && Grow() != 0) return false;
    items_[size_t(count)] = std::move(record);
    // Relaxed order publishes the number alone; whoever touches the items needs the lock.
    count_.store(count + 1, std::memory_order_relaxed);
    return true;
}

std::unique_ptr<OwnedFramePacket> PtrArray::TakeOldest() {
    const int32_t count = Count();
    if (count == 0) return nullptr;
    std::unique_ptr<OwnedFramePacket> oldest = std::move(items_[0]);
    // Shifts the rest down one slot, so a pop costs time in proportion to the records held. The
    // capacity stays.
    std::move(items_.get() + 1, items_.get() + count, items_.get());
    count_.store(count - 1, std::memory_order_relaxed);
    return oldest;
}

void PtrArray::Empty() {
    items_.reset();
    // Count and capacity are both 0 now, so the next Append grows a new array.
    capacity_ = 0;
    count_.store(0, std::memory_order_relaxed);
}

bool IsQueueableRecord(const FramePacket& record) {
    return record.type != 0 && record.data != nullptr && record.length > 0;
}

int32_t FrameQueue::Capacity() const {
    std::lock_guard guard(lock);
    return items_.Capacity();
}

bool FrameQueue::Enabled() const {
    std::lock_guard guard(lock);
    return enabled_;
}

bool FrameQueue::PushCopy(const FramePacket& record) {
    if (!IsQueueableRecord(record)) return false;
    PayloadBuffer copy = pool_->Take(size_t(record.length));
    if (!copy) return false;
    std::memcpy(copy.get(), record.data, size_t(record.length));
    FramePacket copied = record;
    // Must point at the copy, or PushBuffer would refuse the record.
    copied.data = copy.get();
    return PushBuffer(copied, copy);
}

bool FrameQueue::PushBuffer(const FramePacket& record, PayloadBuffer& payload) {
    if (!IsQueueableRecord(record) || !payload || record.data != payload.get()) return false;
    std::unique_ptr<OwnedFramePacket> item(new (std::nothrow) OwnedFramePacket);
    if (!item) return false;
    item->record = record;
    item->payload = std::move(payload);

    std::lock_guard guard(lock);
    if (!items_.Append(item)) {
        // Append left the item with us, so the buffer goes back and the caller can try again.
        payload = std::move(item->payload);
        return false;
    }
    return true;
}

bool FrameQueue::Pop(OwnedFramePacket& out) {
    {
        std::lock_guard guard(lock);
        if (!enabled_) return false;
        std::unique_ptr<OwnedFramePacket> oldest = items_.TakeOldest();
        if (!oldest) return false;
        out = std::move(*oldest);
    }
    // Set after the lock is released, so a woken pusher does not run straight into it.
    popped_.Set();
    return true;
}

// Does not signal popped_, so a pusher in WaitForPop sleeps on.
void FrameQueue::Clear() {
    std::lock_guard guard(lock);
    if (enabled_) items_.Empty();
}

void FrameQueue::ResetItems() {
    std::lock_guard guard(lock);
    items_.Empty();
    enabled_ = true;
}

bool CVBuffer2::PushRetry(FramePacket& record) {
    // Push refuses such a record every time, so without this check the loop would never end.
    if (!IsQueueableRecord(record)) return false;
    while (!Push(record)) platform::SleepMs(1);
    record.type = 0;
    record.length = 0;
    return true;
}

bool CVBuffer2::PushRetry(FramePacket& record, PayloadBuffer& payload) {
    // Each failed PushBuffer returns the payload, so the same arguments stay valid for every
    // retry. Once queued, record.data points into memory the queue owns.
    if (!IsQueueableRecord(record) || !payload || record.data != payload.get()) return false;
    while (!PushBuffer(record, payload)) platform::SleepMs(1);
    record.type = 0;
    record.length = 0;
    return true;
}

void CABuffer2::Reset(AudioBookkeeping* bookkeeping) {
    if (bookkeeping != nullptr) *bookkeeping = AudioBookkeeping{};
    ResetItems();
}

// A record that could not be queued is dropped, not retried. Its type stays, unlike in PushRetry.
bool CABuffer2::PushAndReset(FramePacket& record) {
    const bool queued = Push(record);
    record.length = 0;
    return queued;
}

}  // namespace engine
