// G.711 expansion (ITU-T G.711, 8000 samples per second) and the decoder classes that the AAC transcoder of MP4
// exports creates by codec number.
#pragma once

#include <array>
#include <cstdint>

namespace engine {

int16_t ExpandMuLaw(uint8_t code);
int16_t ExpandALaw(uint8_t code);

// Writes one sample as 16-bit little-endian PCM.
inline void StorePcmSample(uint8_t* out, int16_t sample) {
    const auto bits = static_cast<uint16_t>(sample);
    out[0] = static_cast<uint8_t>(bits & 0xFF);
    out[1] = static_cast<uint8_t>(bits >> 8);
}

// Reads one sample of 16-bit little-endian PCM.
inline int16_t LoadPcmSample(const uint8_t* in) {
    return static_cast<int16_t>(static_cast<uint16_t>(in[0] | in[1] << 8));
}

using DecoderSettings = std::array<int32_t, 8>;

class IDecodeToPcm {
public:
    virtual ~IDecodeToPcm() = default;
    // Returns 0.
    virtual int Init(const DecoderSettings& settings) = 0;
    // Expands length coded bytes into 16-bit little-endian PCM. On entry *bytes is the room in samples; on
    // success it and the result are the bytes written. -1: a null pointer or no input; -2: not enough room.
    virtual int Decode(uint8_t* samples, int* bytes, const uint8_t* data, int length) = 0;
    virtual int GetOutputSize() = 0;
    virtual int GetInputSize() = 0;
};

class DecodeToPcmBase : public IDecodeToPcm {
public:
    int Init(const DecoderSettings& settings) override;
    int Decode(uint8_t* samples, int* bytes, const uint8_t* data, int length) override;
    int GetOutputSize() override;
    int GetInputSize() override;
    virtual int16_t Expand(uint8_t code) const = 0;

protected:
    int inputFrameSize = 0;
};

class G711UToPcm : public DecodeToPcmBase {
public:
    int16_t Expand(uint8_t code) const override { return ExpandMuLaw(code); }
};

class G711AToPcm : public DecodeToPcmBase {
public:
    int16_t Expand(uint8_t code) const override { return ExpandALaw(code); }
};

}  // namespace engine
