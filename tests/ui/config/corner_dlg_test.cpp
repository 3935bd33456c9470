/*
 * These tests check the CCornerDlg page from its settings to the card's database,
 * setting/vantor.ini. Config.ini gives the ranges and starting positions of the two sliders, a
 * loaded card replaces the positions, and a save writes the switch, the angle and the time back.
 * The time slider counts steps of thirty, so the edit beside it and the stored key hold thirty
 * times its position. Config.ini has to be written before Open for its values to show.
 */
#include "ui/config/corner_dlg.h"

#include <QAbstractButton>
#include <QSlider>

#include "tests/ui/config/config_dialog_fixture.h"

namespace {

using configtest::ConfigDialogTest;
using Page = CCornerDlg;

class LeanAnglePageTest : public ConfigDialogTest {
protected:
    Page& OpenOnCard() {
        root_ = OpenCardWith("Corner_Configuration");
        return PageOf<Page>();
    }
    std::string Database() const { return root_ + "setting/vantor.ini"; }
    QSlider* Slider(Page& page, int id) { return Control<QSlider>(page, id); }

    std::string root_;
};

TEST_F(LeanAnglePageTest, SliderRangesAndStartsComeFromTheSettingsOfCarTypeOne) {
    // Without a default the angle starts halfway: (0 + 180) / 2 = 90 and (10 + 60) / 2 = 35; a
    // given default of 70 is taken as it is. A time default of 1500 becomes position 1500 / 30 =
    // 50, while the time maximum of 40 is already in steps. The CarType2 line must have no effect.
    struct Case {
        const char* config;
        int angleMinimum, angleMaximum, anglePosition, timeMaximum, timePosition;
        const char* timeText;
    } cases[] = {
        {"", 0, 180, 90, 180, 3, "90"},
        {"CarType1_LeanAngle_max=60\r\nCarType1_LeanAngle_min=10\r\nCarType1_LeanTime_default=1500\r\n"
         "CarType2_LeanAngle_max=20\r\n",
         10, 60, 35, 180, 50, "1500"},
        {"CarType1_LeanAngle_default=70\r\nCarType1_LeanTime_max=40\r\n", 0, 180, 70, 40, 0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        WriteConfig(std::string("[Config]\r\nCorner_Configuration=1\r\n") + c.config);
        Open();
        Page& page = PageOf<Page>();
        QSlider* angle = Slider(page, Page::kAngleSlider);
        EXPECT_EQ(angle->minimum(), c.angleMinimum);
        EXPECT_EQ(angle->maximum(), c.angleMaximum);
        EXPECT_EQ(angle->value(), c.anglePosition);
        EXPECT_EQ(page.Item(Page::kAngleEdit).Text(), QString::number(c.anglePosition));
        EXPECT_EQ(Slider(page, Page::kTimeSlider)->maximum(), c.timeMaximum);
        EXPECT_EQ(Slider(page, Page::kTimeSlider)->value(), c.timePosition);
        EXPECT_EQ(page.Item(Page::kTimeEdit).Text(), c.timeText);
        EXPECT_TRUE(page.enableCheck.GetCheck());
    }
}

TEST_F(LeanAnglePageTest, ACompareTimeIsShownAndSavedInWholeStepsOfThirty) {
    const std::string root = InsertCard("sdb", "card");
    {
        std::filesystem::create_directories(root + "setting");
        KeyDatabase db;
        // The database is filled and closed before the dialog opens, so the page's first load
        // finds these three values.
        ASSERT_EQ(CreateKeyDatabase(db, root + "setting/vantor.ini", KeyTemplate()), 1);
        WriteKeyInt(db, VtLeanAngleEnable, 0, 1);
        WriteKeyInt(db, VtLeanAngleCritical, 0, 52);
        WriteKeyInt(db, VtLeanAngleCompareTime, 0, 1000);
        CloseKeyDatabase(db);
    }
    WriteConfig("[Config]\r\nCorner_Configuration=1\r\n");
    host_.unlocked = true;
    Open(root);
    root_ = root;
    Page& page = PageOf<Page>();
    // 1000 / 30 is cut to 33 steps, and 33 * 30 = 990 is shown.
    EXPECT_EQ(Slider(page, Page::kTimeSlider)->value(), 33);
    EXPECT_EQ(page.Item(Page::kTimeEdit).Text(), "990");
    EXPECT_EQ(page.Item(Page::kAngleEdit).Text(), "52");
    EXPECT_TRUE(page.timeSlider.IsEnabled());

    SaveOn(page);
    // Saving an untouched page still rounds the stored time, from 1000 down to 990.
    EXPECT_EQ(CardInt(root, VtLeanAngleCompareTime), 990);
    EXPECT_EQ(CardInt(root, VtLeanAngleCritical), 52);
    EXPECT_EQ(CardInt(root, VtLeanAngleEnable), 1);
    EXPECT_EQ(ShownMessages(), std::vector<QString>{"Lean Angle configuration successfully completed"});

    Slider(page, Page::kTimeSlider)->setValue(180);
    EXPECT_EQ(page.Item(Page::kTimeEdit).Text(), "5400");
    Control<QAbstractButton>(page, Page::kEnableCheck)->click();
    EXPECT_FALSE(page.timeSlider.IsEnabled());
    EXPECT_FALSE(page.angleSlider.IsEnabled());
    SaveOn(page);
    EXPECT_EQ(CardInt(root, VtLeanAngleEnable), 0);
    // Disabled sliders are saved as well, so switching the function off does not lose its time
    // (180 * 30) or its angle.
    EXPECT_EQ(CardInt(root, VtLeanAngleCompareTime), 5400);
    EXPECT_EQ(CardInt(root, VtLeanAngleCritical), 52);
}

TEST_F(LeanAnglePageTest, AMissingDatabaseIsMadeWithTheTemplatesDefaultsButAnUnreadableOneIsLeftAlone) {
    Page& page = OpenOnCard();
    // The file goes after the page has opened, so the save itself has to make a new one.
    std::filesystem::remove(Database());
    SaveOn(page);
    EXPECT_EQ(CardInt(root_, VtLeanAngleCompareTime), 990);
    EXPECT_EQ(CardInt(root_, VtLeanAngleCritical), 45);
    // Keys that the page does not edit come from the template, as does the network name below.
    EXPECT_EQ(CardInt(root_, VtAudioDecodeVol), KeyTemplate()[VtAudioDecodeVol].defaultInt);
    EXPECT_EQ(CardText(root_, VtWlanSsid), "SSID");

    const std::string garbage(300, '\x5A');
    configtest::WriteBytes(Database(), garbage);
    SaveOn(page);
    // A file that exists but cannot be read as a database must not be replaced by a new one; the
    // byte comparison shows that the failed save did not touch it.
    EXPECT_EQ(configtest::ReadBytes(Database()), garbage);
    EXPECT_EQ(ShownMessages().back(), "Save Disk Configuration Failed");
}

}  // namespace
