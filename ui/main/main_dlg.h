// The player's one top-level window: the skinned dialog 149 that holds every panel, list, slider and button of
// the player, the engine, and the workers it starts.
//
// Its windows by role: class, header, and the interface through which it reaches this window (none: this window
// calls it and it calls nothing back).
//   control bar          VideoCtrlPanel       ui/main/video_ctrl_panel.h      ControlBarOwner (its four roles)
//   G-sensor panel       GsensorPanel         ui/main/gsensor_panel.h         PlaybackSliderOwner
//   tool panel           CCtrlPanel           ui/main/ctrl_panel.h            ToolPanelOwner
//   window buttons       CClosePanel          ui/main/close_panel.h           WindowButtonsOwner
//   calendar panel       CalendarPanel        ui/main/calendar_panel.h        BrowserOwner
//   record browser       RecordBrowserView    ui/main/record_browser_view.h   BrowserRecords
//   compass panel        CompassPanel         ui/main/compass_panel.h         the map window's fix
//   channel windows      CPanelDlg            ui/main/panel_dlg.h             none (the engine draws into them)
//   map window           CEdgeBrowserAppDlg   ui/main/edge_browser_app_dlg.h  MapWindowOwner
//   version panel        CVersionInfo         ui/main/version_info.h          none
//   source dialog        CDiskDlg             ui/storage/disk_dlg.h           SourceDialogOwner
//   format tool          CFormatDlg           ui/storage/format_dlg.h         FormatToolOwner
//   settings dialog      TabConfigDlg         ui/config/tab_config_dlg.h      ConfigHost
//   Wi-Fi dialog         CWiFiConfigDlg       ui/config/wifi_config_dlg.h     ConfigHost
//   backup folders       FileManager          ui/storage/file_manager.h       none (it asks the source dialog)
//
// Its operations are spread over sources by concern:
//   main_dlg.cpp                  construction, message map, keys, window buttons and teardown
//   main_dlg_startup.cpp          initialisation: engine, timer, child windows, channels, the first source
//   main_dlg_skin.cpp             skin layout
//   main_dlg_panels.cpp           the main window's buttons that show and hide its panels
//   main_dlg_sources.cpp          opening sources and recordings, device arrival, the format command
//   main_dlg_password.cpp         playback password check
//   main_dlg_source_owner.cpp     what the source dialog asks of the window
//   main_dlg_config_host.cpp      the settings dialog and what it asks of the window
//   main_dlg_card_image.cpp       card image writer
//   main_dlg_format_owner.cpp     what the format tool asks of the window
//   main_dlg_engine_messages.cpp  engine messages and telemetry intake
//   main_dlg_readouts.cpp         painting and the speed read-outs
//   main_dlg_transport.cpp        transport commands
//   main_dlg_speed.cpp            play speed and the slider messages
//   main_dlg_timer.cpp            timer tick
//   main_dlg_snapshot.cpp         snapshot command
//   main_dlg_browser.cpp          record browser
//   main_dlg_views.cpp            channel view modes and presence check
//   main_dlg_layout.cpp           layout of the channel windows and the panels, docking
//   main_dlg_commands.cpp         the remaining commands
//   main_dlg_map.cpp              the map's commands and what the map window asks of the window
#pragma once

#include <QDateTime>
#include <QIcon>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/controls/bitmap_slider.h"
#include "app/controls/digi_static.h"
#include "app/controls/vx_skin_button.h"
#include "app/controls/vx_skin_dialog.h"
#include "app/controls/vx_skin_sld_button.h"
#include "app/settings/settings_owner.h"
#include "engine/control/qlp_ctrl.h"
#include "platform/core/device_events.h"
#include "platform/core/threads.h"
#include "platform/qt/standard_controls.h"
#include "ui/config/ado_connection.h"
#include "ui/config/config_host.h"
#include "ui/main/calendar_panel.h"
#include "ui/main/compass_panel.h"
#include "ui/main/control_bar_owner.h"
#include "ui/main/ctrl_panel.h"
#include "ui/main/edge_browser_app_dlg.h"
#include "ui/main/grid_ctrl.h"
#include "ui/main/gsensor_bar.h"
#include "ui/main/gsensor_panel.h"
#include "ui/main/io_dlg.h"
#include "ui/main/map_dlg.h"
#include "ui/main/map_window_owner.h"
#include "ui/main/panel_dlg.h"
#include "ui/main/record_browser_view.h"
#include "ui/main/tool_panel_owner.h"
#include "ui/main/version_info.h"
#include "ui/main/video_ctrl_panel.h"
#include "ui/storage/core/record_listing.h"
#include "ui/storage/disk_dlg.h"
#include "ui/storage/file_manager.h"
#include "ui/storage/file_pad.h"
#include "ui/storage/format_tool_owner.h"
#include "ui/storage/source_dialog_owner.h"

class CFormatDlg;
class CWiFiConfigDlg;

// Handled; nothing in the program sends it.
inline constexpr uint32_t WM_PLAY_NEXT_RECORD = 0x5F6;

// What the start-up does for its command line, in order.
struct StartupAction {
    enum Kind { OpenBackupFile, DeviceScan };
    Kind kind;
    QString path;  // OpenBackupFile only
    bool operator==(const StartupAction&) const = default;
};
// The walk over the arguments after the program name: "-F path" (either case, only the first two characters
// compared) opens the path that follows as a backup file, every other argument that starts with a hyphen runs the
// device-arrival scan, and anything else is ignored; no arguments at all give one scan.
std::vector<StartupAction> WalkCommandLine(const QStringList& arguments);
// The time-zone row for the "TimeZone" setting: below 1 the first row with the local zone's offset, and row 0
// (the local zone itself) when the setting or the lookup names no row of the table.
int StartupTimeZoneIndex(int setting);
// The snapshot folder from the source dialog's folder text, ending in "/"; empty when the text holds no "/" at
// all, which takes no snapshot.
std::string SnapshotFolder(const std::string& text);
// The base name the video threads name each channel's snapshot file after: the folder, the local time `now` as
// "img-%Y-%m-%d_%H-%M-%S_", the tick count's milliseconds (0 to 999) and "_Ch".
std::string SnapshotBasePath(const std::string& folder, time_t now, uint32_t tick);
// Where the channel windows dock in a main window of that client size: the first channel fills the video area
// when channelLayout is 1 and takes its upper half otherwise; the second channel's place is the lower half.
struct ChannelRects {
    QRect first;
    QRect second;
};
ChannelRects ChannelWindowGeometry(QSize clientSize, int channelLayout);
// The widths of the control bar and the tool panel beside it in a main window of that width.
struct SidePanelWidths {
    int bar;
    int tool;
};
SidePanelWidths SidePanelWidthsFor(int windowWidth);
// Where a pop-up panel at `place` goes to fit inside `window`: clamped inside it (a panel larger than the window
// keeps to its first edge), then, when that covers `guarded`, moved right of the guarded area, or else to the
// window's right edge above the guarded controls there, where it fits. Screen coordinates.
QRect FitPanelInside(const QRect& place, const QRect& window, const QRegion& guarded);
// The volume of a level of the volume bar (0 to 27), in hundredths of a decibel: 1.6 dB a step below full volume
// at 27; the sound is silent up to level 10.
int32_t VolumeOfLevel(int level);
// What the speed read-outs show for a speed in knots under the speed unit setting (1 miles per hour, 2 knots, any
// other value kilometres per hour): the whole number right-aligned in at least 3 characters, and the unit's
// identifier (1711 mph, 1710 knots, 1712 km/h) whose last digit picks the control bar's unit label.
struct SpeedReadout {
    QString text;
    int unitId = 0;
    bool operator==(const SpeedReadout&) const = default;
};
SpeedReadout SpeedReadoutOf(double knots, int unitSetting);

class CMainDlg : public CVxSkinDialog,
                 public SourceDialogOwner,
                 public ConfigHost,
                 public FormatToolOwner,
                 public ControlBarOwner,
                 public ToolPanelOwner,
                 public WindowButtonsOwner,
                 public BrowserOwner,
                 public MapWindowOwner {
public:
    static constexpr int kTemplateId = 149;
    static constexpr int kTimerId = 1;
    static constexpr int kTimerMs = 1000;
    static constexpr int kFrameStepTimerId = 2;
    static constexpr int kFrameStepTimerMs = 10;
    static constexpr int kPresenceTimerId = 3;
    static constexpr int kPresenceDelayMs = 3000;
    // The map starts this long after a channel shows its first picture, which so gets painted before the web
    // engine's start holds the window's thread; or this long after playback started when none does.
    static constexpr int kMapStartTimerId = 4;
    static constexpr int kMapAfterPictureMs = 500;
    static constexpr int kMapStartLatestMs = 3000;
    static constexpr int kSpeedIndexNormal = 3;
    static constexpr int kMaxVolumeLevel = ::kMaxVolumeLevel;
    enum Control {
        kPrevFile = 1020, kPrevFrame = 1021, kBackwardPlay = 1022, kPause = 1023, kStop = 1024, kPlay = 1025,
        kNextFrame = 1026, kNextFile = 1027, kMinimize = 1028, kClose = 1029, kBackup = 1030,
        kConfiguration = 1031, kMap = 1032, kPlayback = 1033, kFormat = 1034, kWiFi = 1035, kSpeedDown = 1040,
        kSpeedUp = 1041, kPositionSlider = 1045, kVerticalVolumeSlider = 1046, kSpeedSlider = 1047,
        kListMapToggle = 1048, kGsensor = 1049, kSource = 1050, kSpeedPopup = 1079, kVolumePopup = 1080,
        kChannelsInOrder = 1081, kChannelsSwapped = 1082, kPictureInPicture1 = 1083, kPictureInPicture2 = 1084,
        kCarType = 1085, kSnapShot = 1099, kRecordListView = 1102, kReopenSource = 1103, kPassengerMode = 1104,
        kChannel1Audio = 1125, kChannel2Audio = 1127, kSpeedDisplay = 1140, kListsView = 1207, kVolumeDown = 1225,
        kVolumeUp = 1226, kMarkIn = 1401, kMarkOut = 1412, kHourGrid0 = 1501, kHourGrid12 = 1502,
        kMinuteGrid0 = 1503, kMinuteGrid30 = 1504, kIoPanel = 1539, kMarkBar = 1575, kVolumeBar = 1601,
        kFileManager = 1626, kMenu = 1744, kFullScreen = 1776, kCompass = 1780, kCalendar = 1788,
        kBackupShortcut = 1790, kMapKey = 2156, kPlaybackPage = 2164, kQuarterView = 2172, kChannel1View = 2188,
        kChannel2View = 2189, kChannel3View = 2190, kSingleChannel = 2216, kVolumePercentSlider = 246,
        kRecordList = 1005, kSettingsList = 1006, kMonthCalendar = 1000, kMapPanelButtonA = 1673,
        kMapPanelButtonB = 1677,
    };
    CMainDlg();
    ~CMainDlg() override;

    // --- Construction, keys, window buttons and teardown (main_dlg.cpp) ---
    // The skinned button of that control id (one object per skinned button of the template).
    CVxSkinButton& Button(int controlId);
    bool PreTranslateKey(int key, Qt::KeyboardModifiers modifiers) override;
    void OnMinimize() override;
    // Covers the screen from (-7, -7), or goes back to 1024 x 768 at (0, 0) when it does.
    void OnFullScreen() override;
    // Ends the window, unless the format tool or the settings dialog is open; during a backup it asks first and
    // stops the copy when the user agrees.
    void OnCloseButton() override;
    void OnCancel() override { OnCloseButton(); }
    void OnOK() override {}
    // Stops playback, timer 1, the workers (the window's and the source dialog's), then the engine, and destroys
    // the child windows and the window.
    void DestroyWindow() override;
    // The last step of nearly every command: the keyboard goes back to the main window.
    void PlaceClosePanel() override;

    // --- Initialisation (main_dlg_startup.cpp) ---
    bool OnInitDialog() override;
    void LoadUnitSettings();
    void CreateChildDialogs();
    void LoadChannelSettings();
    void ApplyTimeZoneSetting();
    // The walk of the command line and what follows it.
    void ChooseStartupSource();
    // A backup file was opened: the source dialog shows it in backup-file mode.
    void ShowBackupFileSource();
    // Tells the user, once the window shows, why nothing plays from a file named on the command line.
    void ReportUnplayableFile(const QString& path, const QString& reason);

    // --- Skin layout (main_dlg_skin.cpp) ---
    void LoadSkin();
    void SetUpListControls();
    void LoadSkinLayout();
    void SetUpVolumeControls();
    void SetUpTimeGrids();

    // --- The panels' buttons on the main window (main_dlg_panels.cpp) ---
    void OnGsensorButton() override;
    // "Mark Save": stops playback and backs up the recording that was playing (or the marked range, as the
    // source dialog is set).
    void BackUpPlayingRecording() override;
    void OnCompassButton() override;
    void OnCalendarButton() override;
    // Moves the pop-up panels that a smaller or moved window left beyond its edges back inside them, clear of the
    // guarded controls, and those it moved back to their own places once the window holds them again; the dialogs
    // that show go over the window again.
    void KeepPanelsInside();
    // The button strip down the left edge, which holds the buttons that close the dialogs.
    QRect KeptInSight() const override;
    // The controls a panel moved to fit the window must leave in sight, in screen coordinates: the transport
    // buttons, the sound and volume controls, and the Setup, Format, G-sensor and Compass buttons.
    QRegion GuardedControls();

    // --- Sources and recordings (main_dlg_sources.cpp) ---
    bool OpenSourcePath(std::string path) override;
    bool SelectRecord(int n) override;
    bool OpenRecord(int n) override;
    bool StartRecordPlayback(engine::IndexRecord* record, int32_t startBlock, int32_t endTime);
    void CloseSource() override;
    // event: one of the event types of platform/core/device_events.h.
    bool OnDeviceChange(uint32_t event, uintptr_t data);
    void OnFormat() override;
    // The root of `known` that `now` has no longer (the last in order when several went); empty when none went.
    static std::string DriveRootText(const std::set<std::string>& known, const std::set<std::string>& now);

    // --- Playback password (main_dlg_password.cpp) ---
    bool CheckPlaybackPassword() override;

    // --- Card image writer (main_dlg_card_image.cpp) ---
    // Image 196 for layout 1, else 195, at the start of the disk; the user is told why when it is not written.
    bool WriteCardImage(const std::string& volumePath, CardDisk& disk) override;

    // --- Engine messages and telemetry (main_dlg_engine_messages.cpp) ---
    intptr_t OnEngineVideoSize(uintptr_t wParam, intptr_t channel);
    intptr_t OnEngineStreamEnd(uintptr_t wParam, intptr_t lParam);
    // Takes a copy of the engine's telemetry; runs on the user-interface thread only (a call from another thread
    // posts WM_ENGINE_TELEMETRY instead).
    intptr_t OnTelemetry(uintptr_t wParam, intptr_t lParam);
    // The copied trailer handed to the G-sensor strip, the map, the read-outs and the progress bar.
    void TakeTelemetry(const engine::PageTrailer& trailer);
    intptr_t OnPlayNextRecord(uintptr_t wParam, intptr_t lParam);
    void ShowCopyResult(const QString& text);

    // --- Painting and read-outs (main_dlg_readouts.cpp) ---
    // Runs the tick once, then paints the skin's fixed pictures and the volume gauge and redraws the read-outs.
    void OnPaint(QPainter& painter) override;
    // Every read-out: the panels and the speed.
    void RedrawOverlay() override;
    // Repaints the G-sensor panel's strip (with its close button), its mark bar and the compass panel, where they
    // exist, each only when what it shows changed.
    void RefreshPanels();
    // The map window's speed in the chosen unit on both speed displays, and the unit on the control bar.
    void DrawSpeedReadout();

    // --- Transport (main_dlg_transport.cpp) ---
    void OnPrevFile() override;
    void OnPrevFrame() override;
    void OnBackwardPlay() override;
    void TogglePause() override;
    void StopPlayback() override;
    void OnPlay() override;
    void OnNextFrame() override;
    void OnNextFile() override;
    void OnBackupButton() override;
    void OnConfiguration() override;
    void OnPlaybackButton() override;
    void OnSpeedDown();
    void OnSpeedUp();
    void OnSourceButton();
    void OnCarType();
    void OnVolumeDown() override;
    void OnVolumeUp() override;
    void OnMarkIn();
    void OnMarkOut();
    void StopAndReset() override;
    // Play's restart of the reader's recording from its beginning (after a stop: of the selected recording).
    void RestartCurrentRecord();
    // One picture forward or back, after which the window counts as paused; a forward step during a route
    // replay asks the replay for it instead (false).
    bool StepOneFrame(bool forward);
    // The playing recording's neighbour before (-1) or after (+1).
    void StepRecord(int step);
    // A seek to a place the user chose (a recording, a minute of the browser); paused, the picture there shows at once
    // and holds, and Play goes on from it at normal speed.
    void SeekAndShow(int32_t time);
    // Playback is paused before the source and the settings dialogs show.
    void PauseForDialog();
    void RunSettingsDialog();
    // Mark in (thumb 0) or mark out (thumb 1) at the present time.
    void MarkRangeEnd(int thumb);
    // The volume buttons' level applied to both channels.
    void ApplyVolumeLevel();
    // Moves the volume bars to volumeLevel and repaints the volume gauge.
    void DrawVolumeBar() override;
    // The volume gauge of the main window: the lit picture from the bottom up to the level of the volume slider.
    void PaintVolumeBar(QPainter& painter);
    // Holding a frame-step button repeats its step: the timer tick starts the repeat, which runs on a timer of
    // its own until both buttons are let go.
    void StartFrameStepRepeat();
    void FrameStepRepeatTick();
    // Both channels' volume in hundredths of a decibel, now and for the next start of playback.
    void ApplyVolume(int32_t hundredthsDb) override;
    // The time a seek waits for, or channel 0's play time when none is pending.
    int32_t PresentTime() const;
    // The start (thumb 0) or end (thumb 1) picker of the source dialog's backup range, from a stored time.
    void SetRangePicker(int thumb, int32_t time);

    // --- Play speed and sliders (main_dlg_speed.cpp) ---
    int SetPlaySpeed(int index) override;
    void ResetPlaySpeed();
    // The speed sliders and the control bar's read-out at the speed of that index, without changing the rate.
    void ShowPlaySpeed(int index);
    intptr_t OnSliderPress(int sliderId, int value) override;
    intptr_t OnSliderDrag(int sliderId, int value) override;
    intptr_t OnSliderRelease(int sliderId, int value) override;
    void SetVolumePercent(int percent) override;
    // What the volume sliders and the mark bar do alike while dragged and when let go.
    void ApplySliderValue(int sliderId, int value);

    // --- Timer (main_dlg_timer.cpp) ---
    void OnTimer(int id) override;
    // While a hold-off runs the tick and the position slider's release leave playback alone.
    bool HoldOffActive() const;
    // The tick's steps that follow the picture shown: record selection, position slider, date text, strip cursor.
    void FollowPlayback();
    // The map's web view made once a channel shows a picture.
    void StartMapWhenPicturesShow();
    // The record browser and the calendar panel moved to the minute shown, when asked and the minute changed.
    void FollowInBrowser(int32_t time, int64_t shown);

    // --- Snapshot (main_dlg_snapshot.cpp) ---
    void OnSnapShot() override;

    // --- Record browser (main_dlg_browser.cpp) ---
    // The browser, and the calendar panel's after it, moved to a time (seconds, zone added); nothing for 0.
    void SelectTime(int64_t time);
    // The day's recordings in the browser and in the calendar panel.
    bool ShowDayRecords(const QDateTime& day);
    // The day tables of the browser and of the calendar panel emptied.
    void ClearBrowserTables();
    void SeekToGridTime(const QDateTime& day);
    // A recorded minute of the day (by the browser's record table): a seek there while playing or a seek is
    // pending, otherwise the first recording opened to start there. True when it was such a seek.
    bool SeekToMinute(const QDateTime& day, int hour, int minute) override;
    void ClearMapPaths() override { mapDlg.ClearPaths(); }
    void MarkRecordedMinute(int hour, int minute) override;
    const std::vector<RecordListEntry>& BrowsedRecords() const override { return records.Entries(); }
    void OnCalendarSelect();
    // A new hour chosen asks the timer to follow playback in the browser again.
    void OnHourGridClick(int gridId);
    // A green minute: the timer stops following playback in the browser, and playback goes there.
    void OnMinuteChosen(const QDateTime& day);
    // Zooms the channel picture under the cursor.
    bool OnMouseWheel(int delta, QPoint screenPoint) override;
    void OnIoPanelButton();

    // --- Channel view modes (main_dlg_views.cpp) ---
    void SetViewMode(int mode) override;
    void PrepareViewMode(int mode);
    std::array<QRect, 2> ComputeChannelRects();
    void OnSingleChannelMode();
    // The presence check: at once, or 3 s later (twice) while presenceDelay is set.
    void ChannelPresenceThread();
    void OnPresenceTimer();
    // Hides the window of each channel that shows no picture and lays the windows out for the channels that do.
    void CheckChannelPresence();
    void SetChannelLayout(int channels);
    void OnLButtonDblClk(QPoint point) override;
    void OnQueryOpen() override;

    // --- Layout (main_dlg_layout.cpp) ---
    void OnMenuButton();
    // Shows the control bar and the tool panel on the window's panel side, when they were hidden.
    void ShowSidePanels();
    // The tool panel along the bottom of the window from x, beside the control bar.
    void PlaceToolPanel(int x);
    // Where the tool panel starts: at the window's left edge, or beside a control bar on the left, less overlap.
    int ToolPanelX(int overlap) const;
    void OnSize(int type, int width, int height) override;
    // Places both channel windows for the window's size.
    void Relayout();
    // The size the channels are laid out for: the last reported one, or the start size before the first.
    QSize LayoutSize() const;
    // Places the channel windows for channelLayout (1: the first alone, the second hidden; 2: both).
    void LayoutChannelWindows();
    void PlaceDockedChannel(CPanelDlg& window, const QRect& rect);
    // The end of both layouts: the pictures told of their new sizes, the browser over the channel windows, the tool
    // panel placed and the window repainted.
    void FinishChannelLayout();
    // The channel and map pictures over the skin's background, which the erase before every paint copies.
    void PaintBackground(QPainter& painter);
    // The window manager holds the user's resizing to 1038 x 782 at least; the window's own restore to 1024 x 768
    // is not held to it.
    void OnGetMinMaxInfo(platform::MinMaxInfo& info) override;
    // A resize's worker: lays the window out once no newer resize came for about 0.6 s; 1 when it asked for it.
    int RelayoutDelayThread();
    void OnChannelsInOrder();
    void OnChannelsSwapped();
    // Docks the channel windows back into the window, the first at one place and the second at the other.
    void DockChannelsAt(const QRect& first, const QRect& second);

    // --- The remaining commands (main_dlg_commands.cpp) ---
    intptr_t OnVolumeSlider();
    void OnDropFiles(const std::vector<std::filesystem::path>& files) override;
    void OnBackupShortcut();
    void OnShowListsView();
    void OnShowRecordListView();
    // The record browser with the record list and the settings list, or with the record list alone; the map
    // docked and hidden.
    void ShowListsView();
    void ShowRecordListView();
    void ShowBrowserView(bool withSettingsList);
    // The record list, the month calendar and the time grids: the controls every browser view shows.
    std::array<platform::Window*, 6> BrowserControls();
    // The browser's controls, the settings list and the speed read-out to the top, over the channel windows.
    void RaiseBrowser();
    // The map panel's two buttons enabled or not, the first shown and the second hidden.
    void SetMapPanelButtons(bool enable);
    void OnWiFiSettings();
    void OnReopenSource();
    void OnPassengerMode();
    void OnSpeedPopupButton();
    void OnVolumePopupButton();
    void OnPictureInPicture1();
    void OnPictureInPicture2();
    // That channel's window over the client area with the other inset at its top right, the window's other
    // controls hidden; called again, the layout as it was.
    void TogglePictureInPicture(int channel);
    void EnlargeChannel(int channel);
    void RestoreFromPictureInPicture();
    void OnRecordListDblClk();
    void OnChannel1Audio();
    void OnChannel2Audio();
    // A channel's sound check box: checked, the channel takes the volume bar's level; cleared, it is silent.
    void OnChannelAudio(int channel);
    void OnPlaybackPageButton();
    void OnFileManagerButton();
    int PlayingRecordIndex();
    void SyncSourceListSelection();
    // The source dialog's recording list with only that row checked and selected; -1 changes nothing.
    void SelectSourceListRow(int row);

    // --- The map's commands (main_dlg_map.cpp) ---
    // Swaps the record list and the map, when the open card is unlocked.
    void ToggleListAndMap();
    // Floats the docked map over the window's place, or docks the floating one where it was.
    void OnMapButton();
    // Runs the map-key import.
    void OnMapKeyImport() override;
    // Moves the docked map up so that it ends above the tool panel.
    void KeepMapAboveToolPanel();
    // What the map window asks of the window.
    void BeginRouteReplay(int points) override;
    void ShowRouteReplayPoint(int index) override;
    bool InMapReplayMode() const override { return play.mapReplayMode.load(); }

    // --- Members, in construction order ---
    GsensorBar gsensorStrip;
    // The open source's recordings; the record list, the engine's start times and the record browser follow it.
    RecordListing records;
    CDiskDlg diskDlg;
    IOdlg ioPanel;
    CEdgeBrowserAppDlg mapWindow;
    CMapDlg mapDlg;  // never made a window
    FileManager fileManager;
    FilePad filePad;
    platform::ListCtrl recordList;
    platform::ListCtrl settingsList;
    std::array<CPanelDlg, 2> channelWindows;
    CDigiStatic speedDisplay;
    CBitmapSlider volumeBar;
    CVxSkinSldButton positionSlider;
    CVxSkinSldButton2 markBar;
    CVxSkinSldButton verticalVolumeSlider;
    CVxSkinSldButton speedSlider;
    CVxSkinSldButton volumeSlider;
    std::array<platform::Button, 2> channelAudioChecks;
    RecordBrowserView browser{*this, {recordbrowser::kLongestInGrids, {},
                                      [this](const QDateTime& day) { OnMinuteChosen(day); }}};
    VideoCtrlPanel videoCtrlPanel;
    CCtrlPanel ctrlPanel;
    GsensorPanel gsensorPanel;
    CompassPanel compassPanel;
    CalendarPanel calendarPanel;
    CVersionInfo versionInfo;
    CAdoConnection adoConnection;  // never opened

    // The arguments after the program name that the start-up walks.
    QStringList arguments;

    // The source last opened, and the height the tool panel takes along the bottom of the window.
    const std::string& SourcePath() const { return card.sourcePath; }
    int ToolPanelHeight() const { return layout.toolPanelHeight; }

private:
    // The tests' one way to set up a state that no command reaches (tests/ui/main/main_window_fixture.h).
    friend struct MainDlgTestAccess;

    // The window's state by concern, on the user-interface thread unless marked; each group names the sources
    // that write it. Private: other windows reach it through their owner interfaces.
    // The open card and its settings: main_dlg{,_startup,_sources,_password,_transport,_config_host,_format_owner}.cpp
    struct CardState {
        int diskNumber = -1;  // disk of the open card; -1 none or a backup file
        int timeZoneIndex = 0;
        int timeZoneSeconds = 0;
        int timeZoneCode = 0;  // the zone's offset + 43200, 0 while never set
        int dstHours = 0;
        std::array<int32_t, 20> dstTable{};  // ten summer-time ranges (from, to)
        std::string sourcePath;  // the drive path last opened
        std::string cardRoot;    // root of the open card, empty when none; set through SetCardRoot
        std::optional<platform::VolumeId> cardVolume;  // the volume that held cardRoot when it was set
        std::string dcimPath;
        std::string autoOpenedDrive;
        std::set<std::string> knownDrives;  // root texts of the removable drives when a card was opened on arrival
        bool cardUnlocked = false;
        bool noAccounts = true;
        bool keepUnlockOnDriveChange = false;
        bool playbackUnlocked = false;
        int layoutIndex = 0;
        std::array<std::array<char, 32>, 2> accountNames{};
        std::array<std::array<char, 32>, 2> accountPasswords{};
        int edrTempSetting = 0;
        int edrSpeedSetting = 0;
        int carType = 0;
        std::array<std::array<int, 5>, 2> cameraLevels{};
        CFormatDlg* formatDlg = nullptr;
        CWiFiConfigDlg* wifiDlg = nullptr;  // while the Wi-Fi command's dialog runs: it hears of arriving cards
        bool formatToolOpen = false;
        bool settingsOpen = false;
    } card;
    // Playing: main_dlg{,_transport,_speed,_timer,_sources,_browser,_views,_snapshot,_engine_messages,_source_owner,
    // _map,_panels}.cpp
    struct PlayState {
        bool paused = false;
        int32_t pendingSeekTime = 0;
        uint32_t holdOffUntil = platform::TickCount();  // a deadline, compared with platform::TicksAfter
        std::atomic<bool> nextRecordGuard{false};  // user-interface thread
        int lastRecordIndex = -1;
        bool backJumpToggle = false;
        int speedIndex = kSpeedIndexNormal;  // -1 after backward play
        int lastSpeedIndex = kSpeedIndexNormal;
        int currentRecord = -1;
        int selectedRecord = -1;
        std::atomic<bool> mapReplayMode{false};  // the route map stands in for the record list; also the map's replay
        bool stopped = false;
        bool isPlaying = false;
        bool firstRecordOnShow = false;  // the start-up plays the first recording once the window shows
        std::atomic<bool> backupRunning{false};        // also the source dialog's workers
        std::atomic<bool> folderBackupRunning{false};  // also the source dialog's workers
        bool frameStepRepeatRunning = false;
        uint32_t frameStepLastTick = 0;  // tick of the repeat's start or of its last step
        uint32_t frameStepPeriod = 0;    // the wait before the repeat's next step, in ms
        bool snapshotBusy = false;
        bool sliderDragging = false;
        std::array<bool, 2> browserRefresh{};
        int64_t lastBrowserTime = 0;
    } play;
    // The telemetry copy and the read-outs' redraws: main_dlg{,_engine_messages,_timer,_skin}.cpp
    struct TelemetryState {
        engine::PageTrailer telemetryCopy;
        uint32_t lastTelemetryRedraw = platform::TickCount();
        uint32_t lastOverlayRedraw = 0;
        std::ofstream gsensorLogFile;
        // What the panels showed when RefreshPanels last repainted them.
        GsensorBar::Picture shownStrip;
        std::array<int, 6> shownMarkBar{};
        std::array<uint64_t, 3> shownCompass{};
    } telemetry;
    // The volume: main_dlg_transport.cpp, main_dlg_commands.cpp and the control bar's SetVolumeLevel
    struct SoundState {
        int volumeLevel = kMaxVolumeLevel;
    } sound;
    // The window's layout: main_dlg{,_layout,_panels,_skin,_sources,_views}.cpp
    struct LayoutState {
        int channelLayout = 2;
        bool displayInProportion = false;
        int singleChannelState = 3;
        std::atomic<bool> presenceDelay{false};    // user-interface thread
        std::atomic<bool> presenceRecheck{false};  // user-interface thread
        bool panelsShown = true;
        bool panelSide = true;  // true: panels on the left, false: on the right
        int toolPanelHeight = 170;
        int sizeWidth = 0;
        int sizeHeight = 0;
        bool firstSize = true;
        std::atomic<uint32_t> resizeStamp{0};  // also the relayout worker
        bool speedReadoutHidden = false;
        int pictureInPicture = -1;  // the channel enlarged over the client area, -1 none
        std::vector<platform::Window*> hiddenForPicture;  // the controls the enlarged channel hid, shown again after
        // The pop-up panels that KeepPanelsInside moved away from their own places, and where it put them.
        struct MovedPanel {
            QRect home;
            QRect fitted;
        };
        std::map<const platform::Window*, MovedPanel> movedPanels;
    } layout;
    // The skin's places and pictures: main_dlg.cpp, main_dlg_skin.cpp
    struct SkinLayout {
        QIcon icon;
        bool noMarkSkin = false;
        int backgroundBitmapId = 2064;
        int normalViewBackground = 2064;
        QRect mapArea = QRect(115, 72, 401, 302);
        QRect channelRectA;
        QRect channelRectB;
        QPoint gsensorStripOrigin;
        std::array<QPoint, 2> overlayOrigins;
        QPoint volumeBarOrigin;
        int overlayNeedleSize = 0;
        QImage gsensorStripPicture;
        QImage compassPicture;
        QImage volumeTrack;
        QImage speedDigits;
        bool speedDigitsLoaded = false;
        std::array<QImage, 2> channelPictures;  // under each channel's window
        QImage mapPicture;                      // in the map's home area
    } skin;

public:

    // Declared after the channel windows and this window's own message handling, which the engine's threads
    // draw into and post to, so that those outlive it; created by the initialisation.
    std::unique_ptr<engine::CQlpCtrl> engine;
    // The window's own workers (relayout); they end before the engine.
    platform::WorkerGroup workers;
    // Posts device arrival and removal to this window while it runs; started by the initialisation unless devices
    // are forbidden, stopped by the teardown.
    platform::DeviceEventWorker deviceEvents{*this};

    // What the source dialog needs of its owner (main_dlg_source_owner.cpp).
    engine::SourceCalls* EngineCalls() override { return engine.get(); }
    RecordListing& Listing() override { return records; }
    int TimeZoneSeconds() const override { return card.timeZoneSeconds; }
    int DstHours() const override { return card.dstHours; }
    const std::array<int32_t, 20>& DstRanges() const override { return card.dstTable; }
    void SetCardRoot(const std::string& root) override;
    void SetDiskNumber(int number) override { card.diskNumber = number; }
    void SetSourcePath(const std::string& path) override { card.sourcePath = path; }
    bool IsPlaying() const override { return play.isPlaying; }
    bool IsPaused() const override { return play.paused; }
    bool BackupRunning() const override { return play.backupRunning.load(); }
    void SetBackupRunning(bool running) override { play.backupRunning.store(running); }
    bool FolderBackupRunning() const override { return play.folderBackupRunning.load(); }
    void SetFolderBackupRunning(bool running) override { play.folderBackupRunning.store(running); }
    std::pair<int64_t, int64_t> ClampMarkedRange() override;
    std::string SourceCardRoot() const override { return card.cardRoot; }
    bool CardUnlocked() const override { return card.cardUnlocked; }
    bool NoAccounts() const override { return card.noAccounts; }
    uint32_t TelemetrySequence() const override { return telemetry.telemetryCopy.sequence(); }
    void LockCard() override { card.cardUnlocked = false; }
    bool PlaybackUnlocked() const override { return card.playbackUnlocked; }
    // The listing changed: the record list shows it anew, the engine looks ahead to its start times and the
    // record browser starts afresh.
    void OnRecordsChanged();
    void FollowListTime(int64_t time) override;
    // The record browser and the calendar panel back to the calendar's own day, the recorded days marked again.
    void ResetRecordBrowser();
    void EnableCommands(bool readOnly) override;
    void RedrawGsensorPanel() override;
    QIcon Icon() const override { return skin.icon; }
    bool OpenFileButtonShown() override { return Item(kSource).IsVisible(); }
    int ChannelLayout() const override { return layout.channelLayout; }

    // What the control bar's sliders, sound and window roles need of their owner beyond the commands above
    // (main_dlg_panels.cpp).
    void TakeMarkRange(CVxSkinSldButton2& panelMarkBar) override { panelMarkBar.CopyThumbsWithinRange(markBar); }
    SliderRange PositionRange() const override { return {positionSlider.minimum, positionSlider.maximum}; }
    void ShowControlBarSliders(bool show) override;
    int VolumeLevel() const override { return sound.volumeLevel; }
    void SetVolumeLevel(int level) override { sound.volumeLevel = level; }
    void EnableVolumeControls(bool enable) override;
    void MoveVolumeSlider(int position) override { volumeSlider.SetPos(position); }
    void SetPanelSide(bool left) override;
    void ToggleVersionPanel() override { versionInfo.ToggleShown(); }
    void DragWindow(QPoint globalPoint) override;

    // What the format tool needs of its owner (main_dlg_format_owner.cpp).
    bool ShowsBackupFile() const override;
    std::optional<platform::DriveTree> DriveTree() const override { return diskDlg.driveTree; }
    int CardType() const override { return card.layoutIndex; }
    void SetCardType(int cardType) override;
    CameraLevels CardCameraLevels() const override { return card.cameraLevels; }

    // What the card's settings record needs of its owner.
    std::filesystem::path CardRoot() const override { return card.cardRoot; }
    std::optional<platform::VolumeId> CardVolume() const override { return card.cardVolume; }
    void ShowMessage(const std::string& text) override;

    // What the settings dialog needs of its owner (main_dlg_config_host.cpp).
    void ReadCardHeaders(const std::filesystem::path& root) override;
    int DiskNumber() const override;
    int SourceKind() const override;
    void SetSourceKind(int kind) override;
    void SetPlaybackUnlocked(bool unlocked) override;
    std::array<std::string, 2> AccountNames() const override;
    std::array<std::string, 2> AccountPasswords() const override;
    std::vector<platform::DiskInfo> ReadDisks() const override;
    int SpeedUnit() const override;
    void SetSpeedUnit(int unit) override;
    int TimeZoneCode() const override;

private:
    // The calendar panel's browser shows the day's recordings, when the panel exists.
    void ShowDayInPanel(const QDateTime& day);
    void CentreOnScreen();
    // The last pass of the skin layout: which controls the user sees after start-up.
    void ShowStartupControls();
    // Chains the main window's strip and sliders to the G-sensor panel's, and those to the control bar's.
    void LinkPanelSliders();
    void RouteMessages();
    void RouteCommands();
    // Ctrl+Shift+K (-1) and Ctrl+Shift+L (+1).
    void StepPlaySpeed(int step);
    // Ends a running backup or export before the window closes.
    void StopCopy();
    // The source opening's steps: the source dialog shows the drive as the chosen one; the card's settings
    // (accounts, zone, summer time) are taken, giving the zone the record keeps (its offset + 43200); the card is
    // opened and listed.
    void ShowOpenedDrive(const std::string& path);
    int LoadCardSettings();
    void OpenCard(int zoneCode);
    // The arrival scan over the removable drives; false when it ended on a card that no account unlocked.
    bool PlayArrivedCard();
    void RememberAutoOpenedDrive(const std::string& drive);
    // The root texts of the removable drives now.
    std::set<std::string> RemovableRoots() const;
    // Reads the card's two accounts into accountNames and accountPasswords; false when its key database cannot
    // be opened.
    bool ReadCardAccounts();
    // "Backup "source" to "destination" " followed by the translated outcome.
    QString CopyReport(const char* outcome);

    std::map<int, CVxSkinButton> buttons_;
};
