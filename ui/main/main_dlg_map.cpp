// The map's commands: the list/map swap, floating and docking, the map-key import, and what the map window asks of
// the main window.
#include "app/controls/translate.h"
#include "platform/qt/user_prompts.h"
#include "ui/main/main_dlg.h"
#include "ui/storage/gen_gmap_key.h"

namespace {

const QString kSizeMap = QStringLiteral("OnSizeMap()");
constexpr uint32_t kAfterStopMs = 10;
// The sliders and the speed read-out drawn again over whatever the swap uncovered.
constexpr int kRepaintedAfterSwap[] = {1045, 1575, 1046, 1047, 246, 1140};

}  // namespace

// With the record list shown the map takes the list's place and the list goes; otherwise the map takes the first
// channel's place, shown there only while that channel shows nothing, and the list comes back.
void CMainDlg::ToggleListAndMap() {
    if (!card.cardUnlocked) {
        platform::ShowMessageBox(Widget(), TranslateText("Password Protected!"), {}, platform::mb::kOk);
        return;
    }
    ResetRecordBrowser();
    browser.monthCalendar.Invalidate();
    mapWindow.StartWebView();
    mapWindow.DockMapWindow();
    StopPlayback();
    platform::SleepMs(kAfterStopMs);

    const bool listShown = recordList.IsVisible();
    mapWindow.placement = listShown ? skin.mapArea : channelWindows[0].dockRect;
    mapWindow.Move(mapWindow.placement);
    mapWindow.RunScript(kSizeMap);
    if (listShown) {
        recordList.Show(false);
        play.mapReplayMode = false;
        mapWindow.Show(true);
    } else {
        const bool channelShown = channelWindows[0].IsVisible();
        mapWindow.Show(!channelShown);
        play.mapReplayMode = !channelShown;
        recordList.Show(true);
    }
    mapWindow.RunPendingScript();
    for (int id : kRepaintedAfterSwap) Item(id).Invalidate();
    PlaceClosePanel();
}

void CMainDlg::OnMapButton() {
    mapWindow.StartWebView();
    if (!mapWindow.floating) {
        mapWindow.savedPlacement = mapWindow.placement;
        mapWindow.placement = Rect();
        mapWindow.Move(mapWindow.placement);
        mapWindow.RunScript(kSizeMap);
        mapWindow.FloatMapWindow();
    } else {
        mapWindow.placement = mapWindow.savedPlacement;
        mapWindow.DockMapWindow();
    }
    mapWindow.Show(true);
}

void CMainDlg::OnMapKeyImport() {
    CGenGMapKey dialog(nullptr);
    dialog.DoModal();
}

// A floating map keeps its docked place aside, which docking restores, so only the docked map moves.
void CMainDlg::KeepMapAboveToolPanel() {
    if (mapWindow.floating) return;
    const QRect map = mapWindow.Rect();
    const int overlap = map.y() + map.height() - (ClientRect().height() - layout.toolPanelHeight);
    if (overlap <= 0) return;
    mapWindow.placement = map.translated(0, -overlap);
    mapWindow.Move(mapWindow.placement);
    mapWindow.RunScript(kSizeMap);
}

void CMainDlg::BeginRouteReplay(int points) {
    positionSlider.SetRange(0, points);
    play.paused = false;
}

// A thumb held by the user stays under the cursor; its release jumps the replay.
void CMainDlg::ShowRouteReplayPoint(int index) {
    if (!play.sliderDragging) positionSlider.SetPos(index);
}
