// The player heard and seen as a user meets it: it plays into a sound server of the test's own (PulseAudio with a
// null sink as its default output), whose monitor is recorded, while its channel window is grabbed. Both are timed
// on CLOCK_MONOTONIC, so that what is heard and what is seen can be set side by side.
#pragma once

#include <gtest/gtest.h>

#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/synthetic/fixture_media.h"
#include "tests/support/temp_folder.h"
#include "tests/xvfb/sound/sound_server.h"
#include "tests/xvfb/player_controls.h"

namespace soundtest {

using namespace xtest::controls;

// Sound minus picture, in seconds, that a click may be heard at against its flash.
constexpr double kEarliest = -0.045;
constexpr double kLatest = 0.125;

double Since(Clock::time_point origin, Clock::time_point t);

// The least and the most of the figures added.
struct Spread {
    double least = 1e9, most = -1e9;
    void Add(double value) {
        least = std::min(least, value);
        most = std::max(most, value);
    }
};

// The start of each click, in seconds from `origin`: a sample well above the noise after at least 300 ms without
// one.
std::vector<double> ClickTimes(const std::vector<int16_t>& samples, Clock::time_point first, Clock::time_point origin);

// The power of `count` samples at `hertz`, on the scale of their energy: as much as that for a pure tone there.
double PowerAt(const int16_t* samples, size_t count, double hertz);

// Whether a 100-ms window holds the demo's 440 Hz tone: most of its power is at that frequency.
bool HoldsTone(const int16_t* samples, size_t count);

// Where the tone begins, from sample `from` on: its first sample louder than 1000 in the first tenth of a second
// that holds it; none when none does.
std::optional<size_t> FirstToneSample(const std::vector<int16_t>& samples, size_t from);

// Puts a click of 20 ms at the start of a second of 8 kHz sound: loud enough to stand out of any tone under it.
void AddClick(std::vector<int16_t>& second);

// Whether every 10-ms window of `count` samples stays below the level that counts as silence.
bool Silent(const int16_t* samples, size_t count);
// The first silent 10-ms window from sample `from` on; none when there is none.
std::optional<size_t> FirstSilence(const std::vector<int16_t>& samples, size_t from);
// The longest run of silent 10-ms windows from sample `from` to sample `to`, in seconds; `endsAt` (when given) is
// where it ended, in seconds from `from`.
double LongestSilence(const std::vector<int16_t>& samples, size_t from, size_t to, double* endsAt = nullptr);

// A raw backup of one recording of one channel (`channel`, 0 or 1; the other holds nothing), `seconds` long, named
// `name`.sd in `folder`: 30 pictures a second of 320 x 180 whose luma is `luma`, an expression of ffmpeg's geq
// filter in the picture's number N within its second, and 8 kHz PCM sound, `sound` over and over (a second or more).
// Without `pictures` the recording holds the sound alone. Throws std::runtime_error when ffmpeg fails.
std::filesystem::path WriteSecondLoopCard(const std::filesystem::path& folder, const std::string& name,
                                          const std::vector<int16_t>& sound, const std::string& luma, int seconds,
                                          bool pictures = true, int channel = 0);

// Runs the ffmpeg tool on `arguments`; throws std::runtime_error when it fails.
void Ffmpeg(const QStringList& arguments);

// One recording of a card that WriteToneCard writes.
struct ToneRecording {
    synthetic::SoundCodec codec = synthetic::SoundCodec::MuLaw;  // mu-law, A-law or AAC
    int seconds = 8;
    int toneHertz = 440;
    // AAC: the rate and channels it is encoded at.
    int aacRate = 16000;
    int aacChannels = 1;
    int flashLuma = 235;  // of its white pictures, 17 to 235, so that whose flash is seen can be told
};

// A raw backup, card.sd in `folder`, of recordings of channel 0, one after the other in time: black pictures at 30
// a second, white (at the recording's flash luma) for 200 ms from the middle of each second, and the recording's
// tone with a click of 20 ms (AddClick) at the middle of each second. Throws std::invalid_argument for a codec, an
// AAC rate or a luma it cannot write, std::runtime_error when ffmpeg fails.
std::filesystem::path WriteToneCard(const std::filesystem::path& folder, const std::vector<ToneRecording>& recordings);

// The player started on a card with its own program folder, playing into the test's sound server, its main window
// found on the X server.
class PlayerWithSound : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The player on the raw backup `card`, playing its first recording at once; `settings` are further lines of
    // Config.ini (CRLF-separated sections and keys).
    void StartPlayer(const std::filesystem::path& card, const std::string& settings = {});
    // The place on the screen of the middle of channel 0's window (8 x 8 pixels) and of most of it.
    QRect Spot() const { return spot_; }
    QRect Wide() const { return wide_; }

    void Click(QPoint client);
    // Clicks without waiting for the click to be made, so that the screen can be watched meanwhile. Returns the
    // moment xdotool runs, from which the click counts: starting it from this process takes tens of milliseconds
    // more under the sanitizers, which are no part of the player's answer.
    double ClickAndGoOn(QPoint client);
    double Now() const { return Since(origin_, Clock::now()); }
    // The monitor's samples so far and the time of the first one in seconds from the test's origin.
    std::vector<int16_t> Heard(double& firstAt) const;
    // The player on the demo recording, written into the test's folder, once channel 0 shows a picture; `settings`
    // as for StartPlayer.
    void PlayTheDemo(const std::string& settings = {});
    // Closes the main window with its close button; true when the player ended within `milliseconds`.
    bool CloseWithin(int milliseconds);
    // Starts the test's monitor (again) on its server, doing `meanwhile` over and over until it runs (a new sink
    // runs a while after it is made); when it ran, or none when it did not start.
    std::optional<double> StartMonitorWhile(const std::function<void()>& meanwhile);
    // What the player wrote on its standard error so far.
    std::string PlayerErrors();
    // Grabs the middle of channel 0's window as often as it can for `seconds`, noting in flashes_ when it turned
    // white, and in flashGreys_ how bright it was then.
    void WatchFlashes(double seconds);
    // Watches until channel 0's window first flashes: false when it does not within kStartMs.
    bool AwaitFirstFlash();

    testsupport::TempFolder folder_;
    SoundServer server_{folder_.path()};
    MonitorRecording monitor_;
    QProcess player_;
    std::optional<QRect> main_;
    Clock::time_point origin_;
    std::vector<double> flashes_;  // by WatchFlashes, in seconds from origin_
    std::vector<int> flashGreys_;

private:
    QRect spot_;
    QRect wide_;
    bool white_ = true;  // the first white look after a dark one counts
    double lastLook_ = 0;
};

}  // namespace soundtest
