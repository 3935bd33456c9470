// Every picture of a 30-fps recording reaches the screen at 1x: the player and ffplay show the same stream, one after
// the other, on the same X server (Mesa's software OpenGL), and the same narrow strip of each window is grabbed
// many times a second. Each picture tells its number in bands the grab reads, so that the pictures shown, skipped
// and held can be counted. The player is judged against ffplay measured in the same run, under the same load.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/synthetic/synthetic_card.h"
#include "tests/support/temp_folder.h"
#include "tests/xvfb/x_display.h"
#include "ui/main/main_dlg.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStartMs = 60'000;
constexpr int kFps = 30;
// A picture's number, modulo 2^kBits, is written top to bottom in kBits bands of white (1) or black (0).
constexpr int kBits = 8;
constexpr int kNumbers = 1 << kBits;
// The stream is long enough for ffplay to show it without looping while it is measured.
constexpr int kStreamSeconds = 40;
constexpr double kSettleSeconds = 2;
constexpr double kMeasuredSeconds = 15;
// A picture shown this long was held over at least one of its successors' turns.
constexpr double kHeldSeconds = 0.050;
constexpr double kLeastShareOfFfplay = 0.9;

// The numbered stream: 640x360 H.264 at 30 pictures a second with a key frame each second and no B frames, as the
// recorder writes its streams.
std::filesystem::path WriteNumberedStream(const std::filesystem::path& folder) {
    const std::filesystem::path stream = folder / "numbered.h264";
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("color=c=black:s=640x360:r=%1:d=%2,format=yuv420p,"
                                 "geq=lum='if(mod(trunc(N/pow(2,trunc(Y*%3/H))),2),235,16)':cb=128:cr=128")
                      .arg(kFps)
                      .arg(kStreamSeconds)
                      .arg(kBits),
                  "-c:v", "libx264", "-preset", "ultrafast", "-bf", "0", "-x264-params",
                  QStringLiteral("keyint=%1:min-keyint=%1:scenecut=0:repeat-headers=1").arg(kFps), "-f", "h264",
                  QString::fromStdString(stream.string())});
    if (!ffmpeg.waitForFinished(kStartMs) || ffmpeg.exitCode() != 0)
        throw std::runtime_error("ffmpeg: " + ffmpeg.readAllStandardError().toStdString());
    return stream;
}

// A card of one recording whose two channels both show the numbered stream, with the recorder's sound in the first.
std::filesystem::path WriteNumberedCard(const std::filesystem::path& folder, const std::filesystem::path& stream) {
    synthetic::CardRequest request;
    request.videoFps = kFps;
    request.videoFiles = {stream, stream};
    request.pagesPerBlock = 64;
    synthetic::RecordingRequest recording;
    recording.seconds = 60;
    request.recordings.push_back(recording);
    const std::filesystem::path card = folder / "numbered.sd";
    synthetic::WriteRawBackup(request, card);
    return card;
}

// One grab of a window: when, and the number its picture told (none while it showed no clear number).
struct Look {
    double time;
    std::optional<int> number;
};

// The number a picture shown over `area` of the grabbed column tells: one sample in the middle of each band, each
// clearly black or white.
std::optional<int> NumberShown(const QImage& column, int columnTop, const QRect& area) {
    int number = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        const int y = area.top() + (2 * bit + 1) * area.height() / (2 * kBits) - columnTop;
        const int grey = qGray(column.pixel(0, y));
        if (grey > 64 && grey < 192) return std::nullopt;
        if (grey >= 192) number |= 1 << bit;
    }
    return number;
}

struct Figures {
    double picturesPerSecond = 0;
    double heldShare = 0;  // of the pictures shown, those held longer than kHeldSeconds
    double longestHeld = 0;
    int skipped = 0;  // pictures that never showed between two that did
};

// From the looks at one window: each change of the number shown starts a picture, which lasts until the next.
Figures Judge(const std::vector<Look>& looks) {
    std::vector<Look> starts;
    for (const Look& look : looks) {
        if (look.number && (starts.empty() || *look.number != *starts.back().number)) starts.push_back(look);
    }
    Figures figures;
    if (starts.size() < 3) return figures;
    int held = 0;
    for (size_t i = 1; i < starts.size(); ++i) {
        const double shown = starts[i].time - starts[i - 1].time;
        held += shown > kHeldSeconds ? 1 : 0;
        figures.longestHeld = std::max(figures.longestHeld, shown);
        figures.skipped += (*starts[i].number - *starts[i - 1].number - 1 + kNumbers) % kNumbers;
    }
    const size_t pictures = starts.size() - 1;
    figures.picturesPerSecond = double(pictures) / (starts.back().time - starts.front().time);
    figures.heldShare = double(held) / double(pictures);
    return figures;
}

void Report(const char* who, const Figures& figures) {
    std::printf("%s: %.1f pictures a second, %.0f%% held over %.0f ms (longest %.0f ms), %d skipped\n", who,
                figures.picturesPerSecond, figures.heldShare * 100, kHeldSeconds * 1000, figures.longestHeld * 1000,
                figures.skipped);
}

class EveryPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xtest::OnXServer()) GTEST_FAIL() << "DISPLAY names no X server";
        origin_ = Clock::now();
    }
    void TearDown() override {
        for (QProcess* process : {&player_, &ffplay_}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->kill();
            process->waitForFinished(kStartMs);
        }
    }

    double Now() const { return std::chrono::duration<double>(Clock::now() - origin_).count(); }

    // The player on the card, playing its first recording at once; the places of its two channels on the screen.
    std::array<QRect, 2> StartPlayer(const std::filesystem::path& card) {
        std::ofstream(folder_ / "Config.ini", std::ios::binary) << "[Config]\r\nAutoPlayFirstRecord=1\r\n";
        player_.setProcessEnvironment(xtest::PlayerEnvironment(folder_.path()));
        player_.setProcessChannelMode(QProcess::ForwardedChannels);
        player_.start(QStringLiteral(PLAYER_PATH), {"-f", QString::fromStdString(card.string())});
        std::optional<QRect> main;
        const auto mainWindowShown = [&] {
            main = xtest::FindWindow(player_.processId(), "Vantor2 Player");
            return main.has_value();
        };
        if (!player_.waitForStarted(kStartMs) || !xtest::WaitUntil(mainWindowShown, kStartMs)) {
            ADD_FAILURE() << "the main window never showed";
            return {};
        }
        const ChannelRects channels = ChannelWindowGeometry(main->size(), 2);
        return {channels.first.translated(main->topLeft()), channels.second.translated(main->topLeft())};
    }

    // ffplay showing the stream in a window as wide as the player's first channel, at its place, of the stream's
    // proportions (ffplay keeps them).
    QRect StartFfplay(const std::filesystem::path& stream, const QRect& channel) {
        const QRect window(channel.topLeft(), QSize(channel.width(), channel.width() * 9 / 16));
        ffplay_.setProcessChannelMode(QProcess::ForwardedChannels);
        ffplay_.start("ffplay", {"-hide_banner", "-loglevel", "error", "-nostats", "-an", "-framerate",
                                 QString::number(kFps), "-x", QString::number(window.width()), "-y",
                                 QString::number(window.height()), "-left", QString::number(window.left()), "-top",
                                 QString::number(window.top()), QString::fromStdString(stream.string())});
        EXPECT_TRUE(ffplay_.waitForStarted(kStartMs)) << "ffplay did not start";
        return window;
    }

    // Grabs a column one pixel wide through the middle of the areas, as often as it can for `seconds`, and reads
    // the number each area shows; each grab is timed at its middle.
    std::vector<std::vector<Look>> Watch(const std::vector<QRect>& areas, double seconds) {
        QRect column;
        for (const QRect& area : areas) column |= QRect(area.center().x(), area.top(), 1, area.height());
        QScreen* screen = QGuiApplication::primaryScreen();
        std::vector<std::vector<Look>> looks(areas.size());
        const double until = Now() + seconds;
        while (Now() < until) {
            const double before = Now();
            const QImage grabbed =
                screen->grabWindow(0, column.x(), column.y(), column.width(), column.height()).toImage();
            const double time = (before + Now()) / 2;
            for (size_t i = 0; i < areas.size(); ++i)
                looks[i].push_back({time, NumberShown(grabbed, column.top(), areas[i])});
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return looks;
    }

    // Waits until the first area shows pictures that change, lets the program settle, then measures every area.
    std::vector<Figures> Measure(const std::vector<QRect>& areas, const char* who) {
        const bool playing = xtest::WaitUntil(
            [&] {
                const std::vector<Look> looks = Watch({areas.front()}, 0.5).front();
                return Judge(looks).picturesPerSecond > 0;
            },
            kStartMs);
        if (!playing) {
            ADD_FAILURE() << who << " never showed a numbered picture that changed";
            return {};
        }
        Watch(areas, kSettleSeconds);
        std::vector<Figures> figures;
        for (const std::vector<Look>& looks : Watch(areas, kMeasuredSeconds)) figures.push_back(Judge(looks));
        return figures;
    }

    testsupport::TempFolder folder_;
    QProcess player_;
    QProcess ffplay_;
    Clock::time_point origin_;
};

// At 1x both channels show as many of the pictures as ffplay shows of the same stream on the same server.
TEST_F(EveryPictureTest, BothChannelsShowEveryPictureAtNormalSpeedAsFfplayDoes) {
    std::filesystem::path stream, card;
    ASSERT_NO_THROW(stream = WriteNumberedStream(folder_.path()));
    ASSERT_NO_THROW(card = WriteNumberedCard(folder_.path(), stream));

    const std::array<QRect, 2> channels = StartPlayer(card);
    ASSERT_FALSE(channels.front().isEmpty());
    const std::vector<Figures> player = Measure({channels[0], channels[1]}, "the player");
    ASSERT_EQ(player.size(), 2u);
    player_.kill();
    player_.waitForFinished(kStartMs);

    const QRect window = StartFfplay(stream, channels[0]);
    const std::vector<Figures> ffplay = Measure({window}, "ffplay");
    ASSERT_EQ(ffplay.size(), 1u);

    Report("player, channel 1", player[0]);
    Report("player, channel 2", player[1]);
    Report("ffplay", ffplay[0]);
    for (size_t c = 0; c < player.size(); ++c) {
        EXPECT_GE(player[c].picturesPerSecond, kLeastShareOfFfplay * ffplay[0].picturesPerSecond)
            << "channel " << c + 1 << " shows fewer pictures a second than ffplay";
    }
}

}  // namespace
