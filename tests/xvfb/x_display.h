// The X server the tests run on (DISPLAY): the test program's own application draws there instead of offscreen,
// and the screen and the windows of other programs on it are found and clicked with xdotool.
#pragma once

#include <QApplication>
#include <QImage>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <filesystem>
#include <functional>
#include <optional>

namespace xtest {

// Made before the first test: the application on the X server of DISPLAY.
class XApplication final : public ::testing::Environment {
public:
    void SetUp() override;
};

// Whether DISPLAY names a server that the application reached.
bool OnXServer();

// The player's environment on this X server: `home` stands in for its program folder, it looks for no card
// readers, runs in UTC and plays into the null sound device.
QProcessEnvironment PlayerEnvironment(const std::filesystem::path& home);

// What xdotool printed, trimmed; empty when it failed.
QString Xdotool(const QStringList& arguments);

// The place on the screen of the visible window of that process whose title is `title` (empty: any), or whose
// size is `size` when one is given; none when there is no such window.
std::optional<QRect> FindWindow(qint64 pid, const QString& title, std::optional<QSize> size = std::nullopt);

// The arguments of xdotool that move the pointer to a point of the screen, waiting until it is there, and then do
// `then`.
QStringList PointerMovedTo(QPoint point, const QStringList& then);

// A left click at a point of the screen, and a double click.
void ClickAt(QPoint point);
void DoubleClickAt(QPoint point);

// The title of the window on top at a point of the screen; empty when none is there.
QString WindowTitleAt(QPoint point);

// The whole screen as it shows now.
QImage GrabScreen();

// Runs the event loop until the condition holds (true) or the time is up (false).
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

}  // namespace xtest
