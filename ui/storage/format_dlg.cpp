/*
 * Sets up the format and restore dialog, keeps its list of removable drives and shows the chosen
 * card's endurance. Dropping the list down reads the disks into disks and drives and disables both
 * commands. Choosing an entry turns it into a root text, which enables them again and decides what
 * the label line and the endurance display show. The endurance goes from the card's key database
 * through EnduranceValue and EnduranceText to a gauge, a text or nothing.
 */
#include "ui/storage/format_dlg.h"

#include <QDate>
#include <QLocale>
#include <QWidget>
#include <cmath>

#include "app/app_environment.h"
#include "app/controls/player_skin.h"
#include "app/controls/translate.h"
#include "app/language_table.h"
#include "app/settings/key_database.h"
#include "platform/core/card_entry.h"
#include "platform/qt/user_prompts.h"
#include "ui/storage/drive_combo.h"

namespace {

constexpr const char* kProgramVersion = "2.2.6.406";
constexpr double kGaugeLimitPercent = 5;

// The VtSdLife value of a key database: the template's default when it cannot be read, or when it fails the
// template's check.
std::optional<int> EnduranceValue(const std::filesystem::path& root) {
    std::optional<int> value;
    // The first folder whose vantor.ini opens decides: "car_set" is tried only when "setting"
    // yields no open database, and a bad value in the first gives the default, not a look into the
    // second. With neither, the result stays empty.
    for (const char* folder : {"setting", "car_set"}) {
        const std::optional<std::filesystem::path> folderPath = platform::CardEntry(root, folder);
        if (!folderPath) continue;
        const std::optional<std::filesystem::path> file = platform::CardEntry(*folderPath, "vantor.ini");
        KeyDatabase db;
        if (!file || !OpenKeyDatabase(db, *file)) continue;
        const KeyTemplateRow& row = KeyTemplate()[VtSdLife];
        int read = 0;
        value = ReadKeyInt(db, VtSdLife, 0, read) && PassesKeyCheck(row, read) ? read : row.defaultInt;
        CloseKeyDatabase(db);
        break;
    }
    return value;
}

}  // namespace

QString FormatToolVersionText(const char* buildDate) {
    // The compiler's date: "Mar  6 2024".
    const QDate date = QLocale::c().toDate(QString::fromLatin1(buildDate).simplified(), "MMM d yyyy");
    return QString::asprintf("%d-%02d-%02d", date.year(), date.month(), date.day()) + " V" + kProgramVersion;
}

// The value counts hundredths of a percent: 500 is 5.00 and still gives the empty text for the
// gauge, 501 gives "5.01%", and 10000 gives "100%" without decimals. Anything below 1 hides the
// display.
std::optional<QString> EnduranceText(int value) {
    if (value < 1) return std::nullopt;
    const double percent = value / 100.0;
    if (percent <= kGaugeLimitPercent) return QString();
    return percent == 100 ? QString("100%") : QString::asprintf("%.2f%%", percent);
}

CFormatDlg::CFormatDlg(platform::Window* parent, FormatToolOwner& owner) : Dialog(kTemplateId, parent), owner_(owner) {
    Bind(kRemovableCombo, removableCombo);
    Bind(kLocalCombo, localCombo);
    Bind(kLanguageCombo, languageCombo);
    Bind(kProgressBar, progressBar);
    Bind(kFormatFat32Check, formatFat32Check);
    Bind(kRemovableRadio, removableRadio);
    Bind(kEnduranceGauge, enduranceGauge);
    RouteCommands();
}

// Stopped in the body, while the members that a worker reaches through this still exist.
CFormatDlg::~CFormatDlg() { workers.Stop(); }

// Format has no line here: it comes in through OnOK, which the header sends to OnFormat.
void CFormatDlg::RouteCommands() {
    HandleCommand(kRestoreButton, [this] { OnRestore(); });
    HandleCommand(kRemovableRadio, [this] { OnRadioRemovableStorage(); });
    HandleNotify(kRemovableCombo, platform::notify::kDropDown, [this] { OnDropdownRemovableCombo(); });
    HandleNotify(kRemovableCombo, platform::notify::kSelChange, [this] { OnSelchangeRemovableCombo(); });
}

bool CFormatDlg::OnInitDialog() {
    if (QWidget* window = Widget()) window->setWindowIcon(owner_.Icon());
    playerskin::Apply(Widget(), Template() ? Template()->fontPoints : 0);
    Item(kLanguageGroup).Show(false);
    languageCombo.Show(false);
    SetText(TranslateText(owner_.ShowsBackupFile() ? "Please selected valid Disk" : "Format Tool Dialog"));
    const std::pair<int, const char*> captions[] = {
        {1053, "Removable Storage"}, {1054, "Local Disk"}, {1137, "Format And Clean Record Data"},
        {1014, "Format FAT32 Data"}, {1, "Format"},        {1588, "Restore Full Disk Space"},
        {1105, "Restore"},           {1141, "Language Setting"}, {1142, "Current Version"},
        {1162, "2016-12-22 V2.0.6.84"},
    };
    for (const auto& [id, text] : captions) Item(id).SetText(TranslateText(text));
    Item(kVersionEdit).SetText(FormatToolVersionText(__DATE__));
    languageCombo.ResetContent();
    for (int row = 0; row < kLanguageCount; ++row) languageCombo.AddString(LanguageTable[row].englishLabel);
    // Set whether or not the box is shown. OnFormat reads it, so an untouched dialog takes the
    // branch that writes the card image.
    formatFat32Check.SetCheck(true);
    progressBar.SetRange(0, 100);
    if (ReadConfigInt("Config", "ShowFormatFAT32", 0) != 0) formatFat32Check.Show(true);

    CheckRadioButton(kRemovableRadio, kLocalRadio, kRemovableRadio);
    removableRadio.Move(Item(kLocalRadio).Rect());
    // The one list left spans both lists' places, as wide as the label line below it: mount points are long.
    removableCombo.Move(localCombo.Rect().united(removableCombo.Rect()));
    removableCombo.Enable(true);
    Item(kLocalRadio).Show(false);
    localCombo.Show(false);
    localCombo.Enable(false);
    // Both rectangles are read before either group moves. The right group starts at the left one's
    // corner and takes twice its own width plus 18: 200 wide becomes 418.
    const QRect right = Item(kRightGroup).Rect();
    const QRect left = Item(kLeftGroup).Rect();
    Item(kRightGroup).Move(QRect(left.left(), left.top(), 2 * right.width() + 18, right.height()));
    Item(kLeftGroup).Show(false);
    for (int id : {kCopyNote, kFirmwareEdit, kFirmwareGroup, kEnduranceGauge, kEnduranceValue, kEnduranceCaption})
        Item(id).Show(false);
    return true;
}

void CFormatDlg::OnCancel() {
    if (!WorkerRunning()) Dialog::OnCancel();
}

std::vector<platform::DiskInfo> CFormatDlg::ReadDisks() const {
    const std::optional<platform::DriveTree> tree = owner_.DriveTree();
    return tree ? platform::ReadDisks(*tree) : platform::ReadDisks();
}

// The lists are rebuilt from a fresh read, so the former choice no longer counts and the commands
// wait for a new selection. drives has to be replaced together with the entries, since
// ChosenDriveEntry looks the choice up in it.
void CFormatDlg::OnDropdownRemovableCombo() {
    EnableCommands(false);
    disks = ReadDisks();
    platform::DriveLists lists = platform::ListDrives(disks, true);
    drives = std::move(lists.removable);
    ShowDriveEntries(removableCombo, drives);
    ShowDriveEntries(localCombo, lists.local);
    Item(kLabelLine).SetText({});
}

void CFormatDlg::OnSelchangeRemovableCombo() {
    const std::string root = ChosenRoot();
    EnableCommands(!root.empty());
    ShowDriveLabel();
    ShowStorageEndurance(root);
}

void CFormatDlg::OnRadioRemovableStorage() {
    removableCombo.Enable(true);
    localCombo.Enable(false);
}

std::string CFormatDlg::ChosenRoot() const {
    const platform::DriveEntry* entry = ChosenDriveEntry(removableCombo, drives);
    return entry ? entry->rootText : std::string();
}

void CFormatDlg::ShowDriveLabel() {
    Item(kLabelLine).SetText(DriveLabelLine(ChosenDriveEntry(removableCombo, drives)));
}

void CFormatDlg::ShowStorageEndurance(const std::string& root) {
    std::optional<int> value;
    // Only a mounted volume has folders; a disk without one shows no endurance.
    if (platform::VolumeOfRoot(disks, root)) {
        // Choosing a drive can already write to it: create_directory makes a folder that is not
        // there yet and leaves an existing one alone. The overload with an error code does not
        // throw, so a write-protected card still gets its endurance read.
        for (const char* folder : {"setting", "car_set"}) {
            if (const auto path = platform::CardEntry(root, folder)) {
                std::error_code error;
                std::filesystem::create_directory(*path, error);
            }
        }
        value = EnduranceValue(root);
    }
    // -1 stands for no mounted volume or no database that opens and, being below 1, ends in the
    // branch that hides all three controls.
    const std::optional<QString> text = EnduranceText(value.value_or(-1));
    if (!text) {
        for (int id : {kEnduranceGauge, kEnduranceCaption, kEnduranceValue}) Item(id).Show(false);
        return;
    }
    platform::Window& caption = Item(kEnduranceCaption);
    caption.SetText(TranslateText("Storage Endurance"));
    // At least the place the design gives it, and as much as its text needs in the font it is shown in.
    const QSize captionSize = caption.Widget() ? caption.Widget()->sizeHint().expandedTo(QSize(100, 11)) : QSize(100, 11);
    caption.Move(QRect(QPoint(20, 265), captionSize));
    caption.Show(true);
    if (text->isEmpty()) {
        enduranceGauge.SetBitmapChannel(kGaugeChannelBitmap, kGaugeActiveBitmap);
        enduranceGauge.Move(QRect(25, 282, 76, 27));
        enduranceGauge.SetRange(0, 100);
        // Stands at the end of its range whatever the value is: for 1 as for 500 the gauge looks
        // the same.
        enduranceGauge.SetPos(100);
        enduranceGauge.Show(true);
        enduranceGauge.Enable(false);
        Item(kEnduranceValue).Show(false);
        return;
    }
    enduranceGauge.Show(false);
    Item(kEnduranceValue).SetText(TranslateText(text->toUtf8().constData()));
    Item(kEnduranceValue).Move(QRect(25, 287, 60, 18));
    Item(kEnduranceValue).Show(true);
}

void CFormatDlg::EnableCommands(bool enable) {
    Item(kFormatButton).Enable(enable);
    Item(kRestoreButton).Enable(enable);
}

void CFormatDlg::ShowBox(const QString& text) {
    platform::ShowMessageBox(Widget(), text, {}, platform::mb::kOk);
}
