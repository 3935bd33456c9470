// Turns the recorded sound of MP4 exports (G.711 or 16-bit PCM) into AAC LC frames with ADTS headers.
// One per clip writer: set up on the first audio frame of an MP4 clip, released when the clip closes.
#pragma once

#include "engine/audio/g711.h"
#include "engine/export/aac_encoder.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class G7ToAac {
public:
    // Codec numbers of the settings' codec word (low byte; the next byte is the channel count).
    static constexpr int kCodecMuLaw = 0;
    static constexpr int kCodecALaw = 1;
    static constexpr int kCodecPcm16 = 2;  // 16-bit little-endian PCM, encoded as it is
    static constexpr int kRingBytes = 131072;

    // Settings words: four unused, the codec word, the sample rate, the bits per sample, one unused.
    static DecoderSettings MakeSettings(int codec, int channels, int sampleRate, int bitsPerSample);

    G7ToAac() = default;
    virtual ~G7ToAac();
    G7ToAac(const G7ToAac&) = delete;
    G7ToAac& operator=(const G7ToAac&) = delete;

    // False when the encoder cannot be set up for the settings' rate and channels.
    bool Init(const DecoderSettings& settings);
    // Decodes the input and encodes every completed 1024-sample frame. out is emptied first and receives the
    // ADTS frames; returns their total bytes, or -1 when the decoder or the encoder fails or Init has not run.
    // Input that does not fit into the ring is dropped whole; blocks already in the ring are still drained.
    int Transcode(const uint8_t* data, int bytes, std::vector<uint8_t>& out);
    void Release();

private:
    bool EncodeFrame(std::vector<uint8_t>& out);
    void DiscardFromRing(int bytes);

    std::vector<int16_t> frame_;  // PCM of the frame being filled
    int frameFill_ = 0;           // bytes
    std::vector<uint8_t> aacOutput_;
    std::vector<uint8_t> decoderOutput_;
    std::vector<uint8_t> decoderInput_;
    std::vector<uint8_t> ring_;
    int ringFill_ = 0;
    DecoderSettings settings_{};
    std::unique_ptr<IDecodeToPcm> decoder_;
    std::unique_ptr<aac::Encoder> encoder_;
};

}  // namespace engine
