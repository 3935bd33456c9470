#include "app/time_zones.h"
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

}  // namespace
}  // namespace mainwindowtest
