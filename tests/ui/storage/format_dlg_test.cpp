/*
 * Runs the format and restore commands of the dialog against a card kept in an image file, then
 * checks the message boxes, the state of the controls and the bytes on the card. The owner and the
 * prompts are fakes, so a test can change what the dialog is told and read back what it asked. A
 * run goes through InsertCard, Open and ChooseCard before OnFormat or OnRestore is called. A
 * command that goes ahead hands the work to a worker, so the final boxes and the image may be read
 * only after WaitForRun. The program folder and the prompts are shared by the whole process, and
 * the fixture puts them back after each test.
 */
#include "ui/storage/format_dlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/app_environment.h"
#include "app/controls/player_skin.h"
#include "app/settings/key_database.h"
#include "engine/card/card_geometry.h"
#include "engine/card/sto_reader.h"
#include "tests/platform_qt/qt_test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/ui/storage/core/card_image_fixture.h"
#include "tests/ui/storage/disk_dlg_fixture.h"
#include "ui/storage/core/card_writers.h"

namespace storagetest {
namespace {

// The window side of the tool: the card type and root it was given, and the card image written as the main
// window writes it.
class FakeFormatOwner final : public FormatToolOwner {
public:
    QIcon Icon() const override { return {}; }
    bool ShowsBackupFile() const override { return backupFile; }
    std::optional<platform::DriveTree> DriveTree() const override { return tree; }
    int CardType() const override { return cardType; }
    // The type is kept twice: here for the test and for WriteCardImage, and in
    // engine::LayoutIndex, which lives on after this object.
    void SetCardType(int type) override {
        cardType = type;
        engine::LayoutIndex = type;
    }
    void SetCardRoot(const std::string& root) override { cardRoot = root; }
    void SetDiskNumber(int number) override { diskNumber = number; }
    CameraLevels CardCameraLevels() const override { return {{{1, 11, 21, 31, 41}, {1, 11, 21, 31, 41}}}; }
    // Uses the type from the last SetCardType, so the dialog has to set that first. The count goes
    // up even when the writing fails, and afterImage runs before the dialog learns the result,
    // which gives a test a place to act between the image and the worker.
    bool WriteCardImage(const std::string&, CardDisk& disk) override {
        ++imagesWritten;
        const bool written = WriteCardImageTries(disk, MakeCardImage(cardType)).written;
        if (afterImage) afterImage();
        return written;
    }

    bool backupFile = false;
    std::optional<platform::DriveTree> tree;
    int cardType = 0;
    std::string cardRoot = "unset";
    // Differs from the -1 that the dialog itself can pass, so a test can tell that value from no
    // call.
    int diskNumber = -2;
    int imagesWritten = 0;
    std::function<void()> afterImage;
};

// Answers every question with `answer` and keeps the boxes.
class Answers final : public platform::UserPrompts {
public:
    // The mask singles out the button set from the other bits in `flags`. Only a Yes/No question
    // gets `answer`; other boxes get OK. The text is stored first, so `boxes` has the questions as
    // well as the messages, in the order shown.
    int MessageBox(QWidget*, const QString& text, const QString&, unsigned flags) override {
        boxes.push_back(text.toStdString());
        if ((flags & platform::mb::kButtonMask) == platform::mb::kYesNo) {
            EXPECT_TRUE(flags & platform::mb::kDefaultButton2) << "No must be the default";
            return answer;
        }
        return platform::kIdOk;
    }
    std::optional<std::filesystem::path> PickOpenFile(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<std::filesystem::path> PickFolder(QWidget*, const QString&) override { return {}; }
    bool OpenUrl(const QString&) override { return false; }
    int answer = platform::kIdYes;
    std::vector<std::string> boxes;
};

// Members are built before the constructor's body runs, so VANTOR2_HOME already names the
// temporary folder when the new AppEnvironment is made. `tool_` is declared after the owner and
// the prompts it works with, so it can never outlive them.
class FormatDlgTest : public CardImageTest {
protected:
    FormatDlgTest() {
        saved_ = ProgramFolder;
        ProgramFolder = AppEnvironment();
        platform::SetPrompts(&answers_);
        owner_.tree = Tree();
    }
    // The dialog goes first, while the fake prompts and the test's program folder are still in
    // place. Left to the destruction of the members, it would go only after both had been put
    // back.
    ~FormatDlgTest() override {
        tool_.reset();
        platform::SetPrompts(nullptr);
        ProgramFolder = saved_;
    }

    // The dialog keeps working with `owner_` itself, so a test may change the owner's fields after
    // this call and the dialog sees it. Creation is checked with EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    CFormatDlg& Open() {
        tool_ = std::make_unique<CFormatDlg>(nullptr, owner_);
        EXPECT_TRUE(tool_->Create());
        qttest::ProcessPending();
        return *tool_;
    }

    // Opens the drive list and picks the card's volume.
    void ChooseCard(CFormatDlg& tool) {
        // The list is filled only when it is dropped down, and the test then calls the selection
        // handler itself after SetCurSel. A failed ASSERT leaves this helper only; the test that
        // called it goes on.
        tool.OnDropdownRemovableCombo();
        ASSERT_EQ(tool.removableCombo.GetCount(), 1);
        tool.removableCombo.SetCurSel(0);
        tool.OnSelchangeRemovableCombo();
    }

    // Waits for the worker and the window's end of the run.
    void WaitForRun(CFormatDlg& tool) {
        // Events have to be taken while waiting, since the worker can itself be waiting for a box
        // that this thread must show. Once it has ended, the second call handles what is still
        // queued for the window, such as the reset of the title.
        ASSERT_TRUE(qttest::ProcessUntil([&] { return !tool.WorkerRunning(); }, 120'000));
        qttest::ProcessPending();
    }

    // Format refused for want of space before anything is written: no card image, no worker, the commands enabled.
    void ExpectFormatRefusedForSpace(CFormatDlg& tool) {
        // Needs a chosen card, since without one OnFormat asks for a device instead. The image
        // count covers the whole test, so this helper cannot follow a format that went ahead.
        tool.OnFormat();
        EXPECT_EQ(answers_.boxes.back(), "Sorry, this disk is too low space or Non Administrator Privileges");
        EXPECT_EQ(owner_.imagesWritten, 0);
        EXPECT_FALSE(tool.WorkerRunning());
        EXPECT_TRUE(tool.Item(CFormatDlg::kFormatButton).IsEnabled());
    }

    // The dialog's texts for a device carry the closing slash, while its label line shows the
    // folder without it.
    std::string CardRoot() const { return cardFolder_.string() + "/"; }

    testsupport::ScopedEnv home_{"VANTOR2_HOME", folder_.path().string()};
    InstantTicks ticks_;
    Answers answers_;
    FakeFormatOwner owner_;
    std::unique_ptr<CFormatDlg> tool_;
    AppEnvironment saved_;
};

TEST_F(FormatDlgTest, StartsOnTheRemovableListWithItsCommandsDisabled) {
    CFormatDlg& tool = Open();
    EXPECT_EQ(tool.Text(), "Format Tool Dialog");
    EXPECT_FALSE(tool.Item(CFormatDlg::kFormatButton).IsEnabled());
    EXPECT_FALSE(tool.Item(CFormatDlg::kRestoreButton).IsEnabled());
    EXPECT_TRUE(tool.formatFat32Check.GetCheck());
    EXPECT_FALSE(tool.formatFat32Check.IsVisible());  // "ShowFormatFAT32" is 0
    EXPECT_FALSE(tool.Item(CFormatDlg::kLocalRadio).IsVisible());
    // The removable choice takes the place of the hidden local one, so no gap is left in the
    // window.
    EXPECT_EQ(tool.removableRadio.Rect(), tool.Item(CFormatDlg::kLocalRadio).Rect());
    EXPECT_EQ(tool.removableCombo.GetCount(), 0);
    // The two blanks are how __DATE__ pads a day of one digit; the version text pads it with a
    // zero, so "Mar  6 2024" becomes 2024-03-06.
    EXPECT_EQ(FormatToolVersionText("Mar  6 2024"), "2024-03-06 V2.2.6.406");
}

TEST_F(FormatDlgTest, WearsThePlayersDarkSkinAsTheOtherStorageDialogsDo) {
    CFormatDlg& tool = Open();
    QWidget* window = tool.Widget();
    const QPalette skin = playerskin::Palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::ButtonText})
        EXPECT_EQ(window->palette().color(role), skin.color(role)) << role;
    EXPECT_EQ(window->font(), playerskin::Font(tool.Template()->fontPoints));
    // The controls take it from the window.
    QWidget* format = tool.Item(CFormatDlg::kFormatButton).Widget();
    // The Active group is named because the button is still disabled here, and Qt answers a plain
    // color(role) on a disabled widget's palette from the Disabled group.
    EXPECT_EQ(format->palette().color(QPalette::Active, QPalette::ButtonText), skin.color(QPalette::ButtonText));
    EXPECT_EQ(format->font(), window->font());
}

TEST_F(FormatDlgTest, EnduranceDisplayFollowsTheCardsKeyDatabase) {
    // The value counts hundredths of a percent, so 750 reads 7.50% and 10000 reads 100%. An empty
    // text and no text are separate results: 250 gives an empty one, for which the gauge is shown
    // below, while 0 and -1 give none.
    const struct {
        int value;
        std::optional<QString> text;
    } cases[] = {{250, QString()}, {750, QString("7.50%")}, {10000, QString("100%")}, {0, std::nullopt}, {-1, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(EnduranceText(c.value), c.text) << c.value;

    InsertCard(3ull << 30, 80 * kMiB);
    CFormatDlg& tool = Open();
    ChooseCard(tool);  // no key database: hidden
    EXPECT_FALSE(tool.Item(CFormatDlg::kEnduranceValue).IsVisible());
    // Both folders have to exist by now, as the loop below creates the key database inside
    // car_set.
    EXPECT_TRUE(std::filesystem::is_directory(cardFolder_ / "setting"));
    EXPECT_TRUE(std::filesystem::is_directory(cardFolder_ / "car_set"));
    EXPECT_EQ(tool.Item(CFormatDlg::kLabelLine).Text().toStdString(), " (" + cardFolder_.string() + ")");

    // The order matters: the first round shows the text, so the second also proves that a low
    // value hides it again and brings up the gauge instead.
    for (const auto& [value, gauge, text] : {std::tuple{750, false, "7.50%"}, {250, true, ""}}) {
        KeyDatabase db;
        ASSERT_EQ(CreateKeyDatabase(db, cardFolder_ / "car_set" / "vantor.ini", KeyTemplate()), 1);
        ASSERT_EQ(WriteKeyInt(db, VtSdLife, 0, value), 1);
        // Closed before the dialog is told to look again, so that it reads a finished file rather
        // than one still open here.
        CloseKeyDatabase(db);
        // The selection has not moved, so the handler is called directly to make the dialog read
        // the card again.
        tool.OnSelchangeRemovableCombo();
        EXPECT_EQ(tool.enduranceGauge.IsVisible(), gauge);
        EXPECT_EQ(tool.Item(CFormatDlg::kEnduranceValue).IsVisible(), !gauge);
        if (!gauge) {
            EXPECT_EQ(tool.Item(CFormatDlg::kEnduranceValue).Text(), text);
        }
        EXPECT_TRUE(tool.Item(CFormatDlg::kFormatButton).IsEnabled());
    }
}

TEST_F(FormatDlgTest, FormatMakesTheCardTypeOfItsVolumeAndEndsWithTheListEmptied) {
    InsertCard(3ull << 30, 180 * kMiB);
    CFormatDlg& tool = Open();
    ChooseCard(tool);
    tool.OnFormat();
    // The fake starts at type 0, so 1 can only come from the dialog's own choice.
    EXPECT_EQ(owner_.cardType, 1);
    // The size in the text is a little below the card's 3072 MiB, so these strings cannot be built
    // from the size given to InsertCard.
    EXPECT_EQ(tool.selectedDevice, CardRoot() + " (3067 MB)");
    EXPECT_EQ(tool.Text().toStdString(), "Format this disk - " + CardRoot() + " (3067 MB)?");
    // Checked before the wait: the card image is written inside OnFormat, on this thread, and only
    // the rest is left to the worker.
    EXPECT_EQ(owner_.imagesWritten, 1);
    WaitForRun(tool);
    EXPECT_EQ(answers_.boxes.back(), "Format Finished, Please re-Insert This Disk");
    EXPECT_EQ(tool.progress.load(), 100);
    EXPECT_EQ(tool.Text(), "Format Tool Dialog");
    EXPECT_EQ(tool.removableCombo.GetCount(), 0);
    EXPECT_TRUE(tool.Item(CFormatDlg::kFormatButton).IsEnabled());
    EXPECT_EQ(owner_.cardRoot, CardRoot());
    // The volume is copied to a file of its own because fatlabel expects a file system at the
    // start of what it opens. This has to come after WaitForRun, when the worker has finished
    // writing.
    const std::filesystem::path volume = CutOutPartition(image_, 16, 374768, folder_ / "volume.img");
    ExpectCleanVolume(volume);
    EXPECT_EQ(RunCommand({"fatlabel", volume.string()}).output, "VANTOR-SD\n");
}

TEST_F(FormatDlgTest, RefusalsLeaveTheCardUntouched) {
    // 384 MiB: too small for a layout.
    InsertCard(384 * kMiB, 80 * kMiB);
    // Gives sector 0 a known content, so that `before` has something to lose if a refused command
    // writes after all.
    WriteFileBytes(image_, 0, MakePartitionTable(kFat32PartitionType, 2048, 100 * 2048));
    const std::vector<uint8_t> before = ReadFileBytes(image_, 0, 512);
    CFormatDlg& tool = Open();
    ChooseCard(tool);
    ExpectFormatRefusedForSpace(tool);

    // Answered No: nothing happens.
    answers_.answer = platform::kIdNo;
    answers_.boxes.clear();
    tool.OnRestore();
    // The question itself is the one box; a second would mean that the run went on after No.
    EXPECT_EQ(answers_.boxes.size(), 1u);
    // The dialog has passed -1 by now, as the fake starts at -2. After a Yes the owner holds the
    // card's own number, as the restore test below checks.
    EXPECT_EQ(owner_.diskNumber, -1);
    EXPECT_EQ(ReadFileBytes(image_, 0, 512), before);

    // Answered Yes: the wipe reaches 400 MiB, past the card's end, so nothing is written, the setting files neither.
    answers_.answer = platform::kIdYes;
    answers_.boxes.clear();
    tool.OnRestore();
    WaitForRun(tool);
    ASSERT_EQ(answers_.boxes.size(), 2u);
    EXPECT_EQ(answers_.boxes[1], "Sorry, this disk is too low space");
    EXPECT_EQ(ReadFileBytes(image_, 0, 512), before);
    // The card is a plain file that would grow if something were written past its end, so an
    // unchanged size rules that out as well.
    EXPECT_EQ(std::filesystem::file_size(image_), 384 * kMiB);
    EXPECT_FALSE(std::filesystem::exists(cardFolder_ / "setting" / "sensor.gse"));
    EXPECT_TRUE(tool.Item(CFormatDlg::kRestoreButton).IsEnabled());
}

// A card whose header counts more blocks than it holds: the format is refused before the card image is written, and
// the restore gives the whole card back without that layout.
TEST_F(FormatDlgTest, ALayoutTheCardCannotHoldIsNeverWritten) {
    InsertCard(512 * kMiB, 80 * kMiB);
    engine::CardHeader header;
    header.setMagic(engine::kHeaderMagic64K);
    // 4000 blocks of 16 MiB come to 62.5 GiB, on a card of 512 MiB.
    header.setBlockCount(4000);  // of 16 MiB
    // Sealed only after the fields are set, as this makes the 512 bytes that go onto the card.
    const engine::SectorBytes sector = engine::SealCardHeader(header);
    const std::vector<uint8_t> sectorBytes(sector.begin(), sector.end());
    // The same header goes to two places one block of 16 MiB apart, and the restore has to clear
    // both.
    for (const uint64_t offset : {96 * kMiB, 112 * kMiB}) WriteFileBytes(image_, offset, sectorBytes);
    CFormatDlg& tool = Open();
    ChooseCard(tool);
    ExpectFormatRefusedForSpace(tool);
    EXPECT_EQ(ReadFileBytes(image_, 96 * kMiB, 512), sectorBytes);

    answers_.boxes.clear();
    tool.OnRestore();
    WaitForRun(tool);
    // The question comes first. Here the message about space does not end the run as it does on
    // the card of 384 MiB: this card is larger than the 400 MiB wipe, so the restore goes on to
    // its last box.
    ASSERT_EQ(answers_.boxes.size(), 3u);
    EXPECT_EQ(answers_.boxes[1], "Sorry, this disk is too low space");
    EXPECT_EQ(answers_.boxes[2], "Restore Disk Completed, Please re-Insert This Disk");
    // Both offsets lie inside the first 400 MiB, which the restore wipes.
    for (const uint64_t offset : {96 * kMiB, 112 * kMiB})
        EXPECT_EQ(ReadFileBytes(image_, offset, 512), std::vector<uint8_t>(512, 0)) << offset;
}

TEST_F(FormatDlgTest, WithoutTheCardImageAVolumeReachingTheLayoutIsRefused) {
    InsertCard(3ull << 30, 100 * kMiB);
    // The volume starts at sector 2048, which is 1 MiB, and is 100 MiB long. It therefore ends at
    // 101 MiB, beyond the 96 MiB where the test above puts the card header.
    WriteFileBytes(image_, 0, MakePartitionTable(kFat32PartitionType, 2048, 100 * 2048));
    CFormatDlg& tool = Open();
    tool.formatFat32Check.SetCheck(false);
    ChooseCard(tool);
    tool.OnFormat();
    EXPECT_EQ(answers_.boxes.back(), "Please check Format FAT32 Data for this disk");
    EXPECT_FALSE(tool.WorkerRunning());
    // The first sector of the volume is still blank, so no new file system was begun before the
    // refusal.
    EXPECT_EQ(ReadFileBytes(image_, 2048 * 512, 512), std::vector<uint8_t>(512, 0));
}

TEST_F(FormatDlgTest, ChecksRefuseDisksThatAreNotRemovableUsbCards) {
    enum Change { NotUsb, ProgramOnCard, SystemOnCard };
    const std::pair<Change, const char*> cases[] = {
        {NotUsb, "Error, Select disk Is Fixed HD"},
        {ProgramOnCard, "Error, Player's path is the same as this format disk"},
        {SystemOnCard, "Error, Select disk Is System HD"},
    };
    InsertCard(512 * kMiB, 80 * kMiB);
    CFormatDlg& tool = Open();
    // Called before a card is chosen, to reach the check that comes ahead of those on the disk
    // itself.
    tool.OnFormat();
    EXPECT_EQ(answers_.boxes.back(), "Please Select a Device");
    ChooseCard(tool);
    for (const auto& [change, refusal] : cases) {
        // The disk as the check finds it now, after it was listed.
        testsupport::TempFolder now;
        testsupport::FakeDriveTree tree(now.path());
        tree.AddDisk("sda", 500ull << 30, false, testsupport::Bus::Internal);
        tree.Mount(tree.AddPartition("sda", 1, 400ull << 30), "/", "ext4");
        // Size and mount folder match the card that was chosen, so each round differs from an
        // acceptable card in one point only.
        tree.AddDisk("sdb", 512 * kMiB, true, change == NotUsb ? testsupport::Bus::Internal : testsupport::Bus::Usb);
        tree.Mount(tree.AddPartition("sdb", 1, 80 * kMiB), cardFolder_.string());
        // The system mark comes from a second partition mounted at /home; the card's own volume
        // stays as it was, so the check has to look at the whole disk.
        if (change == SystemOnCard) tree.Mount(tree.AddPartition("sdb", 2, 80 * kMiB), "/home", "ext4");
        // The choice in the dialog is kept and only the owner's tree is replaced, so a refusal
        // shows that OnFormat asks for the tree again.
        owner_.tree = platform::DriveTree{now.path(), change == ProgramOnCard ? cardFolder_ / "player" : programFolder_};
        answers_.boxes.clear();
        tool.OnFormat();
        // Comparing the whole list also proves that the user was not asked to confirm: the refusal
        // is the only box.
        EXPECT_EQ(answers_.boxes, std::vector<std::string>{refusal});
        EXPECT_FALSE(tool.WorkerRunning());
    }
}

TEST_F(FormatDlgTest, RestoreGivesTheWholeDiskBackAfterWritingTheDefaultSettingFiles) {
    InsertCard(512 * kMiB, 80 * kMiB);
    CFormatDlg& tool = Open();
    ChooseCard(tool);
    // Without this the window would be hidden anyway, and the visibility check after OnCancel
    // would say nothing.
    tool.Show(true);
    tool.OnRestore();
    EXPECT_EQ(owner_.diskNumber, kCardDisk);
    // The worker waits for its box, which shows only once this thread takes its events: it cannot have ended,
    // and the dialog it works on stays.
    tool.OnCancel();
    EXPECT_TRUE(tool.IsVisible());
    WaitForRun(tool);
    EXPECT_EQ(answers_.boxes, (std::vector<std::string>{"Restore this disk - " + CardRoot() + " (509 MB)?",
                                                        "Sorry, this disk is too low space",
                                                        "Restore Disk Completed, Please re-Insert This Disk"}));
    EXPECT_EQ(tool.progress.load(), 100);
    EXPECT_TRUE(std::filesystem::exists(cardFolder_ / "setting" / "sensor.gse"));
    // One line means one partition: it starts at sector 2048 and has type 0xc, FAT32 with LBA
    // addressing.
    EXPECT_EQ(PartitionTable(image_, "START,TYPE"), "2048 0xc\n");
}

TEST_F(FormatDlgTest, AConfirmedTargetIgnoresDeviceEventsAndRefusesAnotherDisk) {
    InsertCard(3ull << 30, 80 * kMiB);
    CFormatDlg& tool = Open();
    tool.SetOwnerDiskNumber(5);
    EXPECT_EQ(tool.diskNumber, 5);  // nothing confirmed yet
    ChooseCard(tool);
    // Behind the card image, another card comes under the number before the worker starts.
    const std::filesystem::path other = folder_ / "other.img";
    // As large as the first card, so the size cannot give the exchange away.
    MakeSparseFile(other, 3ull << 30);
    // Runs inside OnFormat, after the user's Yes. The device event with number 3 must be ignored,
    // while the second call puts another image under the number already confirmed, so comparing
    // numbers alone would not notice it.
    owner_.afterImage = [&] {
        tool.SetOwnerDiskNumber(3);
        platform::RegisterDiskImage(kCardDisk, other);
    };
    tool.OnFormat();
    EXPECT_EQ(tool.diskNumber, kCardDisk);
    WaitForRun(tool);
    EXPECT_EQ(answers_.boxes.back(), "Please close all file in this disk, and retry(19)");  // ENODEV
    EXPECT_EQ(tool.progress.load(), 0);
    EXPECT_TRUE(tool.Item(CFormatDlg::kFormatButton).IsEnabled());
    // The new image is sparse and reads as zeros, so a write at one of these places would show.
    // The casts give the list a single element type, which the loop needs.
    for (uint64_t offset : {uint64_t{0}, uint64_t{62 * 512}, 96 * kMiB}) EXPECT_EQ(ReadFileBytes(other, offset, 512), std::vector<uint8_t>(512, 0));
}

}  // namespace
}  // namespace storagetest
