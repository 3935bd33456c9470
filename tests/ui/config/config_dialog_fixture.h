// The settings dialog on a fake main window: a program folder of its own with the time zone pinned to China's, a
// fake drive tree with two card readers whose cards are real folders, and the user's answers given by the test.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_environment.h"
#include "app/settings/key_database.h"
#include "app/settings/settings_record.h"
#include "app/time_zones.h"
#include "tests/app/settings/settings_fixture.h"
#include "tests/platform_qt/qt_test_support.h"
#include "tests/support/drive_tree/fake_drive_tree.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "ui/config/base_config_dlg.h"
#include "ui/config/config_host.h"
#include "ui/config/tab_config_dlg.h"

namespace configtest {

using settingstest::EntryNames;
using settingstest::ReadBytes;
using settingstest::WriteBytes;

// The main window as the dialog sees it: opening a drive makes it the card, and the password answer is the test's.
class FakeConfigHost final : public ConfigHost {
public:
    std::filesystem::path CardRoot() const override { return cardRoot; }
    std::optional<platform::VolumeId> CardVolume() const override { return cardVolume; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    int DiskNumber() const override { return diskNumber; }
    int SourceKind() const override { return sourceKind; }
    void SetSourceKind(int kind) override { sourceKind = kind; }
    bool OpenSourcePath(std::string path) override {
        opened.push_back(path);
        if (!opensDrives) return false;
        TakeCard(path);
        diskNumber = 1;
        unlocked = unlocksOnOpen;
        return true;
    }
    bool PlaybackUnlocked() const override { return unlocked; }
    void SetPlaybackUnlocked(bool value) override { unlocked = value; }
    bool CheckPlaybackPassword() override {
        ++passwordChecks;
        return acceptsPassword;
    }
    std::array<std::string, 2> AccountNames() const override { return {}; }
    std::array<std::string, 2> AccountPasswords() const override { return {}; }
    std::vector<platform::DiskInfo> ReadDisks() const override { return platform::ReadDisks(tree); }
    QIcon Icon() const override { return {}; }
    int SpeedUnit() const override { return speedUnit; }
    void SetSpeedUnit(int unit) override { speedUnit = unit; }
    int TimeZoneCode() const override { return 0; }

    // The card as the main window takes one it opens.
    void TakeCard(const std::filesystem::path& root) {
        cardRoot = root;
        cardVolume = platform::VolumeOf(root);
    }

    platform::DriveTree tree;
    std::filesystem::path cardRoot;
    std::optional<platform::VolumeId> cardVolume;
    int diskNumber = -1;
    int sourceKind = 1;
    bool opensDrives = true;
    bool unlocksOnOpen = true;
    bool unlocked = false;
    bool acceptsPassword = true;
    int passwordChecks = 0;
    int speedUnit = 0;
    std::vector<std::string> opened;
    std::vector<std::string> messages;
};

class ConfigDialogTest : public ::testing::Test {
protected:
    ConfigDialogTest() {
        saved_ = ProgramFolder;
        ProgramFolder = AppEnvironment();
        InitTimeZoneTable();
        platform::SetPrompts(&prompts_);
        tree_.AddDisk("sda", 500ull << 30, false, testsupport::Bus::Internal);
        tree_.Mount(tree_.AddPartition("sda", 1, 400ull << 30), "/", "ext4");
        host_.tree = platform::DriveTree{driveRoot_.path(), program_.path()};
    }
    ~ConfigDialogTest() override {
        dialog_.reset();
        platform::SetPrompts(nullptr);
        ProgramFolder = saved_;
        InitTimeZoneTable();
    }

    void WriteConfig(const std::string& text) { WriteBytes(program_ / "Config.ini", text); }

    // A card reader with its card's volume mounted at a real folder named `name`; the folder's root text.
    std::string InsertCard(const std::string& disk, const std::string& name) {
        const std::filesystem::path folder = cards_ / name;
        std::filesystem::create_directories(folder);
        tree_.AddDisk(disk, 2ull << 30, true, testsupport::Bus::Usb);
        tree_.Mount(tree_.AddPartition(disk, 1, 1ull << 30), folder.string());
        return folder.string() + "/";
    }

    // Writes a card's settings as the program does, changed by `change`.
    template <typename Change>
    void WriteCardSettings(const std::string& root, Change change) {
        FakeConfigHost owner;
        owner.TakeCard(root);
        SettingsRecord settings(&owner);
        settings.LoadFromCard();
        change(settings);
        ASSERT_TRUE(settings.SaveToCard());
    }

    // The dialog, made as the main window makes it with drivePath, created modeless.
    TabConfigDlg& Open(const std::string& drivePath = {},
                       std::span<const SettingsPageRow> pages = SettingsPages()) {
        dialog_ = std::make_unique<TabConfigDlg>(host_, nullptr, pages);
        dialog_->drivePath = drivePath;
        EXPECT_TRUE(dialog_->Create());
        dialog_->Show(true);
        qttest::ProcessPending();
        return *dialog_;
    }

    BaseConfigDlg& BasePage() { return static_cast<BaseConfigDlg&>(*dialog_->pages.at(0)); }

    // The dialog on an unlocked card in the reader with the page of that Config.ini switch; the card's root.
    std::string OpenCardWith(const std::string& configSwitch) {
        WriteConfig("[Config]\r\n" + configSwitch + "=1\r\n");
        const std::string root = InsertCard("sdb", "card");
        host_.unlocked = true;
        Open(root);
        return root;
    }

    // The dialog's page of that class.
    template <typename Page>
    Page& PageOf() {
        for (auto& page : dialog_->pages) {
            if (auto* found = dynamic_cast<Page*>(page.get())) return *found;
        }
        throw std::logic_error("the dialog has no such page");
    }

    // Shows the page's tab, as the user's click on it does, and presses the dialog's Save.
    void SaveOn(const CSubtabDialog& page) {
        for (size_t i = 0; i < dialog_->pages.size(); ++i) {
            if (dialog_->pages[i].get() == &page) dialog_->tabCtrl.SetCurSel(static_cast<int>(i));
        }
        dialog_->OnSelchangeTab();
        dialog_->SendCommand(TabConfigDlg::kSaveButton);
    }

    template <typename Widget>
    Widget* Control(platform::Dialog& dialog, int id) {
        return dialog.Widget()->findChild<Widget*>(QString::number(id));
    }

    // Types text into an edit as the user would.
    static void Type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        for (QChar typed : text) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(typed));
            QApplication::sendEvent(edit, &key);
        }
    }

    // A key of the card's first key database: its int, or its text up to the first zero.
    static int CardInt(const std::string& root, int key, int element = 0) {
        KeyDatabase db;
        int value = -99999;
        if (OpenKeyDatabase(db, root + "setting/vantor.ini") != 0) ReadKeyInt(db, key, element, value);
        CloseKeyDatabase(db);
        return value;
    }
    static std::string CardText(const std::string& root, int key, int element = 0) {
        KeyDatabase db;
        std::string bytes;
        if (OpenKeyDatabase(db, root + "setting/vantor.ini") != 0) ReadKeyText(db, key, element, bytes);
        CloseKeyDatabase(db);
        return TextUpToZero(bytes);
    }

    std::vector<QString> ShownMessages() const {
        std::vector<QString> texts;
        for (const auto& shown : prompts_.shown) texts.push_back(shown.text);
        return texts;
    }

    testsupport::TempFolder program_;
    testsupport::ScopedEnv home_{"VANTOR2_HOME", program_.path().string()};
    testsupport::ScopedEnv tz_{"TZ", "UTC-8"};  // China Standard Time, no summer time
    testsupport::TempFolder driveRoot_;
    testsupport::FakeDriveTree tree_{driveRoot_.path()};
    // Card folders lie outside the system folders (/tmp among them), whose disks are never offered.
    testsupport::TempFolder cards_{"/dev/shm"};
    qttest::FakePrompts prompts_;
    FakeConfigHost host_;
    std::unique_ptr<TabConfigDlg> dialog_;
    AppEnvironment saved_;
};

}  // namespace configtest
