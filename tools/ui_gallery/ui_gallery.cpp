// vantor2-ui-gallery <output folder>: starts the main window offscreen on a 1920 x 1080 screen, with "-f" on the
// demo recording, a fresh program folder and the UTC time zone, beside a fake drive tree whose removable USB drive
// holds the demo card, and renders each window of the gallery into <output folder>/<name>.png.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>

#include "app/app_environment.h"
#include "platform/qt/web_engine/web_engine_view.h"
#include "tests/support/drive_tree/fake_drive_tree.h"
#include "tests/support/synthetic/demo_recording.h"
#include "tools/ui_gallery/gallery_entries.h"
#include "ui/main/main_dlg.h"

// In a sanitizer build: fontconfig's cache and what the web engine of the map keeps are left for the exit, which
// LeakSanitizer would report as the gallery's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libQt6WebEngineCore.so\n"; }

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
    // The map page and its route script, as they lie beside the program.
    const std::filesystem::path installed = std::filesystem::path(MAP_PAGE_PATH).parent_path();
    for (const char* name : {"mapdlg_osm.htm", "map_route.js"}) {
        std::error_code copyError;
        std::filesystem::copy_file(installed / name, scratch.filePath(name).toStdString(), copyError);
        if (copyError) return false;
    }
    return true;
}

// A system disk and a USB card reader (disk 1) whose card, the demo recording written as a card image, has an
// 80 MiB volume labelled "DEMO". The volume's folder is only named: opening the card reads its settings, which it
// has none of, and its recordings from the image.
std::unique_ptr<synthetic::DiskImageRegistration> InsertDemoCard(const std::filesystem::path& scratch,
                                                                 const synthetic::CardRequest& demo) {
    constexpr uint64_t kMiB = uint64_t{1} << 20;
    testsupport::FakeDriveTree tree(scratch / "drives");
    tree.AddDisk("sda", 500 * 1024 * kMiB, false, testsupport::Bus::Internal);
    tree.Mount(tree.AddPartition("sda", 1, 400 * 1024 * kMiB), "/", "ext4");
    tree.AddDisk("sdb", 2048 * kMiB, true, testsupport::Bus::Usb);
    const std::string card = tree.AddPartition("sdb", 1, 80 * kMiB);
    tree.Mount(card, "/media/demo/DEMO");
    tree.AddLabel(card, "DEMO");
    synthetic::WriteCardImage(demo, scratch / "card.img");
    return std::make_unique<synthetic::DiskImageRegistration>(1, scratch / "card.img");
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
    platform::UseWebEngineViews();
    QApplication application(argc, argv);

    const std::filesystem::path demo = scratch.filePath("demo.sd").toStdString();
    std::unique_ptr<synthetic::DiskImageRegistration> demoCard;
    try {
        const synthetic::CardRequest request = synthetic::DemoRequest();
        synthetic::WriteRawBackup(request, demo);
        demoCard = InsertDemoCard(scratch.path().toStdString(), request);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "demo recording: %s\n", error.what());
        return 1;
    }

    LoadLanguageFiles();
    CMainDlg main;
    main.arguments = {QStringLiteral("-f"), QString::fromStdString(demo.string())};
    main.diskDlg.driveTree = platform::DriveTree{scratch.filePath("drives").toStdString(), scratch.path().toStdString()};
    if (!main.Create()) {
        std::fprintf(stderr, "the main window's template is missing\n");
        return 1;
    }
    SetGalleryOutputFolder(output.toStdString());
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
