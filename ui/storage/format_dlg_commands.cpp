/*
 * Runs the Format and Restore commands from the click to the closing message. Both go through
 * ConfirmCommand, which reads the disks afresh, refuses unsuitable ones, asks the user and fixes
 * target_. The command then plans the layout on the user-interface thread and starts a worker with
 * its own copies of what it needs. The worker does the long job, with progress as its shared
 * counter, and hands the result to FinishRun, which posts the last message and enables the
 * commands again.
 */
#include <QWidget>
#include <future>

#include "app/controls/translate.h"
#include "platform/core/program_folder.h"
#include "platform/qt/user_prompts.h"
#include "ui/storage/core/drive_routines.h"
#include "ui/storage/core/volume_layout.h"
#include "ui/storage/drive_combo.h"
#include "ui/storage/format_dlg.h"

namespace {

constexpr uint64_t kMiB = 1ull << 20;

QString DiskErrorText(int error) {
    return TranslateText("Please close all file in this disk, and retry") + QString::asprintf("(%u)", unsigned(error));
}

}  // namespace

bool CFormatDlg::CheckSelectedDisk() {
    disks = ReadDisks();
    const std::string root = ChosenRoot();
    const platform::DiskInfo* disk = platform::DiskOfRoot(disks, root);
    int number = -1;
    const char* refusal = nullptr;
    // The first test that fails names the refusal, and the order matters: GetDeviceNumber fills
    // number in the third test for the fourth to compare. A root without a DiskInfo passes the
    // second test but not the fourth, so true means that the disk was found.
    if (root.empty()) {
        refusal = "Please Select a Device";
    } else if (disk && disk->holdsProgramFolder) {
        refusal = "Error, Player's path is the same as this format disk";
    } else if (!GetDeviceNumber(disks, root, number) || !IsUsbPhysicalDrive(disks, number)) {
        refusal = "Error, Select disk Is Fixed HD";
    } else if (number == SystemDiskNumber(disks) || !disk || disk->holdsSystem) {
        refusal = "Error, Select disk Is System HD";
    }
    if (refusal) ShowBox(TranslateText(refusal));
    return refusal == nullptr;
}

// The volume is looked up while entry is still the bare root, before ConfirmTarget appends the
// size. The card type is set ahead of the question, so it stays changed after a No.
int CFormatDlg::ConfirmFormatTarget(std::string& entry) {
    if (const platform::DriveVolume* volume = platform::VolumeOfRoot(disks, entry))
        owner_.SetCardType(LayoutIndexForVolume(volume->sizeBytes, owner_.CardType()));
    return ConfirmTarget(entry, "Format this disk");
}

int CFormatDlg::ConfirmRestoreTarget(std::string& entry) { return ConfirmTarget(entry, "Restore this disk"); }

int CFormatDlg::ConfirmTarget(std::string& entry, const char* question) {
    if (entry.empty()) {
        ShowBox(TranslateText("Please Select a Device"));
        return -1;
    }
    int number = -1;
    GetDeviceNumber(disks, entry, number);
    platform::RawDisk disk;
    if (disk.OpenDisk(number, platform::DiskAccess::ReadOnly)) {
        if (const std::optional<platform::DiskGeometry> geometry = disk.Geometry()) {
            driveRoot = entry;
            // Whole MiB, rounded down: 8000000000 bytes give "(7629 MB)". From here on entry is no
            // longer a root. When the geometry cannot be read, the question is asked without a
            // size.
            entry += " (" + std::to_string(geometry->Bytes() / kMiB) + " MB)";
        }
    }
    disk.Close();
    const QString text = TranslateText(question) + " - " + QString::fromStdString(entry) + "?";
    const int answer = platform::ShowMessageBox(Widget(), text, {},
                                                platform::mb::kYesNo | platform::mb::kIconExclamation |
                                                    platform::mb::kDefaultButton2);
    if (answer != platform::kIdYes) return -1;
    SetText(text);
    const std::optional<platform::DriveTree> tree = owner_.DriveTree();
    std::optional<TargetCardDisk> fixed =
        TargetCardDisk::Fix(number, tree.value_or(platform::DriveTree{"/", platform::ExecutableFolder()}));
    if (!fixed) {
        ShowBox(DiskErrorText(ENODEV));
        return -1;
    }
    target_ = std::make_shared<TargetCardDisk>(std::move(*fixed));
    return number;
}

// From the first confirmed target on, numbers from device changes are ignored: nothing in the
// dialog clears target_ again.
void CFormatDlg::SetOwnerDiskNumber(int number) {
    if (!target_) diskNumber = number;
}

int CFormatDlg::ConfirmCommand(bool restore, std::string& root) {
    // The disabled buttons alone would not do, since a selection change during a run enables them
    // again.
    if (WorkerRunning() || !CheckSelectedDisk()) return -1;
    root = ChosenRoot();
    std::string entry = root;
    const int number = restore ? ConfirmRestoreTarget(entry) : ConfirmFormatTarget(entry);
    selectedDevice = entry;
    diskNumber = number;
    if (restore) owner_.SetDiskNumber(number);
    // Every way out of OnFormat that starts no worker has to undo this; after a run FinishRun
    // does.
    if (number != -1) EnableCommands(false);
    return number;
}

void CFormatDlg::OnFormat() {
    std::string root;
    const int number = ConfirmCommand(false, root);
    if (number == -1) return;
    const int cardType = owner_.CardType();
    auto refuse = [this](const char* text) {
        ShowBox(TranslateText(text));
        EnableCommands(true);
    };
    // Checked before anything is written: a refused card keeps its table.
    const CardLayoutPlan plan = PlanCardLayout(*target_, cardType);
    if (!plan.LayoutFits()) return refuse("Sorry, this disk is too low space or Non Administrator Privileges");
    std::optional<FatPartition> volume;
    if (formatFat32Check.GetCheck()) {
        // The image goes first, as CardFormatPartition is then asked for partition 1 of the disk
        // it was written to. The owner has already told the user about a failure.
        if (!owner_.WriteCardImage(selectedDevice, *target_)) return EnableCommands(true);
        volume = CardFormatPartition(*target_, cardType, true, 1);
    } else {
        const platform::DriveVolume* chosen = platform::VolumeOfRoot(disks, root);
        volume = CardFormatPartition(*target_, cardType, false, chosen ? chosen->partitionNumber : 0);
        // The existing volume must end before the layout behind it, which the format zero-fills.
        if (!volume) return refuse("Please check Format FAT32 Data for this disk");
    }
    driveRoot = root;
    // The worker gets copies and a shared pointer, so outside a posted task it uses no data member
    // of the dialog but progress.
    workers.Start([this, disk = target_, plan, volume = *volume] { FormatRemovableThread(disk, plan, volume); });
}

void CFormatDlg::OnRestore() {
    std::string root;
    if (ConfirmCommand(true, root) == -1) return;
    // The default setting files go to the card's volume, when it has one mounted.
    const std::string mountRoot = platform::VolumeOfRoot(disks, root) ? root : std::string();
    const CardLayoutPlan plan = PlanCardLayout(*target_, owner_.CardType());
    workers.Start([this, disk = target_, plan, mountRoot, levels = owner_.CardCameraLevels()] {
        RestoreDiskThread(disk, plan, mountRoot, levels);
    });
}

void CFormatDlg::FormatRemovableThread(std::shared_ptr<TargetCardDisk> disk, CardLayoutPlan plan, FatPartition volume) {
    PostTask([this] { owner_.SetCardRoot(driveRoot); });
    const CardJobResult result = RunCardFormat(*disk, plan, volume, progress);
    FinishRun(result, "Format break off, and Terminate Format Progress !!!!",
              "Format Finished, Please re-Insert This Disk");
}

void CFormatDlg::RestoreDiskThread(std::shared_ptr<TargetCardDisk> disk, CardLayoutPlan plan, std::string mountRoot,
                                   CameraLevels levels) {
    PostTask([this, mountRoot] { owner_.SetCardRoot(mountRoot); });
    const CardJobResult result = RunCardRestore(
        *disk, plan, CConfigDlg(mountRoot, levels),
        [this] { ShowBoxFromWorker("Sorry, this disk is too low space"); }, progress);
    FinishRun(result, "Restore break off, and Terminate Restore Progress !!!!",
              "Restore Disk Completed, Please re-Insert This Disk");
}

// For workers only: on the user-interface thread get() would wait for a task that this same thread
// has to run. The promise is held by a shared pointer because it cannot be copied into the task.
void CFormatDlg::ShowBoxFromWorker(const char* english) {
    auto shown = std::make_shared<std::promise<void>>();
    std::future<void> closed = shown->get_future();
    PostTask([this, shown, english] {
        ShowBox(TranslateText(english));
        shown->set_value();
    });
    try {
        closed.get();
    } catch (const std::future_error&) {
        // The window went before it could show the box.
    }
}

// The texts travel as bare pointers into a task that may run after this call has returned, so they
// must be string literals or live as long.
void CFormatDlg::FinishRun(const CardJobResult& result, const char* breakOffText, const char* doneText) {
    PostTask([this, result, breakOffText, doneText] {
        switch (result.stop) {
        case CardJobStop::None:
            // The old entries no longer describe the card, so the lists and drives are emptied
            // together and the next command needs a new choice. After a failure they stay, for
            // another try with the same drive.
            removableCombo.ResetContent();
            localCombo.ResetContent();
            drives.clear();
            ShowBox(TranslateText(doneText));
            SetText(TranslateText("Format Tool Dialog"));
            break;
        case CardJobStop::FormatFailed: ShowBox(TranslateText(breakOffText)); break;
        case CardJobStop::TooLowSpace: ShowBox(TranslateText("Sorry, this disk is too low space")); break;
        case CardJobStop::DiskError: ShowBox(DiskErrorText(result.error)); break;
        }
        EnableCommands(true);
    });
}
