#include "tools/ui_gallery/gallery_entries.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cmath>

#include "ui/config/confirm_dlg.h"
#include "ui/main/main_dlg.h"

namespace {

// Waits, with a generous cap, until the engine has shown a picture on both channels.
bool BothChannelsShowAPicture(CMainDlg& main) {
    constexpr int kCapMs = 60'000;
    QElapsedTimer clock;
    clock.start();
    while (main.engine->framesShown[0].load() == 0 || main.engine->framesShown[1].load() == 0) {
        if (clock.elapsed() > kCapMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The first recording's start as the browser shows it.
int64_t FirstRecordShownTime(const CMainDlg& main) {
    return int64_t{main.records.front().startTime} + main.timeZoneSeconds + int64_t{main.dstHours} * 3600;
}

// Forty seconds of a gentle sway with a jolt at second 25, fed to the main window's strip as the timer and the
// telemetry intake would, over the first recording's window.
void FeedGsensorTraces(CMainDlg& main) {
    if (main.records.empty()) return;
    const RecordListEntry& first = main.records.front();
    GsensorBar& strip = main.gsensorStrip;
    strip.SetRange(first.startTime, first.endTime - first.startTime);
    for (int second = 0; second < 40; ++second) {
        const int32_t time = first.startTime + second;
        strip.SetCursorTime(time);
        for (int tenth = 0; tenth < 10; ++tenth) {
            const double phase = (second * 10 + tenth) * 0.05;
            const bool jolt = second == 25 && tenth < 3;
            strip.AddSample(jolt ? 400 : int(60 * std::sin(phase)), jolt ? -300 : int(40 * std::cos(phase)),
                            jolt ? 200 : 256 + int(20 * std::sin(3 * phase)), time);
            strip.Recompute(time);
        }
    }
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
        // The demo's first recording playing on a window that covers the screen again, grabbed once both channels
        // showed a picture.
        {"main-window-playing",
         [](CMainDlg& main) -> QWidget* {
             main.OnFullScreen();
             if (!main.engine || !main.OpenRecord(0) || !BothChannelsShowAPicture(main)) return nullptr;
             return main.Widget();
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
        // The compass panel as its button shows it, on a fix heading south-east in the southern hemisphere.
        {"compass-panel",
         [](CMainDlg& main) {
             main.mapWindow.fix.heading = 135;
             main.mapWindow.fix.latitude = -33.5;
             main.mapWindow.fix.longitude = 151.25;
             if (main.compassPanel.shownState == 0) main.OnCompassButton();
             return main.compassPanel.Widget();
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
        // The G-sensor panel with forty seconds of the first recording's traces, playback stopped.
        {"gsensor-panel",
         [](CMainDlg& main) {
             main.StopPlayback();
             FeedGsensorTraces(main);
             main.gsensorPanel.Toggle(5);
             return main.gsensorPanel.Widget();
         }},
    };
    return entries;
}
