#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <string>

#include "app/app_environment.h"
#include "app/controls/translate.h"
#include "platform/qt/resources.h"
#include "ui/main/main_dlg.h"

namespace {

constexpr double kForwardRate = 1.0;
constexpr double kBackwardRate = -1.0;
constexpr double kStepForwardRate = 1.1;
constexpr double kStepBackRate = -1.1;

// The engine gets this long to settle after a pause before it is stopped or looked at.
constexpr uint32_t kPauseSettleMs = 100;
constexpr uint32_t kBeforePlayMs = 50;
constexpr uint32_t kBeforeFileStepSeekMs = 50;

// The volume gauge: its lit picture (2130) shows from the bottom up to the level, the unlit one (2133) above it.
constexpr int kGaugeLitBitmap = 2130;
constexpr int kGaugeUnlitBitmap = 2133;
constexpr int kGaugeLeft = 274;
constexpr int kGaugeTop = 654;
constexpr int kGaugeWidth = 37;
constexpr int kGaugeHeight = 110;
constexpr int kGaugeFullPosition = 26;  // the volume slider's position that fills the gauge

// Holding a frame-step button: the first repeat comes after this long, every later one after 0.8 times the wait
// before it, until the wait is 60 ms or less.
constexpr uint32_t kFirstRepeatMs = 1200;
constexpr uint32_t kShortestRepeatMs = 60;
constexpr double kRepeatShrink = 0.8;

// The skin's volume strips rise from left to right; stood on end they rise from the bottom up the gauge.
QImage GaugePicture(int bitmapId) {
    return platform::LoadBitmap(bitmapId)
        .transformed(QTransform().rotate(-90))
        .scaled(kGaugeWidth, kGaugeHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

void CMainDlg::StopPlayback() {
    if (play.paused && engine) engine->SetPaused(false);
    play.stopped = true;
    play.paused = false;
    if (play.mapReplayMode) {
        mapWindow.StopReplay();
        return;
    }
    play.isPlaying = false;
    play.lastRecordIndex = -1;
    if (engine) {
        engine->SetPaused(true);
        platform::SleepMs(kPauseSettleMs);
        engine->StopEngine();
    }
    mapWindow.ResetMap();
    ResetPlaySpeed();
    positionSlider.SetToolTip(TranslateText("Position"));
    for (CPanelDlg& channelWindow : channelWindows) {
        if (channelWindow.fullScreen) channelWindow.Dock();
        channelWindow.Show(false);
    }
    gsensorStrip.ClearDrawnCount();
    PlaceClosePanel();
}

void CMainDlg::StopAndReset() {
    play.stopped = true;
    play.isPlaying = false;
    play.paused = false;
    if (engine) engine->StopEngine();
    ResetPlaySpeed();
    positionSlider.SetToolTip(TranslateText("Position"));
    gsensorStrip.ClearDrawnCount();
    PlaceClosePanel();
}

void CMainDlg::TogglePause() {
    play.paused = !play.paused;
    if (!play.paused) {
        // Resuming always plays forward at normal speed, whatever ran or was chosen before.
        if (engine) engine->ChangeRate(kForwardRate);
        ShowPlaySpeed(kSpeedIndexNormal);
    }
    if (engine) engine->SetPaused(play.paused);
    mapWindow.PauseReplay();
    PlaceClosePanel();
}

void CMainDlg::OnPlay() {
    // A frame step after Stop leaves the window paused with nothing open: there is nothing to resume, so Play
    // starts the recording again as after any Stop.
    if (play.paused && (play.isPlaying || play.mapReplayMode)) {
        TogglePause();
        return;
    }
    play.paused = false;
    platform::SleepMs(kBeforePlayMs);
    if (play.mapReplayMode) {
        if (mapWindow.ReplayStopped()) {
            const int segment = mapWindow.ReplaySegment();
            mapWindow.StartRoutePlayback(segment == -1 ? 0 : segment);
        }
        mapWindow.ResumeReplay();
        play.paused = false;
        return;
    }
    if (engine) engine->ChangeRate(kForwardRate);
    SetPlaySpeed(kSpeedIndexNormal);
    RestartCurrentRecord();
    play.stopped = false;
    PlaceClosePanel();
}

void CMainDlg::RestartCurrentRecord() {
    if (!engine) return;
    int playing = PlayingRecordIndex();
    engine::IndexRecord* record = engine->PlayingRecord();
    // A stop empties the reader, so after one the recording to start again is the selected one.
    if (!record && play.stopped && play.currentRecord >= 0 && play.currentRecord < int(records.size())) {
        playing = play.currentRecord;
        record = records[size_t(play.currentRecord)].record;
    }
    if (!record) return;
    SelectRecord(playing);
    if (StartRecordPlayback(record, 0, 0)) {
        mapWindow.ResetRoute();
        if (!records.empty()) SelectRecord(play.currentRecord);
    } else {
        StopPlayback();
    }
}

void CMainDlg::OnPrevFrame() {
    StepOneFrame(false);
    PlaceClosePanel();
}

void CMainDlg::OnNextFrame() {
    if (StepOneFrame(true)) PlaceClosePanel();
}

bool CMainDlg::StepOneFrame(bool forward) {
    if (forward && play.mapReplayMode) {
        mapWindow.StepReplay();
        return false;
    }
    if (engine) {
        engine->ChangeRate(forward ? kStepForwardRate : kStepBackRate);
        // The engine runs on in single-frame mode while the window counts as paused.
        engine->StepFrame(forward);
    }
    play.paused = true;
    return true;
}

void CMainDlg::OnBackwardPlay() {
    play.paused = false;
    play.speedIndex = -1;
    if (engine) {
        engine->SetPaused(false);
        engine->ChangeRate(kBackwardRate);
    }
    ShowPlaySpeed(kSpeedIndexNormal);
    if (engine) engine->Seek(PresentTime());
    PlaceClosePanel();
}

void CMainDlg::OnPrevFile() { StepRecord(-1); }

void CMainDlg::OnNextFile() { StepRecord(+1); }

void CMainDlg::StepRecord(int step) {
    const int playing = PlayingRecordIndex();
    if (playing == -1) {
        StopPlayback();
        OnPlay();
        PlaceClosePanel();
        return;
    }
    const int target = playing + step;
    if (target < 0 || target >= int(records.size())) {
        PlaceClosePanel();
        return;
    }
    if (play.isPlaying) {
        // Playback runs on into the other recording.
        platform::SleepMs(kBeforeFileStepSeekMs);
        if (engine) engine->Seek(records[size_t(target)].startTime);
        if (play.paused) TogglePause();
        return;
    }
    OpenRecord(target);
    PlaceClosePanel();
}

void CMainDlg::SeekAndShow(int32_t time) {
    if (!engine) return;
    if (!play.paused) {
        engine->Seek(time);
        return;
    }
    // The picture shows as a step forward shows one, so that Play goes on from it, at normal speed. The rate goes
    // first: a turn of direction seeks to the picture shown, which this seek replaces.
    engine->ChangeRate(kStepForwardRate);
    engine->Seek(time);
    engine->StepFrame(true);
    ShowPlaySpeed(kSpeedIndexNormal);
}

void CMainDlg::PauseForDialog() {
    if (!play.isPlaying) return;
    if (!play.paused) TogglePause();
    platform::SleepMs(kPauseSettleMs);
}

void CMainDlg::OnPlaybackButton() {
    PauseForDialog();
    diskDlg.ShowMode(0);
    PlaceClosePanel();
}

void CMainDlg::OnBackupButton() {
    PauseForDialog();
    diskDlg.ShowMode(1);
    PlaceClosePanel();
}

void CMainDlg::OnSourceButton() {
    diskDlg.ShowMode(0);
    PlaceClosePanel();
}

void CMainDlg::OnConfiguration() {
    PauseForDialog();
    if (!card.cardUnlocked && !card.playbackUnlocked) {
        if (!CheckPlaybackPassword()) return;
        card.playbackUnlocked = !card.cardRoot.empty();
    }
    diskDlg.Show(false);
    if (mapWindow.floating) mapWindow.Show(false);
    if (card.settingsOpen) return;
    card.settingsOpen = true;
    RunSettingsDialog();
    WriteConfigString("SetEDR_Speed", std::to_string(card.edrSpeedSetting));
    WriteConfigString("SetEDR_Temperature", std::to_string(card.edrTempSetting));
    Invalidate();
    for (platform::Window* control : std::initializer_list<platform::Window*>{
             &speedDisplay, &positionSlider, &speedSlider, &verticalVolumeSlider}) {
        control->Invalidate();
    }
    DrawSpeedReadout();
    videoCtrlPanel.Invalidate();
    PlaceClosePanel();
    card.settingsOpen = false;
}

void CMainDlg::OnMarkIn() { MarkRangeEnd(0); }

void CMainDlg::OnMarkOut() { MarkRangeEnd(1); }

void CMainDlg::MarkRangeEnd(int thumb) {
    const int32_t time = PresentTime();
    SetRangePicker(thumb, time);
    SyncSourceListSelection();
    markBar.SetThumbPos(thumb, time);
    if (gsensorPanel.IsCreated()) gsensorPanel.markBar.Show(true);
    PlaceClosePanel();
}

void CMainDlg::OnSpeedDown() {
    if (speedSlider.GetPos() > speedSlider.minimum) SetPlaySpeed(speedSlider.GetPos() - 1);
}

void CMainDlg::OnSpeedUp() {
    if (speedSlider.GetPos() < speedSlider.maximum) SetPlaySpeed(speedSlider.GetPos() + 1);
}

void CMainDlg::OnVolumeDown() {
    --sound.volumeLevel;
    volumeBar.SetPos(sound.volumeLevel);
    sound.volumeLevel = std::max(sound.volumeLevel, 0);
    ApplyVolumeLevel();
}

void CMainDlg::OnVolumeUp() {
    sound.volumeLevel = std::min(sound.volumeLevel + 1, kMaxVolumeLevel);
    ApplyVolumeLevel();
}

int32_t VolumeOfLevel(int level) {
    constexpr int32_t kStepHundredthsDb = 160;
    return (std::min(level, CMainDlg::kMaxVolumeLevel) - CMainDlg::kMaxVolumeLevel) * kStepHundredthsDb;
}

void CMainDlg::ApplyVolumeLevel() {
    ApplyVolume(VolumeOfLevel(sound.volumeLevel));
    DrawVolumeBar();
    PlaceClosePanel();
}

void CMainDlg::DrawVolumeBar() {
    volumeBar.SetPos(sound.volumeLevel);
    Invalidate();
}

void CMainDlg::PaintVolumeBar(QPainter& painter) {
    // The control bar shows the volume itself; a gauge half under it would only look stray.
    const QRect gauge(kGaugeLeft, kGaugeTop, kGaugeWidth, kGaugeHeight);
    if (videoCtrlPanel.IsVisible() && videoCtrlPanel.Rect().intersects(gauge)) return;
    const int lit = std::clamp(verticalVolumeSlider.GetPos() * kGaugeHeight / kGaugeFullPosition, 0, kGaugeHeight);
    const int unlit = kGaugeHeight - lit;
    if (lit > 0) {
        painter.drawImage(QPoint(kGaugeLeft, kGaugeTop + unlit), GaugePicture(kGaugeLitBitmap),
                          QRect(0, unlit, kGaugeWidth, lit));
    }
    if (unlit > 0) {
        painter.drawImage(QPoint(kGaugeLeft, kGaugeTop), GaugePicture(kGaugeUnlitBitmap),
                          QRect(0, 0, kGaugeWidth, unlit));
    }
}

void CMainDlg::OnCarType() {
    card.carType = (ReadConfigInt("Config", "CarType", 0, 0, 2) + 1) % 3;
    WriteConfigString("CarType", std::to_string(card.carType));
    RedrawOverlay();
}

void CMainDlg::StartFrameStepRepeat() {
    play.frameStepRepeatRunning = true;
    play.frameStepLastTick = platform::TickCount();
    play.frameStepPeriod = kFirstRepeatMs;
    SetTimer(kFrameStepTimerId, kFrameStepTimerMs);
}

void CMainDlg::FrameStepRepeatTick() {
    const bool back = Button(kPrevFrame).IsPressed();
    const bool forward = Button(kNextFrame).IsPressed();
    const uint32_t now = platform::TickCount();
    if (now - play.frameStepLastTick > play.frameStepPeriod) {
        // The steps leave the keyboard focus where it is: taking it from the held button would let go of it.
        if (back) StepOneFrame(false);
        if (forward) StepOneFrame(true);
        if (play.frameStepPeriod > kShortestRepeatMs) play.frameStepPeriod = uint32_t(play.frameStepPeriod * kRepeatShrink);
        play.frameStepLastTick = now;
    }
    if (back || forward) return;
    KillTimer(kFrameStepTimerId);
    play.frameStepRepeatRunning = false;
}
