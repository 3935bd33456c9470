/*
 * Converts recorded sound to AAC in three stages that share the buffers of the object. Transcode
 * appends input to ring_, decodes it in blocks of the decoder's input size, and collects the PCM
 * in frame_, which EncodeFrame hands to the encoder when full. Bytes short of a block and samples
 * short of a frame wait for the next call. Init must succeed first; Release drops whatever is
 * still waiting.
 */
#include "engine/export/g7_to_aac.h"

#include <algorithm>
#include <cstring>

namespace engine {
namespace {

constexpr int kPcmBlockBytes = 160;

// 16-bit PCM recordings need no expansion: blocks go to the encoder as they are.
class Pcm16PassThrough final : public IDecodeToPcm {
public:
    int Init(const DecoderSettings&) override { return 0; }
    // As with the other decoders, *bytes is the room on entry and the decoded length on return; a
    // negative result means failure.
    int Decode(uint8_t* samples, int* bytes, const uint8_t* data, int length) override {
        if (!samples || !bytes || !data || length <= 0) return -1;
        if (*bytes < length) return -2;
        std::memcpy(samples, data, size_t(length));
        *bytes = length;
        return length;
    }
    int GetOutputSize() override { return kPcmBlockBytes; }
    int GetInputSize() override { return kPcmBlockBytes; }
};

// Codec numbers other than mu-law and PCM fall back to A-law.
std::unique_ptr<IDecodeToPcm> MakeDecoder(int codec) {
    if (codec == G7ToAac::kCodecMuLaw) return std::make_unique<G711UToPcm>();
    if (codec == G7ToAac::kCodecPcm16) return std::make_unique<Pcm16PassThrough>();
    return std::make_unique<G711AToPcm>();
}

}  // namespace

DecoderSettings G7ToAac::MakeSettings(int codec, int channels, int sampleRate, int bitsPerSample) {
    // Codec 2 with one channel gives the word 0x102; Init takes it apart again.
    return {0, 0, 0, 0, (codec & 0xFF) | (channels & 0xFF) << 8, sampleRate, bitsPerSample, 0};
}

G7ToAac::~G7ToAac() { Release(); }

bool G7ToAac::Init(const DecoderSettings& settings) {
    // Starting from the released state means a second Init carries over no ring or frame data, and
    // a failed one leaves no decoder, which makes Transcode return -1.
    Release();
    settings_ = settings;
    int codec = settings[4] & 0xFF;
    unsigned channels = unsigned(settings[4] >> 8 & 0xFF);
    int bitsPerSample = settings[6];
    decoder_ = MakeDecoder(codec);
    decoder_->Init(settings);

    unsigned long inputSamples = 0, maxOutputBytes = 0;
    encoder_ = aac::Encoder::Open(static_cast<unsigned long>(std::max(settings[5], 0)), channels, inputSamples,
                                  maxOutputBytes);
    if (!encoder_ || bitsPerSample != 16 || decoder_->GetInputSize() <= 0) {
        Release();
        return false;
    }
    aac::EncoderConfiguration configuration = encoder_->CurrentConfiguration();
    configuration.inputFormat = aac::kInput16Bit;
    configuration.outputFormat = aac::kOutputAdts;
    configuration.useTns = 0;
    configuration.aacObjectType = aac::kObjectTypeLow;
    configuration.mpegVersion = aac::kMpeg2;
    if (!encoder_->SetConfiguration(configuration)) {
        Release();
        return false;
    }
    // Open reported how many samples one Encode call takes; the frame has just that size, and
    // aacOutput_ the largest output of a call.
    frame_.assign(inputSamples, 0);  // 16-bit samples
    frameFill_ = 0;
    aacOutput_.assign(maxOutputBytes, 0);
    decoderInput_.assign(size_t(decoder_->GetInputSize()), 0);
    decoderOutput_.assign(size_t(decoder_->GetOutputSize()), 0);
    ring_.assign(kRingBytes, 0);
    ringFill_ = 0;
    return true;
}

int G7ToAac::Transcode(const uint8_t* data, int bytes, std::vector<uint8_t>& out) {
    out.clear();
    if (!decoder_ || !encoder_) return -1;
    // Null or empty input is allowed and merely drains complete blocks left in the ring.
    if (data && bytes > 0 && bytes <= kRingBytes - ringFill_) {
        std::memcpy(ring_.data() + ringFill_, data, size_t(bytes));
        ringFill_ += bytes;
    }
    const int block = int(decoderInput_.size());
    const int frameBytes = int(frame_.size() * sizeof(int16_t));
    uint8_t* frame = reinterpret_cast<uint8_t*>(frame_.data());
    int taken = 0;
    // taken only advances a read offset; the ring is shifted once after the loop instead of per
    // block.
    for (; ringFill_ - taken >= block; taken += block) {
        std::memcpy(decoderInput_.data(), ring_.data() + taken, size_t(block));

        std::fill(decoderOutput_.begin(), decoderOutput_.end(), 0);
        int decoded = int(decoderOutput_.size());
        bool failed = decoder_->Decode(decoderOutput_.data(), &decoded, decoderInput_.data(), block) < 0;
        if (failed) {
            // The failing block is removed along with those before it, otherwise each later call
            // would fail on it again.
            DiscardFromRing(taken + block);
            return -1;
        }
        int room = frameBytes - frameFill_;
        // With 160-byte PCM blocks and a 2048-byte frame, 12 blocks fill 1920 bytes; the 13th adds
        // 128, the frame is encoded and 32 bytes carry over. A block that fills the frame exactly
        // takes the other branch, and the frame is encoded when the next block arrives with room
        // 0. One block completes at most one frame, so the carry must fit into a frame.
        if (room < decoded) {
            std::memcpy(frame + frameFill_, decoderOutput_.data(), size_t(room));
            if (!EncodeFrame(out)) {
                DiscardFromRing(taken + block);
                return -1;
            }
            int carry = decoded - room;
            std::fill(frame_.begin(), frame_.end(), 0);
            std::memcpy(frame, decoderOutput_.data() + room, size_t(carry));
            frameFill_ = carry;
        } else {
            std::memcpy(frame + frameFill_, decoderOutput_.data(), size_t(decoded));
            frameFill_ += decoded;
        }
    }
    DiscardFromRing(taken);
    return int(out.size());
}

// Despite its name the ring is a linear buffer: unread data always starts at index 0, so the rest
// is moved down. The ranges may overlap, hence memmove.
void G7ToAac::DiscardFromRing(int bytes) {
    std::memmove(ring_.data(), ring_.data() + bytes, size_t(ringFill_ - bytes));
    ringFill_ -= bytes;
}

bool G7ToAac::EncodeFrame(std::vector<uint8_t>& out) {
    std::fill(aacOutput_.begin(), aacOutput_.end(), 0);
    // The decoders give little-endian samples, the host order here.
    int encoded =
        encoder_->Encode(frame_.data(), unsigned(frame_.size()), aacOutput_.data(), unsigned(aacOutput_.size()));
    // A result of 0 is no error: the encoder took the frame but has no output yet, and out stays
    // as it is.
    if (encoded < 0) return false;
    out.insert(out.end(), aacOutput_.begin(), aacOutput_.begin() + encoded);
    return true;
}

void G7ToAac::Release() {
    frame_ = {};
    aacOutput_ = {};
    decoderOutput_ = {};
    decoderInput_ = {};
    ring_ = {};
    frameFill_ = ringFill_ = 0;
    decoder_.reset();
    encoder_.reset();
}

}  // namespace engine
