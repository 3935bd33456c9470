// Not written yet: the layout handlers and the remaining commands. The operations below do nothing, so that the window and its panels build and run.
#include "ui/main/main_dlg.h"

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
int CMainDlg::PlayingRecordIndex() { return -1; }
void CMainDlg::SyncSourceListSelection() {}
void CMainDlg::Relayout() {}
void CMainDlg::LayoutChannelWindows() {}
void CMainDlg::PaintBackground(QPainter&) {}
void CMainDlg::RelayoutDelayThread() {}
