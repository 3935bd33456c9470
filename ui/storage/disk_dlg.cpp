#include "ui/storage/disk_dlg.h"

CDiskDlg::CDiskDlg(platform::Window* parent, SourceDialogOwner& sourceOwner) : Dialog(kTemplateId, parent), owner(sourceOwner) {
    Bind(kRemovableRadio, removableRadio);
    Bind(kProgressBar, progressBar);
    Bind(kRemovableDriveList, removableDriveList);
    Bind(kLocalDiskList, localDiskList);
    Bind(kStartPicker, startPicker);
    Bind(kEndPicker, endPicker);
    Bind(kRecordList, recordingList);
}

void CDiskDlg::EnterBackupFileMode() { ShowSourceKind(kBackupFile); }
