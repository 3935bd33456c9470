// The card format and restore tool (resource 202): formats a removable card into the recorder's layout (a FAT32
// volume of the card image's size with the raw layout behind it) or gives it back its whole space as one plain
// volume. It works on removable USB cards only and never on a disk that holds the system or the program.
//
// The disk is fixed when the user confirms it; every write session checks it again (TargetCardDisk). The long
// steps run on the dialog's workers, which reach the window only by PostTask; the dialog cannot be closed while
// one runs. Its operations are spread over sources by concern:
//   format_dlg.cpp          set-up, the drive list, the label line and the endurance display
//   format_dlg_commands.cpp the checks and confirmations, the Format and Restore commands and their workers
#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/bitmap_slider.h"
#include "platform/core/drives.h"
#include "platform/core/threads.h"
#include "platform/qt/dialog.h"
#include "platform/qt/standard_controls.h"
#include "ui/storage/core/card_disk.h"
#include "ui/storage/core/card_jobs.h"
#include "ui/storage/format_tool_owner.h"

class CFormatDlg : public platform::Dialog {
public:
    static constexpr int kTemplateId = 202;
    enum Control {
        kFormatButton = 1,
        kRemovableRadio = 1053,
        kLocalRadio = 1054,
        kRemovableCombo = 1010,
        kLocalCombo = 1011,
        kLabelLine = -1,
        kProgressBar = 1111,
        kFormatFat32Check = 1014,
        kRestoreButton = 1105,
        kLanguageGroup = 1141,
        kLanguageCombo = 999,
        kVersionEdit = 1162,
        kFirmwareGroup = 1143,
        kFirmwareEdit = 1163,
        kCopyNote = 1294,
        kEnduranceCaption = 1157,
        kEnduranceValue = 1158,
        kEnduranceGauge = 1601,
        kRightGroup = 1150,
        kLeftGroup = 1151,
    };
    static constexpr int kGaugeChannelBitmap = 2219;
    static constexpr int kGaugeActiveBitmap = 2224;

    CFormatDlg(platform::Window* parent, FormatToolOwner& owner);
    ~CFormatDlg() override;

    // ---- Set-up and the drive list (format_dlg.cpp) ----
    bool OnInitDialog() override;
    // Refused while a worker runs: it works on the dialog to its end.
    void OnCancel() override;
    void OnOK() override { OnFormat(); }
    void OnDropdownRemovableCombo();
    void OnSelchangeRemovableCombo();
    void OnRadioRemovableStorage();
    // "label (mount point)" of the chosen drive.
    void ShowDriveLabel();
    // The card's storage endurance from its key database: a gauge up to 5 %, a percentage text above.
    void ShowStorageEndurance(const std::string& root);
    // The removable drive chosen in the list; empty when none.
    std::string ChosenRoot() const;

    // ---- Commands and workers (format_dlg_commands.cpp) ----
    void OnFormat();
    void OnRestore();
    // The refusals shared by both commands; false after telling the user.
    bool CheckSelectedDisk();
    // The card type from the volume's size, the disk's size appended to the entry, and the user's Yes: the disk
    // number, its target fixed; -1 for No or a disk that cannot be read.
    int ConfirmFormatTarget(std::string& entry);
    int ConfirmRestoreTarget(std::string& entry);
    // The owner's device-change handler hands on its disk number; a confirmed target keeps its own.
    void SetOwnerDiskNumber(int number);
    // True while a format or restore worker runs.
    bool WorkerRunning() const { return workers.Running() > 0; }

    platform::ComboBox removableCombo;
    platform::ComboBox localCombo;
    platform::ComboBox languageCombo;
    platform::ProgressCtrl progressBar;
    platform::Button formatFat32Check;
    platform::Button removableRadio;
    CBitmapSlider enduranceGauge;

    std::vector<platform::DiskInfo> disks;         // as the drive list last read them
    std::vector<platform::DriveEntry> drives;      // the entries of the removable list, as the item data says
    std::string driveRoot;                         // the confirmed drive's root
    std::string selectedDevice;                    // the confirmed entry with the disk's size appended
    int diskNumber = -1;                           // of the confirmed drive; -1 none
    std::atomic<int> progress{0};                  // written by the workers, shown by the owner's timer

private:
    void RouteCommands();
    std::vector<platform::DiskInfo> ReadDisks() const;
    // The start shared by both commands: the checks and the confirmation of the chosen drive (its root text in
    // root); the disk number, the commands then disabled, or -1.
    int ConfirmCommand(bool restore, std::string& root);
    // The confirmation shared by both commands; question is "Format this disk" or "Restore this disk".
    int ConfirmTarget(std::string& entry, const char* question);
    void EnableCommands(bool enable);
    void ShowBox(const QString& text);
    // From a worker: the box shows on the user-interface thread while the worker waits for it to be closed.
    void ShowBoxFromWorker(const char* english);
    // From a worker: what the window does at the end of a run.
    void FinishRun(const CardJobResult& result, const char* breakOffText, const char* doneText);
    void FormatRemovableThread(std::shared_ptr<TargetCardDisk> disk, CardLayoutPlan plan, FatPartition volume);
    void RestoreDiskThread(std::shared_ptr<TargetCardDisk> disk, CardLayoutPlan plan, std::string mountRoot,
                           CameraLevels levels);

    FormatToolOwner& owner_;
    std::shared_ptr<TargetCardDisk> target_;  // fixed at the user's Yes
    // Declared last, so that the workers are joined before anything they use goes.
    platform::WorkerGroup workers;
};

// The version text of the dialog: the build date as "%d-%02d-%02d", " V" and the program's version.
QString FormatToolVersionText(const char* buildDate);
// The endurance display for a VtSdLife value: nullopt hides it, "" shows the gauge, else the text to show.
std::optional<QString> EnduranceText(int value);
