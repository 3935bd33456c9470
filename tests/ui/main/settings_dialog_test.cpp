#include <QAbstractButton>
#include <QComboBox>
#include <QTabBar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/settings/key_database.h"
#include "engine/card/card_geometry.h"
#include "engine/card/sto_reader.h"
#include "tests/app/settings/settings_fixture.h"
#include "tests/support/small_volume.h"
#include "tests/ui/main/card_drive_fixture.h"

namespace mainwindowtest {
namespace {

constexpr const char* kCardGone =
    "The card is no longer there: it was removed or unmounted. To go on, load the settings from the card again: "
    "pick its drive again in Setup's drive list, or open Setup again.";

std::vector<QString> Texts(const qttest::FakePrompts& prompts) {
    std::vector<QString> texts;
    for (const auto& box : prompts.shown) texts.push_back(box.text);
    return texts;
}

// In a mount namespace of the test's own, a small volume is mounted at the card's folder and the window opens it as
// the card before `then` runs. False where mounting needs root.
bool WithTheCardVolumeOpened(CMainDlg& window, const std::filesystem::path& folder, const std::string& root,
                             const std::function<void()>& then) {
    return testsupport::WithPrivateMounts([&] {
        ASSERT_TRUE(testsupport::MountSmallVolume(folder, 1 << 20, 64));
        ASSERT_TRUE(window.OpenSourcePath(root));
        then();
    });
}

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
    const bool mounted = WithTheCardVolumeOpened(window, cardFolder_, CardRootText(), [&] {
        qttest::ModalAnswer answer([&](QWidget* settings) {
            settings->findChild<QAbstractButton*>("1122")->click();  // audio "Off"
            settings->findChild<QAbstractButton*>("1125")->click();  // "Mile/h"
            EXPECT_TRUE(testsupport::UnmountLazily(cardFolder_));
            settings->findChild<QAbstractButton*>("1079")->click();  // "Save"
            settings->findChild<QAbstractButton*>("2")->click();
        });
        window.OnConfiguration();
        ASSERT_EQ(answer.answered(), 1);
        EXPECT_EQ(Texts(prompts), std::vector<QString>{kCardGone});
        EXPECT_EQ(window.SpeedUnit(), 0);
        EXPECT_EQ(settingstest::PathsBelow(cardFolder_), std::vector<std::string>{});
    });
    if (!mounted) GTEST_SKIP() << "a volume cannot be mounted here: mounting needs root";
}

// The settings opened on a card pulled since the main window opened it, its folder left: the user is told once.
TEST_F(CardDriveTest, SettingsOpenedOnACardPulledSinceSayItIsGoneOnce) {
    MountCard(80 * kMiB);
    InsertCardImage(1);
    CMainDlg& window = StartBesideTheTree();
    qttest::FakePrompts prompts;
    platform::SetPrompts(&prompts);
    const bool mounted = WithTheCardVolumeOpened(window, cardFolder_, CardRootText(), [&] {
        ASSERT_TRUE(testsupport::UnmountLazily(cardFolder_));
        qttest::ModalAnswer answer([&](QWidget* settings) { settings->findChild<QAbstractButton*>("2")->click(); });
        window.OnConfiguration();
        ASSERT_EQ(answer.answered(), 1);
        EXPECT_EQ(Texts(prompts), std::vector<QString>{kCardGone});
    });
    if (!mounted) GTEST_SKIP() << "a volume cannot be mounted here: mounting needs root";
}

// Card A's settings open, a setting changed; A unmounted and card B mounted at the same folder, which the main window
// opens as it does a card that arrives: no page of the settings saves A's values onto B, each Save is refused with
// one message, and B keeps every byte. Picking the drive in the settings' own list then loads B, and saves go to B.
// Also with mount numbers asked as a kernel before 6.8 answers, which hands B the mount number A had.
TEST_F(CardDriveTest, ACardSwappedUnderOpenSettingsTakesNothingUntilItIsPickedInTheirList) {
    WriteConfig("[Config]\r\nCorner_Configuration=1\r\nCamera_Configuration=1\r\nBeepVoice_Configuration=1\r\n"
                "Mobileye_Configuration=1\r\n3G_Configuration=1\r\nWiFi_Configuration=1\r\n");
    MountCard(80 * kMiB);
    InsertCardImage(1);
    for (const bool asBeforeLinux68 : {false, true}) {
        SCOPED_TRACE(asBeforeLinux68 ? "mount numbers as before Linux 6.8" : "mount numbers as this kernel gives");
        platform::AskMountNumbersAsBeforeLinux68(asBeforeLinux68);
        CMainDlg& window = StartBesideTheTree();
        qttest::FakePrompts prompts;
        platform::SetPrompts(&prompts);
        const bool mounted = WithTheCardVolumeOpened(window, cardFolder_, CardRootText(), [&] {
            std::map<std::string, std::string> cardB;
            int saves = 0;
            qttest::ModalAnswer answer([&](QWidget* settings) {
                settings->findChild<QAbstractButton*>("1125")->click();  // "Mile/h"
                ASSERT_TRUE(testsupport::UnmountLazily(cardFolder_));
                ASSERT_TRUE(testsupport::MountSmallVolume(cardFolder_, 1 << 20, 64));
                WriteCardSettings([](SettingsRecord& b) {
                    b.accOffDelay = 30;
                    SetSettingsText(b.carNotes, "card B");
                });
                cardB = settingstest::FilesBelow(cardFolder_);
                ASSERT_TRUE(window.OpenSourcePath(CardRootText()));
                prompts.shown.clear();

                auto* tabs = settings->findChild<QTabBar*>("1002");
                auto* save = settings->findChild<QAbstractButton*>("1079");
                for (int tab = 0; tab < tabs->count(); ++tab) {
                    tabs->setCurrentIndex(tab);
                    if (!save->isVisible()) continue;
                    SCOPED_TRACE(tabs->tabText(tab).toStdString());
                    const size_t before = prompts.shown.size();
                    save->click();
                    ++saves;
                    ASSERT_EQ(prompts.shown.size(), before + 1);
                    EXPECT_EQ(prompts.shown.back().text, kCardGone);
                }
                EXPECT_EQ(settingstest::FilesChangedSince(cardB, cardFolder_), std::vector<std::string>{});

                // Picked in the settings' own list: B is loaded, and saved to.
                prompts.shown.clear();
                tabs->setCurrentIndex(0);
                auto* drives = settings->findChild<QComboBox*>("1801");
                const int drive = drives->findText(QString::fromStdString(CardRootText()));
                ASSERT_GE(drive, 0);
                drives->setCurrentIndex(drive);
                emit drives->activated(drive);  // as the user's pick
                settings->findChild<QAbstractButton*>("1125")->click();  // "Mile/h"
                save->click();
                settings->findChild<QAbstractButton*>("2")->click();
            });
            window.OnConfiguration();
            ASSERT_EQ(answer.answered(), 1);
            EXPECT_EQ(saves, 7);
            ASSERT_EQ(prompts.shown.size(), 1u);
            EXPECT_EQ(prompts.shown[0].text, "Base Configuration Saved!");
            KeyDatabase db;
            ASSERT_NE(OpenKeyDatabase(db, cardFolder_ / "setting" / "vantor.ini"), 0);
            int unit = -1;
            int delay = -1;
            ReadKeyInt(db, VtSpeedUnit, 0, unit);
            ReadKeyInt(db, VtAccOffDelay, 0, delay);
            CloseKeyDatabase(db);
            EXPECT_EQ(unit, 1);
            EXPECT_EQ(delay, 30);
        });
        platform::AskMountNumbersAsBeforeLinux68(false);
        platform::SetPrompts(nullptr);
        Close();
        if (!mounted) GTEST_SKIP() << "a volume cannot be mounted here: mounting needs root";
    }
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
