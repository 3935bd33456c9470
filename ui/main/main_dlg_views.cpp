#include <QGuiApplication>
#include <QScreen>

#include "app/app_environment.h"
#include "ui/main/main_dlg.h"

using platform::RectFromEdges;

namespace {

constexpr int kNormalView = 6;
constexpr int kQuarterViewMode = 5;
constexpr int kFullScreenBackground = 2201;
constexpr QSize kNormalViewSize(1920, 1080);
const QRect kNormalChannelRects[2] = {RectFromEdges(514, 326, 1167, 687), RectFromEdges(1179, 326, 1832, 687)};
const QRect kNormalMapRect = RectFromEdges(1179, 700, 1832, 1061);

// The main window's own controls that the full-screen modes hide and the normal view shows again. The view
// buttons (2172, 2188 to 2190) are not among them: the skin keeps those hidden in every view.
constexpr int kViewModeControls[] = {1000, 1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028, 1029, 1030,
                                     1033, 1034, 1045, 1047, 1099, 1140, 1225, 1226, 1501, 1502, 1503, 1504,
                                     1601, 2164};
// Repainted after every change of view.
constexpr int kRepaintedAfterViewChange[] = {1045, 1046, 1047, 1575, 246, 1140};

bool IsFullScreenMode(int mode) { return mode >= 1 && mode <= kQuarterViewMode; }

QSize ScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

// The channel windows' places in a full-screen mode on a screen of that size; an empty place for a channel the
// mode does not show.
std::array<QRect, 2> FullScreenChannelRects(int mode, QSize screen) {
    const int w = screen.width();
    const int h = screen.height();
    switch (mode) {
    case 1: return {QRect(0, 0, w, h), QRect()};
    case 2: return {QRect(), QRect(0, 0, w, h)};
    case kQuarterViewMode: return {RectFromEdges(0, 0, w / 2, h / 2), RectFromEdges(w / 2, 0, w, h / 2)};
    default: return {QRect(), QRect()};
    }
}

}  // namespace

void CMainDlg::SetViewMode(int mode) {
    PrepareViewMode(mode);
    for (CPanelDlg& window : channelWindows) {
        if (window.fullScreen) window.ToggleFullScreen();
    }
    std::array<QRect, 2> rects;
    if (IsFullScreenMode(mode) && play.isPlaying) {
        SetBackground(kFullScreenBackground);
        const QSize screen = ScreenSize();
        Move(QRect(QPoint(0, 0), screen));
        videoCtrlPanel.Show(true);
        rects = FullScreenChannelRects(mode, screen);
        if (!play.mapReplayMode) {
            for (CPanelDlg& window : channelWindows) window.Invalidate();
        }
    } else {
        Move(QRect(QPoint(0, 0), kNormalViewSize));
        videoCtrlPanel.Show(false);
        rects = ComputeChannelRects();
    }
    for (size_t c = 0; c < channelWindows.size(); ++c) {
        CPanelDlg& window = channelWindows[c];
        window.Move(rects[c]);
        window.dockRect = rects[c];
        window.Show(true);
        window.Enable(mode == kNormalView);
        // Modes 1 to 4 show one channel alone, or (3 and 4) one that this player has no window for.
        if (mode >= 1 && mode <= 4 && static_cast<int>(c) + 1 != mode) window.Show(false);
    }
    layout.presenceDelay.store(false);
    ChannelPresenceThread();
    for (int id : kRepaintedAfterViewChange) Item(id).Invalidate();
}

void CMainDlg::PrepareViewMode(int mode) {
    if (!play.isPlaying && mode != kNormalView) return;
    if (engine) {
        // The queues are not emptied here: the seek below has the reader do it on its own thread.
        if (mode == kNormalView) {
            for (int c = 0; c < engine::kEngineChannels; ++c) engine->SetSoloChannel(c, false);
        } else if (mode >= 1 && mode <= engine::kEngineChannels) {
            engine->SetSoloChannel(mode - 1, true);
        }
        engine->Seek(engine->PresentTime());
    }
    const bool normal = mode == kNormalView;
    for (int id : kViewModeControls) Item(id).Show(normal);
    recordList.Show(false);
}

std::array<QRect, 2> CMainDlg::ComputeChannelRects() {
    mapWindow.placement = kNormalMapRect;
    SetBackground(skin.normalViewBackground);
    if (!play.mapReplayMode) {
        for (CPanelDlg& window : channelWindows) window.Invalidate();
    }
    return {kNormalChannelRects[0], kNormalChannelRects[1]};
}

void CMainDlg::OnSingleChannelMode() {
    for (CPanelDlg& window : channelWindows) window.Show(false);
    layout.singleChannelState = layout.singleChannelState == 1 ? 2 : layout.singleChannelState == 2 ? 3 : 1;
    // The seek starts from the channel that was on screen before the change.
    if (engine) engine->Seek(engine->PresentTime(layout.singleChannelState == 3 ? 1 : 0));
    channelWindows[0].Show(layout.singleChannelState != 2);
    channelWindows[1].Show(layout.singleChannelState != 1);
}

void CMainDlg::ChannelPresenceThread() {
    if (!layout.presenceDelay.load()) {
        CheckChannelPresence();
        return;
    }
    // A check that already waits keeps its time.
    if (!TimerInterval(kPresenceTimerId)) SetTimer(kPresenceTimerId, kPresenceDelayMs);
}

void CMainDlg::OnPresenceTimer() {
    KillTimer(kPresenceTimerId);
    CheckChannelPresence();
    if (layout.presenceDelay.load()) {
        layout.presenceDelay.store(false);
        CheckChannelPresence();
    }
}

void CMainDlg::CheckChannelPresence() {
    play.nextRecordGuard.store(false);
    if (!engine) return;
    int withoutPictures = 0;
    for (int c = 0; play.isPlaying && c < engine::kEngineChannels; ++c) {
        CPanelDlg& window = channelWindows[static_cast<size_t>(c)];
        if (!engine->ChannelShowsPicture(c)) {
            window.Show(false);
            ++withoutPictures;
            if (c == 1 && layout.channelLayout != 1) SetChannelLayout(1);
            continue;
        }
        if (c == 1 && layout.channelLayout != 2) SetChannelLayout(2);
        if (!play.mapReplayMode) window.Show(true);
    }
    layout.presenceRecheck.store(withoutPictures > 0);
}

void CMainDlg::SetChannelLayout(int channels) {
    layout.channelLayout = channels;
    WriteConfigString("NowChn", std::to_string(channels));
    LayoutChannelWindows();
}

void CMainDlg::OnLButtonDblClk(QPoint) { OnFullScreen(); }

void CMainDlg::OnQueryOpen() { layout.presenceDelay.store(false); }
