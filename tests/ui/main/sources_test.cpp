/*
 * Checks how the main window opens a card, plays from it and closes it, mostly against a drive
 * tree and card image built for the test. OpenSourcePath is followed from the path to the disk
 * number, layout, settings and recordings, and on into the lists and the engine. SelectRecord and
 * OpenRecord then work on the record list, which tests without a card fill through ListRecordings.
 * StartBesideTheTree creates the window and fills the time zone table, so it runs before settings
 * are written or a card is opened.
 */
#include <cstdint>

#include "app/time_zones.h"
#include "tests/support/scoped_env.h"
#include "engine/card/card_geometry.h"
#include "engine/video/video_ctx.h"
#include "tests/ui/main/card_drive_fixture.h"
#include "ui/storage/format_dlg.h"

namespace mainwindowtest {
namespace {

// The recordings last 180, 300 and 60 seconds and share no start or end time, so a view set from
// the wrong row shows up in the checks.
std::vector<RecordListEntry> ThreeRecordings() {
    return {{nullptr, 1'000'000, 1'000'180, 0, 1}, {nullptr, 1'000'600, 1'000'900, 0, 40}, {nullptr, 1'001'200, 1'001'260, 0, 90}};
}

TEST_F(CardDriveTest, EmptyPathOpensNothingAndChangesNothing) {
    CMainDlg& window = StartBesideTheTree();
    // The old path and layout 1 serve as marks: an empty path has to be refused before anything is
    // reset, so both must still be there afterwards.
    window.SetSourcePath("/media/OLD/");
    MainDlgTestAccess::Card(window).layoutIndex = 1;
    EXPECT_FALSE(window.OpenSourcePath(""));
    EXPECT_EQ(window.SourcePath(), "/media/OLD/");
    EXPECT_TRUE(window.SourceCardRoot().empty());
    EXPECT_EQ(window.CardType(), 1);
    EXPECT_TRUE(window.diskDlg.disks.empty());  // the lists were not even read
}

TEST_F(CardDriveTest, OpensACardWithItsSettingsZoneAndRecordings) {
    MountCard(80 * kMiB);
    const synthetic::SyntheticCard card = InsertCardImage(2);
    CMainDlg& window = StartBesideTheTree();  // fills the zone table the settings are written with
    WriteCardSettings([](SettingsRecord& settings) {
        settings.ApplyTimeZoneOffset(2 * 3600);
        settings.dst = 1;
    });
    // Starts from the other layout, so that the 0 expected below has to come from the 80 MiB
    // volume, which lies in the band of 71 to 84 MiB.
    MainDlgTestAccess::Card(window).layoutIndex = 1;

    ASSERT_TRUE(window.OpenSourcePath(CardRootText()));
    EXPECT_EQ(window.DiskNumber(), kCardDisk);
    EXPECT_EQ(window.SourcePath(), CardRootText());
    EXPECT_EQ(window.SourceCardRoot(), CardRootText());
    EXPECT_EQ(MainDlgTestAccess::Card(window).dcimPath, CardRootText() + "dcim/");
    EXPECT_EQ(window.CardType(), 0);  // an 80 MiB volume
    EXPECT_EQ(engine::LayoutIndex.load(), 0);
    ASSERT_EQ(window.records.size(), 2u);
    EXPECT_EQ(window.records[1].startTime - window.records[0].startTime, 600);
    EXPECT_EQ(window.records[0].endTime - window.records[0].startTime,
              card.recordings[0].endSeconds - card.recordings[0].startSeconds);
    // The record list and the engine's look-ahead follow the listing.
    EXPECT_EQ(window.engine->ListedStartTimes(), window.records.StartTimes());
    ASSERT_EQ(window.recordList.GetItemCount(), 2);
    EXPECT_EQ(window.recordList.GetItemText(1, 0), window.diskDlg.recordingList.GetItemText(1, CDiskDlg::kRecordTimeColumn));
    EXPECT_EQ(window.TimeZoneSeconds(), 2 * 3600);
    EXPECT_EQ(window.DstHours(), 1);
    // A second record reads the settings back from the card, so the window's ranges are compared
    // with what is stored there. The window keeps them in one flat list: range 1 starts at index 2
    // and ends at index 3.
    CardFolderOwner owner(cardFolder_);
    SettingsRecord stored(&owner);
    stored.LoadFromCard();
    for (int range = 0; range < kDstRangeCount; ++range) {
        EXPECT_EQ(window.DstRanges()[2 * range], stored.dstRanges[range].from);
        EXPECT_EQ(window.DstRanges()[2 * range + 1], stored.dstRanges[range].to);
    }
    // No accounts: opened and unlocked for playing, without a prompt.
    EXPECT_TRUE(window.PlaybackUnlocked());
    // Playback and the card are unlocked separately: having no accounts frees playback, while
    // CardUnlocked stays false.
    EXPECT_TRUE(window.NoAccounts());
    EXPECT_FALSE(window.CardUnlocked());
    EXPECT_EQ(window.diskDlg.sourceKind, CDiskDlg::kRemovableCard);
    ASSERT_EQ(window.diskDlg.removableDrives.size(), 1u);
    EXPECT_EQ(window.diskDlg.removableDrives[0].rootText, CardRootText());
}

TEST_F(CardDriveTest, CardWhoseSettingsCannotBeReachedKeepsTheLocalZoneThatNoFixedRowHas) {
    // POSIX zone texts count westward, so XST-8:45 is 8:45 ahead of UTC: 8 * 3600 + 45 * 60 =
    // 31500 seconds.
    testsupport::ScopedEnv tz("TZ", "XST-8:45");
    MountCard(80 * kMiB);
    InsertCardImage(1);
    CMainDlg& window = StartBesideTheTree();  // fills the local row of the zone table
    // A settings folder that is a link leading off the card is never followed: the record keeps its reset values.
    std::filesystem::create_directory_symlink(folder_.path(), cardFolder_ / "setting");

    ASSERT_TRUE(window.OpenSourcePath(CardRootText()));
    EXPECT_EQ(window.records.size(), 1u);
    EXPECT_EQ(window.TimeZoneSeconds(), 8 * 3600 + 45 * 60);
    EXPECT_TRUE(window.PlaybackUnlocked());  // no accounts could be read
}

// Opening refills the drive lists, so the path named by an entry of those lists must outlive that entry.
TEST_F(CardDriveTest, OpensTheDriveNamedByAnEntryOfItsOwnList) {
    MountCard(80 * kMiB);
    InsertCardImage(1);
    CMainDlg& window = StartBesideTheTree();
    ASSERT_TRUE(window.OpenSourcePath(CardRootText()));
    ASSERT_EQ(window.diskDlg.removableDrives.size(), 1u);
    // The drive list has to survive the close, because its first entry names the path for the next
    // call.
    window.CloseSource();
    EXPECT_TRUE(window.OpenSourcePath(window.diskDlg.removableDrives[0].rootText));
    EXPECT_EQ(window.SourcePath(), CardRootText());
}

TEST_F(CardDriveTest, DriveNoListedDiskHoldsIsNotOpenedButItsSettingsAndPasswordCheckStillRun) {
    MountCard(80 * kMiB);
    CMainDlg& window = StartBesideTheTree();
    // The 5 is a mark: no listed disk holds the path, so the number must not be replaced. The card
    // root does change, even though the call returns false.
    window.SetDiskNumber(5);
    const std::string elsewhere = (cardTree_ / "not-a-drive").string() + "/";
    std::filesystem::create_directories(elsewhere);
    EXPECT_FALSE(window.OpenSourcePath(elsewhere));
    EXPECT_EQ(window.DiskNumber(), 5);
    EXPECT_EQ(window.SourceCardRoot(), elsewhere);
    EXPECT_TRUE(window.records.empty());
    EXPECT_TRUE(window.PlaybackUnlocked());
}

TEST_F(CardDriveTest, VolumeSizeBandsChooseTheCardLayout) {
    CMainDlg& window = StartBesideTheTree();
    // The drive's disk (sda, 0 in each tree below) holds no card: only the layout is looked at.
    std::ofstream(cardTree_ / "blank.img") << std::string(4096, '\0');
    const synthetic::DiskImageRegistration notACard(0, cardTree_ / "blank.img");
    // Volumes of 71 to 84 MiB take layout 0 and those of 171 to 184 MiB take layout 1. For the
    // sizes just outside, 70, 85, 170 and 185, the previous layout is kept. Inside the bands the
    // previous layout is the opposite of the result, so 71 MiB has to turn 1 into 0.
    struct Case {
        uint64_t mebibytes;
        int previous;
        int layout;
    } cases[] = {{70, 0, 0}, {71, 1, 0}, {84, 1, 0}, {85, 1, 1}, {170, 0, 0}, {171, 0, 1}, {184, 0, 1}, {185, 1, 1}};
    for (const Case& c : cases) {
        // A tree for each case keeps the disk at number 0, the one registered above as blank, and
        // gives it a single partition of the size under test.
        testsupport::TempFolder treeFolder;
        testsupport::FakeDriveTree tree(treeFolder.path());
        // The disk is 8 GiB in every case, so a layout chosen by disk size instead of partition
        // size would fail here.
        tree.AddDisk("sda", 8ull << 30, true, testsupport::Bus::Usb);
        const std::filesystem::path card = cardVolume_ / std::to_string(c.mebibytes);
        std::filesystem::create_directories(card);
        tree.Mount(tree.AddPartition("sda", 1, c.mebibytes * kMiB), card.string());
        window.diskDlg.driveTree = platform::DriveTree{treeFolder.path(), folder_.path()};
        MainDlgTestAccess::Card(window).layoutIndex = c.previous;
        // The result is not looked at, since the blank image has no card to open; the layout must
        // be chosen all the same.
        window.OpenSourcePath(card.string() + "/");
        EXPECT_EQ(window.CardType(), c.layout) << c.mebibytes << " MiB";
    }
}

TEST_F(CardDriveTest, SelectRecordSetsEveryViewOnceAndRefusesAnIndexOutsideTheList) {
    CMainDlg& window = StartBesideTheTree();
    // A clock fixed at 7000 makes the hold-off exact: 7000 + 500 = 7500.
    ManualTicks& ticks = InstallManualTicks(7000);
    ListRecordings(window.records, ThreeRecordings());
    MainDlgTestAccess::Card(window).timeZoneSeconds = 3600;
    MainDlgTestAccess::Card(window).dstHours = 1;
    window.positionSlider.SetRange(0, 100);

    // Index 3 is one past the last row. The call fails and leaves the slider alone, yet both
    // record numbers take the value 3, so after a failure they are not valid indexes into the
    // list.
    EXPECT_FALSE(window.SelectRecord(3));
    EXPECT_EQ(MainDlgTestAccess::Play(window).currentRecord, 3);
    EXPECT_EQ(MainDlgTestAccess::Play(window).selectedRecord, 3);
    EXPECT_EQ(window.positionSlider.maximum, 100);

    ASSERT_TRUE(window.SelectRecord(1));
    EXPECT_EQ(window.positionSlider.minimum, 1'000'600);
    EXPECT_EQ(window.positionSlider.maximum, 1'000'900);
    EXPECT_EQ(window.markBar.minimum, 1'000'600);
    EXPECT_EQ(window.markBar.thumbValue[0], 1'000'600);
    EXPECT_EQ(window.markBar.thumbValue[1], 1'000'900);
    EXPECT_EQ(window.diskDlg.selectedRow, 1);
    EXPECT_EQ(window.diskDlg.selectionChanged, 1);
    // The pickers get local time: 3600 seconds for the zone and 3600 for the one DST hour turn
    // 1,000,600 into 1,007,800. The sliders keep the recording's own times.
    EXPECT_EQ(window.diskDlg.rangeFrom, 1'000'600 + 3600 + 3600);
    EXPECT_EQ(window.diskDlg.rangeTo, 1'000'900 + 3600 + 3600);
    EXPECT_EQ(MainDlgTestAccess::Play(window).holdOffUntil, 7500u);
    EXPECT_EQ(MainDlgTestAccess::Play(window).browserRefresh, (std::array<bool, 2>{true, true}));
    EXPECT_EQ(MainDlgTestAccess::Play(window).currentRecord, 1);
    EXPECT_EQ(MainDlgTestAccess::Play(window).selectedRecord, 1);

    // Marks for the repeated call: had it acted, the maximum would be 1,000,900 again and the
    // hold-off 9000 + 500 = 9500.
    window.positionSlider.SetRange(0, 1);
    ticks.now = 9000;
    EXPECT_FALSE(window.SelectRecord(1));  // already the selected one: nothing moves
    EXPECT_EQ(window.positionSlider.maximum, 1);
    EXPECT_EQ(MainDlgTestAccess::Play(window).holdOffUntil, 7500u);
}

// As playback goes from one recording to the next, the record list shows the one playing alone.
TEST_F(CardDriveTest, SelectRecordLeavesTheSelectedRowAloneSelectedInTheRecordList) {
    CMainDlg& window = StartBesideTheTree();
    ListRecordings(window.records, ThreeRecordings());
    ASSERT_EQ(window.recordList.GetItemCount(), 3);
    // Each row differs from the one before it, because selecting the current record again returns
    // false. The last step goes back to row 0, which was selected earlier and must have been
    // cleared since.
    for (int row : {0, 1, 2, 0}) {
        ASSERT_TRUE(window.SelectRecord(row));
        EXPECT_EQ(window.recordList.GetSelectedCount(), 1) << row;
        EXPECT_TRUE(window.recordList.IsSelected(row)) << row;
    }
}

// A damaged index gives recordings any start and end: selecting one sets the views without an overflow, the
// G-sensor window within its limits.
TEST_F(CardDriveTest, SelectRecordTakesWildTimes) {
    CMainDlg& window = StartBesideTheTree();
    struct Case {
        int32_t start;
        int32_t end;
        int32_t sliderEnd;  // a recording that ends before it starts ends at its start
        // The end minus the start, kept within 1 to 3800: -5 to 7 gives 12, 7 to -5 gives 1, and
        // the full 32-bit span gives 3800.
        int32_t windowLength;
    };
    const Case cases[] = {{INT32_MIN, INT32_MAX, INT32_MAX, 3800},
                          {INT32_MAX, INT32_MIN, INT32_MAX, 1},
                          {-5, 7, 7, 12},
                          {7, -5, 7, 1},
                          {INT32_MAX, INT32_MAX, INT32_MAX, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.end));
        ListRecordings(window.records, {{nullptr, c.start, c.end, 0, 1}, {nullptr, 0, 60, 0, 2}});
        // The offsets add up to -11 hours, so the pickers' time for a start of INT32_MIN falls
        // below the 32-bit range and has to be worked out in a wider type.
        MainDlgTestAccess::Card(window).timeZoneSeconds = -12 * 3600;
        MainDlgTestAccess::Card(window).dstHours = 1;
        // Record 1 is made the selected one in each round. The round before selected 0, and
        // SelectRecord(0) would otherwise be refused as a repeat.
        MainDlgTestAccess::Play(window).currentRecord = MainDlgTestAccess::Play(window).selectedRecord = 1;
        ASSERT_TRUE(window.SelectRecord(0));
        EXPECT_EQ(window.positionSlider.minimum, c.start);
        EXPECT_EQ(window.positionSlider.maximum, c.sliderEnd);
        EXPECT_EQ(window.markBar.maximum, c.sliderEnd);
        // The source dialog's time pickers show this recording, not the one selected before.
        EXPECT_EQ(window.diskDlg.rangeTo - window.diskDlg.rangeFrom, int64_t{c.sliderEnd} - c.start);
        EXPECT_EQ(window.gsensorStrip.windowStart, c.start);
        EXPECT_EQ(window.gsensorStrip.windowLength, c.windowLength);
    }
}

TEST_F(CardDriveTest, OpenRecordStartsAtAPendingSeekOnceAndThenAtTheRecordingsStart) {
    MountCard(80 * kMiB);
    InsertCardImage(1, 8);
    CMainDlg& window = StartBesideTheTree();
    ASSERT_TRUE(window.OpenSourcePath(CardRootText()));
    ASSERT_EQ(window.records.size(), 1u);
    const int32_t start = window.records[0].startTime;

    // Opening must use up the pending time and set it back to 0. Left in place, it would send the
    // second open to start + 5 as well.
    MainDlgTestAccess::Play(window).pendingSeekTime = start + 5;
    ASSERT_TRUE(window.OpenRecord(0));
    EXPECT_EQ(MainDlgTestAccess::Play(window).pendingSeekTime, 0);
    EXPECT_TRUE(window.IsPlaying());
    EXPECT_EQ(MainDlgTestAccess::Play(window).selectedRecord, 0);
    ASSERT_TRUE(qttest::ProcessUntil([&] { return window.engine->FramesShown(0) > 0; }, 20'000));
    EXPECT_GE(window.engine->ChannelPlayTime(0), start + 5);

    window.engine->StopEngine();
    // The count from the first run is the mark to pass. Waiting for more than 0 again could end at
    // once on the old count, before the second run has shown a frame and set its play time.
    const int32_t shownBefore = window.engine->FramesShown(0);
    ASSERT_TRUE(window.OpenRecord(0));
    ASSERT_TRUE(qttest::ProcessUntil([&] { return window.engine->FramesShown(0) > shownBefore; }, 20'000));
    EXPECT_LT(window.engine->ChannelPlayTime(0), start + 5);
    window.engine->StopEngine();
}

TEST_F(CardDriveTest, OpenRecordOutsideTheListOpensNothing) {
    CMainDlg& window = StartBesideTheTree();
    ListRecordings(window.records, ThreeRecordings());
    // The 42 must still be there afterwards, so the index has to be checked before the pending
    // seek is taken. Unlike SelectRecord, a refused OpenRecord does not store the index:
    // selectedRecord stays at -1.
    MainDlgTestAccess::Play(window).pendingSeekTime = 42;
    EXPECT_FALSE(window.OpenRecord(3));
    EXPECT_FALSE(window.OpenRecord(-1));
    EXPECT_EQ(MainDlgTestAccess::Play(window).pendingSeekTime, 42);
    EXPECT_EQ(MainDlgTestAccess::Play(window).selectedRecord, -1);
}

TEST_F(CardDriveTest, CloseSourceForgetsTheCard) {
    MountCard(80 * kMiB);
    InsertCardImage(1);
    CMainDlg& window = StartBesideTheTree();
    ASSERT_TRUE(window.OpenSourcePath(CardRootText()));
    window.CloseSource();
    EXPECT_TRUE(window.records.empty());
    EXPECT_TRUE(window.SourceCardRoot().empty());
    // A disk number of -1 stands for no disk, and the mark bar falls back to a maximum of 1
    // instead of keeping the closed recording's times.
    EXPECT_EQ(window.DiskNumber(), -1);
    EXPECT_EQ(window.markBar.maximum, 1);
    EXPECT_EQ(window.engine->OpenIndex(), nullptr);
}

// The sets are sorted, so the last root that went is the one with the greatest text: with A and B
// both gone the answer is /media/B/. Roots that are only in the new set do not count, and if none
// went the text is empty.
TEST(DriveRootText, IsTheKnownRootThatWent) {
    struct Case {
        std::set<std::string> known, now;
        std::string gone;
    } cases[] = {
        {{"/media/A/", "/media/B/"}, {"/media/A/"}, "/media/B/"},
        {{"/media/A/"}, {"/media/A/", "/media/C/"}, ""},  // only a new one came
        {{"/media/A/", "/media/B/"}, {}, "/media/B/"},    // the last of several that went
        {{}, {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CMainDlg::DriveRootText(c.known, c.now), c.gone);
}

TEST_F(CardDriveTest, FormatCommandClosesTheSourceAndRunsTheToolOnceAtATime) {
    CMainDlg& window = StartBesideTheTree();
    window.SetCardRoot("/media/CARD/");
    window.SetDiskNumber(1);
    // With the flag already set, OnFormat has to return before it closes the source, so the card
    // root stays.
    MainDlgTestAccess::Card(window).formatToolOpen = 1;
    window.OnFormat();
    EXPECT_EQ(window.SourceCardRoot(), "/media/CARD/");

    MainDlgTestAccess::Card(window).formatToolOpen = 0;
    bool toolShown = false;
    // OnFormat comes back only once the tool is closed, so the task is posted first and runs while
    // the tool is up. It notes whether the tool is visible and then cancels it; without the cancel
    // the call would not return. The note is needed because formatDlg is null again by the time of
    // the checks.
    window.PostTask([&] {
        toolShown = MainDlgTestAccess::Card(window).formatDlg && MainDlgTestAccess::Card(window).formatDlg->IsVisible();
        MainDlgTestAccess::Card(window).formatDlg->OnCancel();
    });
    window.OnFormat();
    EXPECT_TRUE(toolShown);
    EXPECT_TRUE(window.SourceCardRoot().empty());
    EXPECT_EQ(window.DiskNumber(), -1);
    // The flag must be 0 again after the cancel, or the next format command would be refused.
    EXPECT_EQ(MainDlgTestAccess::Card(window).formatToolOpen, 0);
    EXPECT_EQ(MainDlgTestAccess::Card(window).formatDlg, nullptr);
}

}  // namespace
}  // namespace mainwindowtest
