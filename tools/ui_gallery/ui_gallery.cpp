// vantor2-ui-gallery <output folder>: starts the main window offscreen on a 1920 x 1080 screen, with "-f" on the
// demo recording, a fresh program folder and the UTC time zone, and renders each window of the gallery into
// <output folder>/<name>.png.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>

#include "app/app_environment.h"
#include "tests/support/synthetic/demo_recording.h"
#include "tools/ui_gallery/gallery_entries.h"
#include "ui/main/main_dlg.h"

namespace {

// The offscreen platform's screen, described in a file that the platform reads at start-up.
bool WriteScreenDescription(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(R"({"windowFrameMargins": false, "screens": [{"name": "Gallery", "x": 0, "y": 0,
        "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    return true;
}

// Everything the window reads from its surroundings is fixed before it starts.
bool PrepareSurroundings(const QTemporaryDir& scratch) {
    const QString screen = scratch.filePath("screen.json");
    if (!WriteScreenDescription(screen)) return false;
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).toLocal8Bit().constData(), 1);
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    setenv("VANTOR2_HOME", scratch.path().toLocal8Bit().constData(), 1);
    setenv("VANTOR2_NO_DEVICES", "1", 1);
    setenv("TZ", "UTC0", 1);
    tzset();
    ProgramFolder = AppEnvironment();
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir scratch;
    if (!scratch.isValid() || !QDir().mkpath(output) || !PrepareSurroundings(scratch)) {
        std::fprintf(stderr, "cannot prepare %s\n", argv[1]);
        return 1;
    }
    QApplication application(argc, argv);

    const std::filesystem::path demo = scratch.filePath("demo.sd").toStdString();
    try {
        synthetic::WriteRawBackup(
            synthetic::DemoRequest(std::filesystem::path(VANTOR2_SOURCE_DIR) / "tests" / "fixtures" / "media"), demo);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "demo recording: %s\n", error.what());
        return 1;
    }

    LoadLanguageFiles();
    CMainDlg main;
    main.arguments = {QStringLiteral("-f"), QString::fromStdString(demo.string())};
    if (!main.Create()) {
        std::fprintf(stderr, "the main window's template is missing\n");
        return 1;
    }
    int failures = 0;
    for (const GalleryEntry& entry : GalleryEntries()) {
        QWidget* widget = entry.show(main);
        QCoreApplication::processEvents();
        const QString path = QDir(output).filePath(QString::fromUtf8(entry.name) + ".png");
        if (!widget || !widget->grab().save(path)) {
            std::fprintf(stderr, "cannot render %s\n", qPrintable(path));
            ++failures;
        }
    }
    main.DestroyWindow();
    return failures == 0 ? 0 : 1;
}
