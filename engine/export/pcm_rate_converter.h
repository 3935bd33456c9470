// Converts one channel of 16-bit PCM from one rate to another: an AVI clip's sound stream keeps the rate its sound
// began at, while the recorder's AAC may change rate on the way.
#pragma once

#include <cstdint>
#include <vector>

namespace engine {

// Interpolates linearly between neighbouring samples. Pieces given one after another join without a seam: the
// converter carries its place and the last sample from one to the next.
class PcmRateConverter {
public:
    // The 16-bit little-endian samples of pcm, at `from` samples a second, at `to` samples a second. Equal rates (or
    // a rate of 0) give the samples unchanged and start the converter afresh.
    std::vector<uint8_t> Convert(const uint8_t* pcm, int bytes, uint32_t from, uint32_t to);

private:
    void Reset();

    // Where the next output sample falls, in input samples from the first of the next piece; below 0 it falls between
    // the last sample of the piece before and that one.
    double position_ = 0;
    int16_t last_ = 0;  // the last sample of the piece before
};

}  // namespace engine
