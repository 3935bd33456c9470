/*
 * Lays pages one behind another in a shared run buffer and lends stretches of it out as shares.
 * NextPage() gives the slot to read into, KeepPage() moves past it, and Share() looks in the
 * current run, then in the one before.
 */
#include "engine/source/page_runs.h"

#include <algorithm>
#include <functional>

namespace engine {
namespace {

PayloadBuffer ShareOf(const std::shared_ptr<uint8_t>& run, size_t capacity, const uint8_t* bytes, size_t length) {
    if (!run) return PayloadBuffer();
    const uint8_t* start = run.get();
    // Plain comparison of pointers into different buffers is unspecified; std::less_equal gives a
    // total order.
    const std::less_equal<const uint8_t*> atOrBefore;
    if (!atOrBefore(start, bytes) || !atOrBefore(bytes, start + capacity)) return PayloadBuffer();
    const size_t offset = size_t(bytes - start);
    // offset is at most capacity here, so the subtraction cannot wrap, while offset + length
    // could.
    if (length > capacity - offset) return PayloadBuffer();
    return PayloadBuffer(run.get() + offset, PayloadReturn{nullptr, 0, run});
}

}  // namespace

void PageRuns::SetUp(uint32_t pageBytes, uint32_t payloadBytes) {
    run_.reset();
    previous_.reset();
    payloadBytes_ = std::max<uint32_t>(payloadBytes, 1);
    // At least two pages: a payload of 1 MiB would give one.
    pagesPerRun_ = std::max<size_t>(kRunBytes / payloadBytes_, 2);
    // The last page's trailer reaches beyond the payloads.
    capacity_ = pagesPerRun_ * payloadBytes_ + (pageBytes - std::min(payloadBytes, pageBytes));
    slot_ = pagesPerRun_;
}

uint8_t* PageRuns::NextPage() {
    if (!run_ || slot_ == pagesPerRun_) {
        PayloadBuffer taken = pool_->Take(capacity_);
        if (!taken) return nullptr;
        // Runs move on only after Take() succeeded, so a failure leaves both shareable.
        previous_ = std::move(run_);
        run_ = std::shared_ptr<uint8_t>(taken.release(), taken.get_deleter());
        slot_ = 0;
    }
    return run_.get() + slot_ * payloadBytes_;
}

void PageRuns::KeepPage() {
    if (run_ && slot_ < pagesPerRun_) ++slot_;
}

PayloadBuffer PageRuns::Share(const uint8_t* bytes, size_t length) const {
    PayloadBuffer share = ShareOf(run_, capacity_, bytes, length);
    return share ? std::move(share) : ShareOf(previous_, capacity_, bytes, length);
}

}  // namespace engine
