// Every picture of a 30-fps recording reaches the screen at 1x: the player and ffplay show the same stream, one after
// the other, on the same X server (Mesa's software OpenGL), and the same narrow strip of each window is grabbed
// many times a second. Each picture tells its number in bands the grab reads, so that the pictures shown, skipped
// and held can be counted. The player is judged against ffplay measured in the same run, under the same load.
#include <gtest/gtest.h>

#include <QProcess>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/xvfb/numbered_pictures.h"
#include "tests/xvfb/x_display.h"
#include "ui/main/main_dlg.h"

namespace {

constexpr int kStartMs = 60'000;
constexpr int kFps = 30;
// The stream is long enough for ffplay to show it without looping while it is measured.
constexpr int kStreamSeconds = 40;
constexpr double kSettleSeconds = 2;
constexpr double kMeasuredSeconds = 15;
constexpr double kLeastShareOfFfplay = 0.9;

using numbered::Figures;

void Report(const char* who, const Figures& figures) {
    std::printf("%s: %.1f pictures a second, %.0f%% held over %.0f ms (longest %.0f ms), %d skipped\n", who,
                figures.picturesPerSecond, figures.heldShare * 100, numbered::kHeldSeconds * 1000,
                figures.longestHeld * 1000, figures.skipped);
}

class EveryPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xtest::OnXServer()) GTEST_FAIL() << "DISPLAY names no X server";
    }
    void TearDown() override {
        for (QProcess* process : {&player_, &ffplay_}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->kill();
            process->waitForFinished(kStartMs);
        }
    }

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

    // Waits until every area shows pictures that change, lets the program settle, then measures every area.
    std::vector<Figures> Measure(const std::vector<QRect>& areas, const char* who) {
        const std::optional<std::vector<Figures>> figures =
            numbered::Measure(areas, kSettleSeconds, kMeasuredSeconds, kStartMs / 1000.0);
        if (!figures) ADD_FAILURE() << who << " never showed a numbered picture that changed";
        return figures.value_or(std::vector<Figures>{});
    }

    testsupport::TempFolder folder_;
    QProcess player_;
    QProcess ffplay_;
};

// At 1x both channels show as many of the pictures as ffplay shows of the same stream on the same server.
TEST_F(EveryPictureTest, BothChannelsShowEveryPictureAtNormalSpeedAsFfplayDoes) {
    std::filesystem::path stream, card;
    ASSERT_NO_THROW(stream = numbered::WriteNumberedStream(folder_.path(), kFps, kStreamSeconds));
    ASSERT_NO_THROW(card = numbered::WriteNumberedCard(folder_.path(), stream, kFps));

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
