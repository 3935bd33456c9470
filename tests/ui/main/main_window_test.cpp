#include "tests/ui/main/main_window_fixture.h"

namespace mainwindowtest {
namespace {

TEST_F(MainWindowTest, StartsWithItsEngineTimerAndChannelViews) {
    CMainDlg& window = Start({"-F"});
    ASSERT_TRUE(window.engine);
    EXPECT_EQ(window.TimerInterval(CMainDlg::kTimerId), 1000);
    for (int c = 0; c < 2; ++c) {
        EXPECT_TRUE(window.channelWindows[c].IsCreated());
        EXPECT_EQ(window.engine->channelWindow[c], window.channelWindows[c].Surface());
        EXPECT_NE(window.engine->channelWindow[c], nullptr);
        EXPECT_EQ(window.engine->notifyWindow[c], &window);
    }
}

}  // namespace
}  // namespace mainwindowtest
