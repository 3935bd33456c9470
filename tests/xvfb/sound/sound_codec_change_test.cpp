// Recordings one after the other, each of another sound than the one before (G.711 of both laws, AAC of two rates
// and channel counts): each is heard for its whole length at its own pitch, nothing loud is heard at a pitch of none
// of them (sound played at another sound's rate), and each recording's first click comes with its flash; on an
// output recorded at a sound card's latency, at the server's default and far ahead of its clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/xvfb/sound/sound_e2e.h"
#include "tests/xvfb/x_display.h"

namespace soundtest {
namespace {

using synthetic::SoundCodec;

// Each flashes at a luma of its own, so that a flash seen is told to be its own however the pictures run.
constexpr std::array<ToneRecording, 5> kRecordings{{
    {.codec = SoundCodec::MuLaw, .seconds = 7, .toneHertz = 440, .flashLuma = 235},
    {.codec = SoundCodec::Aac, .seconds = 8, .toneHertz = 550, .aacRate = 16000, .aacChannels = 1, .flashLuma = 213},
    {.codec = SoundCodec::ALaw, .seconds = 6, .toneHertz = 660, .flashLuma = 191},
    {.codec = SoundCodec::Aac, .seconds = 8, .toneHertz = 770, .aacRate = 48000, .aacChannels = 2, .flashLuma = 169},
    {.codec = SoundCodec::MuLaw, .seconds = 7, .toneHertz = 880, .flashLuma = 147},
}};
// A flash seen this close to the grey its luma shows as (limited range) is the recording's.
constexpr int kGreyWithin = 12;

// Sound is judged in windows of 20 ms, a click's length, one every 10 ms: a stretch at a foreign pitch of 10 ms or
// more is most of some window.
constexpr size_t kWindow = kMonitorRate / 50;
constexpr size_t kHop = kWindow / 2;
constexpr double kHopSeconds = double(kHop) / kMonitorRate;
// A window is loud above this share of the tones' level (RMS).
constexpr double kLoudShare = 0.25;
// A tone holds a stretch that has this share of its power at the tone's frequency; a window's dominant frequency is
// that of a tone within kSameHertz of it.
constexpr double kToneShare = 0.5;
constexpr double kSameHertz = 25;
// Dominant frequencies are looked for between these, in steps of kStepHertz.
constexpr double kLowestHertz = 50, kHighestHertz = 6000, kStepHertz = 10;
// A window that holds the end of one tone and the start of the next, or a tone and silence, is told by two or three
// pieces of it that are each held by a tone or quiet, each at least this long.
constexpr size_t kShortestPiece = kMonitorRate / 1000;
// The output's first stretch after the sound starts is not judged for foreign pitches.
constexpr double kSettleSeconds = 0.5;
// Each tone is heard for its recording's length within this.
constexpr double kLengthWithin = 0.1;
// A click spreads a little beyond its 20 ms on its way through a codec and the server's resampler.
constexpr size_t kClickMargin = kMonitorRate / 500;

std::string Describe(const ToneRecording& recording) {
    const std::string rate = std::to_string(recording.aacRate / 1000) + " kHz ";
    switch (recording.codec) {
        case SoundCodec::MuLaw: return "8 kHz mu-law";
        case SoundCodec::ALaw: return "8 kHz A-law";
        case SoundCodec::Aac: return rate + (recording.aacChannels == 1 ? "mono" : "stereo") + " AAC";
        default: return "?";
    }
}

// What a window of the monitor holds.
struct Window {
    double rms = 0;
    std::optional<size_t> tone;  // the recording whose tone is its dominant frequency
    bool change = false;         // it holds a change from one tone to another, or between a tone and silence
    bool click = false;          // it holds some of a click
    double hertz = 0;            // its dominant frequency, when it is loud and none of the above
};

double Rms(const int16_t* samples, size_t count) {
    double energy = 0;
    for (size_t i = 0; i < count; ++i) energy += double(samples[i]) * samples[i];
    return std::sqrt(energy / double(count));
}

// The recording whose tone holds the stretch; none when no tone does.
std::optional<size_t> HeldBy(const int16_t* samples, size_t count) {
    const double energy = Rms(samples, count) * Rms(samples, count) * double(count);
    for (size_t r = 0; energy > 0 && r < kRecordings.size(); ++r) {
        if (PowerAt(samples, count, kRecordings[r].toneHertz) >= kToneShare * energy) return r;
    }
    return std::nullopt;
}

// Whether the window splits into two or three pieces that are each held by a tone or quiet: the end of one tone, a
// pause perhaps, and the start of the next.
bool ChangeOfTone(const int16_t* samples, double level) {
    // Running sums of each tone's Fourier term and of the energy, so that every piece is judged in a step.
    std::array<std::array<std::complex<double>, kWindow + 1>, kRecordings.size()> lines{};
    std::array<double, kWindow + 1> energy{};
    for (size_t i = 0; i < kWindow; ++i) {
        energy[i + 1] = energy[i] + double(samples[i]) * samples[i];
        for (size_t r = 0; r < kRecordings.size(); ++r) {
            const double phase = 2 * M_PI * kRecordings[r].toneHertz * double(i) / kMonitorRate;
            lines[r][i + 1] = lines[r][i] + std::polar(double(samples[i]), -phase);
        }
    }
    const auto plain = [&](size_t from, size_t to) {
        if (to == from) return true;
        const double pieceEnergy = energy[to] - energy[from], count = double(to - from);
        if (pieceEnergy <= kLoudShare * level * kLoudShare * level * count) return true;
        return std::any_of(lines.begin(), lines.end(), [&](const auto& line) {
            return std::norm(line[to] - line[from]) * 2 / count >= kToneShare * pieceEnergy;
        });
    };
    constexpr size_t kStep = kShortestPiece / 2;
    for (size_t first = kShortestPiece; first + kShortestPiece <= kWindow; first += kStep) {
        if (!plain(0, first)) continue;
        for (size_t second = first + kShortestPiece; second <= kWindow; second += kStep) {
            if (second < kWindow && second + kShortestPiece > kWindow) continue;
            if (plain(first, second) && plain(second, kWindow)) return true;
        }
    }
    return false;
}

// The frequency with the most power in the window, in steps of kStepHertz.
double DominantHertz(const int16_t* samples) {
    double best = 0, bestHertz = 0;
    for (double hertz = kLowestHertz; hertz <= kHighestHertz; hertz += kStepHertz) {
        const double power = PowerAt(samples, kWindow, hertz);
        if (power > best) best = power, bestHertz = hertz;
    }
    return bestHertz;
}

// The monitor's windows from sample 0 on, one every kHop samples, judged against the recordings' tones; `clicks`
// are the samples where clicks begin. The tones' level goes to `level`; 0 when no tone was heard.
std::vector<Window> Judge(const std::vector<int16_t>& samples, const std::vector<size_t>& clicks, double& level) {
    std::vector<Window> windows(samples.size() < kWindow ? 0 : (samples.size() - kWindow) / kHop + 1);
    std::vector<double> toneLevels;
    for (size_t w = 0; w < windows.size(); ++w) {
        const int16_t* at = samples.data() + w * kHop;
        windows[w].rms = Rms(at, kWindow);
        windows[w].tone = HeldBy(at, kWindow);
        if (windows[w].tone) toneLevels.push_back(windows[w].rms);
        const size_t from = w * kHop, to = from + kWindow;
        windows[w].click = std::any_of(clicks.begin(), clicks.end(), [&](size_t click) {
            return click < to + kClickMargin && click + kWindow + kClickMargin > from;
        });
    }
    level = 0;
    if (toneLevels.empty()) return windows;
    std::nth_element(toneLevels.begin(), toneLevels.begin() + ptrdiff_t(toneLevels.size() / 2), toneLevels.end());
    level = toneLevels[toneLevels.size() / 2];
    // A loud window that no tone holds: a change between tones, a tone amid noise, or a foreign pitch. A change
    // has plain sound on either side of it, in the windows that meet it.
    const auto plain = [&](size_t w) {
        return w >= windows.size() || windows[w].tone || windows[w].click || windows[w].rms <= kLoudShare * level;
    };
    constexpr size_t kNext = kWindow / kHop;
    for (size_t w = 0; w < windows.size(); ++w) {
        Window& window = windows[w];
        if (plain(w)) continue;
        const int16_t* at = samples.data() + w * kHop;
        window.change = (w < kNext || plain(w - kNext)) && plain(w + kNext) && ChangeOfTone(at, level);
        if (window.change) continue;
        window.hertz = DominantHertz(at);
        for (size_t r = 0; r < kRecordings.size(); ++r) {
            if (std::abs(window.hertz - kRecordings[r].toneHertz) <= kSameHertz) window.tone = r;
        }
    }
    return windows;
}

// The longest run of windows that each recording's tone holds, in seconds, from the middle of its first window to
// that of its last, and half a hop either side; the clicks in it count to it. The sample where it begins goes to
// `from`.
std::array<double, kRecordings.size()> LongestRuns(const std::vector<Window>& windows,
                                                   std::array<size_t, kRecordings.size()>& from) {
    std::array<double, kRecordings.size()> longest{};
    std::optional<size_t> tone;
    size_t first = 0, last = 0;
    const auto close = [&] {
        if (!tone) return;
        const double seconds = double(last - first + 1) * kHopSeconds;
        if (seconds > longest[*tone]) longest[*tone] = seconds, from[*tone] = first * kHop + kHop / 2;
    };
    for (size_t w = 0; w < windows.size(); ++w) {
        if (windows[w].click) continue;
        if (windows[w].tone && windows[w].tone == tone) {
            last = w;
            continue;
        }
        close();
        tone = windows[w].tone;
        first = last = w;
    }
    close();
    return longest;
}

// Where each recording starts, in seconds of the card.
std::array<double, kRecordings.size()> Starts() {
    std::array<double, kRecordings.size()> starts{};
    double seconds = 0;
    for (size_t r = 0; r < kRecordings.size(); ++r) {
        starts[r] = seconds;
        seconds += kRecordings[r].seconds;
    }
    return starts;
}

// The recording whose flash shows at `grey`; none when no recording's does.
std::optional<size_t> FlashOf(int grey) {
    for (size_t r = 0; r < kRecordings.size(); ++r) {
        if (std::abs(grey - (kRecordings[r].flashLuma - 16) * 255 / 219) <= kGreyWithin) return r;
    }
    return std::nullopt;
}

// Judges the sound of the card as heard: `samples` from `soundAt` seconds of the card on, with the flashes seen at
// `flashes` seconds of it, at `greys`. Prints, for each recording, how long its tone was heard and its first click
// against its first flash, and every loud window at a foreign pitch. `monitorOnTime`: the monitor hands over its
// sound as it is heard, so that a click's time is its own.
void ExpectEachRecordingWholeAndInStep(const char* name, const std::vector<int16_t>& samples, double soundAt,
                                       const std::vector<double>& flashes, const std::vector<int>& greys,
                                       bool monitorOnTime) {
    const auto cardTime = [&](size_t sample) { return soundAt + double(sample) / kMonitorRate; };
    std::vector<double> clicks = ClickTimes(samples, Clock::time_point(), Clock::time_point());
    std::vector<size_t> clickSamples;
    for (double& click : clicks) {
        clickSamples.push_back(size_t(std::lround(click * kMonitorRate)));
        click += soundAt;
    }
    double level = 0;
    const std::vector<Window> windows = Judge(samples, clickSamples, level);
    ASSERT_GT(level, 0) << name << ": no tone was heard";
    const auto sound = std::find_if(windows.begin(), windows.end(),
                                    [&](const Window& window) { return window.rms > kLoudShare * level; });
    const size_t judgedFrom = size_t(sound - windows.begin()) + size_t(kSettleSeconds / kHopSeconds);

    // Loud windows of a pitch of none of the tones.
    std::string foreign;
    int foreignCount = 0;
    for (size_t w = judgedFrom; w < windows.size(); ++w) {
        const Window& window = windows[w];
        if (window.click || window.tone || window.change || window.rms <= kLoudShare * level) continue;
        if (++foreignCount <= 40) {
            char text[64];
            std::snprintf(text, sizeof text, " %.2f s %.0f Hz;", cardTime(w * kHop), window.hertz);
            foreign += text;
        }
    }
    if (foreignCount > 40) foreign += " and " + std::to_string(foreignCount - 40) + " more";

    std::array<size_t, kRecordings.size()> runFrom{};
    const std::array<double, kRecordings.size()> heard = LongestRuns(windows, runFrom);
    const std::array<double, kRecordings.size()> starts = Starts();
    std::string seen;
    for (size_t f = 0; f < flashes.size(); ++f) {
        seen += " " + std::to_string(std::lround(flashes[f] * 1000));
        if (!FlashOf(greys[f])) seen += "(grey " + std::to_string(greys[f]) + ")";
    }
    std::printf("%s: flashes at (ms of the card)%s\n%s: tone level %.0f (RMS), sound from %.2f s of the card on\n",
                name, seen.c_str(), name, level, cardTime(size_t(sound - windows.begin()) * kHop));
    Spread offsets;
    for (size_t r = 0; r < kRecordings.size(); ++r) {
        const ToneRecording& recording = kRecordings[r];
        // Its first click is the first one heard within its tone, its first flash the first one seen at its grey.
        const double toneFrom = cardTime(runFrom[r]);
        const auto click = std::find_if(clicks.begin(), clicks.end(), [&](double at) {
            return heard[r] > 0 && at >= toneFrom - kHopSeconds && at < toneFrom + heard[r];
        });
        const auto grey = std::find_if(greys.begin(), greys.end(), [&](int seen) { return FlashOf(seen) == r; });
        const auto flash = flashes.begin() + (grey - greys.begin());
        std::optional<double> offset;
        if (click != clicks.end() && flash != flashes.end()) offset = *click - *flash;
        const std::string clickText = click == clicks.end()   ? "no click heard"
                                      : flash == flashes.end() ? "no flash seen"
                                                               : std::to_string(std::lround(*offset * 1000)) + " ms";
        std::printf("  %d Hz %s, %d s from %.0f s: tone heard %.2f s (from %.2f s), first click minus flash %s\n",
                    recording.toneHertz, Describe(recording).c_str(), recording.seconds, starts[r], heard[r],
                    heard[r] > 0 ? toneFrom : 0.0, clickText.c_str());
        EXPECT_NEAR(heard[r], recording.seconds, kLengthWithin) << recording.toneHertz << " Hz: how long it was heard";
        EXPECT_TRUE(click != clicks.end()) << recording.toneHertz << " Hz: no click was heard within its tone";
        EXPECT_TRUE(flash != flashes.end()) << recording.toneHertz << " Hz: its first flash was not seen";
        if (offset && monitorOnTime) {
            EXPECT_GE(*offset, kEarliest) << recording.toneHertz << " Hz: its first click minus its flash";
            EXPECT_LE(*offset, kLatest) << recording.toneHertz << " Hz: its first click minus its flash";
        }
        if (offset && r > 0) offsets.Add(*offset);
    }
    // A monitor recorded with a long latency is handed its sound early by an amount of its own: there the clicks are
    // judged against each other, every recording's after a change of sound as far from its flash as the others'
    // within the bounds' span. The first recording's is left out: such a sink plays a new stream only after a while
    // of its own, which the pictures wait for at the start.
    EXPECT_LE(offsets.most - offsets.least, kLatest - kEarliest) << "the recordings' first clicks minus their flashes";
    std::printf("  %d loud windows of 20 ms at a foreign pitch (time of the card, dominant frequency):%s\n",
                foreignCount, foreign.c_str());
    EXPECT_EQ(foreignCount, 0) << "loud windows at a pitch of none of the tones:" << foreign;
}

struct MonitorLatency {
    const char* name;
    std::optional<int> milliseconds;  // none: parec's default
    // Whether the monitor hands over its sound when it is heard: one recorded with a long latency has it early (the
    // sink renders ahead, silence first), by an amount of its own.
    bool onTime;
};

void PrintTo(const MonitorLatency& latency, std::ostream* out) { *out << latency.name; }

class SoundCodecChangeTest : public PlayerWithSound, public testing::WithParamInterface<MonitorLatency> {};

// Each recording's tone is heard for its length, within kLengthWithin; its first click, the first within its tone,
// with its first flash; and no loud window is at a pitch of none of the tones but for the clicks and the output's
// first half second.
TEST_P(SoundCodecChangeTest, EachRecordingIsHeardWholeAtItsPitchAndInStep) {
    std::filesystem::path card;
    ASSERT_NO_THROW(card = WriteToneCard(folder_.path(), {kRecordings.begin(), kRecordings.end()}));
    monitor_.Stop();
    ASSERT_EQ(monitor_.Start(server_.Address(), GetParam().milliseconds), "");
    ASSERT_NO_FATAL_FAILURE(StartPlayer(card));
    ASSERT_TRUE(AwaitFirstFlash()) << "channel 0 never flashed";
    // The first flash is half a second into the first recording.
    const double cardStart = flashes_.front() - 0.5;
    const double cardSeconds = Starts().back() + kRecordings.back().seconds;
    // Until the monitor has handed over the sound of the whole card and a second more, which an output recorded
    // with a long latency does in stretches of that length.
    double firstAt = 0;
    std::vector<int16_t> samples;
    for (const double until = cardStart + cardSeconds + 10; Now() < until;) {
        WatchFlashes(0.5);
        samples = Heard(firstAt);
        if (firstAt + double(samples.size()) / kMonitorRate > cardStart + cardSeconds + 1) break;
    }
    std::vector<double> flashes;
    for (double flash : flashes_) flashes.push_back(flash - cardStart);
    ExpectEachRecordingWholeAndInStep(GetParam().name, samples, firstAt - cardStart, flashes, flashGreys_,
                                      GetParam().onTime);
}

INSTANTIATE_TEST_SUITE_P(MonitorLatencies, SoundCodecChangeTest,
                         testing::Values(MonitorLatency{"LongLatency2000Ms", 2000, false},
                                         MonitorLatency{"DefaultLatency", std::nullopt, false},
                                         MonitorLatency{"ShortLatency10Ms", 10, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace soundtest
