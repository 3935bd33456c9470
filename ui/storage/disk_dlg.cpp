/*
 * Wires the dialog once, on construction: control members are bound to their template ids, then
 * RouteCommands ties button commands and list or combo notifications to the handler methods.
 * Progress takes a separate path, in which the position is kept in an atomic and kProgressMessage
 * makes the dialog move its bar to it.
 */
#include "ui/storage/disk_dlg.h"

#include <functional>
#include <utility>

using platform::notify::kClick;
using platform::notify::kColumnClick;
using platform::notify::kDoubleClick;
using platform::notify::kDropDown;
using platform::notify::kItemChanged;
using platform::notify::kRightClick;
using platform::notify::kSelChange;

CDiskDlg::CDiskDlg(platform::Window* parent, SourceDialogOwner& owner) : Dialog(kTemplateId, parent), mainDlg(owner) {
    // Position 0 is a real combo item, so a format that is not offered needs -1 rather than zero.
    formatItems.fill(-1);
    Bind(kRemovableRadio, removableRadio);
    Bind(kBackupFileRadio, backupFileRadio);
    Bind(kLocalDiskRadio, localDiskRadio);
    Bind(kRemovableDriveList, removableDriveCombo);
    Bind(kLocalDiskList, localDiskCombo);
    Bind(kBackupFileEdit, backupFileEdit);
    Bind(kBrowseButton, browseButton);
    Bind(kRecordList, recordingList);
    Bind(kProgressBar, progressBar);
    Bind(kSettingLabel, settingLabel);
    Bind(kFormatCombo, formatCombo);
    Bind(kFileEndTimeCombo, fileEndTimeCombo);
    Bind(kNamingCombo, namingCombo);
    Bind(kDayCombo, dayCombo);
    Bind(kStartPicker, startPicker);
    Bind(kEndPicker, endPicker);
    Bind(kBackupPathButton, backupPathButton);
    Bind(kBackupButton, backupButton);
    for (size_t i = 0; i < audioChecks.size(); ++i) {
        // Index 0 is channel 1. With 36 channels the audio ids run from 2251 to 2286 and the video
        // ids from 2287 to 2322, so the ranges meet without overlapping; more channels would make
        // them collide.
        Bind(kFirstAudioBox + static_cast<int>(i), audioChecks[i]);
        Bind(kFirstVideoBox + static_cast<int>(i), videoChecks[i]);
    }
    RouteCommands();
    HandleMessage(kProgressMessage, [this](uintptr_t, intptr_t) {
        // The position is read when the message is handled, not carried in it, so a message that
        // waited in the queue still shows the newest value.
        progressBar.SetPos(progressPosition.load());
        return 0;
    });
}

void CDiskDlg::RouteCommands() {
    const std::pair<int, std::function<void()>> commands[] = {
        {kRemovableRadio, [this] { OnRadioRemovableStorage(); }},
        {kBackupFileRadio, [this] { OnRadioBackupFile(); }},
        {kLocalDiskRadio, [this] { OnRadioLocalDisk(); }},
        {kBrowseButton, [this] { OnBrowseBackupFile(); }},
        {kSearchButton, [this] { OnSearch(); }},
        {kSnapshotPathButton, [this] { OnSnapshotPath(); }},
        {kBackupPathButton, [this] { OnBackupPath(); }},
        {kBackupButton, [this] { OnBackup(); }},
    };
    for (const auto& [id, command] : commands) HandleCommand(id, command);
    for (int channel = 1; channel <= kChannelBoxes; ++channel) {
        // Channels count from 1, hence the -1 in the id. The channel is captured by value because
        // the handler runs long after the loop variable is gone. The audio boxes get no handler
        // here, as OnVideoCheck sets them.
        HandleCommand(kFirstVideoBox + channel - 1, [this, channel] { OnVideoCheck(channel); });
    }
    HandleNotify(kRemovableDriveList, kDropDown, [this] { OnDropdownRemovableDrive(); });
    HandleNotify(kLocalDiskList, kDropDown, [this] { OnDropdownLocalDisk(); });
    HandleNotify(kRemovableDriveList, kSelChange, [this] { OnSelchangeRemovableDrive(); });
    HandleNotify(kLocalDiskList, kSelChange, [this] { OnSelchangeLocalDisk(); });
    HandleNotify(kFormatCombo, kSelChange, [this] { OnSelchangeFormat(); });
    HandleNotify(kFileEndTimeCombo, kSelChange, [this] { OnFileEndTime(); });
    HandleNotify(kDayCombo, kSelChange, [this] { OnSelectDay(); });
    // The row is asked of the list when the notification is handled, not when the handler is
    // registered.
    HandleNotify(kRecordList, kClick, [this] { OnListClick(recordingList.NotifiedRow()); });
    HandleNotify(kRecordList, kDoubleClick, [this] { OnListDblClick(recordingList.NotifiedRow()); });
    HandleNotify(kRecordList, kRightClick, [this] { OnListRClick(recordingList.NotifiedRow()); });
    HandleNotify(kRecordList, kColumnClick, [this] { OnListColumnClick(recordingList.NotifiedColumn()); });
    HandleNotify(kRecordList, kItemChanged, [this] { OnListItemChanged(); });
}
