// Converts mono 16-bit sound of any rate to the one rate the output plays, stretch by stretch: a change of rate
// falls on its own sample, and no sound is ever played at another's rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SwrContext;

namespace engine {

class SoundResampler {
public:
    explicit SoundResampler(uint32_t outputRate) : outputRate_(outputRate) {}
    ~SoundResampler();
    SoundResampler(const SoundResampler&) = delete;
    SoundResampler& operator=(const SoundResampler&) = delete;

    // Appends `count` samples of sound at `rate` to `out`, converted. Sound of another rate than the last first ends
    // the stretch before it (Drain). False, with nothing appended, for a rate no conversion can be made from.
    bool Convert(const int16_t* samples, size_t count, uint32_t rate, std::vector<int16_t>& out);
    // Appends what the conversion still holds of the stretch given so far, and ends it: the next sound starts a
    // stretch of its own. Silence, a seek or a pause comes between two stretches.
    void Drain(std::vector<int16_t>& out);
    // Output samples the conversion still holds of the sound given: sound given next comes out after them.
    uint32_t HeldSamples() const;

private:
    bool Open(uint32_t rate);
    void Close();

    const uint32_t outputRate_;
    SwrContext* context_ = nullptr;
    uint32_t rate_ = 0;  // of the stretch being converted; 0 between stretches
};

}  // namespace engine
