#include "app/controls/translate.h"
#include "engine/card/card_geometry.h"
#include "engine/control/engine_messages.h"
#include "platform/qt/user_prompts.h"
#include "ui/main/main_dlg.h"
#include "ui/main/telemetry_intake.h"

namespace {

// The read-outs follow the telemetry at most this often: trailers come with every page of both channels.
constexpr int32_t kTelemetryRedrawMs = 150;
constexpr uint32_t kNextRecordHoldOffMs = 5000;
constexpr int kChannelTitleChars = 63;

}  // namespace

intptr_t CMainDlg::OnEngineVideoSize(uintptr_t, intptr_t channel) {
    if (channel < 0 || channel >= engine::kEngineChannels) return 0;
    CPanelDlg& window = channelWindows[static_cast<size_t>(channel)];
    // Only a window of its own shows its title.
    if (!window.fullScreen) return 0;
    const engine::PictureSize picture = engine ? engine->ChannelPictureSize(int32_t(channel)) : engine::PictureSize{};
    window.SetText(ChannelCaption(int(channel), picture.width, picture.height).left(kChannelTitleChars));
    return 0;
}

intptr_t CMainDlg::OnEngineStreamEnd(uintptr_t, intptr_t lParam) {
    // A channel's end changes nothing here.
    const bool copyEnded = lParam == engine::kCopyEndComplete || lParam == engine::kCopyEndFailed;
    if (!copyEnded) return 0;
    // The folder backup ends each of its files itself, and the export workers their exports.
    if (play.folderBackupRunning.load() || diskDlg.exportBusy.load()) {
        diskDlg.NoteCopyEnd(lParam);
        return 0;
    }
    StopAndReset();
    diskDlg.progressBar.SetPos(100);
    platform::SleepMs(10);
    const bool complete = diskDlg.FinishBackupFile(lParam == engine::kCopyEndComplete);
    ShowCopyResult(complete ? QString() : CopyReport("Failed!"));
    return 0;
}

void CMainDlg::ShowCopyResult(const QString& text) {
    diskDlg.progressBar.SetPos(100);
    platform::SleepMs(10);
    diskDlg.EnableControls();
    platform::ShowMessageBox(Widget(), text.isEmpty() ? CopyReport("Completed!") : text, {}, platform::mb::kOk);
    diskDlg.progressBar.SetPos(0);
    play.backupRunning.store(false);
    diskDlg.Item(CDiskDlg::kBackupButton).Enable(true);
}

QString CMainDlg::CopyReport(const char* outcome) { return diskDlg.CopyReport(outcome); }

intptr_t CMainDlg::OnTelemetry(uintptr_t, intptr_t) {
    // Workers that report a copy's progress reach the window through its queue only.
    if (!platform::OnUserInterfaceThread()) {
        Post(engine::WM_ENGINE_TELEMETRY, 0, 0);
        return 0;
    }
    if (diskDlg.mode != 1) diskDlg.UpdateProgress(0);
    if (!engine) {
        diskDlg.UpdateProgress(0);
        return 0;
    }
    engine::TelemetryCopy copy = engine->CopyTelemetry();
    // What a reader that is gone left behind is no page being shown.
    if (!copy.readerRunning) copy.trailer.setMagic(0);
    TakeTelemetry(copy.trailer);
    return 0;
}

void CMainDlg::TakeTelemetry(const engine::PageTrailer& trailer) {
    telemetry.telemetryCopy = trailer;
    if (telemetry.telemetryCopy.magic() != engine::kPageTrailerMagic) {
        diskDlg.UpdateProgress(0);
        return;
    }
    const bool backupMode = diskDlg.mode == 1;
    const TelemetryIntake intake = ReadTelemetry(telemetry.telemetryCopy, card.timeZoneSeconds, telemetry.gsensorLogFile.is_open());
    if (play.backupRunning.load() || play.folderBackupRunning.load()) {
        if (backupMode) diskDlg.UpdateProgress(intake.pageTime);
        return;
    }
    for (const std::string& line : intake.debugLines) telemetry.gsensorLogFile << line;
    for (const engine::GsensorSample& sample : intake.samples) {
        gsensorStrip.AddSample(sample.x, sample.y, sample.z, intake.pageTime);
        gsensorStrip.Recompute(intake.pageTime);
    }
    if (!intake.routeText.empty()) mapWindow.AddRouteFix(intake.routeText, intake.carInfo);
    const uint32_t now = platform::TickCount();
    if (platform::TicksAfter(now, telemetry.lastTelemetryRedraw) > kTelemetryRedrawMs) {
        RefreshPanels();
        DrawSpeedReadout();
        telemetry.lastTelemetryRedraw = now;
    }
    if (backupMode) diskDlg.UpdateProgress(intake.pageTime);
}

intptr_t CMainDlg::OnPlayNextRecord(uintptr_t, intptr_t) {
    if (HoldOffActive() || play.nextRecordGuard.load()) return 0;
    // The presence check of the recording that opens clears the guard.
    play.nextRecordGuard.store(true);
    play.holdOffUntil = platform::TickCount() + kNextRecordHoldOffMs;
    const int playing = PlayingRecordIndex();
    if (playing >= static_cast<int>(records.size()) - 1) return 0;
    OpenRecord(playing + 1);
    SetPlaySpeed(speedSlider.GetPos());
    return 1;
}
