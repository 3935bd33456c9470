/*
 * Runs sound through libswresample one stretch of constant rate at a time. Convert compares the
 * rate with the current stretch's, drains and reopens on a change, then appends the converted
 * samples. A null context with a nonzero rate means that the stretch already has the output rate
 * and is copied.
 */
#include "engine/audio/sound_resampler.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace engine {
namespace {

// The rates a recording's sound may have: FAAD2's and G.711's, with room on both sides.
constexpr uint32_t kLowestRate = 1000;
constexpr uint32_t kHighestRate = 192000;

}  // namespace

SoundResampler::~SoundResampler() { Close(); }

bool SoundResampler::Convert(const int16_t* samples, size_t count, uint32_t rate, std::vector<int16_t>& out) {
    if (rate < kLowestRate || rate > kHighestRate) return false;
    if (rate != rate_) {
        // Must come before Open: the old stretch's tail belongs ahead of the new sound, and Drain
        // also frees the old context.
        Drain(out);
        if (!Open(rate)) return false;
    }
    if (count == 0) return true;
    if (!context_) {  // the output's own rate goes through as it is
        out.insert(out.end(), samples, samples + count);
        return true;
    }
    // An upper bound, so the vector grows by it first and is cut back to the samples really made.
    const int room = swr_get_out_samples(context_, int(count));
    if (room < 0) return false;
    const size_t at = out.size();
    out.resize(at + size_t(room));
    auto* to = reinterpret_cast<uint8_t*>(out.data() + at);
    const auto* from = reinterpret_cast<const uint8_t*>(samples);
    const int made = swr_convert(context_, &to, room, &from, int(count));
    out.resize(at + size_t(std::max(made, 0)));
    return made >= 0;
}

void SoundResampler::Drain(std::vector<int16_t>& out) {
    if (context_) {
        const int room = swr_get_out_samples(context_, 0);
        if (room > 0) {
            const size_t at = out.size();
            out.resize(at + size_t(room));
            auto* to = reinterpret_cast<uint8_t*>(out.data() + at);
            // Null input tells the library to flush the samples its filter holds back.
            const int made = swr_convert(context_, &to, room, nullptr, 0);
            out.resize(at + size_t(std::max(made, 0)));
        }
    }
    Close();
}

uint32_t SoundResampler::HeldSamples() const {
    // Passing outputRate_ as the time base makes the delay come out in output samples.
    return context_ ? uint32_t(std::max<int64_t>(swr_get_delay(context_, outputRate_), 0)) : 0;
}

bool SoundResampler::Open(uint32_t rate) {
    rate_ = rate;
    if (rate == outputRate_) return true;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&context_, &mono, AV_SAMPLE_FMT_S16, int(outputRate_), &mono, AV_SAMPLE_FMT_S16,
                            int(rate), 0, nullptr) < 0 ||
        swr_init(context_) < 0) {
        // Sets rate_ back to 0, so the next Convert tries to open again instead of taking the
        // stretch as running.
        Close();
        return false;
    }
    return true;
}

void SoundResampler::Close() {
    swr_free(&context_);
    rate_ = 0;
}

}  // namespace engine
