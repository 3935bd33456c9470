/*
 * Here the CConfigDlg3 page is checked against setting/Mobileye.cfg, a 28-byte file of seven
 * words: the magic, the connect switch, four list values and the XOR of the six words before it. A
 * test puts a file on the card, opens or reloads the page, then checks the controls and the file
 * that a save leaves. When the file is missing, or its size or XOR is wrong, the page shows
 * defaults, and a save writes these as a newly sealed file.
 */
#include "ui/config/config_dlg3.h"

#include <QAbstractButton>

#include "app/settings/side_files.h"
#include "tests/ui/config/config_dialog_fixture.h"

namespace {

using configtest::ConfigDialogTest;
using Page = CConfigDlg3;

class MobileyePageTest : public ConfigDialogTest {
protected:
    std::string CardWithFile(const std::string& bytes) {
        const std::string root = InsertCard("sdb", "card");
        configtest::WriteBytes(root + "setting/Mobileye.cfg", bytes);
        return root;
    }
    Page& OpenOn(const std::string& root) {
        WriteConfig("[Config]\r\nMobileye_Configuration=1\r\n");
        host_.unlocked = true;
        Open(root);
        return PageOf<Page>();
    }
    static QString Shown(const platform::ComboBox& list) { return list.GetLBText(list.GetCurSel()); }
    static MobileyeImage CardFile(const std::string& root) {
        MobileyeImage image{};
        EXPECT_TRUE(ReadMobileyeFile(image, root + "setting"));
        return image;
    }
};

// Seals an image by running the real writer in a temporary folder and returns the bytes; callers
// pass 0 as the last word and leave the XOR to WriteMobileyeFile.
std::string FileBytes(MobileyeImage image) {
    testsupport::TempFolder folder;
    EXPECT_TRUE(WriteMobileyeFile(image, folder.path()));
    return configtest::ReadBytes(folder / "Mobileye.cfg");
}

TEST_F(MobileyePageTest, AValidFileIsShownEnabledAndAChosenTenthIsStoredAsItsCount) {
    const std::string root = CardWithFile(FileBytes({kMobileyeMagic, 1, 5, 60, 3, 7, 0}));
    Page& page = OpenOn(root);
    EXPECT_TRUE(page.connect.GetCheck());
    EXPECT_FALSE(page.notConnect.GetCheck());
    EXPECT_EQ(Shown(page.ldwTimes), "5");
    EXPECT_EQ(Shown(page.ldwSecond), "60");
    EXPECT_EQ(Shown(page.hw1Times), "0.3");
    EXPECT_EQ(Shown(page.hw1Second), "7");
    for (const platform::Window* control : std::initializer_list<const platform::Window*>{
             &page.ldwTimes, &page.hw1Second, &page.notConnect, &page.connect}) {
        EXPECT_TRUE(control->IsEnabled());
    }

    // Items start at 0.1, so item 8 is "0.9" and is stored as the count 9.
    page.hw1Times.SetCurSel(8);
    SaveOn(page);
    EXPECT_EQ(CardFile(root), (MobileyeImage{kMobileyeMagic, 1, 5, 60, 9, 7, kMobileyeMagic ^ 1 ^ 5 ^ 60 ^ 9 ^ 7}));
    EXPECT_EQ(ShownMessages(), std::vector<QString>{"Mobileye Configuration Saved!"});
}

TEST_F(MobileyePageTest, AFileNotExactlyTwentyEightSealedBytesShowsTheDefaultsWhichSaveAsTheFirstItems) {
    const std::string good = FileBytes({kMobileyeMagic, 1, 5, 60, 3, 7, 0});
    std::string changed = good;
    // Byte 12 lies in the fourth word, which holds 60. Flipping one bit keeps the length at 28, so
    // the XOR is what gives the change away.
    changed[12] ^= 4;
    struct Case {
        const char* what;
        std::optional<std::string> bytes;
    } cases[] = {{"no file", std::nullopt}, {"27 bytes", good.substr(0, 27)}, {"29 bytes", good + '\0'},
                 {"one changed byte", changed}};
    const std::string root = InsertCard("sdb", "card");
    Page& page = OpenOn(root);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass ends with a save that leaves a valid file, which must go before the next case;
        // "no file" would otherwise load it.
        std::filesystem::remove(root + "setting/Mobileye.cfg");
        if (c.bytes) configtest::WriteBytes(root + "setting/Mobileye.cfg", *c.bytes);
        page.LoadSettings();
        EXPECT_TRUE(page.notConnect.GetCheck());
        EXPECT_FALSE(page.connect.GetCheck());
        EXPECT_EQ(Shown(page.ldwTimes), "3");
        EXPECT_EQ(Shown(page.ldwSecond), "30");
        EXPECT_EQ(Shown(page.hw1Times), "0.1");
        EXPECT_EQ(Shown(page.hw1Second), "1");
        // Without a connection the lists are disabled but the radios are not, or connecting could
        // not be chosen.
        EXPECT_FALSE(page.ldwTimes.IsEnabled());
        EXPECT_TRUE(page.connect.IsEnabled());

        SaveOn(page);
        // Disabled lists are saved too, with the items they show: 3, 30, one tenth and 1.
        EXPECT_EQ(configtest::ReadBytes(root + "setting/Mobileye.cfg"), FileBytes({kMobileyeMagic, 0, 3, 30, 1, 1, 0}));
    }
}

TEST_F(MobileyePageTest, TheRadiosSwitchTheListsAndAreOfferedOnlyAfterALoad) {
    WriteConfig("[Config]\r\nMobileye_Configuration=1\r\n");
    // No card is given, so nothing has been loaded and even the radios are off.
    Open();
    EXPECT_FALSE(PageOf<Page>().connect.IsEnabled());
    EXPECT_FALSE(PageOf<Page>().notConnect.IsEnabled());
    EXPECT_FALSE(PageOf<Page>().hw1Times.IsEnabled());

    Page& page = OpenOn(InsertCard("sdb", "card"));
    // click() fires the button's signals as a user's click does, so the page's own handling
    // switches the lists.
    Control<QAbstractButton>(page, Page::kConnectRadio)->click();
    EXPECT_TRUE(page.connect.GetCheck());
    EXPECT_FALSE(page.notConnect.GetCheck());
    for (const platform::ComboBox* list : {&page.ldwTimes, &page.ldwSecond, &page.hw1Times, &page.hw1Second}) {
        EXPECT_TRUE(list->IsEnabled());
    }
    Control<QAbstractButton>(page, Page::kNotConnectRadio)->click();
    EXPECT_FALSE(page.hw1Second.IsEnabled());
    EXPECT_TRUE(page.connect.IsEnabled());
}

}  // namespace
