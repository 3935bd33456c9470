// The window's layout: the channel windows, the side panels and the tool panel for the window's size, the
// delayed relayout after a resize, and docking.
#include <QRandomGenerator>

#include "ui/main/main_dlg.h"

namespace {

// A resize waits this long for the next one before the window is laid out: ten checks 50 to 59 ms apart, then
// one last wait under a stamp of its own.
constexpr int kRelayoutChecks = 10;
constexpr uint32_t kRelayoutCheckMs = 50;
constexpr uint32_t kRelayoutLastWaitMs = 60;
// The size the window is laid out for before it has been given one.
constexpr QSize kStartSize(1024, 768);
// The control bar's place on the right is reckoned from this width, whatever width it is given.
constexpr int kControlBarPlaceWidth = 480;
// The layouts slide the tool panel this far under a control bar on the left.
constexpr int kLayoutToolPanelOverlap = 6;
constexpr QSize kMinTrackSize(1038, 782);
// The inset channel of the picture in picture: its size, and its place from the client area's top right corner.
constexpr QSize kInsetSize(390, 213);
constexpr int kInsetFromRight = 420;
constexpr int kInsetTop = 30;

}  // namespace

SidePanelWidths SidePanelWidthsFor(int windowWidth) {
    const int bar = windowWidth - 21 < 480 ? windowWidth - 18 : 483;
    return {bar, windowWidth - bar};
}

ChannelRects ChannelWindowGeometry(QSize clientSize, int channelLayout) {
    const int h = (clientSize.height() - 768) / 2;
    const int w = clientSize.width() - 555;
    const int firstHeight = channelLayout == 1 ? 2 * h + 723 : h + 351;
    return {QRect(532, 23, w, firstHeight), QRect(532, h + 395, w, h + 351)};
}

QSize CMainDlg::LayoutSize() const { return layout.sizeWidth != 0 ? QSize(layout.sizeWidth, layout.sizeHeight) : kStartSize; }

void CMainDlg::LayoutChannelWindows() {
    if (engine && channelWindows[0].IsCreated()) engine->SetKeepProportion(layout.displayInProportion);
    const ChannelRects rects = ChannelWindowGeometry(LayoutSize(), layout.channelLayout);
    PlaceDockedChannel(channelWindows[0], rects.first);
    if (layout.channelLayout == 1) {
        channelWindows[1].Show(false);
    } else {
        PlaceDockedChannel(channelWindows[1], rects.second);
    }
    FinishChannelLayout();
}

// The second channel gets its place in every layout, so that it is ready when it shows again.
void CMainDlg::Relayout() {
    const ChannelRects rects = ChannelWindowGeometry(LayoutSize(), layout.channelLayout);
    PlaceDockedChannel(channelWindows[0], rects.first);
    PlaceDockedChannel(channelWindows[1], rects.second);
    FinishChannelLayout();
}

// The channel windows came to the top where they were placed; the record browser, shown over the second channel,
// goes back over them.
void CMainDlg::FinishChannelLayout() {
    if (engine && layout.displayInProportion) engine->NoteLayoutChanged();
    RaiseBrowser();
    PlaceToolPanel(ToolPanelX(kLayoutToolPanelOverlap));
    Invalidate();
}

int CMainDlg::ToolPanelX(int overlap) const {
    return layout.panelSide ? SidePanelWidthsFor(ClientRect().width()).bar - overlap : 0;
}

// The panels are child windows, so their places are in the window's own coordinates.
void CMainDlg::PlaceToolPanel(int x) {
    if (!ctrlPanel.IsCreated()) return;
    const QRect window = ClientRect();
    const int toolWidth = SidePanelWidthsFor(window.width()).tool;
    const int top = window.height() - 5 + 3 - layout.toolPanelHeight;
    ctrlPanel.Move(QRect(x, top, toolWidth + 4, layout.toolPanelHeight));
    ctrlPanel.Widget()->raise();
    ctrlPanel.SetRegion(QRegion(platform::RectFromEdges(4, 4, toolWidth, layout.toolPanelHeight - 4)));
    ctrlPanel.Invalidate();
}

void CMainDlg::ShowSidePanels() {
    if (!videoCtrlPanel.IsCreated() || !ctrlPanel.IsCreated() || layout.panelsShown) return;
    const QRect window = ClientRect();
    const int height = window.height() - 5;
    const SidePanelWidths widths = SidePanelWidthsFor(window.width());
    layout.panelsShown = true;
    videoCtrlPanel.Show(true);
    ctrlPanel.Show(true);
    const int barX = layout.panelSide ? 3 : window.width() - kControlBarPlaceWidth + 3;
    videoCtrlPanel.Move(QRect(barX, 3, widths.bar, height));
    videoCtrlPanel.Widget()->raise();
    videoCtrlPanel.SetRegion(QRegion(platform::RectFromEdges(4, 4, widths.bar - 4, height - 4)));
    videoCtrlPanel.Invalidate();
    platform::SleepMs(10);
    PlaceToolPanel(ToolPanelX(0));
    KeepMapAboveToolPanel();
    PlaceClosePanel();
}

// A second press hides the panels again, but only while something plays.
void CMainDlg::OnMenuButton() {
    if (!layout.panelsShown) {
        ShowSidePanels();
        return;
    }
    if (!play.isPlaying || !videoCtrlPanel.IsCreated() || !ctrlPanel.IsCreated()) return;
    layout.panelsShown = false;
    const QRect window = ClientRect();
    const int shownWidth = window.width() - 21 >= 480 ? 479 : window.width() - 22;
    videoCtrlPanel.SetRegion(QRegion(platform::RectFromEdges(4, 4, shownWidth, window.height() - 9)));
    videoCtrlPanel.Invalidate();
    platform::SleepMs(1);
    videoCtrlPanel.Show(false);
    ctrlPanel.Show(false);
}

void CMainDlg::OnSize(int /*type*/, int width, int height) {
    if (width == layout.sizeWidth && height == layout.sizeHeight) return;
    layout.sizeWidth = width;
    layout.sizeHeight = height;
    if (layout.firstSize) {
        layout.firstSize = false;
        Relayout();
        return;
    }
    // Every resize needs a stamp of its own, or an older worker would take the newer resize for its own.
    if (layout.resizeStamp.load() == platform::TickCount()) platform::SleepMs(10);
    layout.resizeStamp.store(platform::TickCount());
    workers.Start([this] { RelayoutDelayThread(); });
}

int CMainDlg::RelayoutDelayThread() {
    const uint32_t stamp = layout.resizeStamp.load();
    for (uint32_t i = 0; i < kRelayoutChecks; ++i) {
        if (!workers.Sleep(kRelayoutCheckMs + i) || layout.resizeStamp.load() != stamp) return 0;
    }
    const uint32_t own = platform::TickCount() - QRandomGenerator::global()->bounded(32768u);
    layout.resizeStamp.store(own);
    if (!workers.Sleep(kRelayoutLastWaitMs)) return 0;
    // The layout itself is the window's own thread's work; a resize that came meanwhile has a worker of its own.
    PostTask([this, own] {
        if (layout.resizeStamp.load() != own) return;
        Relayout();
        layout.resizeStamp.store(0);
    });
    return 1;
}

void CMainDlg::PlaceDockedChannel(CPanelDlg& window, const QRect& rect) {
    if (!window.IsCreated()) return;
    window.dockRect = rect;
    // A full-screen channel window stays where it is; it docks at its new place.
    if (window.fullScreen) return;
    window.Move(rect);
    window.Widget()->raise();
}

void CMainDlg::OnChannelsInOrder() { DockChannelsAt(skin.channelRectA, skin.channelRectB); }
void CMainDlg::OnChannelsSwapped() { DockChannelsAt(skin.channelRectB, skin.channelRectA); }

void CMainDlg::DockChannelsAt(const QRect& first, const QRect& second) {
    const std::array<QRect, 2> places{first, second};
    for (size_t c = 0; c < channelWindows.size(); ++c) {
        if (!channelWindows[c].IsCreated()) continue;
        channelWindows[c].dockRect = places[c];
        channelWindows[c].Dock();
    }
    PlaceClosePanel();
}

void CMainDlg::OnGetMinMaxInfo(platform::MinMaxInfo& info) { info.minTrackSize = kMinTrackSize; }

// The channel windows normally cover their pictures; these show where a window is hidden.
void CMainDlg::PaintBackground(QPainter& painter) {
    const ChannelRects rects = ChannelWindowGeometry(LayoutSize(), layout.channelLayout);
    painter.drawImage(rects.first, skin.channelPictures[0]);
    if (layout.channelLayout == 1) {
        channelWindows[1].Show(false);
    } else {
        painter.drawImage(rects.second, skin.channelPictures[1]);
    }
    painter.drawImage(skin.mapArea.topLeft(), skin.mapPicture);
    // The sliders and the speed read-out are child widgets, which paint over this painting after it anyway.
}

void CMainDlg::TogglePictureInPicture(int channel) {
    if (layout.pictureInPicture != -1) {
        RestoreFromPictureInPicture();
    } else {
        EnlargeChannel(channel);
    }
}

// The enlarged channel goes to the bottom of the z-order, so that the panels and the picture-in-picture buttons
// stay over it; the inset goes to the top.
void CMainDlg::EnlargeChannel(int channel) {
    for (platform::Window* control : Controls()) {
        const int id = control->ControlId();
        if (id == kPictureInPicture1 || id == kPictureInPicture2 || !control->IsVisible()) continue;
        control->Show(false);
        layout.hiddenForPicture.push_back(control);
    }
    const QRect client = ClientRect();
    CPanelDlg& enlarged = channelWindows[size_t(channel)];
    CPanelDlg& inset = channelWindows[size_t(1 - channel)];
    for (CPanelDlg* window : {&enlarged, &inset}) {
        if (window->fullScreen) window->Dock();
    }
    enlarged.Move(client);
    enlarged.Lower();
    inset.Move(QRect(QPoint(client.width() - kInsetFromRight, kInsetTop), kInsetSize));
    inset.Raise();
    if (engine && layout.displayInProportion) engine->NoteLayoutChanged();
    layout.pictureInPicture = channel;
}

void CMainDlg::RestoreFromPictureInPicture() {
    for (platform::Window* control : layout.hiddenForPicture) control->Show(true);
    layout.hiddenForPicture.clear();
    layout.pictureInPicture = -1;
    // Back under the window's controls, so that a record browser shown over the second channel stays in sight.
    for (CPanelDlg& window : channelWindows) {
        window.Move(window.dockRect);
        window.Lower();
    }
    if (engine && layout.displayInProportion) engine->NoteLayoutChanged();
}
