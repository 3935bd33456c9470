/*
 * Drives the player page through the settings dialog and checks what a save leaves in Config.ini,
 * in the pending language and in the message shown. Each test sets the pending language, writes
 * the settings, opens the dialog and works on the page with real widgets, then reads the file
 * back. The order of saves matters in the first test, because each save changes the file that the
 * next one is compared with.
 */
#include "ui/config/play_set_config_dlg.h"

#include <QComboBox>
#include <QLineEdit>

#include "platform/core/profile_file.h"
#include "tests/ui/config/config_dialog_fixture.h"

namespace {

using configtest::ConfigDialogTest;
using Page = CPlaySetConfigDlg;

// Appended to the success text when a restart is needed. The messages are compared whole, so the
// leading line break and space count.
constexpr char kRestartLine[] = "\n After change player environment settings, please restart program!";

class PlayerPageTest : public ConfigDialogTest {
protected:
    Page& OpenWith(const std::string& settings) {
        WriteConfig("[Config]\r\nPlaySetting_Configuration=1\r\n" + settings);
        Open();
        return PageOf<Page>();
    }
    // Chooses a list item as the user does.
    void Pick(Page& page, int listId, int item) {
        auto* list = Control<QComboBox>(page, listId);
        list->setCurrentIndex(item);
        emit list->activated(item);
    }
    void Save(Page& page) { page.SendCommand(Page::kSaveButton); }
    std::string Setting(const std::string& key) {
        return platform::profile::ReadString(program_ / "Config.ini", "Config", key, "missing");
    }
};

TEST_F(PlayerPageTest, AChangeOfMapOrLanguageAsksForARestartUntilTheFileMatches) {
    ProgramFolder.pendingLanguageIndex = 5;
    Page& page = OpenWith("UIMode=2\r\nUsedMapType=0\r\nAsyncDelayTime=40\r\n");
    EXPECT_EQ(page.delayEdit.Text(), "40");
    EXPECT_FALSE(page.Item(Page::kUiModeLabel).IsVisible());
    EXPECT_FALSE(page.uiModeList.IsVisible());
    EXPECT_FALSE(page.Item(Page::kSetButton).IsVisible());
    EXPECT_FALSE(page.Item(Page::kCancelButton).IsVisible());
    EXPECT_EQ(page.Item(Page::kSaveButton).Text(), "Save");

    // The typed text joins the 40 already there and the letter is dropped, so the field saves as
    // 405. A changed delay alone asks for no restart.
    Type(Control<QLineEdit>(page, Page::kDelayEdit), "5x");
    Save(page);
    EXPECT_EQ(ShownMessages().back(), "Saved PlaySetting Successfully!");
    EXPECT_EQ(Setting("AsyncDelayTime"), "405");
    EXPECT_EQ(Setting("UIMode"), "2");
    EXPECT_EQ(Setting("UsedMapType"), "0");

    Pick(page, Page::kMapTypeList, 1);
    Save(page);
    EXPECT_EQ(ShownMessages().back(), QString("Saved PlaySetting Successfully!") + kRestartLine);
    EXPECT_EQ(Setting("UsedMapType"), "1");
    // Nothing changed since the last save: the file already holds map type 1, so the restart line
    // goes away.
    Save(page);
    EXPECT_EQ(ShownMessages().back(), "Saved PlaySetting Successfully!");

    Pick(page, Page::kLanguageList, 0);  // English, the language of this run
    Save(page);
    EXPECT_EQ(ShownMessages().back(), QString("Saved PlaySetting Successfully!") + kRestartLine);
    EXPECT_EQ(ProgramFolder.pendingLanguageIndex, 0);
}

TEST_F(PlayerPageTest, ASettingsFileThatCannotBeWrittenIsReportedAndTheLanguageStays) {
    ProgramFolder.pendingLanguageIndex = 5;
    Page& page = OpenWith({});
    Pick(page, Page::kLanguageList, 0);
    // A folder in the file's place makes the write fail. It is put there after the page has
    // loaded, so only the save meets it.
    std::filesystem::remove(program_ / "Config.ini");
    std::filesystem::create_directories(program_ / "Config.ini");
    Save(page);
    ASSERT_EQ(prompts_.shown.size(), 1u);
    EXPECT_EQ(prompts_.shown[0].text, "Save PlaySetting Failed!");
    EXPECT_TRUE(prompts_.shown[0].flags & platform::mb::kIconStop);
    EXPECT_EQ(ProgramFolder.pendingLanguageIndex, 5);
}

}  // namespace
