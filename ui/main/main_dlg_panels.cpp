#include <algorithm>

#include "ui/main/main_dlg.h"

namespace {

constexpr uint32_t kBeforeBackupMs = 100;
constexpr int kPanelMargin = 8;

}  // namespace

void CMainDlg::BackUpPlayingRecording() {
    // Taken before the stop, which forgets the picture shown and with it the playing recording.
    const int playing = PlayingRecordIndex();
    StopPlayback();
    platform::SleepMs(kBeforeBackupMs);
    diskDlg.ShowMode(1);
    diskDlg.Show(true);
    SelectSourceListRow(playing);
    diskDlg.OnBackup();
}

void CMainDlg::OnBackupShortcut() {
    // The calendar follows the recording being backed up at the next tick.
    play.browserRefresh[1] = true;
    BackUpPlayingRecording();
}

void CMainDlg::OnPlaybackPageButton() {
    diskDlg.ShowMode(2);
    PlaceClosePanel();
}

void CMainDlg::OnFileManagerButton() {
    fileManager.RefreshDevice();
    fileManager.Show(true);
    PlaceClosePanel();
}

void CMainDlg::OnGsensorButton() {
    // The panel opens in the window's lower left corner, below the buttons down the left edge and the control bar;
    // in a window too small for that, it goes clear of those controls as a panel the window moves does. That is its
    // own place from then on.
    if (gsensorPanel.IsCreated() && gsensorPanel.visibleState == GsensorPanel::kHidden) {
        const QRect window = Rect();
        const QSize size = gsensorPanel.Rect().size();
        const QRect corner(QPoint(window.left() + kPanelMargin, window.bottom() - size.height() - kPanelMargin), size);
        gsensorPanel.Move(FitPanelInside(corner, window, GuardedControls()));
        layout.movedPanels.erase(&gsensorPanel);
    }
    gsensorPanel.Toggle(-1);
    PlaceClosePanel();
}

void CMainDlg::OnCompassButton() {
    if (compassPanel.IsCreated()) compassPanel.Toggle();
    PlaceClosePanel();
}

QRect FitPanelInside(const QRect& place, const QRect& window, const QRegion& guarded) {
    const auto inside = [](int start, int length, int first, int last) {
        return std::clamp(start, first, std::max(first, last + 1 - length));
    };
    const QRect clamped(QPoint(inside(place.left(), place.width(), window.left(), window.right()),
                               inside(place.top(), place.height(), window.top(), window.bottom())),
                        place.size());
    if (!guarded.intersects(clamped)) return clamped;
    const QRect beside = clamped.translated(guarded.boundingRect().right() + 1 - clamped.left(), 0);
    // At the window's right edge, above the guarded controls that reach into the columns it takes there.
    QRect atRight = clamped.translated(window.right() - clamped.right(), 0);
    const QRect columns(atRight.left(), window.top(), atRight.width(), window.height());
    const QRect under = (guarded & columns).boundingRect();
    if (!under.isEmpty()) atRight.moveBottom(std::min(atRight.bottom(), under.top() - 1));
    for (const QRect& candidate : {beside, atRight}) {
        if (window.contains(candidate) && !guarded.intersects(candidate)) return candidate;
    }
    return clamped;
}

QRegion CMainDlg::GuardedControls() {
    std::vector<const platform::Window*> controls{&videoCtrlPanel.volumeSlider};
    for (int id : {VideoCtrlPanel::kPrevFile, VideoCtrlPanel::kPrevFrame, VideoCtrlPanel::kBackwardPlay,
                   VideoCtrlPanel::kPause, VideoCtrlPanel::kStop, VideoCtrlPanel::kPlay, VideoCtrlPanel::kNextFrame,
                   VideoCtrlPanel::kNextFile, VideoCtrlPanel::kSoundOn, VideoCtrlPanel::kSoundOff,
                   VideoCtrlPanel::kVolumeDown, VideoCtrlPanel::kVolumeUp}) {
        controls.push_back(&videoCtrlPanel.Button(id));
    }
    for (int id : {kConfiguration, kFormat, kGsensor, kCompass}) controls.push_back(&Button(id));
    QRegion guarded;
    for (const platform::Window* control : controls) {
        const QWidget* widget = control->Widget();
        if (widget && widget->isVisible()) guarded += QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    }
    return guarded;
}

QRect CMainDlg::KeptInSight() const {
    QRect strip;
    for (int id : {kClose, kMinimize, kPlayback, kCalendar, kBackup, kSnapShot, kConfiguration, kFormat, kGsensor,
                   kCompass}) {
        strip |= buttons_.at(id).Rect();
    }
    return strip;
}

// The panels are windows of their own: a window that shrinks or moves leaves them where they were. A panel the
// window's change moved goes back to its own place once the window holds that place again; one moved since has a
// new place of its own. A panel inside the window stays where it is, over the controls or not.
void CMainDlg::KeepPanelsInside() {
    const QRect window = Rect();
    const QRegion guarded = GuardedControls();
    platform::Window* const panels[] = {&gsensorPanel, &compassPanel, &calendarPanel};
    for (platform::Window* panel : panels) {
        if (!panel->IsCreated()) continue;
        const QRect place = panel->Rect();
        const auto moved = layout.movedPanels.find(panel);
        const QRect home =
            moved != layout.movedPanels.end() && moved->second.fitted == place ? moved->second.home : place;
        const QRect fitted = window.contains(home) ? home : FitPanelInside(home, window, guarded);
        if (fitted != place) panel->Move(fitted);
        if (fitted == home) {
            layout.movedPanels.erase(panel);
        } else {
            layout.movedPanels[panel] = {home, fitted};
        }
    }
    platform::Dialog* const dialogs[] = {&diskDlg, &fileManager, &filePad, &versionInfo};
    for (platform::Dialog* dialog : dialogs) {
        if (dialog->IsVisible()) dialog->PlaceOverOwner();
    }
}

void CMainDlg::OnCalendarButton() {
    calendarPanel.ToggleShow();
    PlaceClosePanel();
}

void CMainDlg::ShowControlBarSliders(bool show) {
    videoCtrlPanel.positionSlider.Show(show);
    videoCtrlPanel.markBar.Show(show);
}

void CMainDlg::EnableVolumeControls(bool enable) {
    volumeSlider.Enable(enable);
    Button(kVolumePopup).Enable(enable);
}

void CMainDlg::SetPanelSide(bool left) {
    layout.panelSide = left;
    const QRect outer = Rect();
    OnSize(1, outer.width(), outer.height());
    Invalidate();
    PlaceClosePanel();
}

void CMainDlg::DragWindow(QPoint globalPoint) {
    if (draggable) BeginWindowDrag(globalPoint);
}
