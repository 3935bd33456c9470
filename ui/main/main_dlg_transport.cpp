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
    if (paused == 1 && engine) engine->SetPaused(false);
    stopped = 1;
    paused = 0;
    if (mapReplayMode == 1) {
        mapWindow.StopReplay();
        return;
    }
    isPlaying = 0;
    lastRecordIndex = -1;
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
    stopped = 1;
    isPlaying = 0;
    paused = 0;
    if (engine) engine->StopEngine();
    ResetPlaySpeed();
    positionSlider.SetToolTip(TranslateText("Position"));
    gsensorStrip.ClearDrawnCount();
    PlaceClosePanel();
}

void CMainDlg::TogglePause() {
    paused = !paused;
    if (!paused) {
        // Resuming always plays forward at normal speed, whatever ran before the pause.
        if (engine) engine->ChangeRate(kForwardRate);
        speedSlider.SetPos(kSpeedIndexNormal);
    }
    if (engine) engine->SetPaused(paused);
    mapWindow.PauseReplay();
    PlaceClosePanel();
}

void CMainDlg::OnPlay() {
    if (paused == 1) {
        TogglePause();
        return;
    }
    platform::SleepMs(kBeforePlayMs);
    if (mapReplayMode == 1) {
        if (mapWindow.ReplayStopped()) {
            const int segment = mapWindow.ReplaySegment();
            mapWindow.StartRoutePlayback(segment == -1 ? 0 : segment);
        }
        mapWindow.ResumeReplay();
        paused = 0;
        return;
    }
    if (engine) engine->ChangeRate(kForwardRate);
    SetPlaySpeed(kSpeedIndexNormal);
    RestartCurrentRecord();
    stopped = 0;
    PlaceClosePanel();
}

void CMainDlg::RestartCurrentRecord() {
    if (!engine) return;
    int playing = PlayingRecordIndex();
    engine::IndexRecord* record = engine->source.curRecord;
    // A stop empties the reader, so after one the recording to start again is the selected one.
    if (!record && stopped == 1 && currentRecord >= 0 && currentRecord < int(records.size())) {
        playing = currentRecord;
        record = records[size_t(currentRecord)].record;
    }
    if (!record) return;
    SelectRecord(playing);
    if (StartRecordPlayback(record, 0, 0)) {
        mapWindow.ResetRoute();
        if (!records.empty()) SelectRecord(currentRecord);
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
    if (forward && mapReplayMode == 1) {
        mapWindow.StepReplay();
        return false;
    }
    if (engine) {
        engine->ChangeRate(forward ? 1.1 : -1.1);
        // The engine runs on in single-frame mode while the window counts as paused.
        engine->StepFrame(forward);
    }
    paused = 1;
    return true;
}

void CMainDlg::OnBackwardPlay() {
    paused = 0;
    speedIndex = -1;
    if (engine) {
        engine->SetPaused(false);
        engine->ChangeRate(kBackwardRate);
    }
    speedSlider.SetPos(kSpeedIndexNormal);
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
    if (isPlaying) {
        // Playback runs on into the other recording.
        platform::SleepMs(kBeforeFileStepSeekMs);
        if (engine) engine->Seek(records[size_t(target)].startTime);
        if (paused == 1) TogglePause();
        return;
    }
    OpenRecord(target);
    PlaceClosePanel();
}

void CMainDlg::PauseForDialog() {
    if (!isPlaying) return;
    if (paused == 0) TogglePause();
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
    if (cardUnlocked == 0 && playbackUnlocked == 0) {
        if (!CheckPlaybackPassword()) return;
        playbackUnlocked = cardRoot.empty() ? 0 : 1;
    }
    diskDlg.Show(false);
    if (mapWindow.floating) mapWindow.Show(false);
    if (settingsOpen == 1) return;
    settingsOpen = 1;
    RunSettingsDialog();
    WriteConfigString("SetEDR_Speed", std::to_string(edrSpeedSetting));
    WriteConfigString("SetEDR_Temperature", std::to_string(edrTempSetting));
    Invalidate();
    for (platform::Window* control : std::initializer_list<platform::Window*>{
             &speedDisplay, &positionSlider, &speedSlider, &verticalVolumeSlider}) {
        control->Invalidate();
    }
    DrawSpeedReadout();
    videoCtrlPanel.Invalidate();
    PlaceClosePanel();
    settingsOpen = 0;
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
    --volumeLevel;
    volumeBar.SetPos(volumeLevel);
    volumeLevel = std::max(volumeLevel, 0);
    ApplyVolumeLevel();
}

void CMainDlg::OnVolumeUp() {
    volumeLevel = std::min(volumeLevel + 1, kMaxVolumeLevel);
    ApplyVolumeLevel();
}

int32_t VolumeOfLevel(int level) {
    constexpr int32_t kStepHundredthsDb = 160;
    return (std::min(level, CMainDlg::kMaxVolumeLevel) - CMainDlg::kMaxVolumeLevel) * kStepHundredthsDb;
}

void CMainDlg::ApplyVolumeLevel() {
    ApplyVolume(VolumeOfLevel(volumeLevel));
    DrawVolumeBar();
    PlaceClosePanel();
}

void CMainDlg::DrawVolumeBar() {
    volumeBar.SetPos(volumeLevel);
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
    carType = (ReadConfigInt("Config", "CarType", 0, 0, 2) + 1) % 3;
    WriteConfigString("CarType", std::to_string(carType));
    RedrawOverlay();
}

void CMainDlg::StartFrameStepRepeat() {
    frameStepRepeatRunning = 1;
    frameStepLastTick = platform::TickCount();
    frameStepPeriod = kFirstRepeatMs;
    SetTimer(kFrameStepTimerId, kFrameStepTimerMs);
}

void CMainDlg::FrameStepRepeatTick() {
    const bool back = Button(kPrevFrame).IsPressed();
    const bool forward = Button(kNextFrame).IsPressed();
    const uint32_t now = platform::TickCount();
    if (now - frameStepLastTick > frameStepPeriod) {
        // The steps leave the keyboard focus where it is: taking it from the held button would let go of it.
        if (back) StepOneFrame(false);
        if (forward) StepOneFrame(true);
        if (frameStepPeriod > kShortestRepeatMs) frameStepPeriod = uint32_t(frameStepPeriod * kRepeatShrink);
        frameStepLastTick = now;
    }
    if (back || forward) return;
    KillTimer(kFrameStepTimerId);
    frameStepRepeatRunning = 0;
}
