/*
 * Expands G.711 codes to 16-bit samples by arithmetic instead of tables, and has a decoder base
 * that calls its subclass's Expand for each input byte.
 */
#include "engine/audio/g711.h"

namespace engine {

namespace {

constexpr int kInputFrameSize = 160;
constexpr int kOutputFrameSize = 2 * kInputFrameSize;

}  // namespace

int16_t ExpandMuLaw(uint8_t code) {
    constexpr int kBias = 132;
    const int inverted = ~code & 0xFF;
    const int exponent = (inverted >> 4) & 0x07;
    // Code 0x00 inverts to 0xFF: (120 + 132) << 7 is 32256, which less the bias gives -32124. Code
    // 0xFF gives 0.
    const int magnitude = (((inverted & 0x0F) << 3) + kBias) << exponent;
    return static_cast<int16_t>((inverted & 0x80) ? kBias - magnitude : magnitude - kBias);
}

int16_t ExpandALaw(uint8_t code) {
    const int toggled = code ^ 0x55;
    const int segment = (toggled >> 4) & 0x07;
    const int mantissa = toggled & 0x0F;
    // Segment 0 lacks the implied leading bit (32 of the 33): 0xD5 gives 8, 0xAA gives 63 << 9 =
    // 32256.
    const int magnitude = segment == 0 ? (2 * mantissa + 1) << 3 : (2 * mantissa + 33) << (segment + 2);
    return static_cast<int16_t>((toggled & 0x80) ? magnitude : -magnitude);
}

int DecodeToPcmBase::Init(const DecoderSettings&) {
    inputFrameSize = kInputFrameSize;
    return 0;
}

int DecodeToPcmBase::Decode(uint8_t* samples, int* bytes, const uint8_t* data, int length) {
    if (samples == nullptr || bytes == nullptr || data == nullptr || length <= 0) {
        return -1;
    }
    // Multiplied in 64 bits; passing also proves that 2 * length fits an int.
    if (*bytes < 2LL * length) {
        return -2;
    }
    for (int i = 0; i < length; ++i) {
        StorePcmSample(samples + 2 * i, Expand(data[i]));
    }
    *bytes = 2 * length;
    return *bytes;
}

int DecodeToPcmBase::GetOutputSize() {
    return kOutputFrameSize;
}

int DecodeToPcmBase::GetInputSize() {
    return inputFrameSize;
}

}  // namespace engine
