#include "tools/ui_gallery/gallery_entries.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

#include "ui/config/confirm_dlg.h"
#include "ui/main/main_dlg.h"

namespace {

constexpr int kCapMs = 60'000;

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
        [&] { return main.engine->framesShown[0].load() != 0 && main.engine->framesShown[1].load() != 0; });
}

// The first recording's start as the browser shows it.
int64_t FirstRecordShownTime(const CMainDlg& main) {
    return int64_t{main.records.front().startTime} + main.timeZoneSeconds + int64_t{main.dstHours} * 3600;
}

// Plays recording n from its start until the picture is `seconds` into it, at the speed of that index, so that
// the read-outs and the G-sensor traces show what the demo's trailers brought; then pauses.
bool PlayInto(CMainDlg& main, int n, int seconds, int speedIndex) {
    if (!main.engine || n >= int(main.records.size()) || !main.OpenRecord(n)) return false;
    main.SetPlaySpeed(speedIndex);
    const int32_t until = main.records[size_t(n)].startTime + seconds;
    const bool reached = WaitFor([&] { return main.PresentTime() >= until && main.mapWindow.fixCount > 0; });
    if (main.paused == 0) main.TogglePause();
    main.RedrawOverlay();
    return reached && BothChannelsShowAPicture(main);
}

}  // namespace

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
             const bool playing = main.isPlaying == 1 || (main.engine && main.OpenRecord(0));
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
             main.ctrlPanel.Move(QRect(kBarWidth - 6, client.height() - main.toolPanelHeight, toolWidth + 4,
                                       main.toolPanelHeight));
             main.ctrlPanel.SetRegion(platform::RectFromEdges(4, 4, toolWidth, main.toolPanelHeight - 4));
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
             main.monthCalendar.Show(true);
             return main.monthCalendar.Widget();
         }},
        // The calendar panel moved to the demo's first recording: its day marked, the recorded hour and minutes
        // green and the first minute highlighted.
        {"calendar-panel",
         [](CMainDlg& main) {
             if (!main.records.empty()) main.FollowListTime(FirstRecordShownTime(main));
             if (main.calendarPanel.showState == 0) main.calendarPanel.ToggleShow();
             return main.calendarPanel.Widget();
         }},
        // The main window's record browser below the channels on the demo's first recording.
        {"record-browser",
         [](CMainDlg& main) {
             if (!main.records.empty()) main.SelectTime(FirstRecordShownTime(main));
             for (platform::Window* control : std::initializer_list<platform::Window*>{
                      &main.monthCalendar, &main.hourGrids[0], &main.hourGrids[1], &main.minuteGrids[0],
                      &main.minuteGrids[1]}) {
                 control->Show(true);
             }
             return main.Widget();
         }},
        // The password prompt of a card protected by accounts. A child of the main window: it goes with it.
        {"password-dialog",
         [](CMainDlg& main) -> QWidget* {
             static CConfirmDlg prompt(&main, main.icon);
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
    };
    return entries;
}
