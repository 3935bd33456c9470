/*
 * Checks what the dialog shows in backup mode (1) and playback mode (0), and how settings and
 * picks change its controls. Settings are written to Config.ini before the dialog is created, then
 * ShowMode or a handler is called and the controls are read back by member or by id. ShowMode also
 * hides the dialog when its mode is already on screen, so tests that need a fresh layout pass
 * through the other mode first. The last tests cover the backup and snapshot folders, from
 * defaults, from a pick and from relative settings.
 */
#include <QApplication>
#include <QKeyEvent>

#include "tests/support/config_ini.h"
#include "tests/ui/storage/disk_dlg_fixture.h"

namespace storagetest {
namespace {

using ModesTest = DiskDlgTest;

// Looks a control up by its id, for those that are not reached through a member of the dialog.
bool Shown(CDiskDlg& dialog, int id) { return dialog.Item(id).IsVisible(); }

TEST_F(ModesTest, SameModeAgainHidesTheOtherSwitchesAndPlaybackIsNarrower) {
    CDiskDlg& dialog = Start();
    dialog.ShowMode(1);
    EXPECT_TRUE(dialog.IsVisible());
    EXPECT_EQ(dialog.Text(), "Backup");
    const int backupWidth = dialog.Widget()->width();
    dialog.ShowMode(1);
    EXPECT_FALSE(dialog.IsVisible());

    // The dialog is hidden at this point. It is shown in mode 1 again so that the next call is a
    // change of mode on screen, which must keep the dialog open.
    dialog.ShowMode(1);
    dialog.ShowMode(0);
    EXPECT_TRUE(dialog.IsVisible());
    EXPECT_EQ(dialog.Text(), "Playback");
    // Playback ends beside the recording list; backup mode reaches to the Backup button.
    const QRect list = dialog.recordingList.Rect();
    // QRect::right() is left + width - 1, so + 1 gives the edge just past the list, and the window
    // ends 27 pixels further on.
    EXPECT_EQ(dialog.Widget()->width(), list.right() + 1 + 27);
    EXPECT_GT(backupWidth, dialog.Widget()->width());
    EXPECT_GE(backupWidth, dialog.backupButton.Rect().right());
}

// Escape hides the dialog, but not while a backup or folder backup runs, whose progress it shows.
TEST_F(ModesTest, EscapeHidesTheDialogUnlessABackupRuns) {
    CDiskDlg& dialog = Start();
    const auto pressEscape = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the key at once, so the visibility can be checked right after it
        // without running the queue.
        QApplication::sendEvent(dialog.Widget(), &press);
    };
    // Each flag is raised alone, so either kind of backup must be enough to keep the dialog open.
    // The second Escape, with the flag down, shows that the flag was the reason, and leaves the
    // dialog hidden for the next turn.
    for (std::atomic<bool>* running : {&owner_.backupRunning, &owner_.folderBackupRunning}) {
        dialog.ShowMode(1);
        running->store(true);
        pressEscape();
        EXPECT_TRUE(dialog.IsVisible());
        running->store(false);
        pressEscape();
        EXPECT_FALSE(dialog.IsVisible());
    }
}

TEST_F(ModesTest, PlaybackOfABackupFileWithTheOpenFileButtonIsTitledAsOpeningAFile) {
    CDiskDlg& dialog = Start();
    // The special title needs both the button and a backup file as source; the second and third
    // cases each lack one of them.
    struct Case {
        bool openFileButton;
        int sourceKind;
        const char* title;
    } cases[] = {{true, CDiskDlg::kBackupFile, "Open an existing file"},
                 {false, CDiskDlg::kBackupFile, "Playback"},
                 {true, CDiskDlg::kRemovableCard, "Playback"}};
    for (const Case& c : cases) {
        owner_.openFileButton = c.openFileButton;
        dialog.sourceKind = c.sourceKind;
        // Makes the next call a change of mode in each case. ShowMode(0) twice in a row would hide
        // the dialog instead.
        dialog.ShowMode(1);
        dialog.ShowMode(0);
        EXPECT_EQ(dialog.Text(), c.title) << c.openFileButton << c.sourceKind;
    }
}

TEST_F(ModesTest, FileEndTimeShowsTheConfiguredItemButOnlyAPickSetsTheLength) {
    WriteConfig("[Config]\r\nDefaultFileEndTime=13\r\n");
    CDiskDlg& dialog = Start();
    EXPECT_EQ(dialog.fileEndTimeCombo.GetCount(), 14);
    EXPECT_EQ(dialog.fileEndTimeCombo.GetCurSel(), 13);
    EXPECT_EQ(dialog.fileEndTimeCombo.GetLBText(13), "30 Minutes");
    EXPECT_EQ(dialog.fileEndTimeCombo.GetLBText(0), "1 Minute");
    // The combo shows 30 minutes, yet the length is still 600 seconds: the configured item sets
    // only the display until OnFileEndTime runs.
    EXPECT_EQ(dialog.fileEndSeconds, 600);

    // Taken from both ends and from where the steps grow: item 9 is 600 seconds but item 10 is
    // 900, not the 660 that a minute an item would give.
    const std::pair<int, int> picks[] = {{0, 60}, {9, 600}, {10, 900}, {13, 1800}};
    for (const auto& [item, seconds] : picks) {
        dialog.fileEndTimeCombo.SetCurSel(item);
        dialog.OnFileEndTime();
        EXPECT_EQ(dialog.fileEndSeconds, seconds) << item;
    }
}

TEST_F(ModesTest, RawFormatDisablesTheChannelBoxesAndClipFormatsShowTheFileEndTime) {
    CDiskDlg& dialog = Start();
    dialog.ShowMode(1);
    EXPECT_FALSE(Shown(dialog, CDiskDlg::kFileEndTimeCombo));
    // The raw format stands between the two clip formats, so each pass has to undo the state of
    // the one before. The last pass leaves a clip format chosen, which the check after the loop
    // relies on.
    struct Case {
        int item;
        int code;
    } cases[] = {{2, CDiskDlg::kMp4Format}, {0, CDiskDlg::kRawFormat}, {1, CDiskDlg::kAviFormat}};
    for (const Case& c : cases) {
        dialog.formatCombo.SetCurSel(c.item);
        dialog.OnSelchangeFormat();
        const bool clip = c.code != CDiskDlg::kRawFormat;
        EXPECT_EQ(dialog.backupFormat, c.code);
        EXPECT_EQ(Shown(dialog, CDiskDlg::kFileEndTimeCombo), clip) << c.item;
        EXPECT_EQ(Shown(dialog, CDiskDlg::kFileEndTimeText), clip) << c.item;
        for (size_t channel = 0; channel < dialog.audioChecks.size(); ++channel) {
            EXPECT_EQ(dialog.audioChecks[channel].IsEnabled(), clip) << c.item << " channel " << channel + 1;
            EXPECT_EQ(dialog.videoChecks[channel].IsEnabled(), clip) << c.item << " channel " << channel + 1;
        }
    }
    // Leaving mode 1 and coming back lays the controls out again, which must not hide the row that
    // the format handler showed.
    dialog.ShowMode(0);
    dialog.ShowMode(1);  // the layout keeps the row of a clip format
    EXPECT_TRUE(Shown(dialog, CDiskDlg::kFileEndTimeCombo));
}

TEST_F(ModesTest, ChannelBoxesShowTwoChannelsAndTheCaptionFollowsAFourChannelRecorder) {
    struct Case {
        const char* config;
        int layout;
        QString caption;
    } cases[] = {{"", 2, QString::fromUtf8("\uFF11\u3000\uFF12")},
                 {"[Config]\r\nonly4channel=1\r\n", 2, QString::fromUtf8("\uFF11\u3000\uFF12\u3000\uFF13\u3000\uFF14")},
                 {"", 4, QString::fromUtf8("\uFF11\u3000\uFF12\u3000\uFF13\u3000\uFF14")}};
    for (const Case& c : cases) {
        // Replaces the whole file, so the empty text of the third case drops only4channel and the
        // caption there follows channelLayout alone.
        WriteConfig(c.config);
        owner_.channelLayout = c.layout;
        // A new dialog for each case, created after the settings and the layout are in place; the
        // fixture's own dialog is not started here.
        CDiskDlg dialog(nullptr, owner_);
        ASSERT_TRUE(dialog.Create());
        EXPECT_EQ(dialog.Item(CDiskDlg::kChannelNumbers).Text(), c.caption) << c.config << c.layout;
        for (size_t channel = 0; channel < dialog.audioChecks.size(); ++channel) {
            // Two boxes of each kind show in every case, even where the caption names four
            // channels.
            EXPECT_EQ(dialog.audioChecks[channel].IsVisible(), channel < 2) << channel + 1;
            EXPECT_EQ(dialog.videoChecks[channel].IsVisible(), channel < 2) << channel + 1;
            EXPECT_TRUE(dialog.audioChecks[channel].GetCheck());
        }
        dialog.DestroyWindow();
    }
}

TEST_F(ModesTest, HidingTheChannelControlsLeavesChannelsOneAndTwo) {
    CDiskDlg& dialog = Start();
    // Shown first, so that the checks below cannot pass merely because a control was hidden from
    // the start.
    for (int id : {CDiskDlg::kFirstAudioBox + 8, CDiskDlg::kFirstVideoBox + 35, 1083, 1126, 1133, 1139, 1091})
        dialog.Item(id).Show(true);
    dialog.HideChannelControls();
    // Channels count from 1 and ids from the first box, so channel 9 is the id at + 8, the audio
    // box shown above.
    for (int channel = 9; channel <= CDiskDlg::kChannelBoxes; ++channel) {
        EXPECT_FALSE(Shown(dialog, CDiskDlg::kFirstAudioBox + channel - 1)) << channel;
        EXPECT_FALSE(Shown(dialog, CDiskDlg::kFirstVideoBox + channel - 1)) << channel;
    }
    for (int id : {1083, 1084, 1086, 1087, 1126, 1127, 1131, 1132, 1133, 1134, 1135, 1139, 1091})
        EXPECT_FALSE(Shown(dialog, id)) << id;
    EXPECT_TRUE(dialog.audioChecks[0].IsVisible());
    EXPECT_TRUE(dialog.videoChecks[1].IsVisible());
}

TEST_F(ModesTest, FoldersStartFromTheirDefaultsAndAPickedFolderIsKept) {
    // Set before Start, because the default backup folder is built from HOME.
    testsupport::ScopedEnv home("HOME", "/home/driver");
    CDiskDlg& dialog = Start();
    EXPECT_EQ(dialog.Item(CDiskDlg::kBackupFolderEdit).Text(), "/home/driver/BlackBox");
    EXPECT_EQ(dialog.Item(CDiskDlg::kSnapshotPathEdit).Text().toStdString(), ProgramFolder.folder + "Snapshot/");

    prompts_.folder.reset();  // cancelled: nothing changes
    dialog.OnBackupPath();
    EXPECT_EQ(dialog.Item(CDiskDlg::kBackupFolderEdit).Text(), "/home/driver/BlackBox");

    // Puts other lines into the settings, so the last check can tell that saving the two paths
    // leaves them in place.
    testsupport::WriteConfigWithOtherLines(ConfigFilePath());
    // One answer serves both pickers, so both settings end up with the same path.
    prompts_.folder = folder_.path() / "clips";
    dialog.OnBackupPath();
    dialog.OnSnapshotPath();
    EXPECT_EQ(dialog.Item(CDiskDlg::kBackupFolderEdit).Text().toStdString(), prompts_.folder->string());
    EXPECT_EQ(GetConfigString("Config", "BackupPath"), prompts_.folder->string());
    EXPECT_EQ(GetConfigString("Config", "SnapshotPath"), prompts_.folder->string());
    EXPECT_TRUE(testsupport::KeepsOtherConfigLines(ConfigFilePath()));
}

// Folders written by hand into Config.ini may be relative: they lie in the program folder, wherever the player
// was started from.
TEST_F(ModesTest, RelativeFoldersFromTheSettingsLieInTheProgramFolder) {
    WriteConfig("[Config]\r\nBackupPath=Backups\r\nSnapshotPath=clips/Shots/\r\n");
    CDiskDlg& dialog = Start();
    // The folder is joined as written: no slash is added here, and the one after Shots below is
    // kept.
    EXPECT_EQ(dialog.Item(CDiskDlg::kBackupFolderEdit).Text().toStdString(), ProgramFolder.folder + "Backups");
    EXPECT_EQ(dialog.Item(CDiskDlg::kSnapshotPathEdit).Text().toStdString(), ProgramFolder.folder + "clips/Shots/");
    // The joined paths are absolute only if the program folder is, so this check completes the two
    // above.
    EXPECT_EQ(ProgramFolder.folder.front(), '/');
}

}  // namespace
}  // namespace storagetest
