#include <QAbstractButton>
#include <QComboBox>
#include <fstream>

#include "app/settings/key_database.h"
#include "engine/card/card_geometry.h"
#include "engine/card/sto_reader.h"
#include "tests/app/settings/settings_fixture.h"
#include "tests/support/small_volume.h"
#include "tests/ui/main/card_drive_fixture.h"

namespace mainwindowtest {
namespace {

TEST_F(CardDriveTest, SettingsLoadsAndSavesMakeTheCardsGeometryCurrent) {
    MountCard(80 * kMiB);
    InsertCardImage(1);
    CMainDlg& window = StartBesideTheTree();
    window.SetCardRoot(CardRootText());
    engine::CardHeader header;
    engine::CardGeometry cardGeometry;
    ASSERT_TRUE(engine::ReadCardHeadersDated(kCardDisk, header, nullptr, &cardGeometry));
    const engine::CardGeometry legacy{0x4000, 0x3E00, 4096, 1};
    ASSERT_NE(cardGeometry, legacy);

    SettingsRecord settings(&window);
    engine::SetCurrentCardGeometry(legacy);
    settings.LoadFromCard();
    EXPECT_EQ(engine::CurrentCardGeometry(), cardGeometry);
    engine::SetCurrentCardGeometry(legacy);
    ASSERT_TRUE(settings.SaveToCard());
    EXPECT_EQ(engine::CurrentCardGeometry(), cardGeometry);
}

TEST_F(CardDriveTest, ConfigurationEditsTheOpenCardAndTheWindowKeepsTheChosenSpeedUnit) {
    MountCard(80 * kMiB);
    InsertCardImage(1);
    CMainDlg& window = StartBesideTheTree();
    qttest::FakePrompts prompts;
    platform::SetPrompts(&prompts);
    ASSERT_TRUE(window.OpenSourcePath(CardRootText()));

    QString title;
    qttest::ModalAnswer answer([&](QWidget* settings) {
        title = settings->windowTitle();
        settings->findChild<QAbstractButton*>("1125")->click();  // "Mile/h"
        settings->findChild<QAbstractButton*>("1079")->click();  // "Save"
        settings->findChild<QAbstractButton*>("2")->click();
    });
    window.OnConfiguration();
    ASSERT_EQ(answer.answered(), 1);
    EXPECT_EQ(title.toStdString(), "Configuration - [" + CardRootText() + "]");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "Base Configuration Saved!");
    EXPECT_EQ(window.SpeedUnit(), 1);
    EXPECT_EQ(ReadConfigInt("Config", "SetEDR_Speed", -1), 1);
    KeyDatabase db;
    ASSERT_NE(OpenKeyDatabase(db, cardFolder_ / "setting" / "vantor.ini"), 0);
    int unit = -1;
    ReadKeyInt(db, VtSpeedUnit, 0, unit);
    CloseKeyDatabase(db);
    EXPECT_EQ(unit, 1);
}

// The card's volume mounted at the card's folder and unmounted, the folder left, while the settings are open: their
// save writes nothing, on the folder or on the disk beneath it, and says why.
TEST_F(CardDriveTest, ASaveToACardPulledWhileTheSettingsAreOpenWritesNothingAndSaysSo) {
    MountCard(80 * kMiB);
    InsertCardImage(1);
    CMainDlg& window = StartBesideTheTree();
    qttest::FakePrompts prompts;
    platform::SetPrompts(&prompts);
    const bool mounted = testsupport::WithPrivateMounts([&] {
        ASSERT_TRUE(testsupport::MountSmallVolume(cardFolder_, 1 << 20, 64));
        ASSERT_TRUE(window.OpenSourcePath(CardRootText()));
        qttest::ModalAnswer answer([&](QWidget* settings) {
            settings->findChild<QAbstractButton*>("1122")->click();  // audio "Off"
            settings->findChild<QAbstractButton*>("1125")->click();  // "Mile/h"
            EXPECT_TRUE(testsupport::UnmountLazily(cardFolder_));
            settings->findChild<QAbstractButton*>("1079")->click();  // "Save"
            settings->findChild<QAbstractButton*>("2")->click();
        });
        window.OnConfiguration();
        ASSERT_EQ(answer.answered(), 1);
        std::vector<QString> shown;
        for (const auto& box : prompts.shown) shown.push_back(box.text);
        EXPECT_EQ(shown, (std::vector<QString>{"The card is no longer there: it was removed or unmounted.",
                                               "Save Disk Configuration Failed"}));
        EXPECT_EQ(window.SpeedUnit(), 0);
        EXPECT_EQ(settingstest::PathsBelow(cardFolder_), std::vector<std::string>{});
    });
    if (!mounted) GTEST_SKIP() << "a volume cannot be mounted here: mounting needs root";
}

// A save that failed changes nothing beside the card: the window keeps showing speeds in the unit it had, and the
// next start shows every time in the zone it had, not in the one chosen for the save.
TEST_F(CardDriveTest, ASaveThatFailedLeavesTheSpeedUnitAndTheTimeZoneAsTheyWere) {
    constexpr int kPlusOneHourRow = 2;
    struct Case {
        const char* name;
        bool card;  // a card whose settings cannot be written; none otherwise
    };
    for (const Case& c : {Case{"no card", false}, Case{"a card that cannot be written", true}}) {
        SCOPED_TRACE(c.name);
        WriteConfig("[Config]\r\n");
        CMainDlg& window = StartBesideTheTree();
        const int zoneSeconds = window.TimeZoneSeconds();
        ASSERT_NE(zoneSeconds, 3600);
        if (c.card) {
            MountCard(80 * kMiB);
            InsertCardImage(1);
            ASSERT_TRUE(window.OpenSourcePath(CardRootText()));
            std::filesystem::remove_all(cardFolder_ / "setting");
            std::ofstream(cardFolder_ / "setting") << "not a folder";
        }
        qttest::FakePrompts prompts;
        platform::SetPrompts(&prompts);
        ASSERT_EQ(window.SpeedUnit(), 0);
        qttest::ModalAnswer answer([&](QWidget* settings) {
            settings->findChild<QAbstractButton*>("1125")->click();  // "Mile/h"
            settings->findChild<QComboBox*>("1093")->setCurrentIndex(kPlusOneHourRow);
            settings->findChild<QAbstractButton*>("1079")->click();  // "Save"
            settings->findChild<QAbstractButton*>("2")->click();
        });
        window.OnConfiguration();
        ASSERT_EQ(answer.answered(), 1);
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].text, "Save Disk Configuration Failed");
        EXPECT_EQ(window.SpeedUnit(), 0);
        EXPECT_EQ(ReadConfigInt("Config", "SetEDR_Speed", -1), 0);

        Close();
        EXPECT_EQ(StartBesideTheTree().TimeZoneSeconds(), zoneSeconds);
        Close();
    }
}
}  // namespace
}  // namespace mainwindowtest
