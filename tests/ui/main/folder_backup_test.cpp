// The backup folder manager's folder backup of the open card, each file's end handled by the main window's own
// end-of-copy handling.
#include "tests/support/file_size_limit.h"
#include "tests/ui/main/card_drive_fixture.h"

namespace mainwindowtest {
namespace {

namespace fs = std::filesystem;

constexpr int kCopyWaitMs = 60'000;

size_t BackupFilesIn(const fs::path& folder) {
    size_t files = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) files += entry.path().extension() == ".sd";
    return files;
}

TEST_F(CardDriveTest, FolderBackupEndsFinishedOrReportedWhenIncomplete) {
    MountCard(80 * kMiB);
    InsertCardImage(2);
    qttest::FakePrompts prompts;
    platform::SetPrompts(&prompts);
    CMainDlg& window = StartBesideTheTree();
    // The manager's drive lists were read before the tree was set: it copies the card that is open.
    ASSERT_TRUE(window.OpenSourcePath(CardRootText()));
    for (const bool fullDisk : {false, true}) {
        SCOPED_TRACE(fullDisk ? "full disk" : "room enough");
        const fs::path folder = folder_.path() / (fullDisk ? "full" : "roomy");
        fs::create_directories(folder);
        window.fileManager.backupFolder = folder.string();
        window.OnFileManagerButton();
        prompts.shown.clear();
        {
            const testsupport::FileSizeLimit limit(fullDisk ? kMiB : RLIM_INFINITY);
            window.fileManager.OnBackup();
            ASSERT_TRUE(window.FolderBackupRunning());
            // The worker ends just after it handed its end over.
            ASSERT_TRUE(qttest::ProcessUntil(
                [&] { return !window.FolderBackupRunning() && window.diskDlg.workers.Running() == 0; },
                kCopyWaitMs));
        }
        EXPECT_EQ(window.fileManager.statusLabel.Text(), fullDisk ? "Failed!" : "finished");

        ASSERT_EQ(prompts.shown.size(), fullDisk ? 1u : 0u);
        if (fullDisk) {
            EXPECT_TRUE(prompts.shown[0].text.endsWith("Failed!")) << prompts.shown[0].text.toStdString();
        }
        EXPECT_EQ(BackupFilesIn(folder / "Empty"), fullDisk ? 0u : 2u);
        EXPECT_FALSE(window.BackupRunning());
    }
}

}  // namespace
}  // namespace mainwindowtest
