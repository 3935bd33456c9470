/*
 * Resamples by stepping a fractional read position through each piece and blending the two samples
 * around it, carrying position and last sample into the next call.
 */
#include "engine/export/pcm_rate_converter.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/g711.h"

namespace engine {

std::vector<uint8_t> PcmRateConverter::Convert(const uint8_t* pcm, int bytes, uint32_t from, uint32_t to) {
    const int count = std::max(bytes, 0) / 2;
    if (from == to || from == 0 || to == 0) {
        Reset();
        return {pcm, pcm + 2 * count};
    }
    const auto sample = [&](int i) { return i < 0 ? last_ : LoadPcmSample(pcm + 2 * i); };
    const double step = double(from) / to;
    std::vector<uint8_t> out;
    out.reserve(2 * (size_t(count / step) + 2));
    // Stops short of the last sample because the blend also reads before + 1.
    for (; position_ < count - 1; position_ += step) {
        const int before = static_cast<int>(std::floor(position_));
        const double value = sample(before) + (sample(before + 1) - sample(before)) * (position_ - before);
        out.resize(out.size() + 2);
        StorePcmSample(out.data() + out.size() - 2, static_cast<int16_t>(std::lround(value)));
    }
    if (count > 0) {
        // From position 0, 4 samples at step 0.5 end the loop at 3, so the next piece starts at
        // -1, exactly on last_.
        position_ -= count;
        last_ = sample(count - 1);
    }
    return out;
}

void PcmRateConverter::Reset() {
    position_ = 0;
    last_ = 0;
}

}  // namespace engine
