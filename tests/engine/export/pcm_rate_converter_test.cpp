#include "engine/export/pcm_rate_converter.h"

#include "tests/engine/export/export_test_media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace exporttest;
using engine::PcmRateConverter;

struct RateCase {
    int from;
    int to;
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.from << " to " << c.to; }

class PcmRateConversion : public testing::TestWithParam<RateCase> {};

// A second of a tone given in pieces of uneven length comes out as a second at the new rate, at its pitch, with no
// seam where the pieces meet.
TEST_P(PcmRateConversion, ASecondOfToneGivenInPiecesLastsASecondAtTheNewRate) {
    const RateCase& c = GetParam();
    constexpr double kAmplitude = 8000;
    const std::vector<uint8_t> second = AsBytes(Tone(c.from, 440, c.from, kAmplitude));
    PcmRateConverter converter;
    std::vector<uint8_t> converted;
    const size_t pieceSamples[] = {1, 1023, 2, 4096, 333, 0};
    for (size_t at = 0, piece = 0; at < second.size(); ++piece) {
        const size_t bytes = std::min(2 * pieceSamples[piece % std::size(pieceSamples)], second.size() - at);
        const std::vector<uint8_t> out = converter.Convert(second.data() + at, int(bytes), c.from, c.to);
        converted.insert(converted.end(), out.begin(), out.end());
        at += bytes;
    }
    std::vector<int16_t> samples(converted.size() / 2);
    std::memcpy(samples.data(), converted.data(), 2 * samples.size());
    // What falls after the last sample given waits for the piece after it.
    EXPECT_NEAR(double(samples.size()), c.to, double(c.to) / c.from + 1);
    EXPECT_GT(BestSnrDb(Tone(c.to, 440, c.to, kAmplitude), samples, 0, c.to * 9 / 10), 30);
    // A seam shows as a step steeper than the tone ever is.
    int steepest = 0;
    for (size_t i = 1; i < samples.size(); ++i) steepest = std::max(steepest, std::abs(samples[i] - samples[i - 1]));
    EXPECT_LE(steepest, 2 * M_PI * 440 * kAmplitude / c.to + 2);
}

INSTANTIATE_TEST_SUITE_P(Rates, PcmRateConversion,
                         testing::Values(RateCase{8000, 48000}, RateCase{16000, 32000}, RateCase{48000, 16000},
                                         RateCase{44100, 16000}, RateCase{32000, 32000}),
                         [](const testing::TestParamInfo<RateCase>& info) {
                             return std::to_string(info.param.from) + "To" + std::to_string(info.param.to);
                         });

}  // namespace
