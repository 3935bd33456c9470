// AAC sound as the recorder writes it, 16 kHz mono in ADTS frames, heard at its own speed and pitch with the pictures
// at theirs, alone and between recordings of G.711 sound.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/synthetic/fixture_media.h"
#include "tests/support/synthetic/synthetic_card.h"
#include "tests/xvfb/sound/sound_e2e.h"
#include "tests/xvfb/x_display.h"

namespace soundtest {
namespace {

using synthetic::SoundCodec;

// Sound minus picture, in seconds, as the other sound tests judge it.
constexpr double kEarliest = -0.045;
constexpr double kLatest = 0.125;
constexpr double kToneHz = 440;
constexpr int kAacRate = 16000;
constexpr int kAacFrameSamples = 1024;
// The AAC frames the card loops: 16 s, a whole number of frames and of seconds, cut from the middle of a longer
// encoding so that the loop has no lead-in. Each frame is timed at the sound it decodes to: after the encoder's
// lead-in of one frame, a frame decodes to the sound of the frame before it, so the loop starts one frame after a
// whole second.
constexpr int kLoopFrames = 16 * kAacRate / kAacFrameSamples;
constexpr int kFirstLoopFrame = 8 * kAacRate / kAacFrameSamples + 1;

void Ffmpeg(const QStringList& arguments) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + arguments);
    if (!ffmpeg.waitForFinished(kStartMs) || ffmpeg.exitCode() != 0)
        throw std::runtime_error("ffmpeg: " + ffmpeg.readAllStandardError().toStdString());
}

QString Text(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// A card of recordings of channel 0, one after the other, each `seconds` long with the sound of its codec: black
// pictures at 30 a second, white for 200 ms from the middle of each second, and a 440 Hz tone with a click of 20 ms
// at the middle of each second, as 8 kHz mu-law or as 16 kHz mono AAC. Throws std::runtime_error when ffmpeg fails.
std::filesystem::path WriteCard(const std::filesystem::path& folder, const std::vector<SoundCodec>& sounds,
                                int seconds) {
    const std::filesystem::path media = folder / "media";
    std::filesystem::create_directories(media);
    std::vector<int16_t> second(synthetic::kSoundSampleRate);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = int16_t(std::lround(2500 * std::sin(2 * M_PI * kToneHz * double(i) / synthetic::kSoundSampleRate)));
    AddClick(second);
    // Half a second into each second, away from the start of a recording, where a decoder opened on it takes in its
    // first frame.
    std::rotate(second.begin(), second.begin() + second.size() / 2, second.end());
    std::ofstream(media / "second.pcm", std::ios::binary)
        .write(reinterpret_cast<const char*>(second.data()), std::streamsize(second.size() * 2));
    const QStringList pcm{"-f", "s16le", "-ar", "8000", "-ac", "1"};
    Ffmpeg(pcm + QStringList{"-i", Text(media / "second.pcm"), "-f", "mulaw", Text(media / "sound.ulaw")});
    const std::filesystem::path encoded = media / "long.aac";
    Ffmpeg(QStringList{"-stream_loop", "-1"} + pcm +
           QStringList{"-i", Text(media / "second.pcm"), "-t", "26", "-ar", QString::number(kAacRate), "-c:a", "aac",
                       "-f", "adts", Text(encoded)});
    std::ifstream in(encoded, std::ios::binary);
    const std::vector<uint8_t> stream{std::istreambuf_iterator<char>(in), {}};
    std::vector<size_t> starts;
    for (size_t at = 0; at + 7 <= stream.size();) {
        starts.push_back(at);
        at += size_t(stream[at + 3] & 3) << 11 | size_t(stream[at + 4]) << 3 | stream[at + 5] >> 5;
    }
    if (starts.size() <= size_t(kFirstLoopFrame + kLoopFrames)) throw std::runtime_error("the AAC encoding is short");
    std::ofstream(media / "sound.aac", std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data() + starts[kFirstLoopFrame]),
               std::streamsize(starts[kFirstLoopFrame + kLoopFrames] - starts[kFirstLoopFrame]));
    Ffmpeg({"-f", "lavfi", "-i",
            "color=c=black:s=320x180:r=30:d=1,format=yuv420p,geq=lum='if(between(N,15,20),235,16)':cb=128:cr=128",
            "-c:v", "libx264", "-preset", "ultrafast", "-bf", "0", "-g", "30", "-x264-params",
            "keyint=30:min-keyint=30:scenecut=0:repeat-headers=1", "-f", "h264", Text(media / "video.h264")});

    synthetic::CardRequest request;
    request.fixtureFolder = media;
    request.videoFps = 30;
    request.pagesPerBlock = 64;
    const synthetic::ChannelMedia nothing{false, synthetic::VideoCodec::H264, SoundCodec::None};
    for (size_t i = 0; i < sounds.size(); ++i) {
        synthetic::RecordingRequest recording;
        recording.start += int64_t(i) * seconds;
        recording.seconds = seconds;
        recording.channels = {synthetic::ChannelMedia{true, synthetic::VideoCodec::H264, sounds[i]}, nothing};
        request.recordings.push_back(recording);
    }
    request.channels = *request.recordings.front().channels;
    const std::filesystem::path card = folder / "card.sd";
    synthetic::WriteRawBackup(request, card);
    return card;
}

class AacSoundTest : public PlayerWithSound, public testing::WithParamInterface<std::vector<SoundCodec>> {
protected:
    // Grabs the middle of channel 0's window as often as it can for `seconds`, noting when it turned white.
    void WatchFlashes(double seconds) {
        QScreen* screen = QGuiApplication::primaryScreen();
        for (const double until = Now() + seconds; Now() < until;) {
            const double before = Now();
            const QImage spot =
                screen->grabWindow(0, Spot().x(), Spot().y(), Spot().width(), Spot().height()).toImage();
            const double at = (before + Now()) / 2;
            const bool white = qGray(spot.pixel(spot.width() / 2, spot.height() / 2)) > 128;
            if (white && !white_) flashes_.push_back((lastLook_ + at) / 2);
            white_ = white;
            lastLook_ = at;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    }

    std::vector<double> flashes_;
    bool white_ = true;  // the first white look after a dark one counts
    double lastLook_ = 0;
};

struct Spread {
    double least = 1e9, most = -1e9;
    void Add(double value) {
        least = std::min(least, value);
        most = std::max(most, value);
    }
};

// The tone's pitch from the rises through zero in `seconds` of the monitor from `from` on.
double PitchAt(const std::vector<int16_t>& samples, size_t from, double seconds) {
    const size_t to = std::min(samples.size(), from + size_t(seconds * kMonitorRate));
    int rises = 0;
    for (size_t i = from + 1; i < to; ++i) rises += samples[i - 1] < 0 && samples[i] >= 0 ? 1 : 0;
    return rises / (double(to - from) / kMonitorRate);
}

// After the first second, every click is heard with its flash and, within a recording, 1 s after the one before; the
// flashes are seen 1 s apart, and the tone after each click is at its pitch, also across a change of codec between
// recordings.
TEST_P(AacSoundTest, ToneClicksAndPicturesKeepTheirPaceAndStayInStep) {
    const std::vector<SoundCodec>& sounds = GetParam();
    constexpr int kSeconds = 16;  // a whole number of AAC frames
    std::filesystem::path card;
    ASSERT_NO_THROW(card = WriteCard(folder_.path(), sounds, kSeconds));
    ASSERT_NO_FATAL_FAILURE(StartPlayer(card));
    ASSERT_TRUE(xtest::WaitUntil(
        [&] {
            WatchFlashes(0.05);
            return !flashes_.empty();
        },
        kStartMs))
        << "channel 0 never flashed";
    const double started = flashes_.front();
    const double played = kSeconds * double(sounds.size()) - 1;
    WatchFlashes(started + played - Now());

    Clock::time_point first;
    const std::vector<int16_t> samples = monitor_.Samples(first);
    const double firstAt = Since(origin_, first);
    std::vector<double> clicks = ClickTimes(samples, first, origin_);
    // The sound gets its first second to come in; the last click may come after the last flash.
    std::erase_if(clicks, [&](double click) { return click < started + 0.5 || click > started + played - 0.5; });
    std::string heard, seen;
    for (double click : clicks) heard += std::to_string(int((click - started) * 1000)) + " ";
    for (double flash : flashes_) seen += std::to_string(int((flash - started) * 1000)) + " ";
    std::printf("clicks at %s\nflashes at %s\n", heard.c_str(), seen.c_str());
    EXPECT_GE(clicks.size(), size_t(played) - 2) << "too few clicks were heard";

    Spread offset, clickGap, flashGap, pitch;
    for (size_t i = 0; i < clicks.size(); ++i) {
        const auto nearest = std::min_element(flashes_.begin(), flashes_.end(), [&](double a, double b) {
            return std::abs(a - clicks[i]) < std::abs(b - clicks[i]);
        });
        ASSERT_NE(nearest, flashes_.end());
        offset.Add(clicks[i] - *nearest);
        EXPECT_GE(clicks[i] - *nearest, kEarliest) << "the click " << clicks[i] - started << " s in";
        EXPECT_LE(clicks[i] - *nearest, kLatest) << "the click " << clicks[i] - started << " s in";
        // The sound the decoder still holds as a change of codec comes is not heard: across the change the sound
        // is judged against the pictures only.
        const auto recordingOf = [&](double click) { return int((click - started + 0.5) / kSeconds); };
        if (i > 0 && recordingOf(clicks[i]) == recordingOf(clicks[i - 1])) {
            clickGap.Add(clicks[i] - clicks[i - 1]);
            EXPECT_NEAR(clicks[i] - clicks[i - 1], 1, 0.05) << "the click " << clicks[i] - started << " s in";
        }
        // Between the click and the end of its recording's second.
        const double toneFrom = clicks[i] + 0.1 - firstAt;
        const double hertz = PitchAt(samples, size_t(toneFrom * kMonitorRate), 0.3);
        pitch.Add(hertz);
        EXPECT_NEAR(hertz, kToneHz, 10) << "the second from " << clicks[i] - started << " s";
    }
    for (size_t i = 2; i < flashes_.size(); ++i) {
        if (flashes_[i] > started + played) break;
        flashGap.Add(flashes_[i] - flashes_[i - 1]);
        EXPECT_NEAR(flashes_[i] - flashes_[i - 1], 1, 0.1) << "the flash " << flashes_[i] - started << " s in";
    }
    std::printf("%zu clicks: sound minus picture %+.0f..%+.0f ms, clicks %.3f..%.3f s apart, flashes %.3f..%.3f s "
                "apart, tone %.0f..%.0f Hz\n",
                clicks.size(), offset.least * 1000, offset.most * 1000, clickGap.least, clickGap.most,
                flashGap.least, flashGap.most, pitch.least, pitch.most);
}

INSTANTIATE_TEST_SUITE_P(Recordings, AacSoundTest,
                         testing::Values(std::vector<SoundCodec>{SoundCodec::Aac, SoundCodec::Aac},
                                         std::vector<SoundCodec>{SoundCodec::MuLaw, SoundCodec::Aac,
                                                                 SoundCodec::MuLaw}),
                         [](const auto& info) { return info.index == 0 ? "Aac" : "MuLawAacMuLaw"; });

// On an output that renders far ahead of its clock (the sink recorded with a long latency), the change from 8 kHz
// mu-law to 16 kHz AAC between two recordings leaves no gap in the sound, which one stream plays throughout.
class RateChangeTest : public PlayerWithSound {};

TEST_F(RateChangeTest, OnAnOutputThatRendersAheadItLeavesNoGap) {
    constexpr int kSeconds = 8;
    std::filesystem::path card;
    ASSERT_NO_THROW(card = WriteCard(folder_.path(), {SoundCodec::MuLaw, SoundCodec::Aac}, kSeconds));
    monitor_.Stop();
    MonitorRecording recording;
    ASSERT_EQ(recording.Start(server_.Address(), 2000), "");
    ASSERT_NO_FATAL_FAILURE(StartPlayer(card));
    std::set<int> streams;
    for (const double until = Now() + 2 * kSeconds + 4; Now() < until;) {
        const std::optional<std::vector<int>> listed = server_.Streams();
        ASSERT_TRUE(listed) << "pactl could not list the sink's streams";
        streams.insert(listed->begin(), listed->end());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    Clock::time_point first;
    const std::vector<int16_t> samples = recording.Samples(first);
    const std::optional<size_t> tone = FirstToneSample(samples, 0);
    ASSERT_TRUE(tone) << "the tone was never heard";
    // From the first second heard to the last but one of the second recording.
    const size_t from = *tone + kMonitorRate, to = *tone + size_t(2 * kSeconds - 1) * kMonitorRate;
    ASSERT_LE(to, samples.size()) << "the recording ends early";
    double endsAt = 0;
    const double gap = LongestSilence(samples, from, to, &endsAt);
    std::printf("longest silence %.2f s, ending %.2f s into the sound; %zu streams\n", gap, endsAt + 1, streams.size());
    // The decoder opened on the first frame of AAC gives nothing for it: 64 ms.
    EXPECT_LT(gap, 0.1);
    EXPECT_EQ(streams.size(), 1u) << "streams made for the player";
}

}  // namespace
}  // namespace soundtest
