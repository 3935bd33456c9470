/*
 * Makes test cards whose sound and pictures are known, plays them in the player on a sound server
 * of the test's own, and measures what that server's monitor recorded. The card writers lay
 * encoded fixture files in folders and hand these to the synthetic card writer. The sample
 * functions work on plain 16-bit samples at kMonitorRate and keep no state. The fixture's order
 * matters: SetUp sets the clock's origin, then starts the server and the monitor; StartPlayer
 * finds the main window, whose place the clicks and screen looks depend on. Flashes gather across
 * calls, so that tests can set them against the sound.
 */
#include "tests/xvfb/sound/sound_e2e.h"

#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <future>
#include <iterator>
#include <stdexcept>

#include "tests/support/distinct_colours.h"
#include "tests/support/synthetic/fixture_media.h"
#include "tests/support/synthetic/synthetic_card.h"
#include "tests/xvfb/x_display.h"
#include "ui/main/main_dlg.h"

namespace soundtest {
namespace {

// Silence is judged in windows of 10 ms.
constexpr size_t kSilenceWindow = kMonitorRate / 100;
// An AAC loop must be a whole number of these long: 16000 Hz and 48000 Hz both first manage it at
// 8 s, with 125 and 375 frames.
constexpr int kAacFrameSamples = 1024;

QString Text(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// A second of H.264 pictures at 30 a second, 320 x 180, grey of `luma`: an expression of ffmpeg's geq filter in the
// picture's number N within the second; a key frame starts it, with its parameter sets.
void WriteSecondOfPictures(const std::filesystem::path& file, const std::string& luma) {
    // With scenecut off, the jump in brightness of a flash starts no key frame of its own, and
    // without B pictures the coded order is the order shown, so the second can be repeated end to
    // end.
    Ffmpeg({"-f", "lavfi", "-i",
            "color=c=black:s=320x180:r=30:d=1,format=yuv420p,geq=lum='" + QString::fromStdString(luma) +
                "':cb=128:cr=128",
            "-c:v", "libx264", "-preset", "ultrafast", "-bf", "0", "-g", "30", "-x264-params",
            "keyint=30:min-keyint=30:scenecut=0:repeat-headers=1", "-f", "h264", Text(file)});
}

// The recording's sound in `own`, as the fixture file of its codec: a second of its tone at 8 kHz with a click half
// a second in, away from the start of the recording, where a decoder opened on it takes in its first frame.
void WriteToneSound(const std::filesystem::path& own, const ToneRecording& recording) {
    std::vector<int16_t> second(synthetic::kSoundSampleRate);
    for (size_t i = 0; i < second.size(); ++i) {
        // The peak of 2500 lies between two thresholds: above the 1000 that FirstToneSample calls
        // audible, and below the 4000 from which ClickTimes takes a sample for a click. A whole
        // number of cycles fits the second, so its end runs on into its start without a jump.
        second[i] = int16_t(
            std::lround(2500 * std::sin(2 * M_PI * recording.toneHertz * double(i) / synthetic::kSoundSampleRate)));
    }
    // AddClick overwrites the start of the second; the rotation then brings the click to sample
    // 4000 of 8000, where the flash's picture 15 of 30 also falls.
    AddClick(second);
    std::rotate(second.begin(), second.begin() + second.size() / 2, second.end());
    std::ofstream(own / "second.pcm", std::ios::binary)
        .write(reinterpret_cast<const char*>(second.data()), std::streamsize(second.size() * 2));
    // The samples were written in the machine's own byte order, so s16le holds on a little-endian
    // machine.
    const QStringList pcm{"-f", "s16le", "-ar", QString::number(synthetic::kSoundSampleRate), "-ac", "1"};
    // G.711 codes each sample on its own, so the encoded second loops as it is. AAC frames overlap
    // and do not divide a second evenly, which is what the steps after the switch deal with.
    switch (recording.codec) {
        case synthetic::SoundCodec::MuLaw:
            Ffmpeg(pcm + QStringList{"-i", Text(own / "second.pcm"), "-f", "mulaw", Text(own / "sound.ulaw")});
            return;
        case synthetic::SoundCodec::ALaw:
            Ffmpeg(pcm + QStringList{"-i", Text(own / "second.pcm"), "-f", "alaw", Text(own / "sound.alaw")});
            return;
        case synthetic::SoundCodec::Aac: break;
        default: throw std::invalid_argument("no tone card of that sound");
    }
    // The AAC frames the card loops: the fewest whole seconds that are a whole number of frames, cut from the middle
    // of a longer encoding so that the loop has no lead-in. Each frame is timed at the sound it decodes to: after
    // the encoder's lead-in of one frame, a frame decodes to the sound of the frame before it, so the loop starts
    // one frame after a whole second.
    int loopSeconds = 1;
    while (loopSeconds * recording.aacRate % kAacFrameSamples != 0 && loopSeconds < 16) ++loopSeconds;
    // A rate of 0 would pass the remainder test, hence the test of its own. 44100 Hz would need
    // 256 s for whole frames, so the search gives up at 16 s and this throws.
    if (recording.aacRate <= 0 || loopSeconds * recording.aacRate % kAacFrameSamples != 0)
        throw std::invalid_argument("no loop of whole AAC frames at that rate");
    const size_t loopFrames = size_t(loopSeconds * recording.aacRate / kAacFrameSamples);
    // At 16000 Hz this is frame 126, which decodes to the sound of frame 125: that begins at 125 *
    // 1024 / 16000 = 8 s, a whole second, so the click stays half a second into the loop.
    const size_t firstFrame = loopFrames + 1;
    const std::filesystem::path longer = own / "longer";
    std::filesystem::create_directories(longer);
    // The endless repeat must stand before the input it applies to; -t then ends the output, at 18
    // s for a loop of 8 s.
    Ffmpeg(QStringList{"-stream_loop", "-1"} + pcm +
           QStringList{"-i", Text(own / "second.pcm"), "-t", QString::number(2 * loopSeconds + 2), "-ar",
                       QString::number(recording.aacRate), "-ac", QString::number(recording.aacChannels), "-c:a",
                       "aac", "-f", "adts", Text(longer / "sound.aac")});
    // The loader is given a folder and a codec, not a file name, so the long encoding needs a
    // folder apart from the loop's own sound.aac.
    const std::vector<synthetic::Bytes> frames = synthetic::LoadSoundFixture(longer, synthetic::SoundCodec::Aac);
    // Asks for one frame more than the loop uses, so that the encoding's last frame, which may be
    // padded, stays out of it.
    if (frames.size() <= firstFrame + loopFrames) throw std::runtime_error("the AAC encoding is short");
    std::ofstream loop(own / "sound.aac", std::ios::binary);
    for (size_t f = firstFrame; f < firstFrame + loopFrames; ++f)
        loop.write(reinterpret_cast<const char*>(frames[f].data()), std::streamsize(frames[f].size()));
}

}  // namespace

double Since(Clock::time_point origin, Clock::time_point t) { return Seconds(t - origin).count(); }

// Each loud sample renews the wait of 0.3 s, so the many swings of one click count once, while
// clicks a second apart count singly. With `first` equal to `origin` the times are seconds from
// sample 0.
std::vector<double> ClickTimes(const std::vector<int16_t>& samples, Clock::time_point first, Clock::time_point origin) {
    std::vector<double> clicks;
    constexpr int kLoud = 4000;
    size_t lastLoud = 0;
    bool any = false;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int(samples[i])) < kLoud) continue;
        // Without `any`, a click in the first 0.3 s would be taken for the continuation of a loud
        // sample at 0.
        if (!any || i - lastLoud > size_t(kMonitorRate * 3 / 10))
            clicks.push_back(Since(origin, first) + double(i) / kMonitorRate);
        lastLoud = i;
        any = true;
    }
    return clicks;
}

// Scaled so that a pure tone at `hertz` gives about its own sum of squares, A * A * count / 2,
// which callers compare with the stretch's energy as a share. A tone filling only part of the
// stretch gives that part as its share. `count` must not be 0.
double PowerAt(const int16_t* samples, size_t count, double hertz) {
    // Goertzel's filter at the one frequency.
    const double w = 2 * std::cos(2 * M_PI * hertz / kMonitorRate);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < count; ++i) {
        const double s0 = samples[i] + w * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - w * s1 * s2) * 2 / double(count);
}

// Bound to 440 Hz; other tones do not pass. The floor of 300 RMS keeps faint noise out. A 20 ms
// click at 20000 within 100 ms of a tone of peak 2500 has some 25 times the tone's energy, so such
// a window fails.
bool HoldsTone(const int16_t* samples, size_t count) {
    double energy = 0;
    for (size_t i = 0; i < count; ++i) energy += double(samples[i]) * samples[i];
    return energy / double(count) > 300.0 * 300.0 && PowerAt(samples, count, 440) > 0.5 * energy;
}

std::optional<size_t> FirstToneSample(const std::vector<int16_t>& samples, size_t from) {
    constexpr int kAudible = 1000;
    const size_t window = kMonitorRate / 10;
    // A window passes once the tone fills more than half of it, so with steps of 25 ms the first
    // to pass may begin up to about 50 ms before the tone does.
    for (size_t at = from; at + window <= samples.size(); at += window / 4) {
        if (!HoldsTone(samples.data() + at, window)) continue;
        // Walks over that silence to the first audible sample. `end` is fixed before `at` moves,
        // which keeps the result inside the window.
        for (const size_t end = at + window; at + 1 < end && std::abs(int(samples[at])) < kAudible;) ++at;
        return at;
    }
    return std::nullopt;
}

// Allows a little noise instead of asking for zeros. An empty stretch counts as silent.
bool Silent(const int16_t* samples, size_t count) {
    constexpr int kQuiet = 64;
    return std::all_of(samples, samples + count, [](int16_t s) { return std::abs(int(s)) < kQuiet; });
}

// Windows lie end to end from `from`, so a silence shorter than 20 ms can straddle two of them and
// be missed, and the place returned can be up to 10 ms after the silence began.
std::optional<size_t> FirstSilence(const std::vector<int16_t>& samples, size_t from) {
    for (size_t at = from; at + kSilenceWindow <= samples.size(); at += kSilenceWindow) {
        if (Silent(samples.data() + at, kSilenceWindow)) return at;
    }
    return std::nullopt;
}

// Counts whole windows, so a silence can come out almost 20 ms short. `endsAt` is in seconds from
// `from`, not from the first sample, and is left as it was when no window is silent; of equally
// long silences the first one counts.
double LongestSilence(const std::vector<int16_t>& samples, size_t from, size_t to, double* endsAt) {
    double longest = 0, silence = 0;
    for (size_t at = from; at + kSilenceWindow <= std::min(to, samples.size()); at += kSilenceWindow) {
        // The 0.01 is kSilenceWindow in seconds; the two must change together.
        silence = Silent(samples.data() + at, kSilenceWindow) ? silence + 0.01 : 0;
        if (silence > longest) {
            longest = silence;
            if (endsAt) *endsAt = double(at + kSilenceWindow - from) / kMonitorRate;
        }
    }
    return longest;
}

// Swings every 4 samples, a square wave of 1 kHz at 8 kHz, for 20 ms or as much as fits. Its 20000
// is five times the level ClickTimes looks for, which leaves room for loss in a codec.
void AddClick(std::vector<int16_t>& second) {
    for (int i = 0; i < synthetic::kSoundSampleRate / 50 && size_t(i) < second.size(); ++i)
        second[size_t(i)] = (i / 4) % 2 == 0 ? 20000 : -20000;
}

std::filesystem::path WriteSecondLoopCard(const std::filesystem::path& folder, const std::string& name,
                                          const std::vector<int16_t>& sound, const std::string& luma, int seconds,
                                          bool pictures, int channel) {
    const std::filesystem::path media = folder / (name + "-media");
    std::filesystem::create_directories(media);
    std::ofstream(media / "sound.pcm", std::ios::binary)
        .write(reinterpret_cast<const char*>(sound.data()), std::streamsize(sound.size() * 2));
    WriteSecondOfPictures(media / "video.h264", luma);

    synthetic::CardRequest request;
    request.fixtureFolder = media;
    request.videoFps = 30;
    request.pagesPerBlock = 64;
    const synthetic::ChannelMedia nothing{false, synthetic::VideoCodec::H264, synthetic::SoundCodec::None};
    request.channels = {nothing, nothing};
    // `at` throws for a channel other than 0 or 1; the channel not chosen keeps neither pictures
    // nor sound.
    request.channels.at(size_t(channel)) = {pictures, synthetic::VideoCodec::H264, synthetic::SoundCodec::Pcm};
    synthetic::RecordingRequest recording;
    recording.seconds = seconds;
    request.recordings.push_back(recording);
    const std::filesystem::path card = folder / (name + ".sd");
    synthetic::WriteRawBackup(request, card);
    return card;
}

void Ffmpeg(const QStringList& arguments) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + arguments);
    // The wait also returns false when ffmpeg could not be started, so a machine without it ends
    // here too.
    if (!ffmpeg.waitForFinished(kStartMs) || ffmpeg.exitCode() != 0)
        throw std::runtime_error("ffmpeg: " + ffmpeg.readAllStandardError().toStdString());
}

std::filesystem::path WriteToneCard(const std::filesystem::path& folder, const std::vector<ToneRecording>& recordings) {
    if (recordings.empty()) throw std::invalid_argument("a tone card needs a recording");
    for (const ToneRecording& recording : recordings) {
        // Black between flashes is luma 16, so a flash must be above it; 235 is white in limited
        // range.
        if (recording.flashLuma < 17 || recording.flashLuma > 235) throw std::invalid_argument("flash luma");
    }
    const std::filesystem::path media = folder / "media";
    std::filesystem::create_directories(media);

    synthetic::CardRequest request;
    request.videoFps = 30;
    request.pagesPerBlock = 64;
    const synthetic::ChannelMedia nothing{false, synthetic::VideoCodec::H264, synthetic::SoundCodec::None};
    // Each recording starts at the second the one before ends, so the card has no gaps and its
    // sounds follow directly on each other.
    int64_t start = synthetic::RecordingRequest{}.start;
    for (size_t i = 0; i < recordings.size(); ++i) {
        // Each recording's sound from a fixture folder of its own, beside the pictures of its flash.
        const std::filesystem::path own = media / std::to_string(i);
        std::filesystem::create_directories(own);
        const std::string luma = std::to_string(recordings[i].flashLuma);
        const std::filesystem::path video = media / ("video-" + luma + ".h264");
        // Pictures 15 to 20 are lit, from 0.5 s to 0.7 s of each second. Recordings of equal luma
        // share one encoding; the copy below throws if its target exists, so a folder takes one
        // tone card.
        if (!std::filesystem::exists(video)) WriteSecondOfPictures(video, "if(between(N,15,20)," + luma + ",16)");
        std::filesystem::copy_file(video, own / "video.h264");
        WriteToneSound(own, recordings[i]);
        synthetic::RecordingRequest recording;
        recording.start = start;
        recording.seconds = recordings[i].seconds;
        recording.channels = {synthetic::ChannelMedia{true, synthetic::VideoCodec::H264, recordings[i].codec}, nothing};
        recording.fixtureFolder = own;
        request.recordings.push_back(recording);
        start += recordings[i].seconds;
    }
    request.channels = *request.recordings.front().channels;
    request.fixtureFolder = *request.recordings.front().fixtureFolder;
    const std::filesystem::path card = folder / "card.sd";
    synthetic::WriteRawBackup(request, card);
    return card;
}

void PlayerWithSound::SetUp() {
    if (!xtest::OnXServer()) GTEST_FAIL() << "DISPLAY names no X server";
    origin_ = Clock::now();
    const std::string why = server_.Start();
    ASSERT_TRUE(why.empty()) << why;
    const std::string recording = monitor_.Start(server_.Address());
    ASSERT_TRUE(recording.empty()) << recording;
}

// Also runs after a SetUp that failed, when the player has not been started and its error file may
// not exist.
void PlayerWithSound::TearDown() {
    monitor_.Stop();
    if (player_.state() != QProcess::NotRunning) {
        player_.kill();
        player_.waitForFinished(kStartMs);
    }
    const std::string errors = PlayerErrors();
    if (!errors.empty()) std::printf("the player's standard error:\n%s\n", errors.c_str());
}

// `settings` are further lines of the [Config] section, so they come before any section header of
// their own. Main window and places are taken once here: they go stale if the window is moved or
// resized.
void PlayerWithSound::StartPlayer(const std::filesystem::path& card, const std::string& settings) {
    std::ofstream(folder_ / "Config.ini", std::ios::binary) << "[Config]\r\nAutoPlayFirstRecord=1\r\n" << settings;
    QProcessEnvironment environment = xtest::PlayerEnvironment(folder_.path());
    // The real sound output, on this test's own server.
    environment.remove("VANTOR2_SOUND");
    environment.insert("PULSE_SERVER", QString::fromStdString(server_.Address()));
    player_.setProcessEnvironment(environment);
    player_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    // Into a file, which never fills up and holds the player back.
    player_.setStandardErrorFile(QString::fromStdString((folder_ / "player-errors.txt").string()));
    player_.start(QStringLiteral(PLAYER_PATH), {"-f", QString::fromStdString(card.string())});
    ASSERT_TRUE(player_.waitForStarted(kStartMs));
    // The condition stores the window in main_ while it polls; Click and ClickAndGoOn dereference
    // it and so need this to have passed.
    ASSERT_TRUE(xtest::WaitUntil(
        [&] { return (main_ = xtest::FindWindow(player_.processId(), "Vantor2 Player")).has_value(); }, kStartMs))
        << "the main window never showed";
    // From the window's coordinates to the screen's, which the grabs use.
    const QRect channel = ChannelWindowGeometry(main_->size(), 2).first.translated(main_->topLeft());
    spot_ = QRect(channel.center() - QPoint(4, 4), QSize(8, 8));
    wide_ = channel.adjusted(20, 20, -20, -20);
}

void PlayerWithSound::Click(QPoint client) { xtest::ClickAt(main_->topLeft() + client); }

// Does not wait for xdotool, so the time returned is that of its launch, not of the click's
// arrival.
double PlayerWithSound::ClickAndGoOn(QPoint client) {
    const QPoint point = main_->topLeft() + client;
    QProcess::startDetached("xdotool", xtest::PointerMovedTo(point, {"click", "1"}));
    return Now();
}

std::vector<int16_t> PlayerWithSound::Heard(double& firstAt) const {
    Clock::time_point first;
    std::vector<int16_t> samples = monitor_.Samples(first);
    firstAt = Since(origin_, first);
    return samples;
}

void PlayerWithSound::PlayTheDemo(const std::string& settings) {
    const std::filesystem::path demo = folder_ / "demo.sd";
    QProcess writer;
    writer.start(QStringLiteral(DEMO_CARD_PATH), {QString::fromStdString(demo.string())});
    ASSERT_TRUE(writer.waitForFinished(kStartMs));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    // A failed ASSERT leaves only the function it stands in, so without this wrapper the test
    // would go on with no player.
    ASSERT_NO_FATAL_FAILURE(StartPlayer(demo, settings));
    ASSERT_TRUE(xtest::WaitUntil(
        [&] { return testsupport::DistinctColours(xtest::GrabScreen().copy(Wide()), 64) >= 64; }, kStartMs))
        << "channel 0 shows no picture";
}

bool PlayerWithSound::CloseWithin(int milliseconds) {
    Click(kCloseButton);
    return player_.waitForFinished(milliseconds);
}

// Starting the monitor blocks, so it runs on another thread while `meanwhile` repeats on this one.
// `meanwhile` should be short and leave monitor_ alone: the time returned is taken after its last
// round, and it may not run at all if the start is quick.
std::optional<double> PlayerWithSound::StartMonitorWhile(const std::function<void()>& meanwhile) {
    std::future<std::string> monitoring =
        std::async(std::launch::async, [&] { return monitor_.Start(server_.Address()); });
    while (monitoring.wait_for(std::chrono::seconds(0)) != std::future_status::ready) meanwhile();
    const std::string why = monitoring.get();
    EXPECT_EQ(why, "");
    if (!why.empty()) return std::nullopt;
    return Now();
}

// Looks in slices of 0.05 s to return soon after the flash. Flashes from earlier calls count, so
// it ends after one slice if there are some already.
bool PlayerWithSound::AwaitFirstFlash() {
    return xtest::WaitUntil(
        [&] {
            WatchFlashes(0.05);
            return !flashes_.empty();
        },
        kStartMs);
}

// A flash is a change from dark to above grey 128, so its luma must show brighter than that: 147
// shows as about 152. white_ and lastLook_ outlive the call, so a flash spanning two calls counts
// once.
void PlayerWithSound::WatchFlashes(double seconds) {
    QScreen* screen = QGuiApplication::primaryScreen();
    for (const double until = Now() + seconds; Now() < until;) {
        const double before = Now();
        const QImage spot = screen->grabWindow(0, Spot().x(), Spot().y(), Spot().width(), Spot().height()).toImage();
        // A grab takes time, so the look is dated to its middle.
        const double at = (before + Now()) / 2;
        const int grey = qGray(spot.pixel(spot.width() / 2, spot.height() / 2));
        const bool white = grey > 128;
        if (white && !white_) {
            // The flash began somewhere between two looks: for looks at 10.00 s and 10.02 s it is
            // put at 10.01 s. After a long pause between calls this can be off by up to half the
            // pause. The grey goes in at the same index as the time.
            flashes_.push_back((lastLook_ + at) / 2);
            flashGreys_.push_back(grey);
        }
        white_ = white;
        lastLook_ = at;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
}

// A file that cannot be opened reads as an empty string.
std::string PlayerWithSound::PlayerErrors() {
    std::ifstream file(folder_ / "player-errors.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace soundtest
