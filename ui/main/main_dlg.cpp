/*
 * Builds the player's main window, connects its controls to their handlers and takes everything
 * down again in order. The constructor first binds each control to its id and then registers the
 * routes, so that button commands, list and grid notifications, slider messages and engine
 * messages all end in member functions. Keyboard shortcuts mostly send the same commands as the
 * buttons and so share their handlers. Closing has two stages: the close button settles a running
 * backup and ends the dialog, while DestroyWindow stops timer, workers and engine before the
 * windows go.
 */
#include "ui/main/main_dlg.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <functional>
#include <utility>

#include "app/app_environment.h"
#include "app/controls/skin_messages.h"
#include "app/controls/translate.h"
#include "app/time_zones.h"
#include "engine/control/engine_messages.h"
#include "platform/qt/resources.h"
#include "platform/qt/user_prompts.h"

namespace {

// Every skinned button of dialog 149.
constexpr int kSkinButtonIds[] = {
    1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028, 1029, 1030, 1031, 1032, 1033, 1034, 1035, 1036,
    1037, 1038, 1039, 1040, 1041, 1048, 1049, 1050, 1079, 1080, 1081, 1082, 1083, 1084, 1085, 1099, 1102,
    1103, 1104, 1207, 1225, 1226, 1401, 1412, 1539, 1553, 1554, 1626, 1627, 1671, 1673, 1675, 1677, 1690,
    1693, 1744, 1776, 1780, 1788, 1790, 2156, 2164, 2172, 2188, 2189, 2190, 2216, 2238, 2248, 2249, 2250,
};

constexpr int kIconBitmap = 128;

// The full-screen state keeps the window this far beyond each edge of the screen.
constexpr int kFullScreenMargin = 7;
constexpr QSize kRestoredSize(1024, 768);

// Without a primary screen this is Qt's invalid size, -1 by -1.
QSize ScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

}  // namespace

// Several members receive this window while it is still being built, so their constructors may
// keep the reference but must not call into it. Members are built in the order the class declares
// them, whatever the order here. The first program argument, the program's own name, is dropped.
CMainDlg::CMainDlg()
    : CVxSkinDialog(kTemplateId, nullptr),
      diskDlg(this, *this),
      ioPanel(this),
      mapWindow(this, *this),
      fileManager(this, diskDlg),
      filePad(this),
      channelWindows{CPanelDlg(this), CPanelDlg(this)},
      videoCtrlPanel(this, *this),
      ctrlPanel(this, *this),
      gsensorPanel(this, *this),
      compassPanel(this, mapWindow),
      calendarPanel(this, *this),
      versionInfo(this),
      arguments(QCoreApplication::arguments().mid(1)) {
    skin.icon = QIcon(QPixmap::fromImage(platform::LoadBitmap(kIconBitmap)));
    card.timeZoneSeconds = InitTimeZoneTable();
    platform::SetApplicationTitle(QStringLiteral("Vantor2 Player"));
    layout.channelLayout = ReadConfigInt("Config", "NowChn", 2);

    for (int id : kSkinButtonIds) {
        // The button is constructed inside the map, without a copy or move, because Bind is given
        // a reference to it and the object has to stay at that address.
        auto& button = buttons_.emplace(std::piecewise_construct, std::forward_as_tuple(id), std::tuple<>())
                           .first->second;
        Bind(id, button);
    }
    Bind(kRecordList, recordList);
    Bind(kSettingsList, settingsList);
    Bind(kSpeedDisplay, speedDisplay);
    Bind(kVolumeBar, volumeBar);
    Bind(kPositionSlider, positionSlider);
    Bind(kMarkBar, markBar);
    Bind(kVerticalVolumeSlider, verticalVolumeSlider);
    Bind(kSpeedSlider, speedSlider);
    Bind(kVolumePercentSlider, volumeSlider);
    Bind(kChannel1Audio, channelAudioChecks[0]);
    Bind(kChannel2Audio, channelAudioChecks[1]);
    browser.Bind(*this);
    records.SetChangeNotice([this] { OnRecordsChanged(); });
    RouteCommands();
    RouteMessages();
}

CMainDlg::~CMainDlg() {
    // The workers use the engine and the windows, which go with the members below.
    workers.Stop();
    diskDlg.workers.Stop();
    if (telemetry.gsensorLogFile.is_open()) telemetry.gsensorLogFile.close();
}

// Throws std::out_of_range for an id that is not in kSkinButtonIds.
CVxSkinButton& CMainDlg::Button(int controlId) { return buttons_.at(controlId); }

void CMainDlg::RouteCommands() {
    // A new skinned button needs its id in kSkinButtonIds, which binds it, and a row here, which
    // gives it a command.
    const std::pair<int, std::function<void()>> commands[] = {
        {kPrevFile, [this] { OnPrevFile(); }},
        {kPrevFrame, [this] { OnPrevFrame(); }},
        {kBackwardPlay, [this] { OnBackwardPlay(); }},
        {kPause, [this] { TogglePause(); }},
        {kStop, [this] { StopPlayback(); }},
        {kPlay, [this] { OnPlay(); }},
        {kNextFrame, [this] { OnNextFrame(); }},
        {kNextFile, [this] { OnNextFile(); }},
        {kMinimize, [this] { OnMinimize(); }},
        {kClose, [this] { OnCloseButton(); }},
        {kBackup, [this] { OnBackupButton(); }},
        {kConfiguration, [this] { OnConfiguration(); }},
        {kMap, [this] { OnMapButton(); }},
        {kPlayback, [this] { OnPlaybackButton(); }},
        {kFormat, [this] { OnFormat(); }},
        {kWiFi, [this] { OnWiFiSettings(); }},
        {kSpeedDown, [this] { OnSpeedDown(); }},
        {kSpeedUp, [this] { OnSpeedUp(); }},
        {kListMapToggle, [this] { ToggleListAndMap(); }},
        {kGsensor, [this] { OnGsensorButton(); }},
        {kSource, [this] { OnSourceButton(); }},
        {kSpeedPopup, [this] { OnSpeedPopupButton(); }},
        {kVolumePopup, [this] { OnVolumePopupButton(); }},
        {kChannelsInOrder, [this] { OnChannelsInOrder(); }},
        {kChannelsSwapped, [this] { OnChannelsSwapped(); }},
        {kPictureInPicture1, [this] { OnPictureInPicture1(); }},
        {kPictureInPicture2, [this] { OnPictureInPicture2(); }},
        {kCarType, [this] { OnCarType(); }},
        {kSnapShot, [this] { OnSnapShot(); }},
        {kRecordListView, [this] { OnShowRecordListView(); }},
        {kReopenSource, [this] { OnReopenSource(); }},
        {kPassengerMode, [this] { OnPassengerMode(); }},
        {kChannel1Audio, [this] { OnChannel1Audio(); }},
        {kChannel2Audio, [this] { OnChannel2Audio(); }},
        {kListsView, [this] { OnShowListsView(); }},
        {kVolumeDown, [this] { OnVolumeDown(); }},
        {kVolumeUp, [this] { OnVolumeUp(); }},
        {kMarkIn, [this] { OnMarkIn(); }},
        {kMarkOut, [this] { OnMarkOut(); }},
        {kIoPanel, [this] { OnIoPanelButton(); }},
        {kFileManager, [this] { OnFileManagerButton(); }},
        {kMenu, [this] { OnMenuButton(); }},
        {kFullScreen, [this] { OnFullScreen(); }},
        {kCompass, [this] { OnCompassButton(); }},
        {kCalendar, [this] { OnCalendarButton(); }},
        {kBackupShortcut, [this] { OnBackupShortcut(); }},
        {kMapKey, [this] { OnMapKeyImport(); }},
        {kPlaybackPage, [this] { OnPlaybackPageButton(); }},
        {kSingleChannel, [this] { OnSingleChannelMode(); }},
    };
    for (const auto& [id, command] : commands) HandleCommand(id, command);
    const std::pair<int, int> viewButtons[] = {{kChannel1View, 1}, {kChannel2View, 2}, {kChannel3View, 3},
                                               {kQuarterView, 5}};
    // The mode is copied into the handler, since the table is a local that is gone once this
    // method returns.
    for (const auto& [id, mode] : viewButtons) HandleCommand(id, [this, mode = mode] { SetViewMode(mode); });

    HandleNotify(kRecordList, platform::notify::kDoubleClick, [this] { OnRecordListDblClk(); });
    HandleNotify(kMonthCalendar, NM_CALENDAR_PICK, [this] { OnCalendarSelect(); });
    // A day pressed in either calendar starts the browser's choice of hour and minute afresh.
    const auto forgetChosenHour = [this] {
        // -1 stands for no hour chosen. The calendar panel's own calendar also resets the hour of
        // this window's browser, not that of the panel's.
        browser.curHour = -1;
        ClearBrowserTables();
    };
    browser.monthCalendar.onDayPressed = forgetChosenHour;
    calendarPanel.browser.monthCalendar.onDayPressed = forgetChosenHour;
    for (int id : {kHourGrid0, kHourGrid12}) {
        // One handler serves both hour grids; the captured id tells it which half of the day was
        // pressed.
        HandleNotify(id, platform::notify::kClick, [this, id] { OnHourGridClick(id); });
    }
    for (int id : {kMinuteGrid0, kMinuteGrid30}) {
        HandleNotify(id, platform::notify::kClick, [this, id] { browser.OnMinuteGridClick(id); });
    }
}

void CMainDlg::RouteMessages() {
    HandleMessage(WM_SKIN_SLIDER_PRESS, [this](uintptr_t id, intptr_t value) {
        // Slider messages carry the id first and the position second. GsensorPanel passes its own
        // slider events to methods of the same names through its owner interface.
        return OnSliderPress(static_cast<int>(id), static_cast<int>(value));
    });
    HandleMessage(WM_SKIN_SLIDER_DRAG, [this](uintptr_t id, intptr_t value) {
        return OnSliderDrag(static_cast<int>(id), static_cast<int>(value));
    });
    HandleMessage(WM_SKIN_SLIDER_RELEASE, [this](uintptr_t id, intptr_t value) {
        return OnSliderRelease(static_cast<int>(id), static_cast<int>(value));
    });
    HandleMessage(WM_BITMAP_SLIDER_POS, [this](uintptr_t, intptr_t) { return OnVolumeSlider(); });
    HandleMessage(engine::WM_ENGINE_VIDEO_SIZE, [this](uintptr_t w, intptr_t l) { return OnEngineVideoSize(w, l); });
    HandleMessage(engine::WM_ENGINE_STREAM_END, [this](uintptr_t w, intptr_t l) { return OnEngineStreamEnd(w, l); });
    HandleMessage(engine::WM_ENGINE_TELEMETRY, [this](uintptr_t w, intptr_t l) { return OnTelemetry(w, l); });
    HandleMessage(WM_PLAY_NEXT_RECORD, [this](uintptr_t w, intptr_t l) { return OnPlayNextRecord(w, l); });
    HandleMessage(platform::WM_DEVICECHANGE, [this](uintptr_t event, intptr_t data) {
        return intptr_t{OnDeviceChange(static_cast<uint32_t>(event), static_cast<uintptr_t>(data))};
    });
}

// True means the key is used up here. The Ctrl+Shift shortcuts act and still return false, so the
// key also goes on to its usual handling.
bool CMainDlg::PreTranslateKey(int key, Qt::KeyboardModifiers modifiers) {
    switch (key) {
    case Qt::Key_Space: return true;  // never presses the focused button
    case Qt::Key_F6: versionInfo.ToggleShown(); return true;
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter: return true;  // the player closes by its close button only
    default: break;
    }
    if (!modifiers.testFlag(Qt::ControlModifier) || !modifiers.testFlag(Qt::ShiftModifier)) return false;
    switch (key) {
    case Qt::Key_F: SendCommand(kPause); break;
    case Qt::Key_G: SendCommand(kStop); break;
    case Qt::Key_H:
        // The speed goes back to normal before the play command, so this shortcut never resumes at
        // a leftover fast or slow speed.
        SetPlaySpeed(kSpeedIndexNormal);
        SendCommand(kPlay);
        break;
    case Qt::Key_J:
        // Successive presses alternate: with the toggle off it plays backwards, with it on
        // forwards again.
        SendCommand(play.backJumpToggle ? kPlay : kBackwardPlay);
        play.backJumpToggle = !play.backJumpToggle;
        break;
    case Qt::Key_K: StepPlaySpeed(-1); break;
    case Qt::Key_L: StepPlaySpeed(+1); break;
    default: break;
    }
    return false;
}

void CMainDlg::StepPlaySpeed(int step) {
    // Speed indexes run from 0 to 6. A step beyond either end sets the end speed once more.
    const int target = std::clamp(speedSlider.GetPos() + step, 0, 6);
    SetPlaySpeed(target);
    // Coming back to x1 moves the seek on by one more second than SetPlaySpeed does by itself.
    if (target == kSpeedIndexNormal && engine) engine->Seek(PresentTime() + 1);
}

void CMainDlg::OnMinimize() {
    if (Widget()) Widget()->showMinimized();
}

// Whether the window is full screen is read from its present rectangle, not from a flag. On a 1920
// by 1080 screen the full-screen place starts at -7, -7 and measures 1934 by 1094; a window with
// that left edge and size is restored, any other is enlarged.
void CMainDlg::OnFullScreen() {
    const QSize screen = ScreenSize();
    const QRect rect = Rect();
    const bool coversScreen = rect.left() == -kFullScreenMargin &&
                              rect.width() == screen.width() + 2 * kFullScreenMargin &&
                              rect.height() == screen.height() + 2 * kFullScreenMargin;
    // Restoring goes to the top left corner at 1024 by 768; the place the window had before is not
    // remembered.
    const QRect place = coversScreen ? QRect(QPoint(0, 0), kRestoredSize)
                                     : QRect(-kFullScreenMargin, -kFullScreenMargin,
                                             screen.width() + 2 * kFullScreenMargin,
                                             screen.height() + 2 * kFullScreenMargin);
    // The window has no frame: the margin beyond the screen is client area too, and the layout is for the size
    // the window reports for itself, as at start-up. The screen's size would lay it out once more for a size the
    // window never has.
    OnSize(1, place.width(), place.height());
    // The move stands between two layout passes for the same size, the first with state 1 and the
    // second with state 0. The panels are brought back inside only when the final rectangle is in
    // force.
    Move(place);
    OnSize(0, place.width(), place.height());
    KeepPanelsInside();
    Invalidate();
}

// Does nothing while the format tool or the settings are open. Without a running backup the player
// closes with no question.
void CMainDlg::OnCloseButton() {
    if (card.formatToolOpen || card.settingsOpen) return;
    if (play.backupRunning.load() || play.folderBackupRunning.load()) {
        const int answer = platform::ShowMessageBox(
            Widget(), TranslateText("A backup is running. Stop it and close the player?"), QString(),
            platform::mb::kOkCancel | platform::mb::kIconQuestion);
        // Any answer but OK, including closing the question, leaves both the backup and the player
        // running.
        if (answer != platform::kIdOk) return;
        StopCopy();
    }
    platform::SleepMs(1);
    EndDialog(platform::kIdCancel);
}

// The flags are cleared last, so code that reads them does not take the copy for finished while
// its workers and the engine are still being stopped. The engine object itself stays, as only
// DestroyWindow releases it.
void CMainDlg::StopCopy() {
    diskDlg.workers.Stop();
    if (engine) engine->StopEngine();
    play.backupRunning.store(false);
    play.folderBackupRunning.store(false);
}

// The order matters. Playback, the timer and device events stop first so that they start no new
// work, then the workers, which use the engine, and only then the engine itself.
void CMainDlg::DestroyWindow() {
    StopPlayback();
    KillTimer(kTimerId);
    deviceEvents.Stop();
    workers.Stop();
    diskDlg.workers.Stop();
    if (engine) {
        engine->StopEngine();
        // Leaves the pointer empty, which is what the engine checks elsewhere in this class test
        // for.
        engine.reset();
    }
    // The channel, disk and map windows go before the base class destroys the main window they
    // were created under.
    for (CPanelDlg& channelWindow : channelWindows) channelWindow.DestroyWindow();
    diskDlg.DestroyWindow();
    mapWindow.DestroyWindow();
    CVxSkinDialog::DestroyWindow();
}

// Only takes the focus for the main window; no panel is moved or hidden here.
void CMainDlg::PlaceClosePanel() { SetFocus(); }
