#include <ctime>

#include "ui/main/main_dlg.h"
#include "ui/storage/format_dlg.h"
#include "ui/storage/core/recording_times.h"

namespace {

// The read-outs and the overlay are redrawn by the tick at most this often.
constexpr uint32_t kOverlayRedrawSpacingMs = 450;
// No hold-off lasts longer; a deadline further ahead than this is one long past whose tick count has wrapped.
constexpr int32_t kLongestHoldOffMs = 10'000;
constexpr uint32_t kBeforeNormalSpeedSeekMs = 100;

// Minute of the hour of a time as local calendar time; -1 when it has none.
int LocalMinute(int64_t time) {
    const time_t t = static_cast<time_t>(time);
    std::tm parts{};
    return localtime_r(&t, &parts) ? parts.tm_min : -1;
}

}  // namespace

bool CMainDlg::HoldOffActive() const {
    const int32_t remaining = platform::TicksAfter(play.holdOffUntil, platform::TickCount());
    return remaining > 0 && remaining <= kLongestHoldOffMs;
}

void CMainDlg::OnTimer(int id) {
    if (id == kFrameStepTimerId) {
        FrameStepRepeatTick();
        return;
    }
    if (id == kPresenceTimerId) {
        OnPresenceTimer();
        return;
    }
    if (id == kMapStartTimerId) {
        KillTimer(kMapStartTimerId);
        mapWindow.StartWebView();
        return;
    }
    StartMapWhenPicturesShow();
    if (layout.presenceRecheck.load()) ChannelPresenceThread();
    if (HoldOffActive()) return;
    if ((Button(kPrevFrame).IsPressed() || Button(kNextFrame).IsPressed()) && !play.frameStepRepeatRunning) {
        StartFrameStepRepeat();
    }
    if (id == kTimerId && !play.sliderDragging && !play.mapReplayMode) FollowPlayback();
    if (card.formatDlg) card.formatDlg->progressBar.SetPos(card.formatDlg->progress.load());
    const uint32_t now = platform::TickCount();
    // The time since the last redraw is an unsigned difference: right across the wrap, and also against the 0 of
    // a window that never redrew, whose difference a signed one would take for a time to come.
    if (now - telemetry.lastOverlayRedraw > kOverlayRedrawSpacingMs) {
        RedrawOverlay();
        telemetry.lastOverlayRedraw = now;
    }
}

void CMainDlg::StartMapWhenPicturesShow() {
    if (mapWindow.WebViewStarted() || !engine) return;
    for (int32_t channel = 0; channel < engine::kEngineChannels; ++channel) {
        if (engine->ChannelShowsPicture(channel)) {
            if (TimerInterval(kMapStartTimerId) != kMapAfterPictureMs) SetTimer(kMapStartTimerId, kMapAfterPictureMs);
            return;
        }
    }
}

void CMainDlg::FollowPlayback() {
    const int playing = PlayingRecordIndex();
    if (playing == -1 || play.backupRunning.load() || !engine) return;
    engine->SetPlayingEntry(playing);
    const int32_t time = PresentTime();
    // Coming back to normal speed the reader starts again at the picture shown, once.
    if (play.speedIndex != play.lastSpeedIndex && play.speedIndex == kSpeedIndexNormal) {
        platform::SleepMs(kBeforeNormalSpeedSeekMs);
        engine->Seek(time);
    }
    play.lastSpeedIndex = play.speedIndex;

    const RecordListEntry& entry = records[size_t(playing)];
    if (entry.startTime <= time && time <= entry.endTime) SelectRecord(playing);
    if (play.lastRecordIndex == -1) {
        play.lastRecordIndex = playing;
    } else if (play.lastRecordIndex != playing) {
        play.lastRecordIndex = playing;
        if (!play.isPlaying) mapWindow.ResetMap();
    }
    gsensorStrip.SetCursorTime(time + 1);
    if (!play.sliderDragging) {
        if (positionSlider.maximum < time) positionSlider.SetRange(positionSlider.minimum, time);
        positionSlider.SetPos(time);
    }
    const int64_t shown = int64_t{time} + card.timeZoneSeconds;
    positionSlider.SetToolTip(QString::fromStdString(LocalTimeText(shown, "%Y-%m-%d %H:%M:%S")));
    FollowInBrowser(time, shown);
}

void CMainDlg::FollowInBrowser(int32_t time, int64_t shown) {
    if (!play.browserRefresh[0] && !play.browserRefresh[1]) return;
    // A seek within the minute the browser shows keeps the request until the minute changes.
    if (time == 0 || LocalMinute(shown) == LocalMinute(play.lastBrowserTime)) return;
    SelectTime(shown);
    play.lastBrowserTime = shown;
    play.browserRefresh = {false, false};
    calendarPanel.Invalidate();
}
