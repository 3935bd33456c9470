/*
 * Puts the test program on a real X server and gives the tests ways to drive windows there. The
 * environment object is registered while the program's globals are set up, so its SetUp() creates
 * the application before the first test runs. The pointer and window helpers run xdotool as a
 * child process and read its text output. A failed run comes back as an empty string, which ends
 * up as no window or no title.
 */
#include "tests/xvfb/x_display.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <cstdlib>

namespace xtest {
namespace {

// Milliseconds one xdotool run may take; a synced pointer move that never completes ends here as a
// failure.
constexpr int kXdotoolMs = 10'000;

::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new XApplication);

}  // namespace

// Without a DISPLAY no application is made, so OnXServer() reports false and tests can check it.
// Qt picks its platform while the application is constructed, so the variables must be set before
// that.
void XApplication::SetUp() {
    // The test main asks for the offscreen platform; these tests are about the real one.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    // QApplication keeps references to argc and argv, so they have to live as long as it does.
    static int argc = 1;
    static char name[] = "xvfb-tests";
    static char* argv[] = {name, nullptr};
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') new QApplication(argc, argv);
}

// Builds on the inherited environment, so that DISPLAY and PATH reach the player; insert()
// replaces an inherited value of the same name.
QProcessEnvironment PlayerEnvironment(const std::filesystem::path& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VANTOR2_HOME", QString::fromStdString(home.string()));
    environment.insert("VANTOR2_NO_DEVICES", "1");
    environment.insert("VANTOR2_SOUND", "null");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("TZ", "UTC0");
    // What the X libraries and Mesa keep until the end is theirs, not the player's.
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    return environment;
}

bool OnXServer() { return QGuiApplication::instance() != nullptr && QGuiApplication::platformName() == "xcb"; }

QString Xdotool(const QStringList& arguments) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    // waitForFinished() is also false when the program could not start. The exit code means
    // something only after a normal exit, so the status is tested first.
    if (!xdotool.waitForFinished(kXdotoolMs) || xdotool.exitStatus() != QProcess::NormalExit ||
        xdotool.exitCode() != 0) {
        return {};
    }
    return QString::fromLocal8Bit(xdotool.readAllStandardOutput()).trimmed();
}

std::optional<QRect> FindWindow(qint64 pid, const QString& title, std::optional<QSize> size) {
    // --all: a window must meet every criterion, not one of them.
    QStringList search{"search", "--all", "--onlyvisible", "--pid", QString::number(pid)};
    // The name is a regular expression to xdotool; the anchors keep "Player" from matching "Player
    // settings".
    if (!title.isEmpty()) search << "--name" << QStringLiteral("^%1$").arg(title);
    for (const QString& id : Xdotool(search).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Starts empty. Moving an edge keeps the size and setting a size keeps the top left
        // corner, so the order of the printed lines does not matter.
        QRect place;
        for (const QString& line : Xdotool({"getwindowgeometry", "--shell", id}).split(QLatin1Char('\n'))) {
            const QString value = line.section(QLatin1Char('='), 1);
            if (line.startsWith("X=")) place.moveLeft(value.toInt());
            if (line.startsWith("Y=")) place.moveTop(value.toInt());
            if (line.startsWith("WIDTH=")) place.setWidth(value.toInt());
            if (line.startsWith("HEIGHT=")) place.setHeight(value.toInt());
        }
        // A window that vanished after the search has no geometry, leaves the rectangle empty and
        // is passed over.
        if (!place.isEmpty() && (!size || place.size() == *size)) return place;
    }
    return std::nullopt;
}

QStringList PointerMovedTo(QPoint point, const QStringList& then) {
    // xdotool's --sync waits for the pointer to move: for ever when it is there already.
    const QStringList location = Xdotool({"getmouselocation", "--shell"}).split(QLatin1Char('\n'));
    // Whole lines are compared, so X=1 does not match X=10.
    const bool there = location.contains(QStringLiteral("X=%1").arg(point.x())) &&
                       location.contains(QStringLiteral("Y=%1").arg(point.y()));
    if (there) return then;
    // Move and action share one xdotool run: for (5, 7) and a click this is "mousemove --sync 5 7
    // click 1".
    return QStringList{"mousemove", "--sync", QString::number(point.x()), QString::number(point.y())} + then;
}

void ClickAt(QPoint point) { Xdotool(PointerMovedTo(point, {"click", "1"})); }

void DoubleClickAt(QPoint point) { Xdotool(PointerMovedTo(point, {"click", "--repeat", "2", "--delay", "80", "1"})); }

QString WindowTitleAt(QPoint point) {
    // Moves the real pointer as a side effect and leaves it at the point.
    const QString location = Xdotool(PointerMovedTo(point, {"getmouselocation", "--shell"}));
    for (const QString& line : location.split(QLatin1Char('\n'))) {
        if (line.startsWith("WINDOW=")) return Xdotool({"getwindowname", line.section(QLatin1Char('='), 1)});
    }
    return {};
}

QImage GrabScreen() {
    // Needs the application, so OnXServer() must hold. The fixed format lets pixels be compared
    // without regard to the screen's own.
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// The condition is tested before the clock, so it is tried at least once even with a timeout of 0.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        // The 20 ms only cap one round of events; with nothing pending the call returns at once.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace xtest
