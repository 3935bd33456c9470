/*
 * Checks the tabbed settings dialog as a container: which pages it builds and in what order, which
 * drive it opens, and what Save, Cancel and Escape do. Some tests use the program's real pages;
 * the others pass a table of stub pages that record what the container asks of them. The path is
 * the same in both: Config.ini and the inserted cards are set up first, opening the dialog builds
 * the pages and tries a drive, and then the host, the prompts and the card's files show the
 * outcome. The lock state must be set on the host before the dialog opens.
 */
#include "ui/config/tab_config_dlg.h"

#include <QPushButton>
#include <QTabBar>

#include "platform/qt/resources.h"

#include "tests/ui/config/config_dialog_fixture.h"

namespace {

using configtest::ConfigDialogTest;

// A page of its own for the container's tests: a sorted drive list (1801) and a save button of its own (1005),
// counting what the container asks of it.
class DrivePage final : public CSubtabDialog {
public:
    // Must match the name of the template file that ContainerTest writes, 9001.json.
    static constexpr int kTemplateId = 9001;
    // The host is kept by reference because FillDriveList asks it for the disks again on each
    // call.
    DrivePage(int templateId, platform::Window* parent, ConfigHost& host) : CSubtabDialog(templateId, parent), host_(host) {
        Bind(1801, drives);
    }
    bool LoadSettings() override {
        ++loads;
        return true;
    }
    // Starts from an empty list, so a second call adds no duplicates. Only removable drives are
    // listed, and since the template gives this list the sort style, its order can differ from
    // that of the dialog's list.
    void FillDriveList() override {
        drives.ResetContent();
        for (const platform::DriveEntry& entry : platform::ListDrives(host_.ReadDisks(), false).removable) {
            drives.AddString(QString::fromStdString(entry.rootText));
        }
    }
    void SelectDrive(const std::string& rootText) override { SelectDriveByText(drives, rootText); }
    // Records the drive's text, not its index, so that tests can compare it with a card's root. A
    // call with nothing selected is recorded as an empty string instead of being lost.
    void OnSelchangeDrive() override {
        const int item = drives.GetCurSel();
        handled.push_back(item >= 0 ? drives.GetLBText(item).toStdString() : std::string());
    }

    platform::ComboBox drives;
    int loads = 0;
    std::vector<std::string> handled;  // the drive of each drive handling

private:
    ConfigHost& host_;
};

// Gives each page type a plain function with the signature the page table needs for its creator,
// as in &Make<DrivePage>.
template <typename Page>
std::unique_ptr<CSubtabDialog> Make(int templateId, platform::Window* parent, ConfigHost& host) {
    return std::make_unique<Page>(templateId, parent, host);
}

// A row without a switch name is there whatever Config.ini says; the others need their switch on.
// The number after the creator is the page's own save button, which the container hides, and 1005
// is that button in the stub's template. The true in the third row marks the player page, for
// which the dialog hides its Save and Cancel.
const SettingsPageRow kPages[] = {
    {"First", DrivePage::kTemplateId, nullptr, &Make<DrivePage>},
    {"Network", DrivePage::kTemplateId, "3G_Configuration", &Make<DrivePage>, 1005},
    {"Player", DrivePage::kTemplateId, "PlaySetting_Configuration", &Make<DrivePage>, 0, true,
     CreationRecord::None},
    {"Wireless", DrivePage::kTemplateId, "WiFi_Configuration", &Make<DrivePage>, 1005, false, CreationRecord::Fresh},
};

// Runs the dialog on the stub pages. All of them share one template, which is written to a
// temporary folder before a test can open the dialog.
class ContainerTest : public ConfigDialogTest {
protected:
    ContainerTest() {
        platform::SetResourceOverrideFolder(resources_.path());
        qttest::WriteFile(resources_ / "dialogs" / "9001.json", R"({"title": "", "size": [200, 100], "style": ["child"],
            "controls": [{"id": 1801, "kind": "combobox", "place": [4, 4, 120, 14], "style": ["sort"]},
                         {"id": 1005, "kind": "button", "place": [4, 24, 50, 14], "caption": "Save"}]})");
    }
    // The override outlives the fixture unless it is cleared. This body runs before resources_ is
    // destroyed, so the override never names a deleted folder.
    ~ContainerTest() override { platform::SetResourceOverrideFolder({}); }

    // The cast holds only for a dialog opened with kPages, where every row makes a DrivePage. An
    // index past the last page throws instead of reading beyond the list.
    DrivePage& Page(int index) { return static_cast<DrivePage&>(*dialog_->pages.at(static_cast<size_t>(index))); }
    QStringList TabCaptions() {
        QStringList captions;
        auto* tabs = Control<QTabBar>(*dialog_, TabConfigDlg::kTabs);
        for (int i = 0; i < tabs->count(); ++i) captions << tabs->tabText(i);
        return captions;
    }
    // True only when both buttons show. The false result in the player page test therefore proves
    // only that at least one of them is hidden.
    bool ContainerButtonsShown() {
        return dialog_->Item(TabConfigDlg::kSaveButton).IsVisible() && dialog_->Item(platform::kIdCancel).IsVisible();
    }

    testsupport::TempFolder resources_;
};

// A switch set to 0 counts as off, so only the base page is built. Save is enabled although no
// drive was opened.
TEST_F(ConfigDialogTest, WithoutSwitchesOrDrivesTheDialogHasTheBaseTabAndOpensNothing) {
    WriteConfig("[Config]\r\nCorner_Configuration=0\r\n");
    TabConfigDlg& dialog = Open();
    auto* tabs = Control<QTabBar>(dialog, TabConfigDlg::kTabs);
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), "Base Configuration");
    EXPECT_EQ(dialog.Text(), "Configuration");
    EXPECT_TRUE(host_.opened.empty());
    EXPECT_TRUE(dialog.Item(TabConfigDlg::kSaveButton).IsEnabled());
    EXPECT_TRUE(dialog.pages[0]->IsVisible());
    EXPECT_EQ(dialog.pages[0]->Rect(), TabConfigDlg::kPageRect);
}

TEST_F(ConfigDialogTest, EverySwitchOnGivesEveryPageInTheFixedTabOrder) {
    // The switches in another order than the tabs'.
    WriteConfig("[Config]\r\nPlaySetting_Configuration=1\r\nWiFi_Configuration=1\r\n3G_Configuration=1\r\n"
                "Mobileye_Configuration=1\r\nBeepVoice_Configuration=1\r\nCamera_Configuration=1\r\n"
                "Corner_Configuration=1\r\n");
    struct Tab {
        const char* caption;
        int templateId;
    };
    // Captions and template ids in the order the tabs must have, written out here so that a
    // reordered page table is noticed.
    const Tab order[] = {{"Base Configuration", 1872},     {"Lean Angle Configuration", 1871},
                         {"Camera Configuration", 1867},   {"BeepVoice Configuration", 106},
                         {"Mobileye Configuration", 109},  {"3G Configuration", 1869},
                         {"WiFi Configuration", 1870},     {"Player Configuration", 122}};
    // The pages the program has, each of which must have its place in that order.
    QStringList built;
    for (const SettingsPageRow& row : SettingsPages()) built << row.caption;
    // Keeps the fixed order but leaves out tabs whose page is not in the table. With only the base
    // and Wi-Fi pages built, for example, it would hold 1872 and then 1870.
    std::vector<Tab> expected;
    for (const Tab& tab : order) {
        if (built.contains(tab.caption)) expected.push_back(tab);
    }
    // A page whose caption is missing from the list above would drop out of expected unnoticed;
    // the differing sizes catch it.
    ASSERT_EQ(expected.size(), SettingsPages().size());

    TabConfigDlg& dialog = Open();
    auto* tabs = Control<QTabBar>(dialog, TabConfigDlg::kTabs);
    ASSERT_EQ(tabs->count(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(tabs->tabText(static_cast<int>(i)), expected[i].caption);
        EXPECT_EQ(dialog.pages[i]->TemplateId(), expected[i].templateId) << expected[i].caption;
        // Compares two truth values, so the index must equal the position of template 122 and no
        // other.
        EXPECT_EQ(dialog.playerPageIndex == static_cast<int>(i), expected[i].templateId == 122) << expected[i].caption;
    }
}

// The file names the switches in another order than the table, and the player's switch is 2, which
// counts as on just as 1 does.
TEST_F(ContainerTest, SwitchedOnPagesFollowTheTableOrderAndThePlayerPageHidesSaveAndCancel) {
    WriteConfig("[Config]\r\nWiFi_Configuration=1\r\nPlaySetting_Configuration=2\r\n3G_Configuration=1\r\n");
    Open({}, kPages);
    EXPECT_EQ(TabCaptions(), (QStringList{"First", "Network", "Player", "Wireless"}));
    EXPECT_EQ(dialog_->playerPageIndex, 2);
    // The network and wireless pages' own save buttons are hidden; the first page keeps its.
    EXPECT_TRUE(Page(0).Item(1005).IsVisible());
    EXPECT_FALSE(Page(1).Item(1005).IsVisible());
    EXPECT_FALSE(Page(3).Item(1005).IsVisible());
    // The pages work on the dialog's one settings record, not on copies, so an edit on one page is
    // there for the others.
    for (const auto& page : dialog_->pages) EXPECT_EQ(page->settings, &dialog_->settings);

    auto* tabs = Control<QTabBar>(*dialog_, TabConfigDlg::kTabs);
    EXPECT_TRUE(ContainerButtonsShown());
    EXPECT_TRUE(Page(0).IsVisible());
    // Changing the tab on the widget itself also tests that its signal reaches the dialog's
    // handler.
    tabs->setCurrentIndex(2);
    EXPECT_FALSE(ContainerButtonsShown());
    EXPECT_TRUE(Page(2).IsVisible());
    EXPECT_FALSE(Page(0).IsVisible());
    tabs->setCurrentIndex(3);
    EXPECT_TRUE(ContainerButtonsShown());
    EXPECT_TRUE(Page(3).IsVisible());
}

// Zeta is on sdb and alpha on sdc, so index 0 means zeta in the dialog's list but alpha in the
// page's sorted list. Handing the pages an index would select the wrong card; handing them the
// root text does not.
TEST_F(ContainerTest, PagesWithDriveListsGetTheOpenedDriveByItsTextThoughTheirListIsOrderedOtherwise) {
    WriteConfig("[Config]\r\n3G_Configuration=1\r\n");
    const std::string zeta = InsertCard("sdb", "zeta");
    const std::string alpha = InsertCard("sdc", "alpha");
    host_.unlocked = true;
    Open({}, kPages);
    ASSERT_EQ(dialog_->driveList.GetCount(), 2);
    EXPECT_EQ(dialog_->driveList.GetLBText(0).toStdString(), zeta);  // the dialog lists in disk order
    EXPECT_EQ(Page(1).drives.GetLBText(0).toStdString(), alpha);     // the page's list is sorted
    // One open for the whole dialog: the pages are told of the drive and do not open it again.
    ASSERT_EQ(host_.opened, std::vector<std::string>{zeta});
    for (int page = 0; page < 2; ++page) EXPECT_EQ(Page(page).handled, std::vector<std::string>{zeta});
    EXPECT_EQ(dialog_->Text().toStdString(), "Configuration - [" + zeta + "]");

    // The selection is set first and the handler then called directly, because the handler works
    // on the drive selected at that moment.
    dialog_->driveList.SetCurSel(1);
    dialog_->OnSelchangeDrive();
    EXPECT_EQ(host_.opened.back(), alpha);
    EXPECT_EQ(Page(1).handled.back(), alpha);
}

TEST_F(ContainerTest, TheDriveTheMainWindowOpenedStaysChosenWhenListedElseTheFirst) {
    const std::string first = InsertCard("sdb", "first");
    const std::string second = InsertCard("sdc", "second");
    host_.unlocked = true;
    Open(second, kPages);
    EXPECT_EQ(host_.opened.back(), second);
    EXPECT_EQ(dialog_->driveList.GetCurSel(), 1);
    EXPECT_EQ(host_.sourceKind, 0);

    // Cleared so that only the second dialog's opens are counted. The drive asked for is not in
    // the list, so the first listed one is opened.
    host_.opened.clear();
    Open("/media/gone/", kPages);
    EXPECT_EQ(host_.opened, std::vector<std::string>{first});
}

// The drive is tried once, but as the card stays locked nothing is loaded, no page is told of a
// drive and the title names none.
TEST_F(ContainerTest, ACardWhosePasswordWasRefusedLeavesSaveDisabledAndThePagesUnloaded) {
    InsertCard("sdb", "card");
    host_.unlocksOnOpen = false;
    Open({}, kPages);
    ASSERT_EQ(host_.opened.size(), 1u);
    EXPECT_FALSE(dialog_->Item(TabConfigDlg::kSaveButton).IsEnabled());
    EXPECT_EQ(Page(0).loads, 0);
    EXPECT_TRUE(Page(0).handled.empty());
    EXPECT_EQ(dialog_->Text(), "Configuration");
}

// The edit field belongs to a child page that is a dialog too, so Escape could close just that
// page and leave an empty tab. It has to end the outer dialog with Cancel.
TEST_F(ConfigDialogTest, EscapeInsideAPageCancelsTheWholeDialog) {
    TabConfigDlg dialog(host_, nullptr);
    bool pageShownUntilTheEnd = false;
    // DoModal blocks until the dialog ends, so the key press has to come from this callback, which
    // runs while the dialog is open. The field is enabled first because a disabled widget takes no
    // focus or key input.
    qttest::ModalAnswer escape([&](QWidget* window) {
        auto* edit = window->findChild<QLineEdit*>(QString::number(BaseConfigDlg::kInfoEdit));
        edit->setEnabled(true);
        edit->setFocus();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(edit, &key);
        pageShownUntilTheEnd = dialog.pages.at(0)->IsVisible();
    });
    EXPECT_EQ(dialog.DoModal(), platform::kIdCancel);
    EXPECT_EQ(escape.answered(), 1);
    EXPECT_TRUE(pageShownUntilTheEnd);
}

TEST_F(ConfigDialogTest, SaveOnALockedCardWhosePasswordIsRefusedWritesNothingAndDisablesSave) {
    const std::string root = InsertCard("sdb", "card");
    host_.TakeCard(root);  // the main window's card, which counts as locked
    host_.diskNumber = 1;
    host_.opensDrives = false;
    host_.acceptsPassword = false;
    TabConfigDlg& dialog = Open();
    // The folders are removed after the dialog has opened, so if either exists later, the save
    // made it.
    std::filesystem::remove_all(root + "setting");
    std::filesystem::remove_all(root + "car_set");

    dialog.SendCommand(TabConfigDlg::kSaveButton);
    EXPECT_EQ(host_.passwordChecks, 1);
    EXPECT_FALSE(host_.unlocked);
    EXPECT_FALSE(dialog.Item(TabConfigDlg::kSaveButton).IsEnabled());
    EXPECT_FALSE(std::filesystem::exists(root + "setting"));
    EXPECT_FALSE(std::filesystem::exists(root + "car_set"));
    EXPECT_TRUE(ShownMessages().empty());
}

// The user gets two messages through different channels: the page gives the reason through the
// host, and the dialog reports the failed save in a prompt.
TEST_F(ConfigDialogTest, APageThatCannotSaveIsReportedAndTheDialogStaysOpen) {
    const std::string root = InsertCard("sdb", "card");
    host_.unlocked = true;
    TabConfigDlg& dialog = Open();
    // An account with a name and no password is refused by the save.
    Type(Control<QLineEdit>(BasePage(), BaseConfigDlg::kUser1NameEdit), "ann");
    dialog.SendCommand(TabConfigDlg::kSaveButton);
    ASSERT_EQ(prompts_.shown.size(), 1u);
    EXPECT_EQ(prompts_.shown[0].text, "Save Disk Configuration Failed");
    // The mask leaves just the icon bits, so the check does not depend on which buttons the prompt
    // has.
    EXPECT_EQ(prompts_.shown[0].flags & platform::mb::kIconMask, platform::mb::kIconStop);
    EXPECT_EQ(host_.messages, std::vector<std::string>{"Please enter username and password!"});
    EXPECT_TRUE(dialog.IsVisible());
}

// The same start as the refused password, but the host accepts it. One password check is enough:
// the same Save command goes on to write the card, and the user need not press it again.
TEST_F(ConfigDialogTest, SaveAfterAnAcceptedPasswordUnlocksAndSavesTheShownPage) {
    const std::string root = InsertCard("sdb", "card");
    host_.TakeCard(root);
    host_.diskNumber = 1;
    host_.opensDrives = false;
    TabConfigDlg& dialog = Open();
    dialog.SendCommand(TabConfigDlg::kSaveButton);
    EXPECT_EQ(host_.passwordChecks, 1);
    EXPECT_TRUE(host_.unlocked);
    EXPECT_TRUE(dialog.Item(TabConfigDlg::kSaveButton).IsEnabled());
    EXPECT_EQ(ShownMessages(), std::vector<QString>{"Base Configuration Saved!"});
    EXPECT_TRUE(std::filesystem::exists(root + "car_set/vantor.ini"));
}

}  // namespace
