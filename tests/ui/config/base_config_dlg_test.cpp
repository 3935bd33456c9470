/*
 * Runs the base settings page inside the real dialog, on a fake host and a card that is a plain
 * folder. A test usually writes Config.ini, inserts and unlocks a card, opens the dialog, changes
 * controls by their ids and presses Save. It then compares three places that can disagree: the
 * controls, the page's settings record and the key database on the card. Config.ini and the
 * language files have to be written before the dialog opens, because the page takes its limits and
 * lists from them then.
 */
#include "ui/config/base_config_dlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "tests/support/scoped_env.h"
#include "tests/ui/config/config_dialog_fixture.h"
#include "ui/config/base_config_values.h"
#include "ui/config/page_lists.h"

namespace {

namespace fs = std::filesystem;
using configtest::ConfigDialogTest;
using Page = BaseConfigDlg;

class BasePageTest : public ConfigDialogTest {
protected:
    // The dialog on an unlocked card in the reader, its base page loaded from it.
    BaseConfigDlg& OpenOnCard() {
        // The card has to be mounted and the host unlocked before Open, since the page loads its
        // values while the dialog is being opened.
        root_ = InsertCard("sdb", "card");
        host_.unlocked = true;
        Open(root_);
        return BasePage();
    }

    QString Text(int id) { return BasePage().Item(id).Text(); }
    // Going through QAbstractButton lets one helper press radio buttons, check boxes and push
    // buttons alike.
    void Click(int id) { Control<QAbstractButton>(BasePage(), id)->click(); }
    // An item of -1 clears the selection, which some tests use to see what a save does without a
    // choice.
    void Choose(int listId, int item) { BasePage().List(listId).SetCurSel(item); }

    // Empty until OpenOnCard has run; tests that call Open themselves keep the root in a local
    // variable.
    std::string root_;
};

// Car, Bus and Truck take the keys "CarType0_*", "CarType1_*" and "CarType2_*".
TEST_F(BasePageTest, CarTypeLimitsComeFromTheSettingsWithinZeroToTwoG) {
    WriteConfig("[Config]\r\nCarType1_X_max=100\r\nCarType1_X_min=300\r\nCarType2_Y_max=900\r\nCarType2_Y_min=-50\r\n"
                "CarType2_Z_default=600\r\n");
    BaseConfigDlg& page = OpenOnCard();
    // The page shows thresholds in g, with 256 units to 1 g and 512 as the upper bound. For Bus on
    // X, 100 / 256 shows as 0.39 and 300 / 256 as 1.17; without a default key the threshold is
    // 200, the middle of the two, shown as 0.78. Truck on Z keeps its 600 in the record although
    // the page can show no more than 2.00.
    struct Case {
        int carType, axis;
        const char *minimum, *maximum, *value;
        int threshold;  // as the record keeps it
    } cases[] = {
        {kCarTypeCar, 0, "0.00", "2.00", "1.00", 256}, {kCarTypeCar, 2, "0.00", "2.00", "1.00", 256},
        {kCarTypeBus, 0, "0.39", "1.17", "0.78", 200},    // maximum and minimum swapped
        {kCarTypeTruck, 1, "0.00", "2.00", "1.00", 256},  // 900 and -50 cut to the bounds
        {kCarTypeTruck, 2, "0.00", "2.00", "2.00", 600},  // a default beyond the limits shows clamped, kept as read
    };
    // Ids of the minimum and maximum labels for X, Y and Z; an axis lies 7 ids after the one
    // before, as the value edits do.
    const int labels[3][2] = {{1840, 1841}, {1847, 1848}, {1854, 1855}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "car type " << c.carType << " axis " << c.axis);
        page.OnCarType(c.carType);
        EXPECT_EQ(Text(labels[c.axis][0]), c.minimum);
        EXPECT_EQ(Text(labels[c.axis][1]), c.maximum);
        EXPECT_EQ(Text(Page::kXValueEdit + 7 * c.axis), c.value);
        EXPECT_EQ(page.settings->gsensorXyz[static_cast<size_t>(c.axis)], c.threshold);
        // Car types start at 1 while the radio ids start at kCarRadio, so Truck, 3, is kCarRadio +
        // 2.
        EXPECT_TRUE(Control<QRadioButton>(page, Page::kCarRadio + c.carType - 1)->isChecked());
    }
}

// The page and the record's own limits read one key set for each car type.
TEST_F(BasePageTest, PageAndRecordTakeACarTypesLimitsFromTheSameKeys) {
    // The keys count from 0 and the car types from 1, so the maximum for each type is 400 +
    // carType. A reader that was off by one would get a neighbour's number: Bus, type 2, has to
    // read CarType1 and find 402.
    WriteConfig("[Config]\r\nCarType0_Z_max=401\r\nCarType1_Z_max=402\r\nCarType2_Z_max=403\r\n");
    BaseConfigDlg& page = OpenOnCard();
    for (int carType : {kCarTypeCar, kCarTypeBus, kCarTypeTruck}) {
        SCOPED_TRACE(carType);
        page.OnCarType(carType);
        int maximum = 0;
        int minimum = 0;
        GetCarTypeAxisLimits(carType, "Z", maximum, minimum);
        EXPECT_EQ(maximum, 400 + carType);
        EXPECT_EQ(page.settings->gsensorMax[2], 400 + carType);
        // 1855 is the label of the Z axis maximum.
        EXPECT_EQ(Text(1855), GForceText(400 + carType));
    }
}

// The card, the record and the page hold Car, Bus and Truck as 1, 2 and 3; a card's 0 and a fresh card show Car.
TEST_F(BasePageTest, CarTypeReachesTheCardAsOneToThreeAndComesBackToItsRadio) {
    const std::string root = InsertCard("sdb", "card");
    host_.unlocked = true;
    Open(root);
    EXPECT_TRUE(Control<QRadioButton>(BasePage(), Page::kCarRadio)->isChecked());
    EXPECT_EQ(BasePage().List(Page::kCarModeList).GetCurSel(), 0);
    const struct {
        int radio, stored;
    } cases[] = {{Page::kCarRadio, 1}, {Page::kBusRadio, 2}, {Page::kTruckRadio, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Click(c.radio);
        dialog_->SendCommand(TabConfigDlg::kSaveButton);
        EXPECT_EQ(CardInt(root, VtGsensorLevel), c.stored);
        // Opening again builds a new page, so the radio and the record below come from the card
        // and not from what was clicked.
        Open(root);
        EXPECT_TRUE(Control<QRadioButton>(BasePage(), c.radio)->isChecked());
        EXPECT_EQ(BasePage().settings->gsensorCarMode, c.stored);
    }
    // The radios store 1 to 3, so a 0 has to be written to the card directly.
    WriteCardSettings(root, [](SettingsRecord& settings) { settings.gsensorCarMode = 0; });
    ASSERT_EQ(CardInt(root, VtGsensorLevel), 0);
    Open(root);
    EXPECT_TRUE(Control<QRadioButton>(BasePage(), Page::kCarRadio)->isChecked());
    // The 0 is turned into Car in the record as well, not just on the radio buttons.
    EXPECT_EQ(BasePage().settings->gsensorCarMode, kCarTypeCar);
}

TEST_F(BasePageTest, PastedPlateTextsKeepOnlyPlateCharactersUpToTheirMaximum) {
    // The text ends at the first character a plate can't have; later ones are not picked out. So
    // "ab-12" keeps nothing although "-12" would be allowed, and the third character of the fourth
    // case is lost with the second. The counter's maximum is 10, or 9 with language 1.
    struct Case {
        int language;
        const char16_t* typed;
        const char16_t* kept;
        const char* counter;
    } cases[] = {
        {0, u"ab-12", u"", "0/10"},
        {0, u"AB-12_X", u"AB-12_X", "7/10"},
        {0, u"ABCDEFGHIJK", u"ABCDEFGHIJ", "10/10"},
        {0, u"A\u0130B", u"A", "1/10"},  // a letter whose low byte is "0"
        {1, u"ABCDEFGHIJ", u"ABCDEFGHI", "9/9"},  // the province code takes the card key's tenth byte
    };
    const std::string root = InsertCard("sdb", "card");
    host_.unlocked = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.typed).toStdString());
        ProgramFolder.languageIndex = c.language;
        // Nothing is saved in this loop, so each case starts from the same card.
        Open(root);
        BaseConfigDlg& page = BasePage();
        Click(Page::kCarPlateCheck);
        auto* plate = Control<QLineEdit>(page, Page::kPlateEdit);
        plate->setMaxLength(32767);  // pasting past the edit's own limit shows the cut
        plate->insert(QString::fromUtf16(c.typed));  // as pasted: one change
        EXPECT_EQ(plate->text(), QString::fromUtf16(c.kept));
        EXPECT_EQ(Text(Page::kPlateCounter), c.counter);
    }
}

TEST_F(BasePageTest, FrameRateItemsAreChosenByTheirNumbers) {
    WriteConfig("[Default]\r\nVideoFrameRateFront_DfSet=5\r\n");
    BaseConfigDlg& page = OpenOnCard();
    platform::ComboBox& rates = page.List(Page::kFrontRateList);
    ASSERT_EQ(rates.GetLBText(4), "25(PAL) / 30(NTSC)");
    for (const auto& [value, item] : {std::pair{25, 4}, {30, 4}, {15, 2}, {7, 0}}) {
        // Clearing the selection first makes a call that chose nothing show up as -1. 25 and 30
        // both lead to item 4, one by the number at the start of its text and the other by the one
        // at its end.
        rates.SetCurSel(-1);
        SelectComboByNumber(rates, value);
        EXPECT_EQ(rates.GetCurSel(), item) << value;
    }
}

TEST_F(BasePageTest, SavedValuesReachTheCardInItsOwnForms) {
    BaseConfigDlg& page = OpenOnCard();
    Click(Page::kCarPlateCheck);
    Type(Control<QLineEdit>(page, Page::kPlateEdit), "B123");
    Choose(Page::kDayHourList, 4);  // "07"
    Choose(Page::kDayMinuteList, 30);
    Choose(Page::kDayBrightnessList, 5);
    Choose(Page::kTimeZoneList, 0);  // "Local System TimeZone", at +08:00
    Click(Page::kMilehRadio);
    dialog_->SendCommand(TabConfigDlg::kSaveButton);

    // The leading B is stored as the single byte 0x8B and becomes B again when the page loads. The
    // literal is split because a hex escape takes in every hex digit that follows it, here the
    // 123.
    EXPECT_EQ(CardText(root_, VtOsdPlateInfo), "\x8B" "123");
    EXPECT_EQ(CardInt(root_, VtTimeZoneSec), 8 * 3600);
    EXPECT_EQ(CardInt(root_, VtSpeedUnit), 1);
    const SettingsRecord& record = *page.settings;
    // Hour and minute are packed as hour * 100 + minute, so "07" and "30" give 730.
    EXPECT_EQ(record.monitor[0], 730);
    EXPECT_EQ(record.monitor[1], 80);
    // The local zone is stored as the row of the zone it stands for, here 14 for +08:00.
    EXPECT_EQ(record.timeZone, 14);
    // The value is the offset in seconds plus twelve hours: 28800 + 43200 = 72000.
    EXPECT_EQ(record.timeZoneValue, 72000);
    EXPECT_EQ(host_.speedUnit, 1);
    // The program's own Config.ini keeps the chosen list item, 0, while the record holds row 14.
    EXPECT_EQ(ReadConfigInt("Config", "TimeZone", -1), 0);

    // First the lists are filled again from the record, then LoadSettings brings back the plate
    // text. After it the zone list stands on row 14 and no longer on the local item that was
    // chosen.
    page.ShowSettings();
    EXPECT_EQ(page.List(Page::kDayHourList).GetLBText(page.List(Page::kDayHourList).GetCurSel()), "07");
    EXPECT_EQ(page.List(Page::kDayMinuteList).GetLBText(page.List(Page::kDayMinuteList).GetCurSel()), "30");
    EXPECT_EQ(page.List(Page::kDayBrightnessList).GetCurSel(), 5);
    page.LoadSettings();
    EXPECT_EQ(Control<QLineEdit>(page, Page::kPlateEdit)->text(), "B123");
    EXPECT_EQ(page.List(Page::kTimeZoneList).GetCurSel(), 14);
}

TEST_F(BasePageTest, AnUnreadableDatabaseLeavesThePageDisabledAndTheFileAsItWas) {
    const std::string root = InsertCard("sdb", "card");
    // 300 equal bytes are no key database, so opening it has to fail. The controls for card values
    // are then disabled, while the time zone list stays usable.
    const std::string garbage(300, '\x5A');
    configtest::WriteBytes(root + "setting/vantor.ini", garbage);
    host_.unlocked = true;
    Open(root);
    EXPECT_FALSE(BasePage().Item(Page::kQualityList).IsEnabled());
    EXPECT_FALSE(BasePage().Item(Page::kUser1NameEdit).IsEnabled());
    EXPECT_TRUE(BasePage().Item(Page::kTimeZoneList).IsEnabled());
    // Comparing the bytes shows that opening the dialog neither repaired nor replaced the file.
    EXPECT_EQ(configtest::ReadBytes(root + "setting/vantor.ini"), garbage);
}

TEST_F(BasePageTest, AccountTextsFitTheCardsSixteenBytesAndPasswordsAreMasked) {
    BaseConfigDlg& page = OpenOnCard();
    auto* name = Control<QLineEdit>(page, Page::kUser1NameEdit);
    // The edit's own limit is lifted so that the cut to 16 comes from the page; the letter p is
    // the sixteenth.
    name->setMaxLength(32767);
    Type(name, "abcdefghijklmnopqrst");
    EXPECT_EQ(name->text(), "abcdefghijklmnop");
    for (int id : {Page::kUser1PasswordEdit, Page::kUser2PasswordEdit})
        EXPECT_EQ(Control<QLineEdit>(page, id)->echoMode(), QLineEdit::Password) << id;
}

TEST_F(BasePageTest, ASaveKeepsWhatThePageDoesNotShow) {
    const std::string root = InsertCard("sdb", "card");
    WriteCardSettings(root, [](SettingsRecord& settings) {
        // A save writes the loaded record back, so a value without a control on this page has to
        // pass through it unchanged.
        settings.accOffDelay = 600;
        std::copy_n("1234", 4, settings.playbackPassword.begin());
    });
    host_.unlocked = true;
    Open(root);
    // A digit list that has lost its selection keeps its digit.
    Choose(Page::kFirstDigitList + 1, -1);
    dialog_->SendCommand(TabConfigDlg::kSaveButton);
    EXPECT_EQ(CardInt(root, VtAccOffDelay), 600);
    EXPECT_EQ(CardText(root, VtPlaybackPassword), "1234");
}

TEST_F(BasePageTest, AZoneWithoutARowIsStoredAsTheRecordFallsBack) {
    BaseConfigDlg& page = OpenOnCard();
    Choose(Page::kTimeZoneList, -1);
    page.ControlsToRecord();
    EXPECT_EQ(page.settings->timeZone, 14);  // nothing chosen: the local zone's row
    EXPECT_EQ(page.settings->timeZoneValue, 72000);

    // In a TZ text the sign is reversed, so -8:45 means 8 hours 45 minutes east of Greenwich.
    testsupport::ScopedEnv nepalLike("TZ", "XYZ-8:45");  // a local zone no row has
    // The table holds the local zone from when it was last built, so it has to be built again
    // after TZ changes. The fixture's destructor does the same for the next test.
    InitTimeZoneTable();
    Choose(Page::kTimeZoneList, 0);
    page.ControlsToRecord();
    EXPECT_EQ(page.settings->timeZone, 1);  // GMT
    // GMT has offset 0, which leaves just the twelve hours: 43200.
    EXPECT_EQ(page.settings->timeZoneValue, 43200);
    EXPECT_EQ(std::string(page.settings->timeZoneFlags.data(), 4), "1000");
}

TEST_F(BasePageTest, AChinesePlateKeepsNineCharactersBehindItsProvinceCode) {
    ProgramFolder.languageIndex = 1;
    // The list of provinces is read from this file, so it has to exist before the dialog opens.
    configtest::WriteBytes(program_ / "Language/zh_CN.ini", "[Provinces]\r\nA=Province A\r\nB=Province B\r\n");
    BaseConfigDlg& page = OpenOnCard();
    EXPECT_EQ(page.List(Page::kProvinceList).GetCount(), 2);
    Click(Page::kCarPlateCheck);
    Choose(Page::kProvinceList, 1);
    Type(Control<QLineEdit>(page, Page::kPlateEdit), "ABCDEFGHJ");
    dialog_->SendCommand(TabConfigDlg::kSaveButton);
    // One byte for the second province and nine characters fill the ten bytes of the key. The
    // literal is split because A to F would otherwise be read as part of the hex escape.
    EXPECT_EQ(CardText(root_, VtOsdPlateInfo), "\x81" "ABCDEFGHJ");
}

TEST_F(BasePageTest, CopyReplacesThePlayerOnTheCardWholeAndOpensItsFolder) {
    WriteConfig("[Config]\r\n");
    configtest::WriteBytes(program_ / "vantor2-player", "new program");
    configtest::WriteBytes(program_ / "unins000.dat", "uninstaller");
    configtest::WriteBytes(program_ / "Language/de_DE.ini", "[Text]\r\n");
    BaseConfigDlg& page = OpenOnCard();
    // The name differs from the program's only in case. The card folder here tells cases apart, so
    // a copy that ignored the existing file would leave two players, and the list of names below
    // would show both.
    configtest::WriteBytes(root_ + "OSTREL/VANTOR2-PLAYER", "old");

    Click(Page::kCopyButton);
    EXPECT_EQ(configtest::ReadBytes(root_ + "OSTREL/VANTOR2-PLAYER"), "new program");
    EXPECT_TRUE(fs::exists(root_ + "OSTREL/Language/de_DE.ini"));
    EXPECT_FALSE(fs::exists(root_ + "OSTREL/unins000.dat"));
    // The existing file was written over under its own name; nothing else is left behind.
    EXPECT_EQ(configtest::EntryNames(root_ + "OSTREL"), (std::vector<std::string>{"Config.ini", "Language",
                                                                                    "VANTOR2-PLAYER"}));
    // Stops the test here if no folder was opened, since the next line reads the first entry.
    ASSERT_EQ(prompts_.opened.size(), 1u);
    EXPECT_TRUE(prompts_.opened[0].endsWith("/OSTREL")) << prompts_.opened[0].toStdString();

    page.RequestGsensorReset();
    EXPECT_TRUE(fs::exists(root_ + "setting/correct_g.cfg"));
    // The reset request is the file's presence alone; it has no content.
    EXPECT_EQ(fs::file_size(root_ + "setting/correct_g.cfg"), 0u);
}

}  // namespace

namespace {

TEST_F(BasePageTest, AStoredPasswordOfZerosIsShownAndOneOfZeroBytesIsNone) {
    const std::string root = InsertCard("sdb", "card");
    host_.unlocked = true;
    for (const bool zeros : {true, false}) {
        // The digit '0' is a real password digit and the zero byte means that none is stored. Four
        // '0' characters check the box and select item 0 in each list; zero bytes leave the lists
        // disabled with no selection.
        WriteCardSettings(root, [zeros](SettingsRecord& settings) {
            settings.playbackPassword.fill(zeros ? '0' : '\0');
        });
        Open(root);
        EXPECT_EQ(Control<QCheckBox>(BasePage(), Page::kPlaybackPasswordCheck)->isChecked(), zeros);
        for (int digit = 0; digit < 4; ++digit) {
            EXPECT_EQ(BasePage().List(Page::kFirstDigitList + digit).GetCurSel(), zeros ? 0 : -1);
            EXPECT_EQ(BasePage().Item(Page::kFirstDigitList + digit).IsEnabled(), zeros);
        }
    }
}

}  // namespace

namespace {

TEST_F(BasePageTest, AnAccountWithOtherThanHalfWidthCharactersIsSavedAfterOneWarning) {
    BaseConfigDlg& page = OpenOnCard();
    Type(Control<QLineEdit>(page, Page::kUser1NameEdit), "ann!");
    Type(Control<QLineEdit>(page, Page::kUser1PasswordEdit), "pw");
    dialog_->SendCommand(TabConfigDlg::kSaveButton);
    // The order matters: the warning comes first and doesn't stop the save, so the name reaches
    // the card with its "!".
    EXPECT_EQ(ShownMessages(), (std::vector<QString>{
                                   "Please enter Half-size characters for setting user name and password.",
                                   "Base Configuration Saved!"}));
    EXPECT_EQ(CardText(root_, VtPlayerUsername), "ann!");
}

}  // namespace
