/*
 * Sets up the playback and backup dialog and switches it between its two layouts. OnInitDialog has
 * to run first: it fills the naming, format and file-end lists and records which list item stands
 * for which format. ShowMode then prepares the recording list for the wanted mode and hands over
 * to LayoutForMode, which sizes the window and shows the controls that fit. Later picks in the
 * lists update backupFormat and fileEndSeconds, and a picked folder goes both to its edit field
 * and to the configuration.
 */
#include <QWidget>
#include <cstdlib>

#include "app/app_environment.h"
#include "app/controls/player_skin.h"
#include "app/controls/translate.h"
#include "platform/core/threads.h"
#include "platform/qt/user_prompts.h"
#include "ui/storage/disk_dlg.h"

namespace {

// The playback and backup widths end this far right of their last control.
constexpr int kRightMarginPixels = 27;
constexpr int kDefaultFileEndItem = 9;  // 10 minutes
// Clip lengths in the order of the list items. FileEndSecondsOfItem computes the same lengths from
// the item's position, so a change here needs a matching change there.
constexpr int kFileEndMinutes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 25, 30};
constexpr int kShownChannels = 2;
constexpr int kFourChannels = 4;

// Controls that no recorder of ours has: the row captions of channels 9 to 36, the mirror row and the audio
// channel; the mode layouts also hide the G-sensor number, the device mode and the FTP box.
constexpr int kChannelRowsBeyondEight[] = {1083, 1084, 1086, 1087, 1133, 1134, 1135, 1126, 1127, 1131, 1132, 1139, 1091};
constexpr int kHiddenByLayout[] = {2170, 1225, 1140, 1092, 1159};

// Used when the configuration has no BackupPath. With HOME set to /home/user it gives
// /home/user/BlackBox; with HOME unset or empty it gives /BlackBox.
std::string DefaultBackupFolder() {
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "") + "/BlackBox";
}

}  // namespace

// Searches backwards from list item to format code, because the table is indexed by code and holds
// the items. A negative item, as when nothing is chosen, matches no entry and counts as raw, and
// so does an item that is not in the table.
int FormatCodeOfItem(const std::array<int, 10>& formatItems, int item) {
    for (size_t code = 0; code < formatItems.size(); ++code) {
        if (item >= 0 && formatItems[code] == item) return static_cast<int>(code);
    }
    return CDiskDlg::kRawFormat;
}

// The first ten items step by one minute, the later ones by five. Item 9 gives (9 + 1) * 60 = 600
// seconds, item 10 gives (10 - 7) * 300 = 900, and the last, item 13, gives 1800.
int FileEndSecondsOfItem(int item) { return item < 10 ? (item + 1) * 60 : (item - 7) * 300; }

bool CDiskDlg::OnInitDialog() {
    if (QWidget* window = Widget()) window->setWindowIcon(mainDlg.Icon());
    playerskin::Apply(Widget(), Template() ? Template()->fontPoints : 0);
    SetText(TranslateText("Playback"));
    const std::pair<int, const char*> captions[] = {
        {1050, "Removable Storage"}, {1051, "Backup File"},       {1052, "Local Disk"},
        {1153, "Snapshot Path"},     {1570, "Backup"},            {1049, "Browse..."},
        {1115, "Setting"},           {1106, "Front Video"},       {1128, "Backup Format"},
        {1129, "Record Start Time"}, {1130, "Record End Time"},   {1112, "Backup Path"},
        {1139, "Audio Channel"},     {2168, "All Day Backup"},    {1113, "Backup"},
        {1102, "Search"},            {1223, "Backup Audio"},      {1224, "Backup Video"},
        {1085, "Channel"},           {1082, "\uFF11\u3000\uFF12"},
    };
    for (const auto& [id, text] : captions) Item(id).SetText(TranslateText(text));
    settingLabel.SetText(TranslateText("Setting"));

    const std::string backupFolder = GetConfigString("Config", "BackupPath", DefaultBackupFolder());
    const std::string snapshotFolder = GetConfigString("Config", "SnapshotPath", "Snapshot/");
    Item(kBackupFolderEdit).SetText(QString::fromStdString(ProgramFolderPath(backupFolder)));
    Item(kSnapshotPathEdit).SetText(QString::fromStdString(ProgramFolderPath(snapshotFolder)));

    namingCombo.AddString(TranslateText("Backup Name by Record Time"));
    namingCombo.AddString(TranslateText("Backup Name by Backup Time"));
    namingCombo.SetCurSel(0);
    // The position AddString returns is kept under the format's code, so that FormatCodeOfItem can
    // turn the chosen item back into a format without relying on the order of the list.
    formatItems[kRawFormat] = formatCombo.AddString(TranslateText("RAW Backup File(*.sd)"));
    formatItems[kAviFormat] = formatCombo.AddString(TranslateText("AVI Backup File(*.avi)"));
    formatItems[kMp4Format] = formatCombo.AddString(TranslateText("MP4 Backup File(*.mp4)"));
    formatCombo.SetCurSel(0);

    SetupChannelChecks();
    progressBar.SetRange(0, 100);
    SetUpRecordingList();
    settingLabel.SetFontName("Arial").SetFontSize(13).SetTextColor(Qt::white).SetTransparent(1).SetFontBold(1);

    CheckRadioButton(kRemovableRadio, kLocalDiskRadio, kRemovableRadio);
    sourceKind = kRemovableCard;
    // The removable list takes the whole source area: the local-disk choice is never offered.
    removableDriveCombo.Enable(true);
    localDiskRadio.Show(false);
    localDiskCombo.Show(false);
    Item(1151).Show(false);

    // Items are added in table order, since OnFileEndTime later works from the item number alone.
    for (size_t i = 0; i < std::size(kFileEndMinutes); ++i) {
        const int minutes = kFileEndMinutes[i];
        const std::string text = std::to_string(minutes) + (minutes == 1 ? " Minute" : " Minutes");
        fileEndTimeCombo.AddString(TranslateText(text.c_str()));
    }
    // Only the user's own pick changes the clip length; until then it stays 600 seconds.
    fileEndTimeCombo.SetCurSel(ReadConfigInt("Config", "DefaultFileEndTime", kDefaultFileEndItem));
    fileEndSeconds = 600;

    // Search stays hidden unless the configuration sets ShowSearch to something other than 0.
    Item(kSearchButton).Show(ReadConfigInt("Config", "ShowSearch", 0) != 0);
    startPicker.SetFormat("yyyy-MM-dd HH:mm:ss");
    endPicker.SetFormat("yyyy-MM-dd HH:mm:ss");
    // The audio boxes have consecutive control numbers, so channel 1 is kFirstAudioBox itself and
    // channel 4 is three above it.
    for (int channel = 1; channel <= kFourChannels; ++channel) {
        const std::string caption = "CH" + std::to_string(channel);
        Item(kFirstAudioBox + channel - 1).SetText(TranslateText(caption.c_str()));
    }
    Item(kSnapshotPathButton).SetText(TranslateText("Snapshot Path"));
    Item(1118).Show(false);
    Item(1119).Show(false);
    return true;
}

// A running copy keeps the dialog open: the cancel is dropped, not postponed, and the user has to
// cancel again once the copy is over.
void CDiskDlg::OnCancel() {
    if (!CopyBusy()) Dialog::OnCancel();
}

void CDiskDlg::SetupChannelChecks() {
    for (size_t i = 0; i < audioChecks.size(); ++i) {
        // Boxes that are hidden below are ticked as well, so a channel without a visible box still
        // reads as chosen.
        audioChecks[i].SetCheck(true);
        videoChecks[i].SetCheck(true);
        audioChecks[i].Show(i < kShownChannels);
        videoChecks[i].Show(i < kShownChannels);
    }
    if (ReadConfigInt("Config", "only4channel", 0) != 0 || mainDlg.ChannelLayout() == kFourChannels) {
        for (size_t i = kFourChannels; i < audioChecks.size(); ++i) {
            audioChecks[i].Show(false);
            videoChecks[i].Show(false);
        }
        Item(kChannelNumbers).SetText(TranslateText("\uFF11\u3000\uFF12\u3000\uFF13\u3000\uFF14"));
    }
    Item(kFileEndTimeText).SetText(TranslateText("File End Time"));
}

// Asking for the mode that is already on screen closes the dialog, so one button can open and
// close it. Mode 1 is backup, with check boxes and multiple selection in the list; any other value
// gives the playback layout, without them and with the marks cleared.
void CDiskDlg::ShowMode(int newMode) {
    if (newMode == mode && IsVisible()) {
        Show(false);
        return;
    }
    mode = newMode;
    if (newMode == 1) {
        // The flag is up only while the list changes its selection style and gains check boxes. It
        // has to be lowered again before the layout, or it would stay set after the dialog is
        // shown.
        suppressListNotify = true;
        recordingList.SetMultipleSelection(true);
        recordingList.SetCheckBoxes(true);
        platform::SleepMs(1);
        suppressListNotify = false;
        LayoutForMode(TranslateText("Backup"), kBackupButton);
        return;
    }
    // The title speaks of opening a file only if the main window shows its open-file button and a
    // backup file is the current source.
    const bool opensFiles = mainDlg.OpenFileButtonShown() && sourceKind == kBackupFile;
    recordingList.SetCheckBoxes(false);
    recordingList.SetMultipleSelection(false);
    ClearMarks();
    LayoutForMode(TranslateText(opensFiles ? "Open an existing file" : "Playback"), kRecordList);
}

// The key control is the last one that should remain visible at the right; whatever lies further
// right is cut off by the window width. Optional controls are all hidden first and the file-end
// pair is shown again at the end if the format needs it, so nothing is left over from the previous
// mode.
void CDiskDlg::LayoutForMode(const QString& title, int keyControl) {
    SetText(title);
    const QRect key = Item(keyControl).Rect();
    for (int id : kHiddenByLayout) Item(id).Show(false);
    Item(kFileEndTimeText).Show(false);
    fileEndTimeCombo.Show(false);
    HideChannelControls();
    if (QWidget* window = Widget(); window && Template()) {
        const QSize full = Template()->ToPixels(QRect(QPoint(0, 0), Template()->size)).size();
        // QRect::right() is the last pixel inside the control, hence the + 1. A control at 400
        // that is 100 wide has right() 499, and the window becomes 499 + 1 + 27 = 527 wide. The
        // height is the template's full height in both modes.
        window->resize(key.right() + 1 + kRightMarginPixels, full.height());
    }
    Show(true);
    // Opened again while it shows, it comes to the front too: the main window's panels are windows of their own.
    Raise();
    const int code = FormatCodeOfItem(formatItems, formatCombo.GetCurSel());
    if (code == kAviFormat || code == kMp4Format) {
        Item(kFileEndTimeText).Show(true);
        fileEndTimeCombo.Show(true);
    }
}

// Only AVI and MP4 are cut into clips, so the file-end list appears for them alone. LayoutForMode
// applies the same rule when the dialog is shown, but backupFormat is stored here.
void CDiskDlg::OnSelchangeFormat() {
    backupFormat = FormatCodeOfItem(formatItems, formatCombo.GetCurSel());
    const bool clip = backupFormat != kRawFormat;
    Item(kFileEndTimeText).Show(clip);
    fileEndTimeCombo.Show(clip);
    // A raw backup copies every channel.
    for (size_t i = 0; i < audioChecks.size(); ++i) {
        // Audio can be switched only for a channel whose video is ticked, and not at all for a raw
        // backup.
        audioChecks[i].Enable(clip && videoChecks[i].GetCheck());
        videoChecks[i].Enable(clip);
    }
}

void CDiskDlg::OnFileEndTime() {
    const int item = fileEndTimeCombo.GetCurSel();
    // With nothing chosen the item is negative and the earlier clip length stays in force.
    if (item >= 0) fileEndSeconds = FileEndSecondsOfItem(item);
}

namespace {

// Shared by both path buttons. A cancelled or empty choice leaves the edit field and the
// configuration as they were; otherwise both get the same text, so the folder shown is also the
// one read at the next start.
void PickFolderInto(CDiskDlg& dialog, int editId, const char* configKey) {
    const auto folder = platform::Prompts().PickFolder(dialog.Widget(), TranslateText("Selete a folder..."));
    if (!folder || folder->empty()) return;
    dialog.Item(editId).SetText(QString::fromStdString(folder->string()));
    WriteConfigString(configKey, folder->string());
}

}  // namespace

void CDiskDlg::OnSnapshotPath() { PickFolderInto(*this, kSnapshotPathEdit, "SnapshotPath"); }

void CDiskDlg::OnBackupPath() { PickFolderInto(*this, kBackupFolderEdit, "BackupPath"); }

void CDiskDlg::HideChannelControls() {
    // Box numbers run on from channel 1, so channel 9 is the first box plus 8. The row captions
    // have scattered numbers and need the table.
    for (int channel = 9; channel <= kChannelBoxes; ++channel) {
        Item(kFirstAudioBox + channel - 1).Show(false);
        Item(kFirstVideoBox + channel - 1).Show(false);
    }
    for (int id : kChannelRowsBeyondEight) Item(id).Show(false);
}

void CDiskDlg::EnterBackupFileMode() { ShowSourceKind(kBackupFile); }
