// The map window. Written so far: the fix intake, which the read-outs and the compass follow. The web page, its
// scripts, the route store and the replay are not written yet: the operations below that would drive them do
// nothing, so that the windows that call them build and run.
#include "ui/main/edge_browser_app_dlg.h"

#include "platform/core/threads.h"

namespace {

constexpr uint32_t kResetSettleMs = 100;

}  // namespace

void CEdgeBrowserAppDlg::DockMapWindow() {}
void CEdgeBrowserAppDlg::FloatMapWindow() {}

bool CEdgeBrowserAppDlg::AddRouteFix(const std::string& sentence, int carInfo) {
    if (!ReadRouteFix(sentence, carInfo, fix)) return false;
    // The first fix after a reset only clears the page's paths; later ones move the route on.
    if (fixCount < 1) {
        ++fixCount;
        return true;
    }
    statusText = "running";
    return true;
}

void CEdgeBrowserAppDlg::ResetMap() {
    fix.speedKnots = 0;
    fix.heading = 0;
    fixCount = 0;
}

void CEdgeBrowserAppDlg::ResetRoute() {
    platform::SleepMs(kResetSettleMs);
    ResetMap();
    fix.longitude = 0;
    fix.latitude = 0;
    replaySegment.store(-1);
}

void CEdgeBrowserAppDlg::StartRoutePlayback(int segment) { replaySegment.store(segment); }
