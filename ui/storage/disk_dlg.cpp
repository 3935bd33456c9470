#include "ui/storage/disk_dlg.h"

CDiskDlg::CDiskDlg(platform::Window* parent, SourceDialogOwner& sourceOwner) : Dialog(kTemplateId, parent), owner(sourceOwner) {
    Bind(kProgressBar, progressBar);
}

void CDiskDlg::EnterBackupFileMode() {
    progressBar.SetPos(0);
    CheckRadioButton(kRemovableRadio, kLocalDiskRadio, kBackupFileRadio);
    sourceKind = kBackupFile;
    Item(kRemovableDriveList).Enable(false);
    Item(kLocalDiskList).Enable(false);
    Item(kBackupFileEdit).Enable(true);
    Item(kBrowseButton).Enable(true);
}
