// The layout handlers and the remaining commands; those not written yet do nothing, so that the window and its
// panels build and run.
#include <QRandomGenerator>

#include "app/app_environment.h"
#include "engine/video/video_ctx.h"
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

}  // namespace

SidePanelWidths SidePanelWidthsFor(int windowWidth) {
    const int bar = windowWidth - 21 < 480 ? windowWidth - 18 : 483;
    return {bar, windowWidth - bar};
}

namespace {

}  // namespace

ChannelRects ChannelWindowGeometry(QSize clientSize, int channelLayout) {
    const int h = (clientSize.height() - 768) / 2;
    const int w = clientSize.width() - 555;
    const int firstHeight = channelLayout == 1 ? 2 * h + 723 : h + 351;
    return {QRect(532, 23, w, firstHeight), QRect(532, h + 395, w, h + 351)};
}

QSize CMainDlg::LayoutSize() const { return sizeWidth != 0 ? QSize(sizeWidth, sizeHeight) : kStartSize; }

void CMainDlg::LayoutChannelWindows() {
    if (engine && channelWindows[0].IsCreated()) engine->SetKeepProportion(displayInProportion == 1);
    const ChannelRects rects = ChannelWindowGeometry(LayoutSize(), channelLayout);
    PlaceDockedChannel(channelWindows[0], rects.first);
    if (channelLayout == 1) {
        channelWindows[1].Show(false);
    } else {
        PlaceDockedChannel(channelWindows[1], rects.second);
    }
    if (engine && displayInProportion == 1) engine->NoteLayoutChanged();
    PlaceToolPanel(ToolPanelX(kLayoutToolPanelOverlap));
    Invalidate();
}

// The second channel gets its place in every layout, so that it is ready when it shows again.
void CMainDlg::Relayout() {
    const ChannelRects rects = ChannelWindowGeometry(LayoutSize(), channelLayout);
    PlaceDockedChannel(channelWindows[0], rects.first);
    PlaceDockedChannel(channelWindows[1], rects.second);
    if (engine && displayInProportion == 1) engine->NoteLayoutChanged();
    PlaceToolPanel(ToolPanelX(kLayoutToolPanelOverlap));
    Invalidate();
}

int CMainDlg::ToolPanelX(int overlap) const {
    return panelSide == 1 ? SidePanelWidthsFor(ClientRect().width()).bar - overlap : 0;
}

// The panels are child windows, so their places are in the window's own coordinates.
void CMainDlg::PlaceToolPanel(int x) {
    if (!ctrlPanel.IsCreated()) return;
    const QRect window = ClientRect();
    const int toolWidth = SidePanelWidthsFor(window.width()).tool;
    const int top = window.height() - 5 + 3 - toolPanelHeight;
    ctrlPanel.Move(QRect(x, top, toolWidth + 4, toolPanelHeight));
    ctrlPanel.Widget()->raise();
    ctrlPanel.SetRegion(QRegion(platform::RectFromEdges(4, 4, toolWidth, toolPanelHeight - 4)));
    ctrlPanel.Invalidate();
}

void CMainDlg::ShowSidePanels() {
    if (!videoCtrlPanel.IsCreated() || !ctrlPanel.IsCreated() || panelsShown == 1) return;
    const QRect window = ClientRect();
    const int height = window.height() - 5;
    const SidePanelWidths widths = SidePanelWidthsFor(window.width());
    panelsShown = 1;
    videoCtrlPanel.Show(true);
    ctrlPanel.Show(true);
    const int barX = panelSide == 1 ? 3 : window.width() - kControlBarPlaceWidth + 3;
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
    if (panelsShown != 1) {
        ShowSidePanels();
        return;
    }
    if (isPlaying == 0 || !videoCtrlPanel.IsCreated() || !ctrlPanel.IsCreated()) return;
    panelsShown = 0;
    const QRect window = ClientRect();
    const int shownWidth = window.width() - 21 >= 480 ? 479 : window.width() - 22;
    videoCtrlPanel.SetRegion(QRegion(platform::RectFromEdges(4, 4, shownWidth, window.height() - 9)));
    videoCtrlPanel.Invalidate();
    platform::SleepMs(1);
    videoCtrlPanel.Show(false);
    ctrlPanel.Show(false);
}

void CMainDlg::OnSize(int /*type*/, int width, int height) {
    if (width == sizeWidth && height == sizeHeight) return;
    sizeWidth = width;
    sizeHeight = height;
    if (firstSize == 1) {
        firstSize = 0;
        Relayout();
        return;
    }
    // Every resize needs a stamp of its own, or an older worker would take the newer resize for its own.
    if (resizeStamp.load() == platform::TickCount()) platform::SleepMs(10);
    resizeStamp.store(platform::TickCount());
    workers.Start([this] { RelayoutDelayThread(); });
}

int CMainDlg::RelayoutDelayThread() {
    const uint32_t stamp = resizeStamp.load();
    for (uint32_t i = 0; i < kRelayoutChecks; ++i) {
        if (!workers.Sleep(kRelayoutCheckMs + i) || resizeStamp.load() != stamp) return 0;
    }
    const uint32_t own = platform::TickCount() - QRandomGenerator::global()->bounded(32768u);
    resizeStamp.store(own);
    if (!workers.Sleep(kRelayoutLastWaitMs)) return 0;
    // The layout itself is the window's own thread's work; a resize that came meanwhile has a worker of its own.
    PostTask([this, own] {
        if (resizeStamp.load() != own) return;
        Relayout();
        resizeStamp.store(0);
    });
    return 1;
}

void CMainDlg::PlaceDockedChannel(CPanelDlg& window, const QRect& rect) {
    if (!window.IsCreated()) return;
    window.dockRect = rect;
    // A full-screen channel window stays where it is; it docks at its new place.
    if (window.fullScreen != 0) return;
    window.Move(rect);
    window.Widget()->raise();
}

int CMainDlg::PlayingRecordIndex() {
    if (!engine) return -1;
    uint32_t shown = 0;
    for (const auto& video : engine->videoCtx) {
        if (!video) continue;
        shown = uint32_t(video->lastFrameIndex.load());
        if (shown != 0) break;
    }
    if (shown == 0) return -1;
    for (int n = int(records.size()) - 1; n >= 0; --n) {
        if (uint32_t(records[size_t(n)].startTime) <= shown) return n;
    }
    return -1;
}

void CMainDlg::SyncSourceListSelection() { SelectSourceListRow(PlayingRecordIndex()); }

void CMainDlg::SelectSourceListRow(int row) {
    if (row == -1) return;
    platform::ListCtrl& list = diskDlg.recordingList;
    for (int i = 0; i < list.GetItemCount(); ++i) {
        list.SetCheck(i, i == row);
        list.SetSelected(i, i == row);
    }
}

intptr_t CMainDlg::OnVolumeSlider() {
    const int level = volumeBar.GetPos();
    if (level == volumeLevel) return 0;
    volumeLevel = level;
    ApplyVolume(VolumeOfLevel(level));
    return 0;
}

void CMainDlg::OnChannelAudio(int channel) {
    if (!engine) return;
    if (channelAudioChecks[size_t(channel)].GetCheck()) {
        volumeLevel = volumeBar.GetPos();
        engine->SetVolume(channel, VolumeOfLevel(volumeLevel));
    } else {
        engine->SetVolume(channel, VolumeOfLevel(0));  // silent, whatever the bar shows
    }
}

void CMainDlg::OnChannel1Audio() { OnChannelAudio(0); }
void CMainDlg::OnChannel2Audio() { OnChannelAudio(1); }

// Only the first file counts, and only a backup file opens.
void CMainDlg::OnDropFiles(const std::vector<std::filesystem::path>& files) {
    if (files.empty() || !diskDlg.OpenBackupFile(files.front().string())) return;
    ShowBackupFileSource();
}

void CMainDlg::OnReopenSource() {
    if (isPlaying != 0) return;
    switch (diskDlg.sourceKind) {
    case CDiskDlg::kRemovableCard:
    case CDiskDlg::kLocalDisk:
        OpenSourcePath(sourcePath);
        break;
    case CDiskDlg::kBackupFile:
        diskDlg.OpenBackupFile(diskDlg.browsedBackupFile);
        break;
    default:
        break;
    }
}

void CMainDlg::OnPassengerMode() {
    WriteConfigString("PassengerMode", ReadConfigInt("Config", "PassengerMode", 0) == 0 ? "1" : "0");
}

// The speed and volume pop-ups are never made, so their buttons only hand the keyboard back.
void CMainDlg::OnSpeedPopupButton() { PlaceClosePanel(); }
void CMainDlg::OnVolumePopupButton() { PlaceClosePanel(); }

void CMainDlg::OnChannelsInOrder() { DockChannelsAt(channelRectA, channelRectB); }
void CMainDlg::OnChannelsSwapped() { DockChannelsAt(channelRectB, channelRectA); }

void CMainDlg::DockChannelsAt(const QRect& first, const QRect& second) {
    const std::array<QRect, 2> places{first, second};
    for (size_t c = 0; c < channelWindows.size(); ++c) {
        if (!channelWindows[c].IsCreated()) continue;
        channelWindows[c].dockRect = places[c];
        channelWindows[c].Dock();
    }
    PlaceClosePanel();
}

// While playing, the clicked recording is sought within the playback; otherwise it is opened.
void CMainDlg::OnRecordListDblClk() {
    mapWindow.RunPendingScript();
    const int row = recordList.FirstSelected();
    if (row < 0 || row >= int(records.size())) return;
    if (isPlaying == 0) {
        OpenRecord(row);
        return;
    }
    const RecordListEntry& entry = records[size_t(row)];
    if (engine) engine->Seek(entry.startTime);
    positionSlider.SetRange(entry.startTime, entry.endTime);
}
void CMainDlg::OnShowListsView() {}
void CMainDlg::OnShowRecordListView() {}
void CMainDlg::ShowListsView() {}
void CMainDlg::ShowRecordListView() {}
void CMainDlg::OnPictureInPicture1() {}
void CMainDlg::OnPictureInPicture2() {}
void CMainDlg::TogglePictureInPicture(int) {}
void CMainDlg::PaintBackground(QPainter&) {}
