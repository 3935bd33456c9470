/*
 * These tests drive the CMy3GConfigDlg page as the second tab of the settings dialog and follow
 * its edits into the card's net3g.ncf and code.dat. Two radios choose the form: the network form
 * saves the connection settings, the password form a new system password, which goes into both
 * files. A save can start from the dialog's Save button or from the page's own Save and OK, and
 * the messages differ between these ways. Input is checked before anything is written, so a
 * refused form leaves no file behind. Most checks compare the full list of messages, so it is
 * cleared between attempts.
 */
#include "ui/config/my3g_config_dlg.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QTabBar>
#include <functional>

#include "tests/ui/config/config_dialog_fixture.h"
#include "ui/config/net3g_file.h"

namespace {

namespace fs = std::filesystem;
using configtest::ConfigDialogTest;
using configtest::ReadBytes;
using Page = CMy3GConfigDlg;

class Net3GPageTest : public ConfigDialogTest {
protected:
    // The 3G tab of the settings dialog opened on a card.
    CMy3GConfigDlg& OpenOnCard(const std::string& config = {}) {
        // The extra text lands behind the [Config] lines, so a caller can go on with that section
        // or open another, as with [3G_Default].
        WriteConfig("[Config]\r\n3G_Configuration=1\r\n" + config);
        root_ = InsertCard("sdb", "card");
        host_.unlocked = true;
        Open(root_);
        // With only the 3G switch set, the base page is tab 0 and this page tab 1. The change
        // handler is called by hand after the selection, to bring the page to the front for checks
        // of its visibility.
        dialog_->tabCtrl.SetCurSel(1);
        dialog_->OnSelchangeTab();
        return static_cast<CMy3GConfigDlg&>(*dialog_->pages.at(1));
    }
    // Looks the page up in dialog_ at each call, so it also fits after the dialog has been opened
    // again.
    QLineEdit* Edit(int id) { return Control<QLineEdit>(*dialog_->pages.at(1), id); }
    // Presses the dialog's Save, which adds its own failure message to the one from the page; the
    // page's own button goes through page.SendCommand instead.
    void Save() { dialog_->SendCommand(TabConfigDlg::kSaveButton); }

    std::string root_;
};

TEST_F(Net3GPageTest, ACardsFileIsShownAndSavedBackThroughTheSettingsDialog) {
    CMy3GConfigDlg& page = OpenOnCard("[3G_Default]\r\nAPN=from-defaults\r\n");
    // No file yet: the defaults, and the card takes a new one.
    EXPECT_EQ(page.Item(Page::kNetworkRadio).Text(), "3G Net Configuration - Load fail!");
    EXPECT_EQ(Edit(Page::kApnEdit)->text(), "from-defaults");
    // [3G_Default] names no port here, so the built-in 5612 stands beside the configured APN.
    EXPECT_EQ(Edit(Page::kServerPortEdit)->text(), "5612");
    EXPECT_TRUE(page.Item(Page::kApnEdit).IsEnabled());
    EXPECT_TRUE(Control<QRadioButton>(page, Page::kNetworkRadio)->isChecked());
    EXPECT_FALSE(page.Item(Page::kNewPasswordEdit).IsEnabled());

    Edit(Page::kApnEdit)->setText("fleet.apn");
    Edit(Page::kServerPortEdit)->setText("7001");
    Control<QCheckBox>(page, Page::kSwitchCheck)->setChecked(false);
    Save();
    EXPECT_EQ(ShownMessages(), std::vector<QString>{"3G Net Configuration - Saved!"});
    EXPECT_EQ(page.Item(Page::kNetworkRadio).Text(), "3G Net Configuration - Saved!");

    Net3GSettings loaded;
    // A true result does not prove that the file was good, since LoadNet3GFile also returns true
    // when it falls back to defaults; the field checks below do.
    ASSERT_TRUE(LoadNet3GFile(loaded, root_));
    EXPECT_EQ(loaded.apn, "fleet.apn");
    EXPECT_EQ(loaded.serverPort, 7001);
    EXPECT_EQ(loaded.enable3G, 0);

    Open(root_);  // shown again from the file
    dialog_->tabCtrl.SetCurSel(1);
    // The page is fetched from dialog_ again, because the reference taken above belongs to the
    // first opening.
    EXPECT_EQ(Edit(Page::kApnEdit)->text(), "fleet.apn");
    EXPECT_FALSE(Control<QCheckBox>(*dialog_->pages.at(1), Page::kSwitchCheck)->isChecked());
    EXPECT_EQ(dialog_->pages.at(1)->Item(Page::kNetworkRadio).Text(), "3G Net Configuration - Loaded!");
}

TEST_F(Net3GPageTest, AWrongPortIsRefusedAndNothingIsWritten) {
    OpenOnCard();
    // Zero, no digits, one above 65535, and a number too large even for 64 bits, which must not
    // wrap round to a valid port.
    for (const char* port : {"0", "", "65536", "99999999999999999999"}) {
        prompts_.shown.clear();
        Edit(Page::kServerPortEdit)->setText(port);
        Save();
        EXPECT_EQ(ShownMessages(),
                  (std::vector<QString>{"The server port number is wrong.", "Save Disk Configuration Failed"}))
            << port;
        EXPECT_FALSE(fs::exists(root_ + "net3g.ncf")) << port;
    }
}

TEST_F(Net3GPageTest, EditsTakeWhatTheirFieldsHold) {
    OpenOnCard();
    Type(Edit(Page::kServerAddressEdit), "Fleet.Example");
    EXPECT_EQ(Edit(Page::kServerAddressEdit)->text(), "fleet.example");
    // The field still holds the default 5612, which would otherwise stay in front of the typed
    // digits.
    Edit(Page::kServerPortEdit)->clear();
    // The letter and the dash are dropped key by key, leaving 808. The dial-up field below also
    // takes * and #, so only its x is lost.
    Type(Edit(Page::kServerPortEdit), "8a0-8");
    EXPECT_EQ(Edit(Page::kServerPortEdit)->text(), "808");
    Type(Edit(Page::kDialUpEdit), "*9x9#1");
    EXPECT_EQ(Edit(Page::kDialUpEdit)->text(), "*99#1");
    for (int id : {Page::kPasswordEdit, Page::kDevicePasswordEdit, Page::kOldPasswordEdit, Page::kNewPasswordEdit,
                   Page::kConfirmPasswordEdit}) {
        EXPECT_EQ(Edit(id)->echoMode(), QLineEdit::Password) << id;
    }
    // 30 and 16 are also the lengths to which the file writer cuts these two texts.
    EXPECT_EQ(Edit(Page::kUserNameEdit)->maxLength(), 30);
    EXPECT_EQ(Edit(Page::kPasswordEdit)->maxLength(), 16);
}

TEST_F(Net3GPageTest, APasswordChangeAsksForTwoEqualPasswordsAndWritesBothFiles) {
    CMy3GConfigDlg& page = OpenOnCard();
    Control<QRadioButton>(page, Page::kPasswordRadio)->click();
    EXPECT_FALSE(Control<QRadioButton>(page, Page::kNetworkRadio)->isChecked());
    EXPECT_FALSE(page.Item(Page::kApnEdit).IsEnabled());
    EXPECT_TRUE(page.Item(Page::kNewPasswordEdit).IsEnabled());
    // Choosing the other form clears the status, so "Load fail!" no longer stands behind the
    // caption.
    EXPECT_EQ(page.Item(Page::kNetworkRadio).Text(), "3G Net Configuration - ");

    Type(Edit(Page::kOldPasswordEdit), "0000");
    Type(Edit(Page::kNewPasswordEdit), "1234");
    // Two characters against four keep the button disabled. Completing them to "1235" enables it
    // although the passwords differ, since equality is checked at the save.
    Type(Edit(Page::kConfirmPasswordEdit), "12");
    EXPECT_FALSE(page.Item(Page::kSaveButton).IsEnabled());
    Type(Edit(Page::kConfirmPasswordEdit), "35");
    EXPECT_TRUE(page.Item(Page::kSaveButton).IsEnabled());
    Save();
    EXPECT_EQ(ShownMessages(),
              (std::vector<QString>{"The passwords you entered do not match.", "Save Disk Configuration Failed"}));
    EXPECT_FALSE(fs::exists(root_ + "code.dat"));

    prompts_.shown.clear();
    Edit(Page::kConfirmPasswordEdit)->setText("1234");
    Save();
    EXPECT_EQ(ShownMessages(), std::vector<QString>{"3G Net ConfigurationPassword Saved!"});
    const std::string image = ReadBytes(root_ + "net3g.ncf");
    ASSERT_EQ(image.size(), kNet3GFileBytes);
    // The password form carries the 64 bytes of code.dat at offset 268, behind the old password at
    // 228 and the new one at 248.
    EXPECT_EQ(image.substr(268, 64), ReadBytes(root_ + "code.dat"));
    EXPECT_EQ(image.substr(228, 4), "0000");
    EXPECT_EQ(image.substr(248, 4), "1234");
}

// The page's own Save and OK tell of a failed save as the dialog's Save does.
TEST_F(Net3GPageTest, APasswordFormThatCannotBeWrittenIsReportedByThePagesOwnButtons) {
    CMy3GConfigDlg& page = OpenOnCard();
    fs::create_directory(root_ + "code.dat");  // no file can take its place
    Control<QRadioButton>(page, Page::kPasswordRadio)->click();
    Edit(Page::kNewPasswordEdit)->setText("1234");
    Edit(Page::kConfirmPasswordEdit)->setText("1234");
    for (const int button : {int(Page::kSaveButton), platform::kIdOk}) {
        prompts_.shown.clear();
        page.SendCommand(button);
        EXPECT_EQ(ShownMessages(), std::vector<QString>{"Save Disk Configuration Failed"}) << button;
        // The two files are written together or not at all, so the blocked code.dat must keep
        // net3g.ncf off the card as well.
        EXPECT_FALSE(fs::exists(root_ + "net3g.ncf")) << button;
        // OK normally closes a dialog; after a failure the page has to stay, with its input.
        EXPECT_TRUE(page.IsVisible()) << button;
    }
}

// Input the page's own Save and OK refuse is told of in one message, the one that says what to mend.
TEST_F(Net3GPageTest, InputRefusedByThePagesOwnButtonsIsToldInOneMessage) {
    CMy3GConfigDlg& page = OpenOnCard();
    const struct Case {
        const char* told;
        std::function<void()> type;
    } cases[] = {
        // In this order: the network form is shown first.
        {"The server port number is wrong.", [this] { Edit(Page::kServerPortEdit)->setText("0"); }},
        {"The passwords you entered do not match.",
         [&] {
             Control<QRadioButton>(page, Page::kPasswordRadio)->click();
             Edit(Page::kNewPasswordEdit)->setText("1234");
             Edit(Page::kConfirmPasswordEdit)->setText("1235");
         }},
    };
    for (const Case& c : cases) {
        c.type();
        for (const int button : {int(Page::kSaveButton), platform::kIdOk}) {
            SCOPED_TRACE(testing::Message() << c.told << " " << button);
            prompts_.shown.clear();
            page.SendCommand(button);
            // Through the dialog's Save the same input gives two messages, the second being the
            // general failure.
            EXPECT_EQ(ShownMessages(), std::vector<QString>{c.told});
            for (const char* file : {"net3g.ncf", "code.dat"}) EXPECT_FALSE(fs::exists(root_ + file)) << file;
            EXPECT_TRUE(page.IsVisible());
        }
    }
}

TEST_F(Net3GPageTest, AMalformedKeySettingIsReportedAndTheRecordersKeyUsed) {
    // The text continues the [Config] section, so the bad key is read from there.
    CMy3GConfigDlg& page = OpenOnCard("SystemPasswordKey=not-a-key\r\n");
    Control<QRadioButton>(page, Page::kPasswordRadio)->click();
    Edit(Page::kNewPasswordEdit)->setText("1234");
    Edit(Page::kConfirmPasswordEdit)->setText("1234");
    Save();
    // The save goes on after the report, so the saved message comes second. ASSERT stops here if
    // there are fewer, since the next lines index the list.
    ASSERT_EQ(ShownMessages().size(), 2u);
    EXPECT_TRUE(ShownMessages()[0].contains("not valid"));
    EXPECT_FALSE(ShownMessages()[0].contains("not-a-key"));  // the setting's value is never shown
    const auto code = ReadBytes(root_ + "code.dat");
    // The same password is enciphered with the key that SystemPasswordKey() returns under this bad
    // setting, and code.dat must match it byte for byte.
    const auto expected = SystemPasswordCipherText("1234", SystemPasswordKey());
    EXPECT_EQ(code, std::string(expected.begin(), expected.end()));
}

TEST_F(Net3GPageTest, BothSwitchesGiveTheirTabsInTheTablesOrder) {
    // WiFi is named first here, yet its tab comes last: the order of the lines in Config.ini has
    // no effect.
    WriteConfig("[Config]\r\nWiFi_Configuration=1\r\n3G_Configuration=1\r\n");
    Open();
    auto* tabs = Control<QTabBar>(*dialog_, TabConfigDlg::kTabs);
    // Must hold before the tab texts and pages[1] and pages[2] are used.
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Base Configuration");
    EXPECT_EQ(tabs->tabText(1), "3G Configuration");
    EXPECT_EQ(tabs->tabText(2), "WiFi Configuration");
    // Each page's own save button is left to the dialog's.
    EXPECT_FALSE(dialog_->pages[1]->Item(Page::kSaveButton).IsVisible());
    EXPECT_FALSE(dialog_->pages[2]->Item(1886).IsVisible());
}

}  // namespace
