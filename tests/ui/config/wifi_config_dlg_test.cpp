/*
 * Tests the Wi-Fi page in both its homes, as a tab of the settings dialog and as a dialog of its
 * own, down to the bytes it leaves in the card's key database. A test inserts a card, opens the
 * page, picks the drive where the dialog has not done so, edits the controls and sends a button's
 * command. Results are read from the shown messages, from the database by key or by fixed offset,
 * and from the record the controls are copied to and from. Config.ini must be written before the
 * page is opened, since it supplies the factory values and decides which fields show.
 */
#include "ui/config/wifi_config_dlg.h"

#include <QRadioButton>
#include <string_view>

#include "app/language_table.h"
#include "platform/core/device_events.h"
#include "tests/ui/config/config_dialog_fixture.h"

namespace {

namespace fs = std::filesystem;
using configtest::ConfigDialogTest;
using configtest::ReadBytes;
using configtest::WriteBytes;
using Page = CWiFiConfigDlg;

// Where the two keys' first elements lie in a key database made from the template.
constexpr size_t kSsidOffset = 1842;
// The SSID's 32 bytes run from 1842 to 1873, and the password's descriptor begins at 1874. The
// offsets hold only while the template's keys keep their order and sizes.
constexpr size_t kPasswordOffset = 1918;

// OpenDialog starts without a chosen drive, so its tests call Choose before they save to a card.
// OpenPage gets its drive from the settings dialog.
class WiFiPageTest : public ConfigDialogTest {
protected:
    // The main window's Wi-Fi dialog, on a fresh record, created modeless.
    CWiFiConfigDlg& OpenDialog() {
        // Replaces the dialog of an earlier call. The record is attached before Create, so it is
        // in place while the controls are set up, and it is shared by all dialogs of one test.
        wifi_ = std::make_unique<CWiFiConfigDlg>(Page::kDialogTemplateId, nullptr, host_);
        wifi_->settings = &record_;
        EXPECT_TRUE(wifi_->Create());
        return *wifi_;
    }
    // The Wi-Fi tab of the settings dialog opened on the card.
    CWiFiConfigDlg& OpenPage(const std::string& root) {
        // A test adds its own keys to config_ before this call. With Wi-Fi as the only switch
        // turned on, its page is at index 1, right after the base page.
        WriteConfig(config_ + "WiFi_Configuration=1\r\n");
        host_.unlocked = true;
        Open(root);
        // Selecting the tab and handling the change are two steps here, done in the order a user's
        // click would cause them.
        dialog_->tabCtrl.SetCurSel(1);
        dialog_->OnSelchangeTab();
        return static_cast<CWiFiConfigDlg&>(*dialog_->pages.at(1));
    }
    // Finds the drive by its text, as its place in the list depends on the other disks. The
    // handler runs only when a drive is selected.
    void Choose(CWiFiConfigDlg& page, const std::string& root) {
        for (int item = 0; item < page.driveList.GetCount(); ++item) {
            if (page.driveList.GetLBText(item).toStdString() == root) page.driveList.SetCurSel(item);
        }
        ASSERT_GE(page.driveList.GetCurSel(), 0) << root;
        page.OnSelchangeDrive();
    }
    QString Text(CWiFiConfigDlg& page, int id) { return page.Item(id).Text(); }
    void SetText(CWiFiConfigDlg& page, int id, const std::string& text) {
        page.Item(id).SetText(QString::fromStdString(text));
    }
    bool Checked(CWiFiConfigDlg& page, int id) { return Control<QAbstractButton>(page, id)->isChecked(); }
    static std::string Database(const std::string& root) { return root + "setting/vantor.ini"; }

    // Starts with the section header, so keys added to it fall inside [Config].
    std::string config_ = "[Config]\r\n";
    // Declared before wifi_ and therefore destroyed after it, so the dialog's pointer to the
    // record stays valid to the end.
    SettingsRecord record_{&host_};
    std::unique_ptr<CWiFiConfigDlg> wifi_;
};

// The card has no Wi-Fi values of its own yet, so the page shows those of Config.ini, and a save
// without any edit stores them on the card.
TEST_F(WiFiPageTest, TheFactoryValuesShowAsTheProgramsAndASaveWritesWhatIsShown) {
    config_ += "WIFI_SSID=depot-net\r\nWIFI_PWD=depot-key-2024\r\nAuthMode=WPAPSK\r\nEncrypt=TKIP\r\nServerIP=10.1.1.1\r\n";
    const std::string root = InsertCard("sdb", "card");
    CWiFiConfigDlg& page = OpenPage(root);
    EXPECT_EQ(page.driveList.GetLBText(page.driveList.GetCurSel()).toStdString(), root);
    EXPECT_EQ(Text(page, Page::kSsidEdit), "depot-net");
    EXPECT_EQ(Text(page, Page::kPasswordEdit), "depot-key-2024");
    EXPECT_EQ(Text(page, Page::kServerIpEdit), "10.1.1.1");
    EXPECT_TRUE(Checked(page, Page::kWpaPskRadio));
    EXPECT_FALSE(Checked(page, Page::kOpenRadio));
    EXPECT_TRUE(Checked(page, Page::kTkipRadio));
    EXPECT_TRUE(page.Item(Page::kSsidEdit).IsEnabled());

    dialog_->SendCommand(TabConfigDlg::kSaveButton);
    EXPECT_EQ(ShownMessages(), std::vector<QString>{"WiFi Configuration Saved!"});
    const std::string database = ReadBytes(Database(root));
    // Short texts are filled up with zero bytes to the key's full size: 9 characters and 23 zeros
    // make 32, and below 14 and 50 make 64. Nothing of an older, longer text can remain.
    EXPECT_EQ(database.substr(kSsidOffset, 32), std::string("depot-net") + std::string(23, '\0'));
    EXPECT_EQ(database.substr(kPasswordOffset, 64), std::string("depot-key-2024") + std::string(50, '\0'));
    EXPECT_EQ(CardText(root, VtWlanSsid), "depot-net");
}

// Values already on the card take precedence over the factory ones. The second half stores an SSID
// that fills its key to the last byte.
TEST_F(WiFiPageTest, OtherCardValuesShowUnchangedAndAFullSsidIsStoredWhole) {
    const std::string root = InsertCard("sdb", "card");
    // The empty edit just creates a database with default values, which the next block can open
    // and change key by key.
    WriteCardSettings(root, [](SettingsRecord&) {});
    {
        KeyDatabase db;
        ASSERT_NE(OpenKeyDatabase(db, Database(root)), 0);
        WriteKeyText(db, VtWlanSsid, 0, "garage");
        WriteKeyText(db, VtWlanWpaPsk, 0, "correct-horse");
        CloseKeyDatabase(db);
    }
    CWiFiConfigDlg& page = OpenPage(root);
    EXPECT_EQ(Text(page, Page::kSsidEdit), "garage");
    EXPECT_EQ(Text(page, Page::kPasswordEdit), "correct-horse");

    // 26 letters and 6 digits make 32 characters, which leaves no room for a closing zero byte.
    // The text has to be cut off by the key's size when it is read.
    const std::string ssid = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    SetText(page, Page::kSsidEdit, ssid);
    dialog_->SendCommand(TabConfigDlg::kSaveButton);
    const std::string database = ReadBytes(Database(root));
    EXPECT_EQ(database.substr(kSsidOffset, 32), ssid);
    EXPECT_EQ(database[kSsidOffset + 32], char(VtWlanWpaPsk));  // the next key's descriptor follows at once
    EXPECT_EQ(CardText(root, VtWlanWpaPsk), "correct-horse");
}

// Tries both sides of the limit, 7 characters and then 8. The refusal comes before any write, so
// not even an empty database appears on the card.
TEST_F(WiFiPageTest, ASevenCharacterPasswordIsRefusedAndNothingIsWritten) {
    const std::string root = InsertCard("sdb", "card");
    CWiFiConfigDlg& dialog = OpenDialog();
    Choose(dialog, root);
    SetText(dialog, Page::kPasswordEdit, "1234567");
    dialog.SendCommand(Page::kSaveButton);
    EXPECT_EQ(ShownMessages(), std::vector<QString>{"Please Enter Min. 8 Digits."});
    EXPECT_FALSE(fs::exists(Database(root)));

    SetText(dialog, Page::kPasswordEdit, "12345678");
    dialog.SendCommand(Page::kSaveButton);
    // The dialog's own confirmation, then the button's: both once the keys are on the card.
    EXPECT_EQ(ShownMessages(), (std::vector<QString>{"Please Enter Min. 8 Digits.", "WiFi Configuration Saved!",
                                                     "WiFi Configuration - Saved!"}));
    EXPECT_EQ(CardText(root, VtWlanWpaPsk), "12345678");
}

// Keys that cannot be written are told of once, by whichever button saved: the page's own Save and OK, on the page
// of the settings dialog and in the dialog of its own, and the settings dialog's Save.
TEST_F(WiFiPageTest, KeysThatCannotBeWrittenAreToldOfByEveryButtonThatSaves) {
    // A folder stands where the database file belongs, so both creating and replacing it fail,
    // while the card itself can still be chosen.
    const std::string root = InsertCard("sdb", "card");
    fs::create_directories(Database(root));  // no database can take its place
    struct Case {
        const char* what;
        bool onItsOwn;
        int button;
    } cases[] = {{"page's Save", false, Page::kSaveButton},
                 {"page's OK", false, platform::kIdOk},
                 {"settings dialog's Save", false, TabConfigDlg::kSaveButton},
                 {"own dialog's Save", true, Page::kSaveButton},
                 {"own dialog's OK", true, platform::kIdOk}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case opens its page anew, so no edit or state is carried over. A page opened on its
        // own has no drive yet and must choose one.
        CWiFiConfigDlg& page = c.onItsOwn ? OpenDialog() : OpenPage(root);
        if (c.onItsOwn) Choose(page, root);
        SetText(page, Page::kPasswordEdit, "12345678");
        // Drops the messages of the case before and of the opening, so the exact comparison below
        // sees only what this button caused.
        prompts_.shown.clear();
        (c.button == TabConfigDlg::kSaveButton ? static_cast<platform::Dialog&>(*dialog_) : page).SendCommand(c.button);
        EXPECT_EQ(ShownMessages(), std::vector<QString>{"Save Disk Configuration Failed"});
        // The settings dialog's page stays open to be mended (the dialog of its own is never shown here).
        if (!c.onItsOwn) {
            EXPECT_TRUE(page.IsVisible());
        }
    }
}

// The translation is looked up by the complete English text, punctuation included, so the key in
// the language file must match the message exactly.
TEST_F(WiFiPageTest, TheSaveButtonsConfirmationIsInTheUsersLanguage) {
    const std::string root = InsertCard("sdb", "card");
    WriteBytes(program_ / "Language" / "de_DE.ini",
               "[Language String]\r\nWiFi Configuration - Saved!=WLAN-Einstellungen gespeichert\r\n");
    // The search has no end check and relies on the table having a de_DE row. The language is
    // chosen by its index, which is the row's distance from the start of the table.
    LanguageEntry* german = LanguageTable;
    while (std::string_view(german->code) != "de_DE") ++german;
    german->present = 1;
    ProgramFolder.languageIndex = int(german - LanguageTable);
    CWiFiConfigDlg& dialog = OpenDialog();
    Choose(dialog, root);
    SetText(dialog, Page::kPasswordEdit, "12345678");
    dialog.SendCommand(Page::kSaveButton);
    // The table is shared by the whole test program, so the row is set back before the check.
    german->present = 0;
    EXPECT_EQ(ShownMessages().back(), "WLAN-Einstellungen gespeichert");
}

// Until a drive is chosen, OK and the fields are disabled. Saving then creates the complete
// database from the template and changes only the keys this page owns.
TEST_F(WiFiPageTest, AMissingDatabaseIsCreatedWithTheTemplateDefaults) {
    const std::string root = InsertCard("sdb", "card");
    CWiFiConfigDlg& dialog = OpenDialog();
    EXPECT_FALSE(dialog.Item(platform::kIdOk).IsEnabled());
    EXPECT_FALSE(dialog.Item(Page::kSsidEdit).IsEnabled());
    Choose(dialog, root);
    EXPECT_TRUE(dialog.Item(platform::kIdOk).IsEnabled());
    SetText(dialog, Page::kSsidEdit, "yard");
    SetText(dialog, Page::kPasswordEdit, "yard-password");
    dialog.SendCommand(platform::kIdOk);
    EXPECT_EQ(CardText(root, VtWlanSsid), "yard");
    EXPECT_EQ(CardText(root, VtWlanWpaPsk), "yard-password");
    EXPECT_EQ(CardInt(root, VtLeanAngleCritical), 45);  // every other key at its default
    // The save makes the one database and nothing else: neither a text file with the Wi-Fi values
    // nor the second database that other pages write.
    EXPECT_FALSE(fs::exists(root + "setting/wifi_cfg.txt"));
    EXPECT_FALSE(fs::exists(root + "car_set/vantor.ini"));
}

// 600 equal bytes are no valid database. A file that exists but cannot be read must not be treated
// like a missing one, or the save would overwrite it with defaults; it has to stay byte for byte
// and the save be reported as failed.
TEST_F(WiFiPageTest, AnUnreadableDatabaseIsNeverReplaced) {
    const std::string root = InsertCard("sdb", "card");
    const std::string garbage(600, '\x5A');
    WriteBytes(Database(root), garbage);
    CWiFiConfigDlg& dialog = OpenDialog();
    Choose(dialog, root);
    SetText(dialog, Page::kPasswordEdit, "12345678");
    dialog.SendCommand(Page::kSaveButton);
    EXPECT_EQ(ReadBytes(Database(root)), garbage);
    EXPECT_EQ(ShownMessages(), std::vector<QString>{"Save Disk Configuration Failed"});
}

// With no drive the root is empty, and a path built from it would be relative to the working
// folder.
TEST_F(WiFiPageTest, WithoutADriveNothingIsSavedAnywhere) {
    InsertCard("sdb", "card");
    CWiFiConfigDlg& dialog = OpenDialog();
    SetText(dialog, Page::kPasswordEdit, "12345678");
    const fs::path working = fs::current_path();
    // The working folder is moved to the temporary program folder, so a stray relative write would
    // show up there. It is set back before the last check, because it belongs to the whole
    // process.
    fs::current_path(program_.path());
    EXPECT_FALSE(dialog.SaveSettings());
    fs::current_path(working);
    EXPECT_FALSE(fs::exists(program_ / "setting"));
}

// Hidden buttons still carry the values that are saved. They stand at WPA2PSK and AES until a
// drive is chosen, then take WPAPSK and TKIP from Config.ini, and must pass those on to the
// record.
TEST_F(WiFiPageTest, WithoutTheAuthenticationChoiceTheHiddenButtonsStillFollowConfigIni) {
    WriteConfig("[Config]\r\nWiFi_UsesAuth=0\r\nAuthMode=WPAPSK\r\nEncrypt=TKIP\r\n");
    const std::string root = InsertCard("sdb", "card");
    WriteCardSettings(root, [](SettingsRecord&) {});
    CWiFiConfigDlg& dialog = OpenDialog();
    EXPECT_FALSE(dialog.Item(Page::kWpa2PskRadio).IsVisible());
    EXPECT_FALSE(dialog.Item(Page::kServerIpEdit).IsVisible());
    EXPECT_FALSE(dialog.Item(Page::kStaticIpEdit).IsVisible());
    EXPECT_TRUE(Checked(dialog, Page::kWpa2PskRadio));
    EXPECT_TRUE(Checked(dialog, Page::kAesRadio));
    Choose(dialog, root);
    EXPECT_TRUE(Checked(dialog, Page::kWpaPskRadio));
    EXPECT_FALSE(Checked(dialog, Page::kWpa2PskRadio));
    dialog.ControlsToRecord();
    EXPECT_EQ(record_.wifi.authMode, "WPAPSK");
    EXPECT_EQ(record_.wifi.encrypt, "TKIP");
}

// The comparison is case-sensitive: "wpa2psk" matches no button, so the earlier choice stays,
// while "AES" matches and is selected.
TEST_F(WiFiPageTest, ATextThatNamesNoChoiceExactlyLeavesTheButtonsAndNoneCheckedLeavesTheRecord) {
    CWiFiConfigDlg& dialog = OpenDialog();
    record_.wifi.authMode = "wpa2psk";
    record_.wifi.encrypt = "AES";
    dialog.RecordToControls(&record_);
    EXPECT_TRUE(Checked(dialog, Page::kOpenRadio));
    EXPECT_FALSE(Checked(dialog, Page::kWpa2PskRadio));
    EXPECT_TRUE(Checked(dialog, Page::kAesRadio));
    EXPECT_FALSE(Checked(dialog, Page::kTkipRadio));

    for (int id : {Page::kOpenRadio, Page::kWpaPskRadio, Page::kWpa2PskRadio}) {
        Control<QAbstractButton>(dialog, id)->setChecked(false);
    }
    // A marker no button could produce. If it survives, the record was left alone and not filled
    // with a default.
    record_.wifi.authMode = "kept";
    dialog.ControlsToRecord();
    EXPECT_EQ(record_.wifi.authMode, "kept");
    EXPECT_EQ(record_.wifi.encrypt, "AES");
}

// Config.ini decides whether the address fields are visible, the record's switch whether they are
// enabled. A click reaches the record at once, without a save.
TEST_F(WiFiPageTest, StaticAddressFieldsFollowTheRecordsSwitch) {
    WriteConfig("[Config]\r\nWiFi_UsesStaticIp=1\r\n");
    const std::string root = InsertCard("sdb", "card");
    CWiFiConfigDlg& dialog = OpenDialog();
    Choose(dialog, root);
    EXPECT_TRUE(dialog.Item(Page::kStaticIpEdit).IsVisible());
    EXPECT_FALSE(dialog.Item(Page::kStaticIpEdit).IsEnabled());
    Control<QAbstractButton>(dialog, Page::kStaticIpCheck)->click();
    EXPECT_EQ(record_.wifi.useStaticIp, 1);
    EXPECT_TRUE(dialog.Item(Page::kDnsEdit).IsEnabled());
    Control<QAbstractButton>(dialog, Page::kStaticIpCheck)->click();
    EXPECT_EQ(record_.wifi.useStaticIp, 0);
    EXPECT_FALSE(dialog.Item(Page::kDnsEdit).IsEnabled());
}

// Two device events follow the second card. The general change notice leaves the list as it was;
// the arrival fills it again, and the exact counts show that no other disk gets in.
TEST_F(WiFiPageTest, AnArrivingCardIsListedAndTheSystemDiskNever) {
    const std::string first = InsertCard("sdb", "first");
    CWiFiConfigDlg& dialog = OpenDialog();
    ASSERT_EQ(dialog.driveList.GetCount(), 1);
    const std::string second = InsertCard("sdc", "second");
    dialog.OnDeviceChange(platform::kDevNodesChanged);
    EXPECT_EQ(dialog.driveList.GetCount(), 1);
    dialog.OnDeviceChange(platform::kDeviceArrival);
    ASSERT_EQ(dialog.driveList.GetCount(), 2);
    EXPECT_EQ(dialog.driveList.GetLBText(0).toStdString(), first);
    EXPECT_EQ(dialog.driveList.GetLBText(1).toStdString(), second);
}

}  // namespace
