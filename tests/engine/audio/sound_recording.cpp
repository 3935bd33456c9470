/*
 * Builds channel 0's audio records from a synthetic recording and decodes them for comparison with
 * what an output played. The constructor loads the media and keeps records that point into its
 * payloads; decoding then walks these records with a fresh state on each call, so calls don't
 * influence one another. FindPlayed locates the decoded samples in the output's faster stream.
 */
#include "tests/engine/audio/sound_recording.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/audio/audio_ctx.h"
#include "engine/audio/audio_decode.h"

namespace audiotest {
namespace {

using synthetic::SoundCodec;

constexpr int kRoom = 6144;

// Runs the records through DecodeAudioFrame the way the audio thread offers them, a block's room at a time.
std::vector<int16_t> DecodeAll(const std::vector<engine::FramePacket>& records, engine::AacDecodeState& aac) {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> room(kRoom);
    for (const engine::FramePacket& record : records) {
        const uint8_t* data = record.data;
        int remaining = record.length;
        while (remaining > 0) {
            // In and out: the room offered, then the bytes produced. It must be reset on each
            // pass, or the next call would be offered only what the last one wrote.
            int written = kRoom;
            const int consumed = engine::DecodeAudioFrame(room.data(), written, data, remaining, record.type, 0, aac);
            bytes.insert(bytes.end(), room.begin(), room.begin() + written);
            // A call may take only part of a record, so the rest is offered again until nothing
            // remains.
            data += consumed;
            remaining -= consumed;
        }
    }
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

}  // namespace

int32_t PacketType(SoundCodec codec) {
    switch (codec) {
        case SoundCodec::MuLaw: return engine::kPacketMuLaw;
        case SoundCodec::ALaw: return engine::kPacketALaw;
        case SoundCodec::Aac: return engine::kPacketAac;
        case SoundCodec::Pcm:
        // None shares the answer of Pcm.
        case SoundCodec::None: break;
    }
    return engine::kPacketPcm;
}

// Channel 1 is loaded without sound, and only audio frames of channel 0 become records.
SoundRecording::SoundRecording(SoundCodec codec, int seconds, int64_t startSeconds)
    : media_(synthetic::MediaSet::Load(
          synthetic::FixtureFolder(),
          {synthetic::ChannelMedia{false, synthetic::VideoCodec::H264, codec},
           synthetic::ChannelMedia{false, synthetic::VideoCodec::H264, SoundCodec::None}})) {
    for (const synthetic::Frame& frame : synthetic::RecordingFrames(media_, startSeconds, seconds)) {
        if (frame.header.type != engine::kFrameTypeAudio || frame.header.channel != 0) continue;
        engine::FramePacket record;
        // Borrowed, not copied: the record is valid only as long as the payload it points to.
        record.data = frame.payload->data();
        record.length = int32_t(frame.payload->size());
        record.type = PacketType(codec);
        record.rate = 1.0;
        record.time = frame.header.seconds;
        record.timeUs = frame.header.microseconds;
        records_.push_back(record);
    }
}

// Counts bytes before decoding, so for a compressed codec it is not the size of what Decoded
// returns.
int32_t SoundRecording::InputBytes() const {
    int32_t bytes = 0;
    for (const engine::FramePacket& record : records_) bytes += record.length;
    return bytes;
}

std::vector<int16_t> SoundRecording::Decoded() const {
    engine::AacDecodeState aac;
    return DecodeAll(records_, aac);
}

// Decodes everything just to fill the state; without an AAC decoder in it the answer is 0.
uint32_t SoundRecording::DecoderRate() const {
    engine::AacDecodeState aac;
    DecodeAll(records_, aac);
    return aac.decoder != nullptr ? aac.sampleRate : 0;
}

// Tries each start in turn and compares every step-th played sample. With an output rate of 48000
// and a rate of 8000, step is 6, so a part of 3 samples is compared at at, at + 6 and at + 12. The
// result is an index into played, not into part. The rate must not be 0, even for an empty part,
// because the division comes first.
size_t FindPlayed(const std::vector<int16_t>& played, const std::vector<int16_t>& part, uint32_t rate, size_t from) {
    const size_t step = engine::CAudioCtx::kOutputRate / rate;
    const auto near = [](int16_t a, int16_t b) { return std::abs(int(a) - int(b)) <= 1; };
    if (part.empty()) return from;
    // The bound keeps the last compared sample inside played; a part too long to fit skips the
    // loop and gives npos.
    for (size_t at = from; at + (part.size() - 1) * step < played.size(); ++at) {
        size_t i = 0;
        while (i < part.size() && near(played[at + i * step], part[i])) ++i;
        if (i == part.size()) return at;
    }
    return std::string::npos;
}

}  // namespace audiotest
