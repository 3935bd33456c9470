/*
 * Turns slider moves, speed choices and volume changes into engine calls and keeps the controls
 * showing the same values. A press raises play.sliderDragging, a drag applies volume and mark
 * changes at once, and seeking or changing speed waits for the release. Speed changes run through
 * SetPlaySpeed, which gives one clamped index to the engine, the map replay and the speed display.
 */
#include <algorithm>

#include "app/controls/translate.h"
#include "ui/main/main_dlg.h"
#include "ui/storage/core/recording_times.h"

namespace {

// Play rates by speed index: 1/8 to 8, index 3 is normal speed.
constexpr double kSpeedTable[] = {0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0};
constexpr int kSlowestSpeedIndex = 0;
constexpr int kFastestSpeedIndex = 6;

enum SliderId { kPositionSliderId = 1, kVolumeSliderId = 2, kSpeedSliderId = 3, kVolumePercentId = 4, kMarkBarId = 5 };

constexpr int kVolumeStepHundredthsDb = 100;
// Percent steps are a quarter of a decibel: 60 percent gives (60 - 100) * 25 = -1000, which is 10
// dB below full.
constexpr int kPercentStepHundredthsDb = 25;
constexpr int kFullPercent = 100;

QString SpeedLabel(double rate) {
    if (rate >= 1.0) return QString::asprintf("X%3d", static_cast<int>(rate));
    if (rate == 0.5) return QStringLiteral("X1/2");
    if (rate == 0.25) return QStringLiteral("X1/4");
    return QStringLiteral("X1/8");
}

}  // namespace

// Out-of-range indexes are clamped, so 9 plays at index 6 (rate 8) and -1 at index 0 (rate 1/8);
// the return value is the index really set.
int CMainDlg::SetPlaySpeed(int index) {
    play.speedIndex = std::clamp(index, kSlowestSpeedIndex, kFastestSpeedIndex);
    const double rate = kSpeedTable[play.speedIndex];
    if (engine) engine->ChangeRate(rate);
    mapWindow.SetReplaySpeed(rate);
    ShowPlaySpeed(play.speedIndex);
    // Back at normal speed the reader starts again from just after the picture shown. That is the return to
    // normal speed's seek: the timer's tick makes none of its own, which would start the sound and the pictures over
    // a moment after they found their place.
    if (index == kSpeedIndexNormal && play.isPlaying && engine) {
        platform::SleepMs(20);
        engine->Seek(PresentTime() + 1);
        play.lastSpeedIndex = kSpeedIndexNormal;
    }
    PlaceClosePanel();
    return play.speedIndex;
}

// Only the controls change here, not the engine. The index picks from kSpeedTable unchecked, so it
// must already lie between 0 and 6.
void CMainDlg::ShowPlaySpeed(int index) {
    speedSlider.SetPos(index);
    videoCtrlPanel.speedIndex = index;
    if (videoCtrlPanel.IsCreated()) {
        videoCtrlPanel.playSpeedDisplay.SetText(SpeedLabel(kSpeedTable[index]));
        PlaceClosePanel();
    }
}

void CMainDlg::ResetPlaySpeed() {
    // The range is set first so that the normal index fits the slider when SetPlaySpeed positions
    // it.
    speedSlider.SetRange(kSlowestSpeedIndex, kFastestSpeedIndex);
    SetPlaySpeed(kSpeedIndexNormal);
}

int32_t CMainDlg::PresentTime() const { return engine ? engine->PresentTime() : 0; }

void CMainDlg::SetRangePicker(int thumb, int32_t time) {
    // Widened before adding, so a late time cannot overflow 32 bits. Time 1000 with a zone of 3600
    // seconds and one summer-time hour shows as 8200.
    const int64_t shown = int64_t{time} + card.timeZoneSeconds + int64_t{card.dstHours} * 3600;
    (thumb == 0 ? diskDlg.rangeFrom : diskDlg.rangeTo) = shown;
}

void CMainDlg::ApplyVolume(int32_t hundredthsDb) {
    if (!engine) return;
    for (int c = 0; c < engine::kEngineChannels; ++c) engine->SetVolume(c, hundredthsDb);
}

void CMainDlg::SetVolumePercent(int percent) {
    int32_t volume = 0;
    if (percent <= 0) {
        volumeSlider.SetPos(0);
        // Zero percent takes the engine's silent threshold, since the formula below would only
        // give -2500.
        volume = engine::kSilentVolumeThreshold;
    } else {
        if (percent >= kFullPercent) {
            percent = kFullPercent;
            volumeSlider.SetPos(kFullPercent);
        }
        volume = (percent - kFullPercent) * kPercentStepHundredthsDb;
    }
    ApplyVolume(volume);
}

intptr_t CMainDlg::OnSliderPress(int sliderId, int /*value*/) {
    play.sliderDragging = true;
    if (sliderId == kMarkBarId) SyncSourceListSelection();
    return 0;
}

intptr_t CMainDlg::OnSliderDrag(int sliderId, int value) {
    switch (sliderId) {
    case kPositionSliderId:
        // Dragging the position only updates the tooltip; the seek waits for the release, so
        // playback does not jump at each step.
        if (PlayingRecordIndex() != -1) {
            positionSlider.SetToolTip(
                QString::fromStdString(LocalTimeText(int64_t{value} + card.timeZoneSeconds, "%Y-%m-%d %H:%M:%S")));
        }
        break;
    case kVolumeSliderId:
    case kVolumePercentId:
    case kMarkBarId: ApplySliderValue(sliderId, value); break;
    default: break;
    }
    return 0;
}

intptr_t CMainDlg::OnSliderRelease(int sliderId, int value) {
    play.browserRefresh[1] = true;
    if (sliderId == kPositionSliderId) {
        // During a hold-off the release is dropped and the thumb counts as held until the next one.
        if (HoldOffActive()) return 0;
        // Limits the target to the selected record's range, which SelectRecord gave the slider.
        const int32_t target = std::clamp(value, positionSlider.minimum, positionSlider.maximum);
        if (play.mapReplayMode) {
            if (mapWindow.ReplayFinished()) {
                // A finished replay has to be started again before it can jump to the target.
                mapWindow.StartRoutePlayback(-1);
                platform::SleepMs(20);
            }
            mapWindow.JumpReplay(target);
            return 0;
        }
        // A paused recording resumes on release, so playback runs on from the new position.
        if (play.paused) TogglePause();
        mapWindow.ResetMap();
        if (engine) engine->Seek(target);
        OnTelemetry(0, 0);
    } else if (sliderId == kSpeedSliderId) {
        SetPlaySpeed(value);
        if (value == kSpeedIndexNormal && engine) engine->Seek(PresentTime() + 1);
    } else {
        ApplySliderValue(sliderId, value);
    }
    play.sliderDragging = false;
    PlaceClosePanel();
    return 0;
}

void CMainDlg::ApplySliderValue(int sliderId, int value) {
    switch (sliderId) {
    case kVolumeSliderId:
        // This slider's steps are 1 dB; volumeLevel, which the buttons step, stays as it is.
        ApplyVolume((std::min(value, kMaxVolumeLevel) - kMaxVolumeLevel) * kVolumeStepHundredthsDb);
        DrawVolumeBar();
        break;
    case kVolumePercentId: SetVolumePercent(value); break;
    // The active thumb alone is corrected and copied to its range picker. With a bar from 100 to
    // 200, a thumb at 230 is set to 200, and the picker gets 200 plus the zone and summer-time
    // shift.
    case kMarkBarId: {
        const int thumb = markBar.activeThumb;
        const int position = std::clamp(markBar.thumbValue[thumb], markBar.minimum, markBar.maximum);
        markBar.SetThumbPos(thumb, position);
        SetRangePicker(thumb, position);
        break;
    }
    default: break;
    }
}
