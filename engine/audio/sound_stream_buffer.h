// The looping buffer that a channel's audio thread streams its sound into: 124 blocks of 6144 bytes of mono
// 16-bit PCM at one rate, played round and round by a sound output, with a notification every 384 ms of sound.
// The output pulls in sizes of its own; a writer finds its room from the positions, never from the number of
// notifications, which an auto-reset event merges.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/sound_output.h"
#include "platform/core/threads.h"

namespace engine {

class SoundStreamBuffer final : private platform::SoundSource {
public:
    static constexpr uint32_t kBlockBytes = 6144;  // 3072 samples, 64 ms
    static constexpr uint32_t kBlockCount = 124;
    static constexpr uint32_t kBufferBytes = kBlockBytes * kBlockCount;
    // A notification in the middle of every 384 ms of sound: the writer wakes no more often than it needs to, and
    // fills the blocks the output has taken meanwhile in one go.
    static constexpr uint32_t kNotifyPeriodBytes = 6 * kBlockBytes;
    static constexpr uint32_t kNotifyOffset = kNotifyPeriodBytes / 2;
    // Samples a second: every kind of sound is converted to it before it is written.
    static constexpr uint32_t kSampleRate = 48000;
    static constexpr int32_t kSilentVolume = -10000;  // hundredths of a decibel; this and below play nothing

    // The locked bytes, in one part or, where the region runs past the end of the buffer, two.
    struct LockedBytes {
        uint8_t* first = nullptr;
        uint32_t firstBytes = 0;
        uint8_t* second = nullptr;
        uint32_t secondBytes = 0;
    };

    // A stopped buffer at position 0, filled with zeros, on a stream of the device; nullptr when the
    // device opens no stream. `notify` and `volume` must outlive the buffer: every notification sets `notify`, and
    // `volume` (hundredths of a decibel, 0 full) is applied to the sound as it is played.
    static std::unique_ptr<SoundStreamBuffer> Create(platform::SoundDevice& device, platform::AutoResetEvent& notify,
                                                     const std::atomic<int32_t>& volume);
    ~SoundStreamBuffer() override;
    SoundStreamBuffer(const SoundStreamBuffer&) = delete;
    SoundStreamBuffer& operator=(const SoundStreamBuffer&) = delete;

    // Hands out `bytes` from `offset` on, holding what the buffer holds there now; Unlock puts them back. False
    // for a region outside the buffer or while another lock is held.
    bool Lock(uint32_t offset, uint32_t bytes, LockedBytes& locked);
    // False when nothing is locked.
    bool Unlock();
    // Plays round and round from the present position.
    void Play();
    // Keeps the position.
    void Stop();
    // Stops the output, dropping what it still holds, and rewinds to a buffer of zeros: nothing written before is
    // ever heard.
    void Reset();
    // False for an offset outside the buffer; an odd offset is taken down to its sample.
    bool SetCurrentPosition(uint32_t offset);
    // The play position is the byte being heard now; the write position is the next byte to be handed to the
    // output, before which nothing can be changed any more. Between them lies what the output still holds.
    bool GetCurrentPosition(uint32_t& play, uint32_t& write);
    // The most the output has taken at once since the buffer was made.
    uint32_t LargestRead();
    // The most the output has taken between two looks at the position (GetCurrentPosition) since the buffer was
    // made: how far it may move on before a writer looks again.
    uint32_t LargestStride();

private:
    SoundStreamBuffer(platform::AutoResetEvent& notify, const std::atomic<int32_t>& volume);
    void Read(uint8_t* out, size_t bytes) override;

    platform::AutoResetEvent& notify_;
    const std::atomic<int32_t>& volume_;
    std::mutex mutex_;  // guards the fields below against the output's thread
    std::vector<uint8_t> ring_;
    std::vector<uint8_t> lockedCopy_;
    uint32_t position_ = 0;  // the write position
    uint64_t handed_ = 0;     // bytes handed to the output since it was last started
    uint32_t largestRead_ = 0;
    uint64_t handedAtLook_ = 0;
    uint32_t largestStride_ = 0;
    bool playing_ = false;
    bool locked_ = false;
    uint32_t lockOffset_ = 0;
    // Opened after the fields it reads through Read, closed before them.
    std::unique_ptr<platform::SoundOutput> output_;
};

}  // namespace engine
