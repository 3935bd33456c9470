/*
 * Sends device messages to the main window and checks when an arriving card is opened, when a
 * password is asked for, and when a removal closes the card again. The fixture prepares a card
 * image and a drive tree, then starts a window that has no source open yet. Most tests call
 * OnDeviceChange directly and read its result together with the disk number, the card root and the
 * selected recording. The disk number, the remembered auto-opened drive and the set of known
 * drives carry over from one message to the next, so the order of the messages within a test
 * matters.
 */
#include "tests/ui/main/card_drive_fixture.h"
#include "tests/ui/main/password_prompt.h"
#include "ui/storage/format_dlg.h"

namespace mainwindowtest {
namespace {

// A card with two recordings in the reader; the source dialog set to removable cards, as the user leaves it.
class ArrivalTest : public CardDriveTest {
protected:
    // The card is in place before a window starts, so an arrival message finds it at once. Prompts
    // go to a fake, so no message box can hold up the test.
    ArrivalTest() {
        MountCard(80 * kMiB);
        InsertCardImage(2);
        platform::SetPrompts(&prompts_);
    }

    // Starting does not open the card: the disk number stays -1 until an arrival message is
    // handled. The source kind has to be set because arrivals open nothing for another kind.
    CMainDlg& StartForArrivals() {
        CMainDlg& window = StartBesideTheTree();
        window.diskDlg.sourceKind = CDiskDlg::kRemovableCard;
        return window;
    }

    // The card taken out: the drive tree then has no removable volume.
    void PullCard(CMainDlg& window) { window.diskDlg.driveTree = platform::DriveTree{emptyTree_.path(), {}}; }

    qttest::FakePrompts prompts_;
    // An empty folder that PullCard uses as the drive tree; as a member it lasts as long as the
    // test.
    testsupport::TempFolder emptyTree_;
};

TEST_F(ArrivalTest, NothingOpensWhileACardIsOpenWithoutAutoPlayOrForAnotherSourceKind) {
    CMainDlg& window = StartForArrivals();
    // A disk number other than -1 means that a card is open. This case returns false, while the
    // two below return true.
    window.SetDiskNumber(3);
    EXPECT_FALSE(window.OnDeviceChange(platform::kDeviceArrival, 0));
    EXPECT_TRUE(window.SourceCardRoot().empty());

    // Each later case clears the obstacle of the one before, so a single reason is left for
    // nothing to open.
    window.SetDiskNumber(-1);
    window.diskDlg.sourceKind = CDiskDlg::kBackupFile;
    EXPECT_TRUE(window.OnDeviceChange(platform::kDeviceArrival, 0));
    EXPECT_TRUE(window.SourceCardRoot().empty());

    window.diskDlg.sourceKind = CDiskDlg::kRemovableCard;
    // Written after the window has started, so the setting must take effect at the next arrival
    // and not just at start.
    WriteConfig("[Config]\r\nAutoPlay=0\r\n");
    EXPECT_TRUE(window.OnDeviceChange(platform::kDeviceArrival, 0));
    EXPECT_TRUE(window.SourceCardRoot().empty());
    EXPECT_EQ(window.DiskNumber(), -1);
}

TEST_F(ArrivalTest, CardWithoutAccountsOpensUnselectedAndPullingItLetsTheNextCardOpen) {
    CMainDlg& window = StartForArrivals();
    EXPECT_FALSE(window.OnDeviceChange(platform::kDeviceArrival, 0));
    EXPECT_EQ(window.SourceCardRoot(), CardRootText());
    EXPECT_EQ(window.DiskNumber(), kCardDisk);
    EXPECT_EQ(window.records.size(), 2u);
    // Without accounts the card is opened and its two recordings are listed, but none is selected
    // and the handler returns false.
    EXPECT_EQ(MainDlgTestAccess::Play(window).currentRecord, -1);
    EXPECT_EQ(MainDlgTestAccess::Card(window).autoOpenedDrive, CardRootText());
    EXPECT_EQ(MainDlgTestAccess::Card(window).knownDrives, std::set<std::string>{CardRootText()});

    // Another card arriving meanwhile opens nothing.
    EXPECT_FALSE(window.OnDeviceChange(platform::kDeviceArrival, 0));

    PullCard(window);
    // The removal resets the disk number and the remembered drive; if either stayed set, the next
    // card could be taken for a second one.
    EXPECT_TRUE(window.OnDeviceChange(platform::kDeviceRemoveComplete, 0));
    EXPECT_EQ(window.DiskNumber(), -1);
    EXPECT_TRUE(MainDlgTestAccess::Card(window).autoOpenedDrive.empty());

    // Puts the same card back into the drive tree, so the next arrival has something to open.
    window.diskDlg.driveTree = platform::DriveTree{cardTree_.path(), folder_.path()};
    window.CloseSource();
    EXPECT_FALSE(window.OnDeviceChange(platform::kDeviceArrival, 0));
    EXPECT_EQ(window.SourceCardRoot(), CardRootText());
}

TEST_F(ArrivalTest, ProtectedCardAsksForItsOwnAccountsThenSelectsItsFirstRecording) {
    WriteAccounts(cardFolder_, {"ann", ""}, {"pw0", ""});
    CMainDlg& window = StartForArrivals();
    MainDlgTestAccess::Card(window).cardUnlocked = 1;  // typed for a card before: it does not carry over
    // Has to exist before the message is sent, because the modal prompt blocks the call until it
    // is answered.
    qttest::ModalAnswer answer(TypeIntoPrompt("ann", "pw0"));
    EXPECT_TRUE(window.OnDeviceChange(platform::kDeviceArrival, 0));
    // One answered prompt proves that the unlocked flag set above did not spare the new card its
    // password.
    EXPECT_EQ(answer.answered(), 1);
    EXPECT_TRUE(window.CardUnlocked());
    EXPECT_TRUE(window.PlaybackUnlocked());
    EXPECT_EQ(MainDlgTestAccess::Play(window).currentRecord, 0);
    EXPECT_EQ(MainDlgTestAccess::Play(window).selectedRecord, 0);
    EXPECT_EQ(MainDlgTestAccess::Card(window).autoOpenedDrive, CardRootText());
}

TEST_F(ArrivalTest, UnlockedCardWithoutRecordingsStaysOpenUnselectedAndPullingItLetsTheNextCardOpen) {
    // A card whose raw area holds no index: opened, but with nothing to list.
    registration_.reset();
    // The temporary stream is closed at the end of this statement, so the 4096 zero bytes are on
    // disk before the image is registered.
    std::ofstream(cardTree_ / "blank.img") << std::string(4096, '\0');
    registration_ = std::make_unique<synthetic::DiskImageRegistration>(kCardDisk, cardTree_ / "blank.img");
    WriteAccounts(cardFolder_, {"ann", ""}, {"pw0", ""});
    CMainDlg& window = StartForArrivals();
    qttest::ModalAnswer answer(TypeIntoPrompt("ann", "pw0"));
    // Returns true as for a card with recordings: the password was accepted, there is just nothing
    // to select.
    EXPECT_TRUE(window.OnDeviceChange(platform::kDeviceArrival, 0));
    EXPECT_EQ(answer.answered(), 1);
    EXPECT_EQ(window.DiskNumber(), kCardDisk);
    EXPECT_TRUE(window.records.empty());
    EXPECT_EQ(MainDlgTestAccess::Play(window).currentRecord, -1);
    EXPECT_EQ(MainDlgTestAccess::Card(window).autoOpenedDrive, CardRootText());

    PullCard(window);
    EXPECT_TRUE(window.OnDeviceChange(platform::kDeviceRemoveComplete, 0));
    EXPECT_EQ(window.DiskNumber(), -1);
}

TEST_F(ArrivalTest, CancelledPasswordLeavesTheCardOpenButLocked) {
    WriteAccounts(cardFolder_, {"ann", ""}, {"pw0", ""});
    CMainDlg& window = StartForArrivals();
    qttest::ModalAnswer answer(TypeIntoPrompt("ann", "pw0", false));
    EXPECT_FALSE(window.OnDeviceChange(platform::kDeviceArrival, 0));
    EXPECT_EQ(answer.answered(), 1);
    EXPECT_EQ(window.SourceCardRoot(), CardRootText());
    EXPECT_FALSE(window.PlaybackUnlocked());
    EXPECT_EQ(MainDlgTestAccess::Play(window).currentRecord, -1);
    // The drive is remembered even though the card stays locked, so a later removal can still be
    // matched to it.
    EXPECT_EQ(MainDlgTestAccess::Card(window).autoOpenedDrive, CardRootText());
}

TEST_F(ArrivalTest, RemovingAnotherDriveKeepsTheOpenCard) {
    CMainDlg& window = StartForArrivals();
    window.SetDiskNumber(kCardDisk);
    MainDlgTestAccess::Card(window).autoOpenedDrive = CardRootText();
    // Two drives are known while the drive tree offers just the card, so the missing one is the
    // other drive and the open card has to stay.
    MainDlgTestAccess::Card(window).knownDrives = {CardRootText(), "/media/OTHER/"};
    EXPECT_TRUE(window.OnDeviceChange(platform::kDeviceRemoveComplete, 0));
    EXPECT_EQ(window.DiskNumber(), kCardDisk);
    EXPECT_EQ(MainDlgTestAccess::Card(window).autoOpenedDrive, CardRootText());
}

TEST_F(ArrivalTest, OtherDeviceEventsHandTheDiskNumberToAnOpenFormatTool) {
    CMainDlg& window = StartForArrivals();
    // Without a format tool there is nobody to hand the number to, and the handler returns false.
    EXPECT_FALSE(window.OnDeviceChange(platform::kDevNodesChanged, 0));
    CFormatDlg tool(&window, window);
    MainDlgTestAccess::Card(window).formatDlg = &tool;
    window.SetDiskNumber(4);
    EXPECT_TRUE(window.OnDeviceChange(platform::kDevNodesChanged, 1));
    EXPECT_EQ(tool.diskNumber, 4);
    // The window holds a plain pointer to a local object and outlives it, so the pointer is
    // cleared before the tool goes out of scope.
    MainDlgTestAccess::Card(window).formatDlg = nullptr;
}

TEST_F(ArrivalTest, ArrivalOpensNothingWhileTheFormatToolIsOpen) {
    CMainDlg& window = StartForArrivals();
    CFormatDlg tool(&window, window);
    MainDlgTestAccess::Card(window).formatDlg = &tool;
    EXPECT_FALSE(window.OnDeviceChange(platform::kDeviceArrival, 0));
    EXPECT_TRUE(window.SourceCardRoot().empty());
    EXPECT_EQ(window.DiskNumber(), -1);
    // With the pointer cleared, the same arrival opens the card, which shows that the format tool
    // alone had held it back.
    MainDlgTestAccess::Card(window).formatDlg = nullptr;
    window.OnDeviceChange(platform::kDeviceArrival, 0);
    EXPECT_EQ(window.SourceCardRoot(), CardRootText());
}

TEST_F(ArrivalTest, WorkerPostsReachTheHandler) {
    CMainDlg& window = StartForArrivals();
    // Post queues the message instead of calling the handler, so the card opens only once the
    // event loop runs; the wait gives up after ten seconds.
    window.Post(platform::WM_DEVICECHANGE, platform::kDeviceArrival, 0);
    ASSERT_TRUE(qttest::ProcessUntil([&] { return !window.SourceCardRoot().empty(); }, 10'000));
    EXPECT_EQ(window.SourceCardRoot(), CardRootText());
}

}  // namespace
}  // namespace mainwindowtest
