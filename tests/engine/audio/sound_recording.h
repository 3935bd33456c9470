// The sound of a synthetic recording as the reader would queue it for channel 0, and what decoding it gives.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/frames/frame_packet.h"
#include "tests/support/synthetic/frame_stream.h"

namespace audiotest {

// 2024-03-05 10:20:30, the synthetic cards' default start.
inline constexpr int64_t kRecordingStart = 1'709'634'030;

class SoundRecording {
public:
    SoundRecording(synthetic::SoundCodec codec, int seconds, int64_t startSeconds = kRecordingStart);

    // Queue records: the payloads stay with this object.
    const std::vector<engine::FramePacket>& Records() const { return records_; }
    int32_t InputBytes() const;
    // The samples DecodeAudioFrame makes of the records, in order, with a decoding state of its own.
    std::vector<int16_t> Decoded() const;
    // The sample rate the AAC decoder reported while decoding (0 for other codecs).
    uint32_t DecoderRate() const;

private:
    synthetic::MediaSet media_;
    std::vector<engine::FramePacket> records_;
};

int32_t PacketType(synthetic::SoundCodec codec);

// Where `part`, sound decoded at `rate`, begins in `played`, the sound as the output played it, from sample `from` on:
// the output plays one rate, an integral multiple of `rate`, whose every so many samples are those of `part`, each
// within one of it (the conversion rounds). npos when it is not there.
size_t FindPlayed(const std::vector<int16_t>& played, const std::vector<int16_t>& part, uint32_t rate,
                  size_t from = 0);

}  // namespace audiotest
