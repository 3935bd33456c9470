#include "tools/ui_gallery/gallery_entries.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTabBar>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app_environment.h"
#include "app/settings/config_dlg.h"
#include "app/settings/key_database.h"
#include "app/settings/settings_record.h"
#include "platform/qt/user_prompts.h"
#include "platform/qt/web_engine/web_engine_view.h"
#include "tests/support/drive_tree/fake_drive_tree.h"
#include "ui/config/confirm_dlg.h"
#include "ui/config/net3g_file.h"
#include "ui/config/tab_config_dlg.h"
#include "ui/config/wifi_config_dlg.h"
#include "ui/main/main_dlg.h"
#include "ui/storage/format_dlg.h"
#include "ui/storage/gen_gmap_key.h"

namespace {

std::filesystem::path outputFolder;

constexpr int kCopyDeadlineMs = 60'000;

// Answers for the user while a copy runs: OK to every box, the folder given to the folder picker.
class GalleryPrompts final : public platform::UserPrompts {
public:
    explicit GalleryPrompts(std::filesystem::path folder) : folder_(std::move(folder)) { platform::SetPrompts(this); }
    ~GalleryPrompts() override { platform::SetPrompts(nullptr); }
    int MessageBox(QWidget*, const QString&, const QString&, unsigned) override { return platform::kIdOk; }
    std::optional<std::filesystem::path> PickOpenFile(QWidget*, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> PickFolder(QWidget*, const QString&) override { return folder_; }
    bool OpenUrl(const QString&) override { return false; }

private:
    std::filesystem::path folder_;
};

// Lets the window run until the copy is over, or the deadline passed.
void RunUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < kCopyDeadlineMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A drive tree of its own that mounts the card folder as the volume of a USB reader with that label (in /dev/shm:
// drives mounted in the system's folders are never listed); the program folder stays the main window's.
platform::DriveTree MountCardFolder(const CMainDlg& main, const std::filesystem::path& card, uint64_t diskMiB,
                                    uint64_t volumeMiB, const std::string& label) {
    constexpr uint64_t kMiB = uint64_t{1} << 20;
    const std::filesystem::path drives = card.parent_path() / "drives";
    testsupport::FakeDriveTree tree(drives);
    tree.AddDisk("sda", 500 * 1024 * kMiB, false, testsupport::Bus::Internal);
    tree.Mount(tree.AddPartition("sda", 1, 400 * 1024 * kMiB), "/", "ext4");
    tree.AddDisk("sdb", diskMiB * kMiB, true, testsupport::Bus::Usb);
    const std::string volume = tree.AddPartition("sdb", 1, volumeMiB * kMiB);
    tree.Mount(volume, card.string());
    tree.AddLabel(volume, label);
    return {drives, main.diskDlg.driveTree ? main.diskDlg.driveTree->programFolder : std::filesystem::path()};
}

// The demo card's volume as a real folder: both key databases (the card's own with a storage endurance of 7.50 %)
// and the default setting files the format tool writes; the card image stays the demo's (disk 1).
platform::DriveTree PrepareFormatToolCard(const CMainDlg& main, const std::filesystem::path& card) {
    for (const char* folder : {"setting", "car_set"}) {
        std::filesystem::create_directories(card / folder);
        KeyDatabase db;
        CreateKeyDatabase(db, card / folder / "vantor.ini", KeyTemplate());
        if (std::string(folder) == "setting") WriteKeyInt(db, VtSdLife, 0, 750);
        CloseKeyDatabase(db);
    }
    CConfigDlg(card, main.CardCameraLevels()).WriteDefaultSettingFiles();
    return MountCardFolder(main, card, 2048, 80, "DEMO");
}

// The settings written to the settings card go to its folder.
class CardFolderOwner final : public SettingsOwner {
public:
    explicit CardFolderOwner(std::filesystem::path root) : root_(std::move(root)), volume_(platform::VolumeOf(root_)) {}
    std::filesystem::path CardRoot() const override { return root_; }
    std::optional<platform::VolumeId> CardVolume() const override { return volume_; }
    void ShowMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }

private:
    std::filesystem::path root_;
    std::optional<platform::VolumeId> volume_;  // the card is opened as the owner is made
};

// A card whose settings a user has set, as a real folder: both key databases, the side files and a 3G network file,
// with a plate and a note on the video, the playback password, China's time zone and a bus's G-sensor thresholds; no player accounts,
// so that opening it asks for no password. It is the card of a reader labelled "SETTINGS".
platform::DriveTree PrepareSettingsCard(const CMainDlg& main, const std::filesystem::path& card) {
    std::filesystem::create_directories(card);
    CardFolderOwner owner(card);
    SettingsRecord record(&owner);
    record.LoadFromCard();
    const char plate[] = {char(0x80 + 11), '1', '2', '3', 'X', 'Y'};  // "B123XY" in the card's form
    std::copy(std::begin(plate), std::end(plate), record.plateCode.begin());
    record.enableCarInfo = 1;
    record.enableCarNotes = 1;
    SetSettingsText(record.carNotes, "FLEET 7 NIGHT SHIFT");
    std::copy_n("2580", 4, record.playbackPassword.begin());
    record.ApplyTimeZoneOffset(8 * 3600);
    record.gsensorEnable = 1;
    record.gsensorCarMode = 1;
    record.gsensorXyz = {200, 150, 300};
    record.audio = 1;
    record.SaveToCard();
    {
        KeyDatabase db;
        OpenKeyDatabase(db, card / "setting" / "vantor.ini");
        WriteKeyInt(db, VtLeanAngleEnable, 0, 1);
        WriteKeyInt(db, VtLeanAngleCritical, 0, 40);
        WriteKeyInt(db, VtLeanAngleCompareTime, 0, 1500);
        CloseKeyDatabase(db);
    }
    const std::filesystem::path setting = card / "setting";
    record.beepVoice.flags[4][1] = 0;  // no voice for the GPS warning
    record.beepVoice.flags[9][0] = 0;
    record.beepVoice.values[0] = 8;
    record.beepVoice.values[2] = 128;  // 0.5 g
    record.beepVoice.values[6] = 70;
    record.beepVoice.WriteBeepVoiceFile(setting);
    record.mobileye = {kMobileyeMagic, 1, 5, 60, 3, 7, 0};
    WriteMobileyeFile(record.mobileye, setting);
    WriteLeanAngleFile(record.leanAngle, setting);
    record.camera = {4, -3, 6, 0};
    WriteCameraFile(record.camera, setting / "CameraSetting.cfg");
    Net3GSettings& net3g = record.net3g;
    net3g.userName = "fleet";
    net3g.password = "sim-pass";
    net3g.serverAddress = "gateway.example.net";
    net3g.apn = "fleet.apn";
    net3g.dialUpNumber = "*99#";
    net3g.enable3G = 1;
    SaveNet3GFile(net3g, card);
    return MountCardFolder(main, card, 1024, 1000, "SETTINGS");
}

// The settings dialog on the settings card with every page switched on, made once and kept for the entries that
// follow, showing the tab of that caption. The card folder, as the dialog left it, stays beside the pictures.
QWidget* ShowSettingsPage(CMainDlg& main, const char* caption) {
    static std::unique_ptr<TabConfigDlg> settings;
    if (!settings) {
        for (const char* page : {"Corner", "Camera", "BeepVoice", "Mobileye", "3G", "WiFi", "PlaySetting"}) {
            WriteConfigString(std::string(page) + "_Configuration", "1");
        }
        main.StopPlayback();
        // A short path, which the dialog's drive list shows whole.
        static const QTemporaryDir scratch("/dev/shm/vg-XXXXXX");
        const std::filesystem::path card = scratch.filePath("card").toStdString();
        main.diskDlg.driveTree = PrepareSettingsCard(main, card);
        settings = std::make_unique<TabConfigDlg>(main, &main);
        settings->drivePath = card.string() + "/";
        if (!settings->Create()) return nullptr;
        settings->Show(true);
        std::filesystem::copy(card, outputFolder / "settings-card", std::filesystem::copy_options::recursive |
                                                                      std::filesystem::copy_options::overwrite_existing);
    }
    auto* tabs = qobject_cast<QTabBar*>(settings->tabCtrl.Widget());
    for (int tab = 0; tabs && tab < tabs->count(); ++tab) {
        if (tabs->tabText(tab) == caption) settings->tabCtrl.SetCurSel(tab);
    }
    settings->OnSelchangeTab();
    return settings->Widget();
}

constexpr int kCapMs = 60'000;
constexpr QRgb kRouteColour = 0xFF8C00;

// Runs the window's events until the condition holds; false when the generous cap ran out first.
bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > kCapMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Waits until the engine has shown a picture on both channels.
bool BothChannelsShowAPicture(CMainDlg& main) {
    return WaitFor(
        [&] { return main.engine->FramesShown(0) != 0 && main.engine->FramesShown(1) != 0; });
}

// The first recording's start as the browser shows it.
int64_t FirstRecordShownTime(const CMainDlg& main) {
    return int64_t{main.records.front().startTime} + main.TimeZoneSeconds() + int64_t{main.DstHours()} * 3600;
}

// Plays recording n from its start until the picture is `seconds` into it, at the speed of that index, so that
// the read-outs and the G-sensor traces show what the demo's trailers brought; then pauses.
bool PlayInto(CMainDlg& main, int n, int seconds, int speedIndex) {
    if (!main.engine || n >= int(main.records.size()) || !main.OpenRecord(n)) return false;
    main.SetPlaySpeed(speedIndex);
    const int32_t until = main.records[size_t(n)].startTime + seconds;
    const bool reached = WaitFor([&] { return main.PresentTime() >= until && main.mapWindow.fixCount > 0; });
    if (!main.IsPaused()) main.TogglePause();
    main.RedrawOverlay();
    return reached && BothChannelsShowAPicture(main);
}

// Whether the picture shows the map's route colour anywhere.
bool ShowsRoute(QWidget* map) {
    const QImage picture = map->grab().toImage();
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if ((picture.pixel(x, y) & 0xFFFFFF) == kRouteColour) return true;
        }
    }
    return false;
}

}  // namespace

void SetGalleryOutputFolder(const std::filesystem::path& folder) { outputFolder = folder; }

const std::vector<GalleryEntry>& GalleryEntries() {
    static const std::vector<GalleryEntry> entries = {
        // The start-up on the demo recording: the window covers the screen.
        {"main-window", [](CMainDlg& main) { return main.Widget(); }},
        // The full-screen button pressed once: back to 1024 x 768.
        {"main-window-restored",
         [](CMainDlg& main) {
             main.OnFullScreen();
             return main.Widget();
         }},
        // The demo's first recording on a window that covers the screen again, paused 15 s in: the speed and the
        // compass from its trailers.
        {"main-window-playing",
         [](CMainDlg& main) -> QWidget* {
             main.OnFullScreen();
             if (!PlayInto(main, 0, 15, CMainDlg::kSpeedIndexNormal)) return nullptr;
             return main.Widget();
         }},
        // The compass panel as its button shows it, on the fix of the paused recording above.
        {"compass-panel",
         [](CMainDlg& main) -> QWidget* {
             if (main.mapWindow.fixCount == 0) return nullptr;
             if (main.compassPanel.shownState == 0) main.OnCompassButton();
             return main.compassPanel.Widget();
         }},
        // The docked map with the route of the demo's first recording, played at four times the speed to 30 s in;
        // empty where the web engine cannot start, as the output says.
        {"map-window",
         [](CMainDlg& main) -> QWidget* {
             const QString failure = platform::WhyWebEngineFails(kCapMs);
             if (!failure.isEmpty() || !WaitFor([&] { return main.mapWindow.WebViewReady(); })) {
                 std::fprintf(stderr, "map-window: empty: %s\n",
                              failure.isEmpty() ? "the map page did not load" : qPrintable(failure));
                 return main.mapWindow.Widget();
             }
             if (!PlayInto(main, 0, 30, CMainDlg::kSpeedIndexNormal + 2)) return nullptr;
             if (!WaitFor([&] { return ShowsRoute(main.mapWindow.Widget()); })) return nullptr;
             return main.mapWindow.Widget();
         }},
        // The map-key import as button 2156 shows it.
        {"map-key",
         [](CMainDlg& main) -> QWidget* {
             static CGenGMapKey dialog(&main);
             if (!dialog.Create()) return nullptr;
             dialog.Show(true);
             return dialog.Widget();
         }},
        // The playback control bar at normal speed with the sound on.
        {"control-bar",
         [](CMainDlg& main) {
             main.SetPlaySpeed(CMainDlg::kSpeedIndexNormal);
             return main.videoCtrlPanel.Widget();
         }},
        // The bar at the slowest speed with the sound switched off.
        {"control-bar-muted",
         [](CMainDlg& main) {
             main.SetPlaySpeed(0);
             main.videoCtrlPanel.OnSoundButton();
             return main.videoCtrlPanel.Widget();
         }},
        // The first channel's window double-clicked while the demo plays: a window of its own that covers the
        // screen.
        {"channel-full-screen",
         [](CMainDlg& main) -> QWidget* {
             const bool playing = main.IsPlaying() || (main.engine && main.OpenRecord(0));
             if (!playing || !BothChannelsShowAPicture(main)) return nullptr;
             main.channelWindows[0].ToggleFullScreen();
             return main.channelWindows[0].Widget();
         }},
        // The source dialog in playback mode on the demo recording, the card reader listed.
        {"source-dialog",
         [](CMainDlg& main) {
             main.diskDlg.FillDriveLists(false);
             main.diskDlg.ShowMode(0);
             return main.diskDlg.Widget();
         }},
        // The card in the reader opened, the dialog in backup mode with its first two recordings checked.
        {"source-dialog-backup",
         [](CMainDlg& main) {
             main.diskDlg.FillDriveLists(false);
             // A copy: opening refills the lists the entry is in.
             if (!main.diskDlg.removableDrives.empty()) main.OpenSourcePath(main.diskDlg.removableDrives[0].rootText);
             main.diskDlg.ShowMode(1);
             main.diskDlg.OnListClick(0);
             main.diskDlg.OnListClick(1);
             return main.diskDlg.Widget();
         }},
        // The same card after an MP4 export of its first recording into the output folder.
        {"source-dialog-export",
         [](CMainDlg& main) {
             const std::filesystem::path folder = outputFolder / "source-dialog-export";
             std::filesystem::create_directories(folder);
             GalleryPrompts prompts(folder);
             CDiskDlg& dialog = main.diskDlg;
             dialog.Item(CDiskDlg::kBackupFolderEdit).SetText(QString::fromStdString(folder.string()));
             dialog.formatCombo.SetCurSel(dialog.formatItems[CDiskDlg::kMp4Format]);
             dialog.OnSelchangeFormat();
             dialog.OnListClick(1);  // the second recording unchecked: the first is exported alone
             dialog.OnBackup();
             RunUntil([&] { return !dialog.exportBusy.load() && !main.BackupRunning(); });
             return dialog.Widget();
         }},
        // The backup folder manager after a folder backup of the card into the output folder.
        {"file-manager",
         [](CMainDlg& main) {
             GalleryPrompts prompts(outputFolder / "file-manager");
             main.OnFileManagerButton();
             main.fileManager.OnRadioRemovableDrive();
             main.fileManager.OnBackup();
             RunUntil([&] { return !main.FolderBackupRunning(); });
             return main.fileManager.Widget();
         }},
        // The version panel as F6 shows it, centred on the main window.
        {"version-panel",
         [](CMainDlg& main) {
             if (main.versionInfo.shownState == CVersionInfo::kHidden) main.versionInfo.ToggleShown();
             return main.versionInfo.Widget();
         }},
        // The tool panel along the bottom of the main window, right of the control bar, where the side-panel layout
        // puts it: its black background see-through, the buttons spread for its width.
        {"tool-panel",
         [](CMainDlg& main) {
             constexpr int kBarWidth = 483;
             const QRect client = main.ClientRect();
             const int toolWidth = client.width() - kBarWidth;
             main.ctrlPanel.Move(QRect(kBarWidth - 6, client.height() - main.ToolPanelHeight(), toolWidth + 4,
                                       main.ToolPanelHeight()));
             main.ctrlPanel.SetRegion(platform::RectFromEdges(4, 4, toolWidth, main.ToolPanelHeight() - 4));
             main.ctrlPanel.Show(true);
             return main.Widget();
         }},
        // The vehicle input/output panel centred over the main window, nothing fed to it yet.
        {"io-panel",
         [](CMainDlg& main) {
             const QRect parent = main.Rect();
             QRect own = main.ioPanel.Rect();
             own.moveCenter(parent.center());
             main.ioPanel.Move(own);
             main.ioPanel.Show(true);
             return main.ioPanel.Widget();
         }},
        // The main window's month calendar on the day of the demo's first recording, its recorded days marked.
        {"month-calendar",
         [](CMainDlg& main) {
             if (!main.records.empty()) main.SelectTime(FirstRecordShownTime(main));
             main.browser.monthCalendar.Show(true);
             return main.browser.monthCalendar.Widget();
         }},
        // The calendar panel moved to the demo's first recording: its day marked, the recorded hour and minutes
        // green and the first minute highlighted.
        {"calendar-panel",
         [](CMainDlg& main) {
             if (!main.records.empty()) main.FollowListTime(FirstRecordShownTime(main));
             if (main.calendarPanel.showState == 0) main.calendarPanel.ToggleShow();
             return main.calendarPanel.Widget();
         }},
        // The main window's record browser on the demo's first recording, as its view button shows it: the lists in
        // the map's place, the grids and the calendar over the second channel. The tool panel shown above would
        // cover them.
        {"record-browser",
         [](CMainDlg& main) {
             main.ctrlPanel.Show(false);
             main.OnShowListsView();
             if (!main.records.empty()) main.SelectTime(FirstRecordShownTime(main));
             return main.Widget();
         }},
        // The password prompt of a card protected by accounts. A child of the main window: it goes with it.
        {"password-dialog",
         [](CMainDlg& main) -> QWidget* {
             static CConfirmDlg prompt(&main, main.Icon());
             if (!prompt.Create()) return nullptr;
             prompt.Show(true);
             return prompt.Widget();
         }},
        // The G-sensor panel on the demo's event recording, played at four times the speed to 40 s in and paused:
        // the turns, a bump and the hard brake of the event.
        {"gsensor-panel",
         [](CMainDlg& main) -> QWidget* {
             if (main.gsensorPanel.visibleState == GsensorPanel::kHidden) main.OnGsensorButton();
             if (!PlayInto(main, 1, 40, CMainDlg::kSpeedIndexNormal + 2)) return nullptr;
             return main.gsensorPanel.Widget();
         }},
        // The format tool with the demo card chosen, whose key database gives the endurance text. It goes near the
        // end: the main window keeps the tool's drive tree.
        {"format-tool",
         [](CMainDlg& main) -> QWidget* {
             main.StopPlayback();
             static const QTemporaryDir scratch("/dev/shm/vantor2-gallery-XXXXXX");
             const std::filesystem::path card = scratch.filePath("format-tool-card").toStdString();
             main.diskDlg.driveTree = PrepareFormatToolCard(main, card);
             static CFormatDlg tool(&main, main);
             if (!tool.Create()) return nullptr;
             tool.OnDropdownRemovableCombo();
             tool.removableCombo.SetCurSel(0);
             tool.OnSelchangeRemovableCombo();
             tool.Show(true);
             std::filesystem::copy(card, outputFolder / "format-tool-card", std::filesystem::copy_options::recursive |
                                                                              std::filesystem::copy_options::overwrite_existing);
             return tool.Widget();
         }},
        // The settings dialog with every page switched on, one picture per tab, opened on a card whose settings a
        // user has set. Opening the card leaves the main window on it, with the card's drive tree.
        {"settings-base", [](CMainDlg& main) { return ShowSettingsPage(main, "Base Configuration"); }},
        {"settings-lean-angle", [](CMainDlg& main) { return ShowSettingsPage(main, "Lean Angle Configuration"); }},
        {"settings-camera", [](CMainDlg& main) { return ShowSettingsPage(main, "Camera Configuration"); }},
        {"settings-beep-voice", [](CMainDlg& main) { return ShowSettingsPage(main, "BeepVoice Configuration"); }},
        {"settings-mobileye", [](CMainDlg& main) { return ShowSettingsPage(main, "Mobileye Configuration"); }},
        {"settings-3g", [](CMainDlg& main) { return ShowSettingsPage(main, "3G Configuration"); }},
        {"settings-wifi", [](CMainDlg& main) { return ShowSettingsPage(main, "WiFi Configuration"); }},
        {"settings-player", [](CMainDlg& main) { return ShowSettingsPage(main, "Player Configuration"); }},
        // The main window's Wi-Fi dialog on a fresh record, on the card the settings dialog left open.
        {"wifi-dialog",
         [](CMainDlg& main) -> QWidget* {
             static SettingsRecord record(&main);
             static CWiFiConfigDlg dialog(CWiFiConfigDlg::kDialogTemplateId, &main, main);
             dialog.settings = &record;
             if (main.SourcePath().empty() || !dialog.Create()) return nullptr;
             dialog.SelectDrive(main.SourcePath());
             dialog.OnSelchangeDrive();
             dialog.Show(true);
             return dialog.Widget();
         }},
    };
    return entries;
}
