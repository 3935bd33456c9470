#include "app/time_zones.h"
#include "tests/support/synthetic/synthetic_card.h"
#include "tests/ui/main/main_window_fixture.h"

namespace mainwindowtest {
namespace {

using Action = StartupAction;

TEST(StartupCommandLine, WalksEveryArgumentOnce) {
    struct Case {
        QStringList arguments;
        std::vector<StartupAction> actions;
    };
    const Action scan{Action::DeviceScan, {}};
    const Case cases[] = {
        {{}, {scan}},
        {{"-f", "a.sd"}, {{Action::OpenBackupFile, "a.sd"}}},
        {{"-F", "a.SD"}, {{Action::OpenBackupFile, "a.SD"}}},  // the source dialog refuses the capitals
        {{"-Fast", "b.sd"}, {{Action::OpenBackupFile, "b.sd"}}},
        {{"a.sd", "-F"}, {}},
        {{"-x", "-y"}, {scan, scan}},
        {{"-"}, {scan}},
        {{"/cards/a.sd"}, {}},
        {{"-f", "-x"}, {{Action::OpenBackupFile, "-x"}, scan}},  // the path is looked at once more by itself
    };
    for (const Case& c : cases) EXPECT_EQ(WalkCommandLine(c.arguments), c.actions) << c.arguments.join(' ').toStdString();
}

TEST(StartupTimeZone, SettingsOutsideTheTableAndUnknownLocalZonesTakeTheLocalZone) {
    {
        testsupport::ScopedEnv tz("TZ", "JST-9");
        InitTimeZoneTable();
        const int local = StartupTimeZoneIndex(0);  // the first fixed row with the local offset
        EXPECT_GT(local, 0);
        EXPECT_EQ(TimeZoneTable[local].seconds, 9 * 3600);
        EXPECT_EQ(StartupTimeZoneIndex(9), 9);
        EXPECT_EQ(StartupTimeZoneIndex(40), 40);
        EXPECT_EQ(StartupTimeZoneIndex(41), 0);  // beyond the last row
    }
    testsupport::ScopedEnv tz("TZ", "XST-8:45");  // no fixed row has +8:45
    InitTimeZoneTable();
    EXPECT_EQ(StartupTimeZoneIndex(0), 0);
    EXPECT_EQ(StartupTimeZoneIndex(-3), 0);
}

// A file named on the command line that nothing plays from is reported with the reason, once the window shows: a
// card image (which the probe plays as one), under a name of its own or a raw backup's, and a raw backup of no
// recordings.
TEST_F(MainWindowTest, ACommandLineFileThatNothingPlaysFromIsReportedWithTheReason) {
    synthetic::CardRequest request;
    request.recordings.emplace_back();
    const std::filesystem::path image = folder_ / "card.img";
    synthetic::WriteCardImage(request, image);
    const std::filesystem::path imageAsBackup = folder_ / "card.sd";
    std::filesystem::copy_file(image, imageAsBackup);
    request.newest = synthetic::NewestRecording::NoRecord;
    const std::filesystem::path empty = folder_ / "empty.sd";
    synthetic::WriteRawBackup(request, empty);
    WriteConfig("[Config]\r\nAutoPlayFirstRecord=1\r\n");
    const std::pair<std::filesystem::path, QString> cases[] = {
        {image, "Only raw backup files (*.sd) open from the command line."},
        {imageAsBackup, "The file is not a raw backup file."},
        {empty, "The file holds no recordings."},
    };
    for (const auto& [file, reason] : cases) {
        SCOPED_TRACE(file.filename().string());
        qttest::FakePrompts prompts;
        platform::SetPrompts(&prompts);
        CMainDlg& window = Start({"-f", QString::fromStdString(file.string())});
        qttest::ProcessPending();
        EXPECT_FALSE(window.IsPlaying());
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].text, reason + "\n" + QString::fromStdString(file.string()));
        window_->DestroyWindow();
        window_.reset();
        platform::SetPrompts(nullptr);
    }
}

}  // namespace
}  // namespace mainwindowtest
