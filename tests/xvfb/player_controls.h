// Where the player's controls are in its main window's client area (the skin's layout), for the tests that click
// them on a real X server.
#pragma once

#include <QPoint>
#include <QRect>

namespace xtest::controls {

// The tool strip down the left side.
constexpr QPoint kCloseButton(54, 112);
constexpr QPoint kCalendarButton(53, 330);
constexpr QPoint kBackupButton(53, 392);
constexpr QPoint kSetupButton(54, 518);
constexpr QPoint kFormatButton(54, 582);
constexpr QPoint kGsensorButton(54, 645);
constexpr QPoint kCompassButton(54, 703);
constexpr QPoint kListsViewButton(392, 38);
// The record browser, over the second channel: its grid of the hours 0 to 11, in twelve cells, and the record list
// in the map's area with the settings list below it.
constexpr QRect kMorningHours(552, 980, 321, 16);
constexpr QRect kRecordList(115, 72, 401, 170);
// The playback control bar at (102, 400): its buttons, its position slider, and its background, whose double click
// switches between the full-screen window and the 1024 x 768 one.
constexpr QPoint kPauseButton(344, 667);
constexpr QPoint kPlayButton(395, 667);
constexpr QPoint kStopButton(446, 667);
constexpr QPoint kBackwardButton(496, 667);
constexpr QPoint kPrevFrameButton(344, 712);
constexpr QPoint kNextFrameButton(395, 712);
constexpr QPoint kPrevFileButton(446, 712);
constexpr QPoint kNextFileButton(496, 712);
constexpr QPoint kSpeedDownButton(344, 533);
constexpr QPoint kSpeedUpButton(496, 533);
constexpr QRect kPositionSlider(323, 595, 191, 8);
constexpr QPoint kVolumeSlider(208, 642);
constexpr QPoint kControlBarBackground(157, 437);

}  // namespace xtest::controls
