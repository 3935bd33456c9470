/*
 * Keeps a ring of PCM that a writer fills through Lock and Unlock while the sound output empties
 * it through Read. Read copies from the write position, moves it on, applies the volume to the
 * copy and sets the event when a period's middle is passed. GetCurrentPosition takes what the
 * output still has queued off the write position to find the byte being heard. One mutex guards
 * the ring and its counters, and calls that start or stop the output are made outside it.
 */
#include "engine/audio/sound_stream_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {
namespace {

double GainOfVolume(int32_t hundredthsDb) {
    if (hundredthsDb <= SoundStreamBuffer::kSilentVolume) return 0.0;
    if (hundredthsDb >= 0) return 1.0;
    // 20 dB is a factor of ten in amplitude, and the unit is a hundredth of that: -600 gives
    // 10^-0.3, about 0.5.
    return std::pow(10.0, hundredthsDb / 2000.0);
}

void ApplyVolume(uint8_t* pcm, size_t bytes, int32_t hundredthsDb) {
    double gain = GainOfVolume(hundredthsDb);
    if (gain == 1.0) return;
    for (size_t at = 0; at + 1 < bytes; at += 2) {
        int16_t sample;
        std::memcpy(&sample, pcm + at, 2);
        sample = static_cast<int16_t>(std::lround(sample * gain));
        std::memcpy(pcm + at, &sample, 2);
    }
}

// True when playing `bytes` from `position` on reaches the middle of a notification period.
bool PassesNotification(uint32_t position, size_t bytes) {
    constexpr uint64_t kPeriod = SoundStreamBuffer::kNotifyPeriodBytes;
    // Shifted so that period middles fall on multiples of kPeriod; adding a period first keeps it
    // from going below zero. From 18000, 1000 bytes run from 36432 to 37432, past 36864, so this
    // notifies.
    const uint64_t fromMiddle = uint64_t{position} + kPeriod - SoundStreamBuffer::kNotifyOffset;
    return (fromMiddle + bytes) / kPeriod > fromMiddle / kPeriod;
}

}  // namespace

SoundStreamBuffer::SoundStreamBuffer(platform::AutoResetEvent& notify, const std::atomic<int32_t>& volume)
    : notify_(notify), volume_(volume), ring_(kBufferBytes, 0) {}

std::unique_ptr<SoundStreamBuffer> SoundStreamBuffer::Create(platform::SoundDevice& device,
                                                             platform::AutoResetEvent& notify,
                                                             const std::atomic<int32_t>& volume) {
    std::unique_ptr<SoundStreamBuffer> buffer(new SoundStreamBuffer(notify, volume));
    buffer->output_ = device.OpenStream(kSampleRate, 1, *buffer);
    if (!buffer->output_) return nullptr;
    return buffer;
}

SoundStreamBuffer::~SoundStreamBuffer() { output_.reset(); }

bool SoundStreamBuffer::Lock(uint32_t offset, uint32_t bytes, LockedBytes& locked) {
    std::lock_guard lock(mutex_);
    if (locked_ || offset >= kBufferBytes || bytes == 0 || bytes > kBufferBytes) return false;
    // A lock of 6144 bytes at 759808, 2048 short of the end, splits into 2048 and 4096.
    uint32_t firstBytes = std::min(bytes, kBufferBytes - offset);
    uint32_t secondBytes = bytes - firstBytes;
    // The caller writes into a copy, so that the output never reads bytes while they are being written.
    lockedCopy_.resize(bytes);
    std::memcpy(lockedCopy_.data(), ring_.data() + offset, firstBytes);
    std::memcpy(lockedCopy_.data() + firstBytes, ring_.data(), secondBytes);
    locked_ = true;
    lockOffset_ = offset;
    locked = {lockedCopy_.data(), firstBytes, secondBytes ? lockedCopy_.data() + firstBytes : nullptr, secondBytes};
    return true;
}

bool SoundStreamBuffer::Unlock() {
    std::lock_guard lock(mutex_);
    if (!locked_) return false;
    // The copy's size still is the locked length, so the same split comes out as in Lock.
    uint32_t firstBytes = std::min<uint32_t>(static_cast<uint32_t>(lockedCopy_.size()), kBufferBytes - lockOffset_);
    std::memcpy(ring_.data() + lockOffset_, lockedCopy_.data(), firstBytes);
    std::memcpy(ring_.data(), lockedCopy_.data() + firstBytes, lockedCopy_.size() - firstBytes);
    locked_ = false;
    return true;
}

void SoundStreamBuffer::Play() {
    {
        std::lock_guard lock(mutex_);
        // Only a start from standstill restarts the count; Play on a playing buffer leaves it
        // alone.
        if (!playing_) handed_ = 0;
        playing_ = true;
    }
    output_->Start();
}

void SoundStreamBuffer::Stop() {
    // Called without the lock: Read takes mutex_, so waiting here for a Read in progress while
    // holding it would deadlock.
    output_->Stop();
    std::lock_guard lock(mutex_);
    playing_ = false;
}

void SoundStreamBuffer::Reset() {
    output_->Stop();
    std::lock_guard lock(mutex_);
    playing_ = false;
    std::fill(ring_.begin(), ring_.end(), uint8_t{0});
    position_ = 0;
    handed_ = 0;
    handedAtLook_ = 0;
}

bool SoundStreamBuffer::SetCurrentPosition(uint32_t offset) {
    if (offset >= kBufferBytes) return false;
    output_->CatchUp();
    std::lock_guard lock(mutex_);
    position_ = offset & ~1u;
    return true;
}

bool SoundStreamBuffer::GetCurrentPosition(uint32_t& play, uint32_t& write) {
    output_->CatchUp();
    std::lock_guard lock(mutex_);
    // Asked under the lock, so that it counts against the same bytes handed out as the position.
    const uint64_t queued = std::min<uint64_t>(output_->QueuedBytes(handed_), kBufferBytes - 1) & ~uint64_t{1};
    // Adding the buffer size before subtracting keeps the result from going below zero: write
    // position 1000 with 3000 queued gives 759856.
    play = static_cast<uint32_t>((position_ + kBufferBytes - queued) % kBufferBytes);
    write = position_;
    // Play may have restarted handed_ below the count of the last look; the inner min then makes
    // the stride 0 instead of a huge unsigned difference.
    largestStride_ = static_cast<uint32_t>(std::min<uint64_t>(
        std::max<uint64_t>(largestStride_, handed_ - std::min(handedAtLook_, handed_)), kBufferBytes));
    handedAtLook_ = handed_;
    return true;
}

uint32_t SoundStreamBuffer::LargestStride() {
    std::lock_guard lock(mutex_);
    return largestStride_;
}

uint32_t SoundStreamBuffer::LargestRead() {
    std::lock_guard lock(mutex_);
    return largestRead_;
}

void SoundStreamBuffer::Read(uint8_t* out, size_t bytes) {
    bool notify = false;
    {
        std::lock_guard lock(mutex_);
        if (!playing_) {
            std::memset(out, 0, bytes);
            return;
        }
        notify = PassesNotification(position_, bytes);
        // Goes round again at the ring's end, and more than once for a request larger than the
        // ring.
        for (size_t done = 0; done < bytes;) {
            size_t part = std::min<size_t>(bytes - done, kBufferBytes - position_);
            std::memcpy(out + done, ring_.data() + position_, part);
            done += part;
            position_ = static_cast<uint32_t>((position_ + part) % kBufferBytes);
        }
        handed_ += bytes;
        largestRead_ = std::max(largestRead_, static_cast<uint32_t>(std::min<size_t>(bytes, kBufferBytes)));
    }
    // Works on the output's copy, so the ring keeps full-level sound and a volume change is heard
    // from the next read on, without rewriting blocks.
    ApplyVolume(out, bytes, volume_.load());
    // Set after the lock is released, so that a woken writer does not run straight into a held
    // mutex.
    if (notify) notify_.Set();
}

}  // namespace engine
