// The main window's own commands: the record list's double click, the channel order buttons, dropped files,
// passenger mode, the browser views, the picture in picture and the source list's selection, on a main window
// whose engine has both channels made but not running.
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWindow>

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
    // The files dropped on the main window as a file manager drops them: dragged in, then let go.
    void Drop(const std::vector<std::filesystem::path>& files) {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::filesystem::path& file : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        data.setUrls(urls);
        const QPoint at(700, 600);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window().Widget(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window().Widget(), &drop);
    }
    // Where the window's child stands in the z-order of the window's children: 0 at the bottom.
    qsizetype Stacking(const platform::Window& child) {
        return window().Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).indexOf(child.Widget());
    }
};

TEST_F(WindowCommandsTest, DoubleClickWhilePlayingSeeksToTheRecordingWithoutOpeningIt) {
    window().SelectRecord(0);
    ClearRequests();
    SelectInRecordList(2);
    window().OnRecordListDblClk();
    EXPECT_TRUE(SeekRaised());
    EXPECT_EQ(engine().PendingSeek().position.seconds, RecordStart(2));
    EXPECT_EQ(window().positionSlider.minimum, RecordStart(2));
    EXPECT_EQ(window().positionSlider.maximum, window().records[2].endTime);
    EXPECT_EQ(MainDlgTestAccess::Play(window()).currentRecord, 0) << "nothing opened";
}

TEST_F(WindowCommandsTest, DoubleClickWithNothingPlayingOpensTheRecording) {
    MainDlgTestAccess::Play(window()).isPlaying = 0;
    SelectInRecordList(1);
    window().OnRecordListDblClk();
    EXPECT_EQ(MainDlgTestAccess::Play(window()).currentRecord, 1);
}

TEST_F(WindowCommandsTest, ChannelOrderButtonsDockTheChannelsAtTheTwoPlacesEitherWay) {
    CPanelDlg& first = window().channelWindows[0];
    CPanelDlg& second = window().channelWindows[1];
    first.ToggleFullScreen();
    window().OnChannelsSwapped();
    EXPECT_EQ(first.fullScreen, 0);
    EXPECT_EQ(first.Rect(), MainDlgTestAccess::Skin(window()).channelRectB);
    EXPECT_EQ(second.Rect(), MainDlgTestAccess::Skin(window()).channelRectA);
    window().OnChannelsInOrder();
    EXPECT_EQ(first.Rect(), MainDlgTestAccess::Skin(window()).channelRectA);
    EXPECT_EQ(first.dockRect, MainDlgTestAccess::Skin(window()).channelRectA);
    EXPECT_EQ(second.Rect(), MainDlgTestAccess::Skin(window()).channelRectB);
}

TEST_F(WindowCommandsTest, OnlyTheFirstDroppedFileCountsAndOnlyABackupFileOpens) {
    const std::filesystem::path backup = folder_.path() / "backup.sd";
    window().diskDlg.Show(false);
    for (const std::vector<std::filesystem::path>& ignored :
         {std::vector<std::filesystem::path>{}, {folder_.path()}, {folder_.path() / "clip.avi", backup}}) {
        Drop(ignored);
        EXPECT_FALSE(window().diskDlg.IsVisible()) << (ignored.empty() ? "nothing" : ignored.front().string());
    }
    Drop({backup, folder_.path() / "clip.avi"});
    EXPECT_TRUE(window().diskDlg.IsVisible());
    EXPECT_EQ(window().diskDlg.sourceKind, CDiskDlg::kBackupFile);
}

TEST_F(WindowCommandsTest, ListViewButtonsShowTheRecordBrowserWithOneOrBothListsInTheMapsPlace) {
    CMainDlg& main = window();
    main.SelectRecord(0);
    struct View {
        int button;
        int offered;
        bool settingsList;
    };
    for (const View& view : {View{CMainDlg::kListsView, CMainDlg::kRecordListView, true},
                             View{CMainDlg::kRecordListView, CMainDlg::kListsView, false},
                             View{CMainDlg::kListsView, CMainDlg::kRecordListView, true}}) {
        SCOPED_TRACE(view.button);
        main.SendCommand(view.button);
        EXPECT_FALSE(main.Button(view.button).IsVisible());
        EXPECT_TRUE(main.Button(view.offered).IsVisible());
        // The lists share the map's home area, the record list above the settings list.
        EXPECT_TRUE(main.recordList.IsVisible());
        EXPECT_TRUE(MainDlgTestAccess::Skin(main).mapArea.contains(main.recordList.Rect()));
        EXPECT_EQ(main.settingsList.IsVisible(), view.settingsList);
        if (view.settingsList) {
            EXPECT_TRUE(MainDlgTestAccess::Skin(main).mapArea.contains(main.settingsList.Rect()));
            EXPECT_FALSE(main.settingsList.Rect().intersects(main.recordList.Rect()));
        } else {
            EXPECT_EQ(main.recordList.Rect(), MainDlgTestAccess::Skin(main).mapArea);
        }
        // The speed read-out goes with the settings list.
        EXPECT_EQ(main.speedDisplay.IsVisible(), view.settingsList);
        EXPECT_EQ(MainDlgTestAccess::Layout(main).speedReadoutHidden, view.settingsList ? 0 : 1);
        EXPECT_EQ(main.Button(CMainDlg::kMapPanelButtonA).IsEnabled(), view.settingsList);
        // The calendar and the grids lie over the second channel's window, which reaches down to them, and show
        // the playing recording's day: the hour it started is green (19:20 in this test's zone).
        for (platform::Window* control : std::initializer_list<platform::Window*>{
                 &main.browser.monthCalendar, &main.browser.hourGrids[0], &main.browser.hourGrids[1],
                 &main.browser.minuteGrids[0], &main.browser.minuteGrids[1]}) {
            EXPECT_TRUE(control->IsVisible()) << control->ControlId();
            EXPECT_GT(Stacking(*control), Stacking(main.channelWindows[1])) << control->ControlId();
        }
        EXPECT_TRUE(recordbrowser::IsGreen(main.browser.hourGrids[1], {0, 19 - 12}));
        EXPECT_FALSE(recordbrowser::IsGreen(main.browser.hourGrids[1], {0, 18 - 12}));
    }
}

TEST_F(WindowCommandsTest, PictureInPictureEnlargesOneChannelInsetsTheOtherAndRestoresTheLayout) {
    CMainDlg& main = window();
    const QRect client = main.ClientRect();
    const QRect docked[2] = {main.channelWindows[0].Rect(), main.channelWindows[1].Rect()};
    ASSERT_FALSE(main.Button(CMainDlg::kPlay).IsVisible());
    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        const int button = channel == 0 ? CMainDlg::kPictureInPicture1 : CMainDlg::kPictureInPicture2;
        CPanelDlg& enlarged = main.channelWindows[size_t(channel)];
        CPanelDlg& inset = main.channelWindows[size_t(1 - channel)];
        main.SendCommand(button);
        EXPECT_EQ(enlarged.Rect(), client);
        EXPECT_EQ(inset.Rect(), QRect(client.width() - 420, 30, 390, 213));
        // The enlarged channel under everything else, the inset over everything.
        EXPECT_EQ(Stacking(enlarged), 0);
        EXPECT_EQ(Stacking(inset), main.Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size() - 1);
        // Only the picture-in-picture buttons stay of the window's own controls.
        EXPECT_FALSE(main.Button(CMainDlg::kClose).IsVisible());
        EXPECT_TRUE(main.Button(button).IsVisible());

        main.SendCommand(button);
        EXPECT_EQ(main.channelWindows[0].Rect(), docked[0]);
        EXPECT_EQ(main.channelWindows[1].Rect(), docked[1]);
        EXPECT_TRUE(main.Button(CMainDlg::kClose).IsVisible());
        EXPECT_FALSE(main.Button(CMainDlg::kPlay).IsVisible()) << "hidden before, hidden after";
    }
}

TEST_F(WindowCommandsTest, PictureInPictureButtonsDoNothingWhileNothingPlays) {
    CMainDlg& main = window();
    MainDlgTestAccess::Play(main).isPlaying = 0;
    const QRect docked = main.channelWindows[0].Rect();
    main.SendCommand(CMainDlg::kPictureInPicture1);
    EXPECT_EQ(main.channelWindows[0].Rect(), docked);
    EXPECT_TRUE(main.Button(CMainDlg::kClose).IsVisible());
}

// In backup mode the list's change handler applies the user's last toggle again on every change of a row; the
// playing row must end up the only one checked whichever row the user toggled last.
TEST_F(WindowCommandsTest, SourceListFollowsThePlayingRecordWhateverTheUserToggledLast) {
    ListRecordingsInSourceDialog();
    window().diskDlg.mode = 1;
    ShowPicture(RecordStart(1));
    for (int toggled : {2, 1}) {
        SCOPED_TRACE(toggled);
        window().diskDlg.OnListClick(toggled);
        window().SyncSourceListSelection();
        ExpectOnlyRowChecked(1);
        EXPECT_EQ(window().diskDlg.toggledRow, 0);
        EXPECT_EQ(window().diskDlg.suppressListNotify, 0);
    }
}

TEST_F(WindowCommandsTest, TheUserCannotShrinkTheWindowBelow1038By782ButItsOwnRestoreGoesTo1024By768) {
    const QWindow* handle = window().Widget()->windowHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->minimumSize(), QSize(1038, 782));
    // The start-up left the window covering the screen; the full-screen button restores it.
    window().OnFullScreen();
    EXPECT_EQ(window().Rect().size(), QSize(1024, 768));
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
    MainDlgTestAccess::Play(main).isPlaying = 1;
    main.OnMenuButton();
    EXPECT_EQ(MainDlgTestAccess::Layout(main).panelsShown, 0);
    EXPECT_FALSE(main.videoCtrlPanel.IsVisible());
    EXPECT_FALSE(main.ctrlPanel.IsVisible());

    MainDlgTestAccess::Play(main).isPlaying = 0;
    MainDlgTestAccess::Layout(main).panelSide = 1;
    main.OnMenuButton();
    const QRect client = main.ClientRect();
    const SidePanelWidths widths = SidePanelWidthsFor(client.width());
    EXPECT_EQ(MainDlgTestAccess::Layout(main).panelsShown, 1);
    EXPECT_TRUE(main.videoCtrlPanel.IsVisible());
    EXPECT_EQ(main.videoCtrlPanel.Rect(), QRect(3, 3, widths.bar, client.height() - 5));
    EXPECT_EQ(main.ctrlPanel.Rect(), QRect(widths.bar, client.height() - 2 - main.ToolPanelHeight(),
                                           widths.tool + 4, main.ToolPanelHeight()));
    main.OnMenuButton();
    EXPECT_EQ(MainDlgTestAccess::Layout(main).panelsShown, 1) << "nothing plays: the second press does nothing";
    EXPECT_TRUE(main.ctrlPanel.IsVisible());

    // The window's layout slides the tool panel a little under a bar on the left.
    main.Relayout();
    EXPECT_EQ(main.ctrlPanel.Rect().x(), widths.bar - 6);
}

}  // namespace
}  // namespace transporttest
