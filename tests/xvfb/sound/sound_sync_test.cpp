// The player heard and seen as a user meets it: it plays into a sound server of the test's own (PulseAudio with a
// null sink as its default output), whose monitor is recorded, while the channel window is grabbed at a steady
// rate. Both are timed on CLOCK_MONOTONIC, so that what is heard and what is seen can be set side by side.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/distinct_colours.h"
#include "tests/support/synthetic/synthetic_card.h"
#include "tests/support/temp_folder.h"
#include "tests/xvfb/x_display.h"
#include "ui/main/main_dlg.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC
using Seconds = std::chrono::duration<double>;

constexpr int kStartMs = 60'000;
constexpr int kMonitorRate = 48000;
constexpr char kSinkName[] = "vantor2_test";
// The playing time each goal is judged over.
constexpr double kPlaySeconds = 30;
// Sound minus picture, in seconds: every second within these, their median within kMedianLimit.
constexpr double kEarliest = -0.045;
constexpr double kLatest = 0.125;
constexpr double kMedianLimit = 0.040;
// The control bar at (102, 400): Pause, Play, the speed buttons and the position slider, in client coordinates.
constexpr QPoint kPauseButton(344, 667);
constexpr QPoint kPlayButton(395, 667);
constexpr QPoint kSpeedDownButton(344, 533);
constexpr QPoint kSpeedUpButton(496, 533);
constexpr QRect kPositionSlider(323, 595, 191, 8);

double Since(Clock::time_point origin, Clock::time_point t) { return Seconds(t - origin).count(); }

// A program started with an argument vector, its standard output read by the caller.
class Child {
public:
    bool Start(const std::vector<std::string>& arguments, bool readOutput) {
        int pipeEnds[2] = {-1, -1};
        if (readOutput && pipe(pipeEnds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (readOutput) {
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
            posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const int failed = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (readOutput) {
            close(pipeEnds[1]);
            output_ = pipeEnds[0];
        }
        if (failed != 0) pid_ = -1;
        return failed == 0;
    }
    int Output() const { return output_; }
    bool Running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (output_ >= 0) close(output_);
        output_ = -1;
    }
    ~Child() { Stop(); }

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

// PulseAudio in a folder of its own, with a null sink as its only (and so default) output.
class SoundServer {
public:
    explicit SoundServer(const std::filesystem::path& folder) : folder_(folder) {}

    // Empty when it runs; otherwise why not.
    std::string Start() {
        setenv("PULSE_RUNTIME_PATH", folder_.c_str(), 1);
        if (!daemon_.Start({"pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no",
                            "--log-target=file:" + (folder_ / "server.log").string(), "-L",
                            "module-native-protocol-unix auth-anonymous=1 socket=" + Socket(), "-L",
                            std::string("module-null-sink rate=48000 channels=1 sink_name=") + kSinkName},
                           false)) {
            return "pulseaudio could not be started: the PulseAudio server (package pulseaudio) is needed";
        }
        for (int i = 0; i < 100; ++i) {
            if (!daemon_.Running()) return "pulseaudio ended at once; see " + (folder_ / "server.log").string();
            if (std::filesystem::exists(Socket())) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "pulseaudio made no socket";
    }
    std::string Address() const { return "unix:" + Socket(); }

private:
    std::string Socket() const { return (folder_ / "native").string(); }

    std::filesystem::path folder_;
    Child daemon_;
};

// The sink's monitor, recorded as 16-bit mono by parec from the moment it starts; each chunk read is timed.
class MonitorRecording {
public:
    std::string Start(const std::string& server) {
        if (!parec_.Start({"parec", "--server=" + server, "--device=" + std::string(kSinkName) + ".monitor", "--raw",
                           "--format=s16le", "--rate=48000", "--channels=1", "--latency-msec=10"},
                          true)) {
            return "parec could not be started: the package pulseaudio-utils is needed";
        }
        reader_ = std::thread([this] { Read(); });
        return {};
    }
    void Stop() {
        parec_.Stop();
        if (reader_.joinable()) reader_.join();
    }
    ~MonitorRecording() { Stop(); }

    // The samples so far, and the time of the first one: a chunk can be read no sooner than its last sample was
    // made, so the earliest such bound over all chunks is the closest.
    std::vector<int16_t> Samples(Clock::time_point& first) const {
        std::lock_guard guard(lock_);
        first = first_;
        return samples_;
    }

private:
    void Read() {
        std::vector<char> chunk(1920);
        size_t carried = 0;
        for (;;) {
            const ssize_t got = read(parec_.Output(), chunk.data() + carried, chunk.size() - carried);
            if (got <= 0) return;
            const Clock::time_point now = Clock::now();
            const size_t bytes = carried + size_t(got);
            std::lock_guard guard(lock_);
            for (size_t at = 0; at + 1 < bytes; at += 2) samples_.push_back(int16_t(uint16_t(uint8_t(chunk[at])) | uint16_t(uint8_t(chunk[at + 1])) << 8));
            carried = bytes % 2;
            if (carried != 0) chunk[0] = chunk[bytes - 1];
            const auto made = now - std::chrono::duration_cast<Clock::duration>(Seconds(double(samples_.size()) / kMonitorRate));
            if (samples_.size() == size_t(bytes / 2) || made < first_) first_ = made;
        }
    }

    Child parec_;
    std::thread reader_;
    mutable std::mutex lock_;
    std::vector<int16_t> samples_;
    Clock::time_point first_ = Clock::time_point::max();
};

// The start of each click: a sample well above the noise after at least 300 ms without one.
std::vector<double> ClickTimes(const std::vector<int16_t>& samples, Clock::time_point first, Clock::time_point origin) {
    std::vector<double> clicks;
    constexpr int kLoud = 4000;
    size_t lastLoud = 0;
    bool any = false;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int(samples[i])) < kLoud) continue;
        if (!any || i - lastLoud > size_t(kMonitorRate * 3 / 10))
            clicks.push_back(Since(origin, first) + double(i) / kMonitorRate);
        lastLoud = i;
        any = true;
    }
    return clicks;
}

// Whether a 100-ms window holds the demo's 440 Hz tone: most of its power is at that frequency.
bool HoldsTone(const int16_t* samples, size_t count) {
    const double w = 2 * M_PI * 440.0 / kMonitorRate;
    double s1 = 0, s2 = 0, energy = 0;
    for (size_t i = 0; i < count; ++i) {
        const double s0 = samples[i] + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
        energy += double(samples[i]) * samples[i];
    }
    const double tone = (s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) * 2 / double(count);
    return energy / double(count) > 300.0 * 300.0 && tone > 0.5 * energy;
}

// One grab of the middle of the channel window: when, and whether it was white.
struct Look {
    double time;
    bool white;
};

class SoundAndPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xtest::OnXServer()) GTEST_FAIL() << "DISPLAY names no X server";
        origin_ = Clock::now();
        const std::string why = server_.Start();
        ASSERT_TRUE(why.empty()) << why;
        const std::string recording = monitor_.Start(server_.Address());
        ASSERT_TRUE(recording.empty()) << recording;
    }
    void TearDown() override {
        monitor_.Stop();
        if (player_.state() == QProcess::NotRunning) return;
        player_.kill();
        player_.waitForFinished(kStartMs);
    }

    // The player on the raw backup `card`, playing its first recording at once, into the test's sound server.
    void StartPlayer(const std::filesystem::path& card) {
        std::ofstream(folder_ / "Config.ini", std::ios::binary) << "[Config]\r\nAutoPlayFirstRecord=1\r\n";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VANTOR2_HOME", QString::fromStdString(folder_.path().string()));
        environment.insert("VANTOR2_NO_DEVICES", "1");
        // The real sound output, whatever the other tests chose.
        environment.remove("VANTOR2_SOUND");
        environment.insert("PULSE_SERVER", QString::fromStdString(server_.Address()));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("TZ", "UTC0");
        environment.insert("ASAN_OPTIONS", "detect_leaks=0");
        player_.setProcessEnvironment(environment);
        player_.setProcessChannelMode(QProcess::ForwardedChannels);
        player_.start(QStringLiteral(PLAYER_PATH), {"-f", QString::fromStdString(card.string())});
        ASSERT_TRUE(player_.waitForStarted(kStartMs));
        ASSERT_TRUE(xtest::WaitUntil(
            [&] { return (main_ = xtest::FindWindow(player_.processId(), "Vantor2 Player")).has_value(); }, kStartMs))
            << "the main window never showed";
        const QRect channel = ChannelWindowGeometry(main_->size(), 2).first.translated(main_->topLeft());
        spot_ = QRect(channel.center() - QPoint(4, 4), QSize(8, 8));
        wide_ = channel.adjusted(20, 20, -20, -20);
    }

    void Click(QPoint client) { xtest::ClickAt(main_->topLeft() + client); }
    double Now() const { return Since(origin_, Clock::now()); }

    // Grabs the middle of channel 0's window as often as it can for `seconds`, each grab timed at its middle.
    void Watch(double seconds) {
        const double until = Now() + seconds;
        QScreen* screen = QGuiApplication::primaryScreen();
        while (Now() < until) {
            const double before = Now();
            const QImage spot = screen->grabWindow(0, spot_.x(), spot_.y(), spot_.width(), spot_.height()).toImage();
            const double after = Now();
            int bright = 0;
            for (int y = 0; y < spot.height(); ++y)
                for (int x = 0; x < spot.width(); ++x) bright += qGray(spot.pixel(x, y)) > 128 ? 1 : 0;
            looks_.push_back({(before + after) / 2, bright * 2 > spot.width() * spot.height()});
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    }

    // When the flashes began: between the last dark grab and the first white one.
    std::vector<double> FlashTimes() const {
        std::vector<double> flashes;
        for (size_t i = 1; i < looks_.size(); ++i) {
            if (looks_[i].white && !looks_[i - 1].white) flashes.push_back((looks_[i - 1].time + looks_[i].time) / 2);
        }
        return flashes;
    }

    std::vector<double> Clicks() const {
        Clock::time_point first;
        const std::vector<int16_t> samples = monitor_.Samples(first);
        return ClickTimes(samples, first, origin_);
    }

    // Sound minus picture for each flash from `from` to `to`; a flash without a click within half a second gives
    // none and fails. Flashes whose click may be heard only after the span are left out.
    std::vector<double> Offsets(double from, double to, const char* phase) const {
        const std::vector<double> clicks = Clicks();
        std::vector<double> offsets;
        for (double flash : FlashTimes()) {
            if (flash < from || flash > to - kLatest) continue;
            const auto nearest = std::min_element(clicks.begin(), clicks.end(), [&](double a, double b) {
                return std::abs(a - flash) < std::abs(b - flash);
            });
            if (nearest == clicks.end() || std::abs(*nearest - flash) > 0.5) {
                ADD_FAILURE() << phase << ": no click is heard with the flash at " << flash - from << " s";
                continue;
            }
            offsets.push_back(*nearest - flash);
        }
        // Every click of the span comes with its flash too: those whose flash may fall outside the span are left
        // out at both ends.
        const std::vector<double> flashes = FlashTimes();
        for (double click : clicks) {
            if (click < from + kLatest || click > to + kEarliest) continue;
            const bool seen =
                std::any_of(flashes.begin(), flashes.end(), [&](double flash) { return std::abs(click - flash) <= 0.5; });
            EXPECT_TRUE(seen) << phase << ": the click at " << click - from << " s comes with no flash";
        }
        return offsets;
    }

    // Checks and reports sound minus picture over a span.
    void ExpectInStep(double from, double to, const char* phase, size_t atLeast) {
        // What was seen and heard, in milliseconds from the start of the span, for a failure's reader.
        std::string seen, heard;
        for (double flash : FlashTimes())
            if (flash >= from - 1 && flash <= to) seen += std::to_string(int((flash - from) * 1000)) + " ";
        for (double click : Clicks())
            if (click >= from - 1 && click <= to) heard += std::to_string(int((click - from) * 1000)) + " ";
        std::printf("%s: flashes at %s\n%s: clicks at %s\n", phase, seen.c_str(), phase, heard.c_str());
        std::vector<double> offsets = Offsets(from, to, phase);
        ASSERT_GE(offsets.size(), atLeast) << phase << ": too few flashes were seen";
        std::sort(offsets.begin(), offsets.end());
        const double median = offsets[offsets.size() / 2];
        std::printf("%s: sound minus picture min %+.0f ms, median %+.0f ms, max %+.0f ms over %zu seconds\n", phase,
                    offsets.front() * 1000, median * 1000, offsets.back() * 1000, offsets.size());
        for (double offset : offsets) {
            EXPECT_GE(offset, kEarliest) << phase;
            EXPECT_LE(offset, kLatest) << phase;
        }
        EXPECT_LE(std::abs(median), kMedianLimit) << phase;
    }

    testsupport::TempFolder folder_;
    SoundServer server_{folder_.path()};
    MonitorRecording monitor_;
    QProcess player_;
    std::optional<QRect> main_;
    QRect spot_;
    QRect wide_;
    Clock::time_point origin_;
    std::vector<Look> looks_;
};

// A card of one recording of channel 0: black pictures at 30 a second, white for 200 ms from each whole second (a
// window that repaints less often than the pictures come still shows each flash), and 8 kHz PCM sound that is
// silent but for a click of 20 ms at each whole second.
std::filesystem::path WriteFlashAndClickCard(const std::filesystem::path& folder) {
    const std::filesystem::path media = folder / "media";
    std::filesystem::create_directories(media);
    std::vector<int16_t> second(synthetic::kSoundSampleRate, 0);
    for (int i = 0; i < synthetic::kSoundSampleRate / 50; ++i) second[size_t(i)] = (i / 4) % 2 == 0 ? 20000 : -20000;
    std::ofstream(media / "sound.pcm", std::ios::binary)
        .write(reinterpret_cast<const char*>(second.data()), std::streamsize(second.size() * 2));
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                            "color=c=black:s=320x180:r=30:d=1,format=yuv420p,"
                            "geq=lum='if(lt(N,6),235,16)':cb=128:cr=128",
                            "-c:v", "libx264", "-preset", "ultrafast", "-bf", "0", "-g", "30", "-x264-params",
                            "keyint=30:min-keyint=30:scenecut=0:repeat-headers=1", "-f", "h264",
                            QString::fromStdString((media / "video.h264").string())});
    if (!ffmpeg.waitForFinished(kStartMs) || ffmpeg.exitCode() != 0)
        throw std::runtime_error("ffmpeg: " + ffmpeg.readAllStandardError().toStdString());

    synthetic::CardRequest request;
    request.fixtureFolder = media;
    request.videoFps = 30;
    request.pagesPerBlock = 64;
    request.channels = {synthetic::ChannelMedia{true, synthetic::VideoCodec::H264, synthetic::SoundCodec::Pcm},
                        synthetic::ChannelMedia{false, synthetic::VideoCodec::H264, synthetic::SoundCodec::None}};
    synthetic::RecordingRequest recording;
    recording.seconds = 90;
    request.recordings.push_back(recording);
    const std::filesystem::path card = folder / "flash-and-click.sd";
    synthetic::WriteRawBackup(request, card);
    return card;
}

// At 1x every click is heard with its flash, sound minus picture within -45..+125 ms each second (median within
// +-40 ms); after a pause, a seek and 2x back to 1x the two are in step again within a second.
TEST_F(SoundAndPictureTest, ClicksAreHeardWithTheirFlashesAlsoAfterAPauseASeekAndTwiceTheSpeed) {
    std::filesystem::path card;
    ASSERT_NO_THROW(card = WriteFlashAndClickCard(folder_.path()));
    ASSERT_NO_FATAL_FAILURE(StartPlayer(card));
    // The first flash starts the clock of the goal; the sound gets its first second to come in.
    ASSERT_TRUE(xtest::WaitUntil(
        [&] {
            Watch(0.05);
            return !FlashTimes().empty();
        },
        kStartMs))
        << "channel 0 never flashed";
    const double started = FlashTimes().front();
    Watch(kPlaySeconds + started - Now());
    ExpectInStep(started + 1, started + kPlaySeconds, "1x for 30 s", size_t(kPlaySeconds) - 2);

    struct Action {
        const char* name;
        std::function<void()> act;
        double watch;  // seconds of play after it
    };
    const Action actions[] = {
        {"pause and play on", [&] {
             Click(kPauseButton);
             Watch(2);
             Click(kPlayButton);
         }, 5},
        {"seek", [&] { Click(QPoint(kPositionSlider.left() + kPositionSlider.width() / 5, kPositionSlider.center().y())); }, 5},
        {"2x back to 1x", [&] {
             Click(kSpeedUpButton);
             Watch(3);
             Click(kSpeedDownButton);
         }, 5},
    };
    for (const Action& action : actions) {
        action.act();
        const double done = Now();
        Watch(action.watch);
        ExpectInStep(done + 1, done + action.watch, action.name, size_t(action.watch) - 2);
    }
}

// The demo's 440 Hz tone is heard in every 100-ms window of 30 s at 1x after its first second.
TEST_F(SoundAndPictureTest, TheDemosToneIsHeardWithoutAGap) {
    const std::filesystem::path demo = folder_ / "demo.sd";
    QProcess writer;
    writer.start(QStringLiteral(DEMO_CARD_PATH), {QString::fromStdString(demo.string())});
    ASSERT_TRUE(writer.waitForFinished(kStartMs));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    ASSERT_NO_FATAL_FAILURE(StartPlayer(demo));
    ASSERT_TRUE(xtest::WaitUntil(
        [&] { return testsupport::DistinctColours(xtest::GrabScreen().copy(wide_), 64) >= 64; }, kStartMs))
        << "channel 0 shows no picture";
    const double started = Now();
    std::this_thread::sleep_for(std::chrono::milliseconds(int(kPlaySeconds * 1000) + 300));

    Clock::time_point first;
    const std::vector<int16_t> samples = monitor_.Samples(first);
    const size_t window = kMonitorRate / 10;
    int silent = 0;
    std::string gaps;
    for (double at = started + 1; at + 0.1 <= started + kPlaySeconds; at += 0.1) {
        const double fromFirst = at - Since(origin_, first);
        ASSERT_GE(fromFirst, 0);
        const size_t index = size_t(fromFirst * kMonitorRate);
        ASSERT_LE(index + window, samples.size()) << "the recording ends early";
        if (!HoldsTone(samples.data() + index, window)) {
            ++silent;
            if (gaps.size() < 200) gaps += std::to_string(int((at - started) * 1000)) + " ";
        }
    }
    std::printf("demo: %d of %d windows of 100 ms without the tone\n", silent, int((kPlaySeconds - 1) * 10));
    EXPECT_EQ(silent, 0) << "no tone in the windows starting at (ms): " << gaps;
}

}  // namespace
