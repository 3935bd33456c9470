#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "app/app_environment.h"
#include "app/controls/skin_rows.h"
#include "app/controls/translate.h"
#include "platform/qt/resources.h"
#include "ui/main/main_dlg.h"

using platform::RectFromEdges;

namespace {

const SkinRow kSkinLayout[] = {
    {CMainDlg::kSpeedSlider, RectFromEdges(100, 903, 385, 917), 181, "Speed"},
    {CMainDlg::kPositionSlider, RectFromEdges(30, 840, 388, 866), 184, "Position"},
    {CMainDlg::kMarkBar, RectFromEdges(18, 816, 400, 840), 1574, "MarkBar"},
    {CMainDlg::kPause, RectFromEdges(26, 660, 120, 714), 147, "Pause"},
    {CMainDlg::kBackwardPlay, RectFromEdges(120, 660, 214, 714), 145, "BackWardPlay"},
    {CMainDlg::kPlay, RectFromEdges(214, 660, 308, 714), 146, "Play"},
    {CMainDlg::kStop, RectFromEdges(308, 660, 402, 714), 148, "Stop"},
    {CMainDlg::kPrevFile, RectFromEdges(26, 714, 120, 768), 141, "PrevFile"},
    {CMainDlg::kPrevFrame, RectFromEdges(120, 714, 214, 768), 143, "PrevFrame"},
    {CMainDlg::kNextFrame, RectFromEdges(214, 714, 308, 768), 144, "NextFrame"},
    {CMainDlg::kNextFile, RectFromEdges(308, 714, 402, 768), 142, "NextFile"},
    {CMainDlg::kPlayback, RectFromEdges(14, 242, 94, 292), 150, "Playback"},
    {CMainDlg::kBackup, RectFromEdges(14, 368, 94, 418), 153, "Backup"},
    {CMainDlg::kSnapShot, RectFromEdges(14, 431, 94, 481), 188, "SnapShot"},
    {CMainDlg::kConfiguration, RectFromEdges(14, 493, 94, 543), 151, "Configuration"},
    {CMainDlg::kFormat, RectFromEdges(14, 557, 94, 607), 154, "Format"},
    {CMainDlg::kVolumeDown, RectFromEdges(93, 700, 173, 780), 239, "Min"},
    {CMainDlg::kVolumeUp, RectFromEdges(181, 700, 261, 780), 240, "Max"},
    {CMainDlg::kClose, RectFromEdges(14, 92, 94, 132), 136, "Close"},
    {CMainDlg::kFullScreen, RectFromEdges(1801, 54, 1838, 91), 1777, "Max"},
    {CMainDlg::kMinimize, RectFromEdges(14, 168, 94, 208), 135, "Mini"},
    {CMainDlg::kGsensor, RectFromEdges(14, 620, 94, 670), 2123, "Gsensor"},
    {CMainDlg::kCompass, RectFromEdges(14, 678, 94, 728), 1822, "Compass"},
    {CMainDlg::kCalendar, RectFromEdges(14, 305, 94, 355), 2126, "Calendar"},
    {CMainDlg::kSingleChannel, RectFromEdges(430, 20, 469, 57), 2217, "Single Channel Mode"},
    {CMainDlg::kMenu, RectFromEdges(1801, 91, 1838, 128), 1745, "Menu"},
    {CMainDlg::kMapKey, RectFromEdges(480, 20, 519, 57), 2153, "Input Google Map Key"},
    {CMainDlg::kListMapToggle, RectFromEdges(430, 20, 469, 57), 1835, "Dit"},
};

// The skin gives the picture-in-picture and browser view buttons no place; they sit in the row above the map area,
// left of the map-key button.
const SkinRow kButtonsAboveMap[] = {
    {CMainDlg::kPictureInPicture1, RectFromEdges(210, 20, 254, 57), 2260, "Picture in Picture 1"},
    {CMainDlg::kPictureInPicture2, RectFromEdges(260, 20, 304, 57), 2261, "Picture in Picture 2"},
    {CMainDlg::kRecordListView, RectFromEdges(320, 20, 364, 57), 2263, "Record List"},
    {CMainDlg::kListsView, RectFromEdges(370, 20, 414, 57), 2262, "Record and Settings Lists"},
};

// Hidden by the last pass of the layout, then the buttons that stay on the screen.
constexpr int kHiddenAfterStartup[] = {
    1626, 1627, 1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027, 1030, 1031, 1033, 1099, 1034, 1032, 1401, 1412,
    1225, 1226, 1028, 1029, 1776, 1744,
};
constexpr int kShownAfterStartup[] = {1099, 1031, 1029, 1028, 1030, 1034, 1780, 1788, 1049, 1033};

constexpr QPoint kOffScreenOrigin(-999, -999);
constexpr int kMissingVolumeThumb = 185;

}  // namespace

void CMainDlg::LoadSkin() {
    skin.noMarkSkin = ReadConfigInt("Config", "isNoMark", 0) == 1;
    skin.backgroundBitmapId = skin.noMarkSkin ? 1904 : 2064;
    skin.normalViewBackground = skin.backgroundBitmapId;
    for (int id : {kQuarterView, kChannel1View, kChannel2View, kChannel3View}) Button(id).Show(false);
    SetBackground(skin.backgroundBitmapId);
    SetUpListControls();

    speedDisplay.SetColor(QColor(24, 16, 16), QColor(0, 255, 0));
    speedDisplay.SetText(QStringLiteral("000"));
    speedDisplay.SetTransparent(true);
    speedDisplay.ModifyDigiStyle(0, CDigiStatic::kStyleFourteenSegments | CDigiStatic::kStyleKeepProportion);
    speedDisplay.Show(true);
    Button(kMapKey).Show(true);
    Button(kSingleChannel).Show(false);

    layout.displayInProportion = ReadConfigInt("Config", "DisplayInProportion", 0) != 0;
    for (CPanelDlg& window : channelWindows) window.keepsProportion = layout.displayInProportion;
    if (ReadConfigInt("Config", "Debug_output_gsensor", 0) != 0)
        telemetry.gsensorLogFile.open(ProgramFolderPath("output_gsensor.csv"));

    skin.channelRectA = RectFromEdges(532, 23, 1896, 529);
    // The second channel sits below the first, in the rest of the video area.
    skin.channelRectB = RectFromEdges(532, 551, 1896, 1057);
    channelWindows[0].dockRect = skin.channelRectA;
    channelWindows[1].dockRect = skin.channelRectB;
    speedDisplay.Move(QRect(1490, 983, 140, 70));

    speedDisplay.SetText(QStringLiteral("000"));
    verticalVolumeSlider.Show(false);
    Button(kMap).Show(false);
    browser.monthCalendar.Show(true);
    browser.monthCalendar.Move(QRect(530, 453, 190, 117));
    LayOutSkinRows(*this, kSkinLayout);
    LayOutSkinRows(*this, kButtonsAboveMap);

    positionSlider.SetThumbBitmap(183);
    positionSlider.SetSliderId(1);
    LoadSkinLayout();
    markBar.SetThumbBitmap(0, 1576);
    markBar.SetThumbBitmap(1, 1577);
    markBar.SetSliderId(CVxSkinSldButton2::kSliderId);
    markBar.Show(true);
    Button(kMarkIn).Show(true);
    Button(kMarkOut).Show(true);
    SetUpVolumeControls();

    mapWindow.placement = skin.mapArea;
    mapWindow.DockMapWindow();
    speedSlider.SetThumbBitmap(219);
    speedSlider.SetSliderId(3);
    speedSlider.SetRange(0, 6);
    SetPlaySpeed(kSpeedIndexNormal);
    for (int id : {1671, 1673, 1675, 1677, static_cast<int>(kIoPanel)}) Button(id).Show(false);
    gsensorStrip.SetBounds(skin.gsensorStripOrigin.x(), skin.gsensorStripOrigin.y(),
                           skin.gsensorStripOrigin.x() + skin.gsensorStripPicture.width(),
                           skin.gsensorStripOrigin.y() + skin.gsensorStripPicture.height(), 0);
    SetUpTimeGrids();

    Move(QRect(QPoint(0, 0), Background().size()));
    CentreOnScreen();
    ShowStartupControls();
    if (calendarPanel.IsCreated()) calendarPanel.Move(QRect(QPoint(470, 0), calendarPanel.Rect().size()));
    if (compassPanel.IsCreated()) compassPanel.Move(QRect(QPoint(470, 470), compassPanel.Rect().size()));
    videoCtrlPanel.OnPanelsRight();
    OnFullScreen();
    videoCtrlPanel.OnPanelsRight();
    gsensorPanel.Create();
    LinkPanelSliders();
}

void CMainDlg::SetUpListControls() {
    // The lists stand in the map's home area, which the list views and the list/map swap hand between them and
    // the map; the skin's own place for the record list would cover the buttons down the left edge.
    recordList.Move(skin.mapArea);
    settingsList.InsertColumn(0, TranslateText("Setting"), 190);
    settingsList.InsertColumn(1, TranslateText("Value"), 190);
    // Each row goes in at the top, so the list shows them in the reverse order.
    for (const char* row : {"Audio Recording", "G-sensor Sensitivity", "Car Type", "Video Frame Rate", "Video Quality",
                            "Video Format"}) {
        settingsList.InsertItem(0, TranslateText(row));
    }
    // The time columns are widened where the list's font would cut a whole date and time short.
    constexpr int kCellPadding = 12;
    const int timeWidth =
        std::max(127, recordList.Widget()->fontMetrics().horizontalAdvance("2000-00-00 00:00:00") + kCellPadding);
    int column = 0;
    for (const char* title : {"RECORD TIME", "TIME END"}) recordList.InsertColumn(column++, TranslateText(title), timeWidth);
    recordList.InsertColumn(column, TranslateText("Duration"), 127);
}

void CMainDlg::LoadSkinLayout() {
    skin.gsensorStripOrigin = kOffScreenOrigin;
    skin.gsensorStripPicture = platform::LoadBitmap(180);
    skin.overlayOrigins = {kOffScreenOrigin, kOffScreenOrigin};
    skin.volumeBarOrigin = QPoint(123, 592);
    skin.volumeTrack = platform::LoadBitmap(2133);
    skin.overlayNeedleSize = 14;
    skin.compassPicture = platform::LoadBitmap(216);
    skin.speedDigits = platform::LoadBitmap(1712);
    skin.speedDigitsLoaded = !skin.speedDigits.isNull();
    skin.channelPictures = {platform::LoadBitmap(1819), platform::LoadBitmap(1820)};
    skin.mapPicture = platform::LoadBitmap(1821);
}

void CMainDlg::SetUpVolumeControls() {
    Button(kVolumeDown).Show(true);
    Button(kVolumeUp).Show(true);
    // The skin has no thumb for the vertical volume slider, so it and the volume bar stay hidden.
    if (platform::LoadBitmap(kMissingVolumeThumb).isNull()) {
        verticalVolumeSlider.Show(false);
        volumeBar.Show(false);
    } else {
        verticalVolumeSlider.SetThumbBitmap(kMissingVolumeThumb);
    }
    verticalVolumeSlider.SetSliderId(2);
    verticalVolumeSlider.SetRange(0, kMaxVolumeLevel);
    verticalVolumeSlider.SetPos(0);
    verticalVolumeSlider.SetVertical();
    verticalVolumeSlider.SetPos(kMaxVolumeLevel);

    volumeBar.SetRange(0, kMaxVolumeLevel);
    volumeBar.SetPos(kMaxVolumeLevel);
    volumeBar.Invalidate();
    volumeBar.SetPageSize(10);
    volumeBar.Move(QRect(skin.volumeBarOrigin, skin.volumeTrack.size()));
    volumeBar.SetBitmapChannel(2133, 2130);
    volumeBar.Show(true);
    volumeSlider.Show(false);
}

// The browser stands over the bottom of the second channel's picture, which holds the recorder's clock at its left.
// The skin's places would put the grids' first cells left of the picture and the hour grid over the clock: the
// browser keeps the skin's sizes, starts at the picture's left edge and has its hour grid right below the minutes.
void CMainDlg::SetUpTimeGrids() {
    constexpr int kRight = 45;      // from the skin's minute grids to the channel's left edge
    constexpr int kHourRowUp = 34;  // from the skin's hour row to just below the minute row
    browser.hourGrids[0].Move(RectFromEdges(507 + kRight, 1014 - kHourRowUp, 828 + kRight, 1030 - kHourRowUp));
    browser.hourGrids[1].Move(RectFromEdges(829 + kRight, 1014 - kHourRowUp, 1150 + kRight, 1030 - kHourRowUp));
    browser.minuteGrids[0].Move(RectFromEdges(487 + kRight, 965, 828 + kRight, 975));
    browser.minuteGrids[1].Move(RectFromEdges(829 + kRight, 965, 1170 + kRight, 975));
    browser.monthCalendar.Move(RectFromEdges(1200 + kRight, 927, 1426 + kRight, 1063));
    ClearBrowserTables();
    browser.SetUpGrids();
}

void CMainDlg::CentreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect rect = Rect();
    rect.moveCenter(screen->availableGeometry().center());
    Move(rect);
}

void CMainDlg::ShowStartupControls() {
    for (int id : kHiddenAfterStartup) Button(id).Show(false);
    for (Window* control : std::initializer_list<Window*>{&speedDisplay, &speedSlider, &positionSlider, &markBar,
                                                          &volumeBar, &browser.monthCalendar, &browser.hourGrids[0],
                                                          &browser.hourGrids[1], &browser.minuteGrids[0],
                                                          &browser.minuteGrids[1], &ctrlPanel}) {
        control->Show(false);
    }
    for (int id : kShownAfterStartup) Button(id).Show(true);
}

void CMainDlg::LinkPanelSliders() {
    gsensorStrip.chained = &gsensorPanel.strip;
    gsensorPanel.strip.chainedBy = &gsensorStrip;
    markBar.chained = &gsensorPanel.markBar;
    positionSlider.chained = &gsensorPanel.positionSlider;
    if (videoCtrlPanel.IsCreated()) {
        gsensorPanel.positionSlider.chained = &videoCtrlPanel.positionSlider;
        gsensorPanel.markBar.chained = &videoCtrlPanel.markBar;
    }
    positionSlider.SetRange(0, 100);
    markBar.SetRange(0, 1);
    markBar.SetThumbPos(0, 0);
    markBar.SetThumbPos(1, 1);
}
