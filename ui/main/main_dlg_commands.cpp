// The main window's remaining commands: the record list, the sound check boxes, dropped files, reopening the
// source and passenger mode; those not written yet do nothing, so that the window and its panels build and run.
#include "app/app_environment.h"
#include "ui/main/main_dlg.h"

int CMainDlg::PlayingRecordIndex() {
    if (!engine) return -1;
    const uint32_t shown = uint32_t(engine->ShownPictureTime());
    if (shown == 0) return -1;
    for (int n = int(records.size()) - 1; n >= 0; --n) {
        if (uint32_t(records[size_t(n)].startTime) <= shown) return n;
    }
    return -1;
}

void CMainDlg::SyncSourceListSelection() { SelectSourceListRow(PlayingRecordIndex()); }

// The list's change handler stays out while the rows change: it would apply the user's last toggle again,
// checking a row beside the playing one or unchecking the playing row; the toggle is forgotten too.
void CMainDlg::SelectSourceListRow(int row) {
    diskDlg.suppressListNotify = 1;
    diskDlg.toggledRow = 0;
    platform::ListCtrl& list = diskDlg.recordingList;
    for (int i = 0; row != -1 && i < list.GetItemCount(); ++i) {
        list.SetCheck(i, i == row);
        list.SetSelected(i, i == row);
    }
    diskDlg.suppressListNotify = 0;
}

intptr_t CMainDlg::OnVolumeSlider() {
    const int level = volumeBar.GetPos();
    if (level == sound.volumeLevel) return 0;
    sound.volumeLevel = level;
    ApplyVolume(VolumeOfLevel(level));
    return 0;
}

void CMainDlg::OnChannelAudio(int channel) {
    if (!engine) return;
    if (channelAudioChecks[size_t(channel)].GetCheck()) {
        sound.volumeLevel = volumeBar.GetPos();
        engine->SetVolume(channel, VolumeOfLevel(sound.volumeLevel));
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
    if (play.isPlaying) return;
    switch (diskDlg.sourceKind) {
    case CDiskDlg::kRemovableCard:
    case CDiskDlg::kLocalDisk:
        OpenSourcePath(card.sourcePath);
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

// While playing, the clicked recording is sought within the playback (paused, its first picture shows); otherwise
// it is opened.
void CMainDlg::OnRecordListDblClk() {
    mapWindow.RunPendingScript();
    const int row = recordList.FirstSelected();
    if (row < 0 || row >= int(records.size())) return;
    if (!play.isPlaying) {
        OpenRecord(row);
        return;
    }
    const RecordListEntry& entry = records[size_t(row)];
    SeekAndShow(entry.startTime);
    positionSlider.SetRange(entry.startTime, entry.endTime);
}

// The two view buttons stand for each other: each offers the view the other shows.
void CMainDlg::OnShowListsView() {
    Button(kRecordListView).Show(true);
    Button(kListsView).Show(false);
    layout.speedReadoutHidden = false;
    speedDisplay.Show(true);
    ShowListsView();
    SetMapPanelButtons(true);
    PlaceClosePanel();
}

void CMainDlg::OnShowRecordListView() {
    Button(kRecordListView).Show(false);
    Button(kListsView).Show(true);
    speedDisplay.Show(false);
    layout.speedReadoutHidden = true;
    ShowRecordListView();
    SetMapPanelButtons(false);
    PlaceClosePanel();
}

void CMainDlg::SetMapPanelButtons(bool enable) {
    Button(kMapPanelButtonA).Enable(enable);
    Button(kMapPanelButtonB).Enable(enable);
    Button(kMapPanelButtonA).Show(true);
    Button(kMapPanelButtonB).Show(false);
}

void CMainDlg::OnPictureInPicture1() {
    if (play.isPlaying) TogglePictureInPicture(0);
    PlaceClosePanel();
}

void CMainDlg::OnPictureInPicture2() {
    if (play.isPlaying) TogglePictureInPicture(1);
    PlaceClosePanel();
}

