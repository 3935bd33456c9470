// Not written yet: the layout handlers and the remaining commands. The operations below do nothing, so that the window and its panels build and run.
#include "engine/video/video_ctx.h"
#include "ui/main/main_dlg.h"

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
void CMainDlg::LayoutChannelWindows() {}
void CMainDlg::PaintBackground(QPainter&) {}
void CMainDlg::RelayoutDelayThread() {}
