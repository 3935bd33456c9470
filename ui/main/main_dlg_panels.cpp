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
    // The panel opens in the window's lower left corner, clear of the buttons down the left edge and of the
    // control bar.
    if (gsensorPanel.IsCreated() && gsensorPanel.visibleState == GsensorPanel::kHidden) {
        const QRect window = Rect();
        const QSize size = gsensorPanel.Rect().size();
        gsensorPanel.Move(QRect(QPoint(window.left() + kPanelMargin, window.bottom() - size.height() - kPanelMargin),
                                size));
    }
    gsensorPanel.Toggle(-1);
    PlaceClosePanel();
}

void CMainDlg::OnCompassButton() {
    if (compassPanel.IsCreated()) compassPanel.Toggle();
    PlaceClosePanel();
}

// The panels are windows of their own: a window that shrinks or moves leaves them where they were.
void CMainDlg::KeepPanelsInside() {
    const QRect window = Rect();
    // A panel larger than the window keeps to its first edge.
    const auto inside = [](int start, int length, int first, int last) {
        return std::clamp(start, first, std::max(first, last + 1 - length));
    };
    platform::Window* const panels[] = {&gsensorPanel, &compassPanel, &calendarPanel};
    for (platform::Window* panel : panels) {
        if (!panel->IsCreated()) continue;
        const QRect place = panel->Rect();
        const QPoint corner(inside(place.left(), place.width(), window.left(), window.right()),
                            inside(place.top(), place.height(), window.top(), window.bottom()));
        if (corner != place.topLeft()) panel->Move(QRect(corner, place.size()));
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
