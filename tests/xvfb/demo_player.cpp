/*
 * Runs the player as a child process on a freshly written demo card and finds its windows by
 * process id. The card, the settings and the map pages must lie in the folder before the player
 * starts. The main window's place, stored once it shows, is what client positions are later offset
 * by.
 */
#include "tests/xvfb/demo_player.h"

#include <filesystem>
#include <fstream>

#include "tests/xvfb/x_display.h"

namespace xtest {
namespace {

// How long the player gets to start and to show its window; a broken player fails at this deadline.
constexpr int kStartMs = 60'000;

}  // namespace

void DemoPlayerTest::SetUp() {
    if (!OnXServer()) GTEST_FAIL() << "DISPLAY names no X server";
}

void DemoPlayerTest::TearDown() {
    if (player_.state() == QProcess::NotRunning) return;
    player_.kill();
    player_.waitForFinished(kStartMs);
}

void DemoPlayerTest::StartOnTheDemo(const char* config) {
    const std::filesystem::path demo = folder_ / "demo.sd";
    QProcess writer;
    writer.start(QStringLiteral(DEMO_CARD_PATH), {QString::fromStdString(demo.string())});
    ASSERT_TRUE(writer.waitForFinished(kStartMs));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // player starts.
    if (config) std::ofstream(folder_ / "Config.ini", std::ios::binary) << config;
    for (const char* name : {"mapdlg_osm.htm", "map_route.js"}) {
        std::filesystem::copy_file(std::filesystem::path(PLAYER_PATH).parent_path() / name, folder_ / name);
    }
    player_.setProcessEnvironment(PlayerEnvironment(folder_.path()));
    player_.setProcessChannelMode(QProcess::ForwardedChannels);
    player_.start(QStringLiteral(PLAYER_PATH), {"-f", QString::fromStdString(demo.string())});
    ASSERT_TRUE(player_.waitForStarted(kStartMs));
    // The condition itself fills main_, which OnScreen dereferences unchecked: call that only
    // after this has succeeded.
    ASSERT_TRUE(WaitUntil([&] { return (main_ = Find("Vantor2 Player")).has_value(); }, kStartMs))
        << "the main window never showed";
}

std::optional<QRect> DemoPlayerTest::Find(const QString& title, std::optional<QSize> size) const {
    return FindWindow(player_.processId(), title, size);
}

}  // namespace xtest
