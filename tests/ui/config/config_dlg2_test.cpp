/*
 * These tests run the CConfigDlg2 page inside the settings dialog and compare its lists, boxes and
 * volume slider with the sub-record in the card's setting/BeepVoice.cfg. Data goes both ways: a
 * test writes the file, lets the page load it and reads the controls, or changes the controls,
 * saves and reads the file back. CardFile finds the card through root_, so a test has to set that
 * before calling it. A page opened without a card stays disabled until a load has filled it.
 */
#include "ui/config/config_dlg2.h"

#include <QAbstractButton>
#include <QSlider>

#include "tests/ui/config/config_dialog_fixture.h"

namespace {

using configtest::ConfigDialogTest;

class BeepVoicePageTest : public ConfigDialogTest {
protected:
    CConfigDlg2& OpenOnCard() {
        root_ = OpenCardWith("BeepVoice_Configuration");
        return PageOf<CConfigDlg2>();
    }
    // Writes the card's file from a default sub-record changed by `change`.
    template <typename Change>
    void WriteCardFile(const std::string& root, Change change) {
        // root must end with a slash, since the folder name is appended directly. The ASSERT_TRUE
        // below leaves only this helper, so the calling test goes on after a failed write.
        std::filesystem::create_directories(root + "setting");
        BeepVoiceSettings beep;
        change(beep);
        ASSERT_TRUE(beep.WriteBeepVoiceFile(root + "setting"));
    }
    BeepVoiceSettings CardFile() {
        BeepVoiceSettings beep;
        EXPECT_TRUE(beep.ReadBeepVoiceFile(root_ + "setting"));
        return beep;
    }
    static QString Shown(CConfigDlg2& page, int list) {
        return page.ValueList(list).GetLBText(page.ValueList(list).GetCurSel());
    }

    std::string root_;
};

TEST_F(BeepVoicePageTest, ANewCardShowsTheDefaultsEnabledAndNothingIsEnabledBeforeALoad) {
    WriteConfig("[Config]\r\nBeepVoice_Configuration=1\r\n");
    Open();
    CConfigDlg2& unloaded = PageOf<CConfigDlg2>();
    EXPECT_FALSE(unloaded.Switch(0).IsEnabled());
    EXPECT_FALSE(unloaded.ValueList(0).IsEnabled());
    EXPECT_FALSE(unloaded.volume.IsEnabled());

    CConfigDlg2& page = OpenOnCard();
    const char* shown[] = {"5", "5", "0.0", "40", "60", "0"};
    for (int list = 0; list < CConfigDlg2::kValueLists; ++list) {
        EXPECT_EQ(Shown(page, list), shown[list]) << list;
        EXPECT_TRUE(page.ValueList(list).IsEnabled()) << list;
    }
    EXPECT_EQ(page.volume.GetPos(), 50);
    for (int box = 0; box < kBeepVoiceEvents * 2; ++box) EXPECT_TRUE(page.Switch(box).GetCheck()) << box;
    // Tenths counted whole: every item of the g list reads exactly.
    QStringList tenths;
    for (int item = 0; item < page.ValueList(2).GetCount(); ++item) tenths << page.ValueList(2).GetLBText(item);
    // 0.0 to 2.0 in tenths makes 21 items, both ends included.
    EXPECT_EQ(tenths.size(), 21);
    EXPECT_EQ(tenths.mid(0, 4), (QStringList{"0.0", "0.1", "0.2", "0.3"}));
    EXPECT_EQ(tenths.last(), "2.0");
    EXPECT_EQ(page.ValueList(4).GetLBText(page.ValueList(4).GetCount() - 1), "120");
}

TEST_F(BeepVoicePageTest, GForceItemsAreStoredIn256thsOfAgAndAStoredValueWithoutAnItemShowsTheFirst) {
    struct Case {
        // An item is stored as its tenths times 256 / 10, cut to a whole number: item 1 gives 25
        // (from 25.6), item 3 gives 76 (from 76.8) and item 5 gives 128. So 76 finds "0.3" again,
        // while 26 matches no item and shows "0.0".
        int stored;
        const char* shown;
        int chosen;  // item chosen before saving
        int saved;
    } cases[] = {{128, "0.5", 1, 25}, {512, "2.0", 5, 128}, {26, "0.0", 20, 512}, {76, "0.3", 3, 76}};
    CConfigDlg2& page = OpenOnCard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteCardFile(root_, [&](BeepVoiceSettings& beep) {
            beep.values[2] = c.stored;
            beep.values[0] = 17;
        });
        // The page is already open, so the rewritten file reaches the controls through this
        // explicit load.
        page.LoadSettings();
        EXPECT_EQ(Shown(page, 2), c.shown);
        EXPECT_EQ(Shown(page, 0), "5");  // 17 has no item
        page.ValueList(2).SetCurSel(c.chosen);
        SaveOn(page);
        EXPECT_EQ(CardFile().values[2], c.saved);
        // The save stores what the list shows, so the unmatched 17 becomes 5.
        EXPECT_EQ(CardFile().values[0], 5);
    }
    EXPECT_EQ(ShownMessages().back(), "BeepVoice Configuration Saved!");
}

TEST_F(BeepVoicePageTest, EachBoxEditsItsOwnEventAndHiddenSwitchesSurviveASave) {
    // The file is on the card before the dialog opens, so the first load reads these switches;
    // root_ is then set by hand for CardFile.
    const std::string root = InsertCard("sdb", "card");
    WriteCardFile(root, [](BeepVoiceSettings& beep) {
        beep.flags[12][1] = 0;  // "Brakes Trigger" voice, never shown
        beep.flags[13][0] = 0;  // "Handle Trigger" beep
        beep.flags[2][0] = 0;   // "Software Update", a row never shown
        beep.flags[16][1] = 0;
        beep.values[6] = 7;
    });
    WriteConfig("[Config]\r\nBeepVoice_Configuration=1\r\n");
    host_.unlocked = true;
    Open(root);
    root_ = root;
    CConfigDlg2& page = PageOf<CConfigDlg2>();
    const auto box = [&](int id) { return Control<QAbstractButton>(page, id); };
    EXPECT_TRUE(box(1067)->isChecked());  // "Brakes Trigger" beep
    EXPECT_FALSE(box(1068)->isChecked());
    EXPECT_FALSE(box(1058)->isChecked());  // "Handle Trigger" beep
    EXPECT_FALSE(page.Item(1068).IsVisible());
    EXPECT_FALSE(page.Item(1040).IsVisible());
    EXPECT_TRUE(page.Item(1067).IsVisible());
    EXPECT_EQ(page.volume.GetPos(), 7);

    box(1067)->click();
    box(1058)->click();
    Control<QSlider>(page, CConfigDlg2::kVolumeSlider)->setValue(90);
    SaveOn(page);
    const BeepVoiceSettings saved = CardFile();
    EXPECT_EQ(saved.flags[12][0], 0);
    // The box for this flag is hidden, yet its loaded 0 has to come through the save; writing the
    // default 1 instead would turn the voice back on.
    EXPECT_EQ(saved.flags[12][1], 0);
    EXPECT_EQ(saved.flags[13][0], 1);
    EXPECT_EQ(saved.flags[13][1], 1);
    EXPECT_EQ(saved.flags[2][0], 0);
    EXPECT_EQ(saved.flags[16][1], 0);
    EXPECT_EQ(saved.values[6], 90);
    EXPECT_EQ(page.settings->beepVoice.flags[12][0], 0);  // the edited switches became the active ones
}

TEST_F(BeepVoicePageTest, AFileThatCannotBeWrittenFailsTheSaveWithoutAConfirmation) {
    CConfigDlg2& page = OpenOnCard();
    // A folder takes the file's name, so the write fails although setting/ itself exists.
    std::filesystem::create_directories(root_ + "setting/BeepVoice.cfg");
    SaveOn(page);
    // The whole list is compared, which also proves that no saved message was shown.
    EXPECT_EQ(ShownMessages(), std::vector<QString>{"Save Disk Configuration Failed"});
}

}  // namespace
