// The player as a new user meets it: the program folder prepared as run.sh prepares it, the demo started on a
// real X server with Mesa's OpenGL, and the screen looked at while it plays.
#include <gtest/gtest.h>

#include <QColor>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/qt/web_engine/web_engine_view.h"
#include "tests/support/distinct_colours.h"
#include "tests/support/temp_folder.h"
#include "tests/xvfb/demo_player.h"
#include "tests/xvfb/player_controls.h"
#include "tests/xvfb/x_display.h"
#include "ui/main/main_dlg.h"

namespace {

using namespace xtest::controls;

// How long the demo gets to start and to show what is looked for; a broken player fails at these deadlines.
constexpr int kStartMs = 60'000;
constexpr int kPlayingMs = 60'000;
// The demo drives from 10:20 (in the zone the player runs in here).
constexpr int kDemoHour = 10;
// The playback control bar at (102, 400) shows the speed in its digit display at (50, 113), 105 x 54.
constexpr QRect kSpeedDigits(152, 513, 105, 54);
// The compass panel: its dial with the needle, and the latitude and longitude written below it.
constexpr QSize kCompassSize(226, 283);
constexpr QRect kCompassDial(13, 17, 200, 200);
constexpr QRect kCompassPosition(13, 250, 209, 24);
// A strip with traces in only a few columns has not followed the samples.
constexpr int kFewColumns = 5;
// The skin's map area, where the map docks at start-up, and the colour the map page draws the route in.
constexpr QRect kMapArea(115, 72, 401, 302);
constexpr QRgb kRouteColour = 0xFF8C00;
constexpr int kFewRoutePixels = 20;
// A sanitizer build's player playing on a loaded machine keeps its window thread so busy that the web engine, which
// shares it, may not load the map page for minutes; paused, it loads at once.
constexpr int kMapMs = 120'000;
// The window in its 1024 x 768 mode.
constexpr QSize kSmallWindow(1024, 768);
// In the Backup dialog: its backup file field and its recording list's header.
constexpr QPoint kBackupFileField(339, 64);
constexpr QPoint kRecordListHeader(93, 107);

// The player's map draws with the web engine, which the test program asks whether it starts on this display.
const bool kWebEngineViews = [] {
    platform::UseWebEngineViews();
    return true;
}();

int RoutePixels(const QImage& map) {
    int pixels = 0;
    for (int y = 0; y < map.height(); ++y) {
        for (int x = 0; x < map.width(); ++x) pixels += (map.pixel(x, y) & 0xFFFFFF) == kRouteColour ? 1 : 0;
    }
    return pixels;
}

// The columns of a picture that hold one of the strip's trace colours (X red, Y green, Z blue).
int TraceColumns(const QImage& strip) {
    int columns = 0;
    for (int x = 0; x < strip.width(); ++x) {
        for (int y = 0; y < strip.height(); ++y) {
            const QRgb colour = strip.pixel(x, y) & 0xFFFFFF;
            if (colour == 0xFF0000 || colour == 0x00FF00 || colour == 0x0040FF) {
                ++columns;
                break;
            }
        }
    }
    return columns;
}

// The columns of one row of a picture that hold the browser's green of a recorded time.
std::vector<int> GreenColumns(const QImage& picture, int row) {
    std::vector<int> columns;
    for (int x = 0; x < picture.width(); ++x) {
        if ((picture.pixel(x, row) & 0xFFFFFF) == 0x00FF00) columns.push_back(x);
    }
    return columns;
}

// A part of the screen that should come to show something else than it first showed. What it shows counts once two
// grabs in a row agree on it, so that a grab in the middle of a repaint proves nothing.
struct Watched {
    QRect area;
    std::optional<QImage> first;
    bool moved = false;

    void Look(const QImage& now, const QImage& previous) {
        const QImage part = now.copy(area);
        if (part != previous.copy(area)) return;
        if (!first) first = part;
        moved = moved || part != *first;
    }
};

using PlayerOnScreenTest = xtest::DemoPlayerTest;

TEST_F(PlayerOnScreenTest, TheDemoPlaysInBothChannelsWithReadOutsThatFollowTheDriveAndTheRecordBrowserShowsItsDay) {
    ASSERT_TRUE(kWebEngineViews);
    ASSERT_NO_FATAL_FAILURE(StartOnTheDemo("[Config]\r\nAutoPlayFirstRecord=1\r\n"));

    // Both channels show the demo's pictures: no flat colour, nothing blue of a view that draws nothing.
    const ChannelRects channels = ChannelWindowGeometry(main_->size(), 2);
    const auto picturesShown = [&](const QImage& screen) {
        for (const QRect& channel : {channels.first, channels.second}) {
            if (testsupport::DistinctColours(screen.copy(OnScreen(channel.adjusted(20, 20, -20, -20))), 64) < 64)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(xtest::WaitUntil([&] { return picturesShown(xtest::GrabScreen()); }, kStartMs))
        << "a channel shows no picture";

    xtest::ClickAt(OnScreen(kCompassButton));
    xtest::ClickAt(OnScreen(kGsensorButton));
    std::optional<QRect> compass, gsensor;
    ASSERT_TRUE(xtest::WaitUntil(
        [&] {
            compass = xtest::FindWindow(player_.processId(), {}, kCompassSize);
            gsensor = xtest::FindWindow(player_.processId(), "G-Sensor");
            return compass && gsensor;
        },
        kStartMs))
        << "the compass or the G-sensor panel did not open";

    // The speed, the compass's needle and position and the G-sensor traces follow the drive: each comes to show
    // something else than it showed first, and the strip fills column by column.
    Watched speed{OnScreen(kSpeedDigits), {}, false};
    Watched needle{kCompassDial.translated(compass->topLeft()), {}, false};
    Watched position{kCompassPosition.translated(compass->topLeft()), {}, false};
    QImage previous = xtest::GrabScreen();
    int traceColumns = 0;
    xtest::WaitUntil(
        [&] {
            const QImage now = xtest::GrabScreen();
            for (Watched* watched : {&speed, &needle, &position}) watched->Look(now, previous);
            traceColumns = TraceColumns(now.copy(*gsensor));
            previous = now;
            return speed.moved && needle.moved && position.moved && traceColumns > kFewColumns;
        },
        kPlayingMs);
    EXPECT_TRUE(speed.moved) << "the speed read-out stays as it started";
    EXPECT_TRUE(needle.moved) << "the compass needle stays as it started";
    EXPECT_TRUE(position.moved) << "the compass position stays as it started";
    EXPECT_GT(traceColumns, kFewColumns) << "the G-sensor strip shows too few columns of traces";
    EXPECT_TRUE(picturesShown(xtest::GrabScreen())) << "the pictures stopped";

    // The map docked beside the controls draws the route the demo drives, once the web engine starts here.
    const QString mapFailure = platform::WhyWebEngineFails(kStartMs);
    if (mapFailure.isEmpty()) {
        // Paused until the page shows its map (its controls and attribution on the flat ground), then played on.
        xtest::ClickAt(OnScreen(kPauseButton));
        EXPECT_TRUE(xtest::WaitUntil(
            [&] { return testsupport::DistinctColours(xtest::GrabScreen().copy(OnScreen(kMapArea)), 16) >= 16; },
            kMapMs))
            << "the map page did not load";
        xtest::ClickAt(OnScreen(kPlayButton));
        EXPECT_TRUE(xtest::WaitUntil(
            [&] { return RoutePixels(xtest::GrabScreen().copy(OnScreen(kMapArea))) > kFewRoutePixels; }, kMapMs))
            << "the map shows no route";
    } else {
        std::printf("The map is not looked at: %s\n", qPrintable(mapFailure));
    }

    // The record browser, over the second channel, shows the demo's day: of the morning hours only the hour the
    // demo drives in is green.
    xtest::ClickAt(OnScreen(kListsViewButton));
    // The cells share the grid's width out in whole pixels: a pixel either way is the cell's still.
    const QRect hourCell =
        QRect(kMorningHours.width() * kDemoHour / 12, 0, kMorningHours.width() / 12, 1).adjusted(-1, 0, 1, 0);
    std::vector<int> green;
    xtest::WaitUntil(
        [&] {
            green = GreenColumns(xtest::GrabScreen().copy(OnScreen(kMorningHours)), kMorningHours.height() / 2);
            return !green.empty();
        },
        kStartMs);
    ASSERT_FALSE(green.empty()) << "the record browser shows no recorded hour";
    EXPECT_GE(green.front(), hourCell.left());
    EXPECT_LE(green.back(), hourCell.right());

    // The close button ends the player.
    xtest::ClickAt(OnScreen(kCloseButton));
    ASSERT_TRUE(player_.waitForFinished(kStartMs)) << "the close button did not end the player";
    EXPECT_EQ(player_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player_.exitCode(), 0);
}

// The rows of the record list that show the selection: those whose colour, right of the rows' texts, is not a grey.
std::vector<int> HighlightedRows(const QImage& list) {
    constexpr int kGreyest = 60;  // the most a grey's channels differ
    std::vector<int> rows;
    const int x = list.width() - 10;
    for (int y = 0; y < list.height(); ++y) {
        const QColor colour(list.pixel(x, y));
        const int spread = std::max({colour.red(), colour.green(), colour.blue()}) -
                           std::min({colour.red(), colour.green(), colour.blue()});
        if (spread > kGreyest) rows.push_back(y);
    }
    return rows;
}

// As playback goes on from one recording to the next, the record list shows the one that plays, and it alone.
TEST_F(PlayerOnScreenTest, TheRecordListShowsTheRecordingThatPlaysAlone) {
    ASSERT_NO_FATAL_FAILURE(StartOnTheDemo("[Config]\r\nAutoPlayFirstRecord=1\r\n"));
    xtest::ClickAt(OnScreen(kListsViewButton));
    const auto highlighted = [&] { return HighlightedRows(xtest::GrabScreen().copy(OnScreen(kRecordList))); };
    std::vector<int> first;
    ASSERT_TRUE(xtest::WaitUntil([&] { return !(first = highlighted()).empty(); }, kStartMs))
        << "the list shows no recording playing";
    std::vector<int> shown = first;
    for (int recording = 2; recording <= 3; ++recording) {
        const int lowest = shown.back();
        xtest::ClickAt(OnScreen(kNextFileButton));
        ASSERT_TRUE(xtest::WaitUntil([&] { return !(shown = highlighted()).empty() && shown.back() > lowest; },
                                     kPlayingMs))
            << "the list does not show recording " << recording << " playing";
    }
    EXPECT_EQ(shown.size(), first.size()) << "more rows than the playing recording's show the selection";
    EXPECT_GT(shown.front(), first.back()) << "the first recording's row still shows the selection";
}

// The Backup dialog comes up over the panels that are open, and the panels stay inside the main window, in the
// full-screen window and in the 1024 x 768 one.
TEST_F(PlayerOnScreenTest, TheBackupDialogOpensAboveTheOpenPanelsWhichStayInsideTheWindowInBothModes) {
    ASSERT_NO_FATAL_FAILURE(StartOnTheDemo("[Config]\r\nAutoPlayFirstRecord=1\r\n"));
    xtest::ClickAt(OnScreen(kCalendarButton));
    xtest::ClickAt(OnScreen(kGsensorButton));
    const auto panel = [&](const char* title) { return xtest::FindWindow(player_.processId(), title); };
    ASSERT_TRUE(xtest::WaitUntil([&] { return panel("Calendar") && panel("G-Sensor"); }, kStartMs))
        << "the calendar or the G-sensor panel did not open";
    for (const bool smallWindow : {false, true}) {
        SCOPED_TRACE(smallWindow ? "1024 x 768" : "full screen");
        if (smallWindow) {
            xtest::DoubleClickAt(OnScreen(kControlBarBackground));
            ASSERT_TRUE(xtest::WaitUntil(
                [&] {
                    main_ = xtest::FindWindow(player_.processId(), "Vantor2 Player");
                    return main_ && main_->size() == kSmallWindow;
                },
                kStartMs))
                << "the window did not change to 1024 x 768";
        }
        for (const char* title : {"Calendar", "G-Sensor"}) {
            const std::optional<QRect> place = panel(title);
            ASSERT_TRUE(place.has_value()) << title;
            EXPECT_TRUE(main_->contains(*place)) << title << " lies outside the window";
        }
        xtest::ClickAt(OnScreen(kBackupButton));
        std::optional<QRect> backup;
        ASSERT_TRUE(xtest::WaitUntil([&] { return (backup = panel("Backup")).has_value(); }, kStartMs))
            << "the Backup dialog did not open";
        for (const QPoint point : {kBackupFileField, kRecordListHeader}) {
            EXPECT_EQ(xtest::WindowTitleAt(backup->topLeft() + point).toStdString(), "Backup")
                << "a panel covers the dialog";
        }
        // Closed by its button for the next round; in the smaller window the dialog covers the button.
        if (!smallWindow) {
            xtest::ClickAt(OnScreen(kBackupButton));
            ASSERT_TRUE(xtest::WaitUntil([&] { return !panel("Backup"); }, kStartMs)) << "the Backup dialog stays";
        }
    }
}

}  // namespace
