// The layout handlers and the remaining commands; those not written yet do nothing, so that the window and its
// panels build and run.
#include "engine/video/video_ctx.h"
#include "ui/main/main_dlg.h"

ChannelRects ChannelWindowGeometry(QSize clientSize, int channelLayout) {
    const int h = (clientSize.height() - 768) / 2;
    const int w = clientSize.width() - 555;
    const int firstHeight = channelLayout == 1 ? 2 * h + 723 : h + 351;
    return {QRect(532, 23, w, firstHeight), QRect(532, h + 395, w, h + 351)};
}

void CMainDlg::LayoutChannelWindows() {
    // Before the first size is known the window is laid out for the size it has.
    const QSize size = sizeWidth != 0 ? QSize(sizeWidth, sizeHeight) : ClientRect().size();
    const ChannelRects rects = ChannelWindowGeometry(size, channelLayout);
    PlaceDockedChannel(channelWindows[0], rects.first);
    if (channelLayout == 1) {
        channelWindows[1].Show(false);
    } else {
        PlaceDockedChannel(channelWindows[1], rects.second);
    }
    Invalidate();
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

intptr_t CMainDlg::OnVolumeSlider() { return 0; }
void CMainDlg::OnDropFiles(const std::vector<std::filesystem::path>&) {}
void CMainDlg::OnMenuButton() {}
void CMainDlg::ShowSidePanels() {}
void CMainDlg::OnBackupShortcut() {}
void CMainDlg::OnShowListsView() {}
void CMainDlg::OnShowRecordListView() {}
void CMainDlg::ShowListsView() {}
void CMainDlg::ShowRecordListView() {}
void CMainDlg::ToggleListAndMap() {}
void CMainDlg::OnWiFiSettings() {}
void CMainDlg::OnReopenSource() {}
void CMainDlg::OnPassengerMode() {}
void CMainDlg::OnSpeedPopupButton() {}
void CMainDlg::OnVolumePopupButton() {}
void CMainDlg::OnChannelsInOrder() {}
void CMainDlg::OnChannelsSwapped() {}
void CMainDlg::OnPictureInPicture1() {}
void CMainDlg::OnPictureInPicture2() {}
void CMainDlg::TogglePictureInPicture(int) {}
void CMainDlg::OnRecordListDblClk() {}
void CMainDlg::OnChannel1Audio() {}
void CMainDlg::OnChannel2Audio() {}
void CMainDlg::OnPlaybackPageButton() {}
void CMainDlg::OnMapButton() {}
void CMainDlg::OnFileManagerButton() {}
void CMainDlg::OnMapKeyImport() {}
void CMainDlg::OnSize(int, int, int) {}
void CMainDlg::Relayout() {}
void CMainDlg::PaintBackground(QPainter&) {}
void CMainDlg::RelayoutDelayThread() {}
