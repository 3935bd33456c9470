/*
 * Checks how the dialog finds and opens its recordings: from drives, from a backup file picked by
 * the user, or by a search through a folder. Drives come from a fake drive tree that the dialog is
 * pointed at before it starts, and the fake owner records the chosen root, the disk number and
 * each attempt to open. Backup files are real ones written by the fixture. Many checks concern
 * what a refused or cancelled choice leaves as it was.
 */
#include "tests/support/drive_tree/fake_drive_tree.h"
#include "tests/ui/storage/disk_dlg_fixture.h"

namespace storagetest {
namespace {

using testsupport::Bus;

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

// Disk 0 holds the system, disk 1 is a card reader with a labelled card, disk 2 an empty reader, disk 3 a raw USB
// disk without partitions.
class SourcesTest : public DiskDlgTest {
protected:
    // The base fixture has already built dialog_ but not its window, so the fake tree is in place
    // before Start.
    SourcesTest() {
        tree_.AddDisk("sda", 500 * kGiB, false, Bus::Internal);
        tree_.Mount(tree_.AddPartition("sda", 1, 400 * kGiB), "/", "ext4");
        tree_.AddDisk("sdb", 8 * kGiB, true, Bus::Usb);
        const std::string card = tree_.AddPartition("sdb", 1, 80 * kMiB);
        tree_.Mount(card, "/media/user/CARD 01");
        tree_.AddLabel(card, "CARD 01");
        // A size of 0 makes this the reader without a card.
        tree_.AddDisk("sdc", 0, true, Bus::Usb);
        tree_.AddDisk("sdd", 64 * kGiB, false, Bus::Usb);
        dialog_.driveTree = platform::DriveTree{treeFolder_.path(), "/opt/vantor2"};
    }

    std::vector<QString> Items(platform::ComboBox& combo) {
        std::vector<QString> items;
        for (int i = 0; i < combo.GetCount(); ++i) items.push_back(combo.GetLBText(i));
        return items;
    }

    // The removable list's item showing this text.
    int ItemOf(platform::ComboBox& combo, const QString& text) {
        // Looked up by text, because an item's place changes with the drives listed: after a
        // forced fill the empty reader comes before the card.
        for (int i = 0; i < combo.GetCount(); ++i) {
            if (combo.GetLBText(i) == text) return i;
        }
        return -1;
    }

    // Must stay above tree_: members are built in the order they are declared, and tree_ takes
    // this folder's path.
    testsupport::TempFolder treeFolder_;
    testsupport::FakeDriveTree tree_{treeFolder_.path()};
};

TEST_F(SourcesTest, ListsKeepTheirDrivesAndAChosenDriveGivesItsDiskNumber) {
    CDiskDlg& dialog = Start();
    dialog.FillDriveLists(false);
    EXPECT_EQ(Items(dialog.removableDriveCombo), std::vector<QString>{"/media/user/CARD 01/"});
    EXPECT_EQ(Items(dialog.localDiskCombo), std::vector<QString>{"/dev/sdd"});
    dialog.FillDriveLists(true);  // the empty reader only when forced
    EXPECT_EQ(Items(dialog.removableDriveCombo), (std::vector<QString>{"/dev/sdc", "/media/user/CARD 01/"}));

    // The disk number follows the disk's place in the tree, 1 for sdb and 3 for sdd. The system's
    // root and a folder that is not mounted are refused.
    struct Case {
        std::string root;
        bool taken;
        int diskNumber;
    } cases[] = {{"/media/user/CARD 01/", true, 1}, {"/dev/sdd", true, 3}, {"/", false, -1}, {"/media/gone/", false, -1}};
    for (const Case& c : cases) {
        // Set back for each case, so that a number left by the drive before cannot pass for this
        // one's.
        owner_.diskNumber = -1;
        EXPECT_EQ(dialog.SetSourceDrive(c.root), c.taken) << c.root;
        // The root is handed to the owner even when the drive is refused.
        EXPECT_EQ(owner_.cardRoot, c.root);
        EXPECT_EQ(owner_.diskNumber, c.diskNumber) << c.root;
    }

    dialog.removableDriveCombo.SetCurSel(ItemOf(dialog.removableDriveCombo, "/media/user/CARD 01/"));
    EXPECT_EQ(dialog.RemovableDriveText(), "/media/user/CARD 01/");
    dialog.ShowVolumeLabel();
    EXPECT_EQ(dialog.Item(CDiskDlg::kVolumeLabel).Text(), "CARD 01 (/media/user/CARD 01)");
}

TEST_F(SourcesTest, RadiosLeaveOnlyTheirOwnSourceControlEnabled) {
    CDiskDlg& dialog = Start();
    // The order matters: the third case expects the state left by the second, since an unchecked
    // radio must change nothing, not even the progress bar.
    struct Case {
        void (CDiskDlg::*handler)();
        int kind;
        bool removable, local, file;
        int progress;
    } cases[] = {{&CDiskDlg::OnRadioBackupFile, CDiskDlg::kBackupFile, false, false, true, 0},
                 {&CDiskDlg::OnRadioLocalDisk, CDiskDlg::kLocalDisk, false, true, false, 0},
                 // Radio 1050 is not checked: nothing changes.
                 {&CDiskDlg::OnRadioRemovableStorage, CDiskDlg::kLocalDisk, false, true, false, 50},
                 {&CDiskDlg::OnRadioBackupFile, CDiskDlg::kBackupFile, false, false, true, 0}};
    for (const Case& c : cases) {
        // 50 is neither end of the bar, so a handler that resets it to 0 can be told from one that
        // returns early.
        dialog.progressBar.SetPos(50);
        (dialog.*c.handler)();
        EXPECT_EQ(dialog.sourceKind, c.kind);
        EXPECT_EQ(dialog.removableDriveCombo.IsEnabled(), c.removable);
        EXPECT_EQ(dialog.localDiskCombo.IsEnabled(), c.local);
        EXPECT_EQ(dialog.backupFileEdit.IsEnabled(), c.file);
        EXPECT_EQ(dialog.browseButton.IsEnabled(), c.file);
        EXPECT_EQ(dialog.progressBar.GetPos(), c.progress);
    }
    // With the radio checked, the handler that did nothing in the table now takes effect.
    dialog.removableRadio.SetCheck(true);
    dialog.OnRadioRemovableStorage();
    EXPECT_EQ(dialog.sourceKind, CDiskDlg::kRemovableCard);
    EXPECT_TRUE(dialog.removableDriveCombo.IsEnabled());
    EXPECT_FALSE(dialog.browseButton.IsEnabled());
}

TEST_F(SourcesTest, ADriveStillBeingMountedIsTriedEveryFiftyMillisecondsUpToThirtyTimes) {
    CDiskDlg& dialog = Start();
    // An unforced fill lists the card alone, so item 0 is the card.
    dialog.FillDriveLists(false);
    dialog.removableDriveCombo.SetCurSel(0);
    InstantTicks ticks;
    // Three failures mean a fourth try after three waits: 3 * 50 = 150 ms. When no try succeeds
    // there is a wait after each of the 30, giving 1500 ms and one message. A card that stays
    // locked is tried once, without a wait or a message.
    struct Case {
        int failures;  // before the open succeeds
        bool unlocked;
        size_t tries;
        uint32_t waitedMs;
        bool message;
    } cases[] = {{3, true, 4, 150, false}, {1000, true, 30, 1500, true}, {1000, false, 1, 0, false}};
    for (const Case& c : cases) {
        int failures = 0;
        owner_.opened.clear();
        owner_.unlocked = c.unlocked;
        // Counts its own calls and succeeds on the one after the given failures, the fourth for 3.
        owner_.openSource = [&](const std::string&) { return ++failures > c.failures; };
        prompts_.messages.clear();
        const int locks = owner_.locks;
        const uint32_t start = ticks.now;
        dialog.OnSelchangeRemovableDrive();
        EXPECT_EQ(owner_.locks, locks + 1);  // a newly chosen card passes its password again
        EXPECT_EQ(owner_.opened.size(), c.tries) << c.failures << c.unlocked;
        EXPECT_EQ(owner_.opened.front(), "/media/user/CARD 01/");
        EXPECT_EQ(ticks.now - start, c.waitedMs) << c.failures << c.unlocked;
        ASSERT_EQ(prompts_.messages.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(prompts_.messages[0].text, "open  /media/user/CARD 01/ failed");
        }
    }
}

TEST_F(SourcesTest, OnlyAPathEndingInLowerCaseSdOpensAsABackupFile) {
    CDiskDlg& dialog = Start();
    const std::string sd = WriteBackup({Recording(kMay1At10, {Event(8)}), Recording(kMay1At10 + 600)});
    const std::string upper = (folder_.path() / "BACKUP.SD").string();
    // A copy of a good backup, so its name is the only reason to refuse it.
    std::filesystem::copy_file(sd, upper);
    // A number that opening a file would replace, which shows that a refused path leaves the
    // owner's drive alone.
    owner_.diskNumber = 4;
    for (const std::string& refused : {upper, std::string(), (folder_.path() / "backup.sdx").string()}) {
        EXPECT_FALSE(dialog.OpenBackupFile(refused)) << refused;
        EXPECT_EQ(owner_.diskNumber, 4);
        EXPECT_EQ(owner_.sourcePath, "unchanged");
        EXPECT_EQ(dialog.recordingList.GetItemCount(), 0);
    }
    ASSERT_TRUE(dialog.OpenBackupFile(sd));
    // A file takes the place of the drive: the owner's disk number goes to -1 and its source path
    // is emptied.
    EXPECT_EQ(owner_.diskNumber, -1);
    EXPECT_EQ(owner_.sourcePath, "");
    EXPECT_EQ(dialog.backupFileEdit.Text().toStdString(), sd);
    EXPECT_EQ(dialog.recordingList.GetItemCount(), 2);
    EXPECT_EQ(dialog.trips[0].sourcePath, sd);
}

TEST_F(SourcesTest, BrowsedFileIsKeptAndListedWithEveryEventType) {
    CDiskDlg& dialog = Start();
    const std::string sd = WriteBackup({Recording(kMay1At10, {Event(8)}), Recording(kMay1At10 + 600)});
    prompts_.file.reset();
    dialog.OnBrowseBackupFile();  // cancelled
    EXPECT_TRUE(dialog.browsedBackupFile.empty());
    EXPECT_EQ(dialog.recordingList.GetItemCount(), 0);

    // Left over from an earlier source, this filter would list only the alarm. Browsing has to
    // clear it for both recordings to appear.
    dialog.eventFilter = 6;
    dialog.progressBar.SetPos(30);
    prompts_.file = sd;
    dialog.OnBrowseBackupFile();
    EXPECT_TRUE(prompts_.lastFilter.contains("*.sd"));
    EXPECT_EQ(dialog.browsedBackupFile, sd);
    EXPECT_EQ(dialog.eventFilter, 0);
    EXPECT_EQ(dialog.recordingList.GetItemCount(), 2);
}

TEST_F(SourcesTest, SearchTakesTheFirstBackupThatReachesTheStartTime) {
    owner_.zoneSeconds = 3600;
    CDiskDlg& dialog = Start();
    const std::filesystem::path backups = folder_.path() / "backups";
    std::filesystem::create_directories(backups);
    // Moves the file out of the folder it was written to, so the searched folder holds only what
    // this test puts there.
    std::filesystem::rename(WriteBackup({Recording(kMay1At10)}), backups / "early.sd");
    std::filesystem::rename(WriteBackup({Recording(kMay1At10 + 86400)}), backups / "late.sd");
    // A directory whose name also ends in .sd, which the search has to pass over.
    std::filesystem::create_directories(backups / "folder.sd");
    dialog.Item(CDiskDlg::kBackupFolderEdit).SetText(QString::fromStdString(backups.string()));
    // As shown, the early recording starts at 11:00 and lasts seconds, so it is over by this
    // 12:00. The late one starts at 11:00 the next day, inside the two days picked.
    const int64_t from = kMay1At10 + 3600 + 3600;  // an hour after the early recording, as shown
    dialog.startPicker.SetTime(QDateTime::fromSecsSinceEpoch(from));
    dialog.endPicker.SetTime(QDateTime::fromSecsSinceEpoch(from + 86400 * 2));

    dialog.OnSearch();
    EXPECT_EQ(dialog.backupFileEdit.Text().toStdString(), (backups / "late.sd").string());
    EXPECT_EQ(dialog.sourceKind, CDiskDlg::kBackupFile);
    EXPECT_TRUE(dialog.backupFileRadio.GetCheck());
    ASSERT_EQ(owner_.listing.size(), 1u);
    // The listing keeps the recorded time, without the zone's hour that the pickers carry.
    EXPECT_EQ(owner_.listing[0].startTime, kMay1At10 + 86400);
}

}  // namespace
}  // namespace storagetest
