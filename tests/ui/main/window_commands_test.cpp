// The main window's own commands: the record list's double click, the channel order buttons, dropped files and
// passenger mode, on a main window whose engine has both channels made but not running.
#include "app/app_environment.h"
#include "tests/support/config_ini.h"
#include "tests/ui/main/transport_fixture.h"

namespace transporttest {
namespace {

class WindowCommandsTest : public TransportTest {
protected:
    void SelectInRecordList(int row) {
        for (int i = 0; i < int(window().records.size()); ++i) window().recordList.InsertItem(i, QString::number(i));
        window().recordList.SetSelected(row, true);
    }
};

TEST_F(WindowCommandsTest, DoubleClickWhilePlayingSeeksToTheRecordingWithoutOpeningIt) {
    window().SelectRecord(0);
    ClearRequests();
    SelectInRecordList(2);
    window().OnRecordListDblClk();
    EXPECT_TRUE(SeekRaised());
    EXPECT_EQ(engine().seekTime.load(), RecordStart(2));
    EXPECT_EQ(window().positionSlider.minimum, RecordStart(2));
    EXPECT_EQ(window().positionSlider.maximum, window().records[2].endTime);
    EXPECT_EQ(window().play.currentRecord, 0) << "nothing opened";
}

TEST_F(WindowCommandsTest, DoubleClickWithNothingPlayingOpensTheRecording) {
    window().play.isPlaying = 0;
    SelectInRecordList(1);
    window().OnRecordListDblClk();
    EXPECT_EQ(window().play.currentRecord, 1);
}

TEST_F(WindowCommandsTest, ChannelOrderButtonsDockTheChannelsAtTheTwoPlacesEitherWay) {
    CPanelDlg& first = window().channelWindows[0];
    CPanelDlg& second = window().channelWindows[1];
    first.ToggleFullScreen();
    window().OnChannelsSwapped();
    EXPECT_EQ(first.fullScreen, 0);
    EXPECT_EQ(first.Rect(), window().skin.channelRectB);
    EXPECT_EQ(second.Rect(), window().skin.channelRectA);
    window().OnChannelsInOrder();
    EXPECT_EQ(first.Rect(), window().skin.channelRectA);
    EXPECT_EQ(first.dockRect, window().skin.channelRectA);
    EXPECT_EQ(second.Rect(), window().skin.channelRectB);
}

TEST_F(WindowCommandsTest, OnlyTheFirstDroppedFileCountsAndOnlyABackupFileOpens) {
    const std::filesystem::path backup = folder_.path() / "backup.sd";
    window().diskDlg.Show(false);
    for (const std::vector<std::filesystem::path>& ignored :
         {std::vector<std::filesystem::path>{}, {folder_.path()}, {folder_.path() / "clip.avi", backup}}) {
        window().OnDropFiles(ignored);
        EXPECT_FALSE(window().diskDlg.IsVisible()) << (ignored.empty() ? "nothing" : ignored.front().string());
    }
    window().OnDropFiles({backup, folder_.path() / "clip.avi"});
    EXPECT_TRUE(window().diskDlg.IsVisible());
    EXPECT_EQ(window().diskDlg.sourceKind, CDiskDlg::kBackupFile);
}

TEST_F(WindowCommandsTest, PassengerModeFlipsItsSettingEachPressAndKeepsTheOtherLines) {
    testsupport::WriteConfigWithOtherLines(ConfigFilePath());
    window().OnPassengerMode();
    EXPECT_EQ(ReadConfigInt("Config", "PassengerMode", -1), 1);
    window().OnPassengerMode();
    EXPECT_EQ(ReadConfigInt("Config", "PassengerMode", -1), 0);
    EXPECT_TRUE(testsupport::KeepsOtherConfigLines(ConfigFilePath()));
}

TEST(SidePanelWidths, TheControlBarTakes483PixelsUnlessTheWindowIsTooNarrow) {
    for (const auto& [window, bar] : {std::pair{500, 482}, std::pair{520, 483}, std::pair{1934, 483}}) {
        EXPECT_EQ(SidePanelWidthsFor(window).bar, bar) << window;
        EXPECT_EQ(SidePanelWidthsFor(window).tool, window - bar) << window;
    }
}

TEST_F(WindowCommandsTest, MenuShowsHiddenPanelsAndHidesThemAgainOnlyWhilePlaying) {
    CMainDlg& main = window();
    ASSERT_TRUE(main.videoCtrlPanel.IsCreated() && main.ctrlPanel.IsCreated());
    main.play.isPlaying = 1;
    main.OnMenuButton();
    EXPECT_EQ(main.layout.panelsShown, 0);
    EXPECT_FALSE(main.videoCtrlPanel.IsVisible());
    EXPECT_FALSE(main.ctrlPanel.IsVisible());

    main.play.isPlaying = 0;
    main.layout.panelSide = 1;
    main.OnMenuButton();
    const QRect client = main.ClientRect();
    const SidePanelWidths widths = SidePanelWidthsFor(client.width());
    EXPECT_EQ(main.layout.panelsShown, 1);
    EXPECT_TRUE(main.videoCtrlPanel.IsVisible());
    EXPECT_EQ(main.videoCtrlPanel.Rect(), QRect(3, 3, widths.bar, client.height() - 5));
    EXPECT_EQ(main.ctrlPanel.Rect(), QRect(widths.bar, client.height() - 2 - main.layout.toolPanelHeight,
                                           widths.tool + 4, main.layout.toolPanelHeight));
    main.OnMenuButton();
    EXPECT_EQ(main.layout.panelsShown, 1) << "nothing plays: the second press does nothing";
    EXPECT_TRUE(main.ctrlPanel.IsVisible());

    // The window's layout slides the tool panel a little under a bar on the left.
    main.Relayout();
    EXPECT_EQ(main.ctrlPanel.Rect().x(), widths.bar - 6);
}

}  // namespace
}  // namespace transporttest
