/*
 * Shows a web map page in a window and turns each new position into a script call for that page. A
 * parsed fix is stored first, then its script goes through one pending slot, which is emptied
 * whether or not the page could take it. The refresh message drains the same slot and also has the
 * owner redraw its overlay, so resets go through it. The page view is made late, separately from
 * the window, and is taken down after the replay worker and the component that refers to it.
 */
#include "ui/main/edge_browser_app_dlg.h"

#include <QIcon>
#include <QPixmap>

#include "app/app_environment.h"
#include "app/controls/player_skin.h"
#include "app/controls/translate.h"
#include "platform/qt/resources.h"

namespace {

constexpr uint32_t kResetSettleMs = 100;
constexpr int kIconBitmap = 128;
const QString kClearPaths = QStringLiteral("clearPaths()");
const QString kSetMap = QStringLiteral("setMap()");
const QString kClearRoute = QStringLiteral("refreshMap('0','0','clear')");
const char kNoPage[] = "No map: its page is missing";
const char kNoEngine[] = "No map: the web engine did not start";

}  // namespace

// "%f" gives six decimals, so 113.5 becomes "113.500000" and fills the 10 characters exactly,
// while 5.25 becomes "5.250000" and gets two leading spaces. The widths only pad: a longer text is
// never cut.
QString MapRefreshScript(double longitude, double latitude, const std::string& status) {
    const QByteArray longitudeText = QString::asprintf("%f", longitude).toLatin1();
    const QByteArray latitudeText = QString::asprintf("%f", latitude).toLatin1();
    return QString::asprintf("refreshMap('%10s', '%9s', '%7s')", longitudeText.constData(), latitudeText.constData(),
                             status.c_str());
}

CEdgeBrowserAppDlg::CEdgeBrowserAppDlg(platform::Window* parent, MapWindowOwner& owner)
    : Dialog(kTemplateId, parent), owner_(owner) {
    HandleMessage(WM_MAP_REFRESH, [this](uintptr_t, intptr_t) { return OnMapRefresh(); });
}

// The worker runs on this object's members, so it must end first. The components go before the
// view because the view component was built on a reference to it.
CEdgeBrowserAppDlg::~CEdgeBrowserAppDlg() {
    StopReplayWorker();
    components_.clear();
    view_.reset();
}

bool CEdgeBrowserAppDlg::OnInitDialog() {
    playerskin::Apply(Widget(), Template() ? Template()->fontPoints : 0);
    Widget()->setWindowIcon(QIcon(QPixmap::fromImage(platform::LoadBitmap(kIconBitmap))));
    return true;
}

void CEdgeBrowserAppDlg::StartWebView() {
    // If an earlier attempt failed for lack of a page or an engine, the view is still null and
    // this call tries again.
    if (IsCreated() && !view_) InitWebView();
}

void CEdgeBrowserAppDlg::DestroyWindow() {
    StopReplayWorker();
    components_.clear();
    view_.reset();
    Dialog::DestroyWindow();
}

std::filesystem::path CEdgeBrowserAppDlg::MapPagePath() {
    const bool keyed = ReadConfigInt("Config", "UsedMapType", 0) == 1;
    return ProgramFolderPath(keyed ? "mapdlg_google.htm" : "mapdlg_osm.htm");
}

// Without its page or a web engine that starts, the window says so in one line: the engine's own error page, or
// nothing at all, would leave the user guessing.
void CEdgeBrowserAppDlg::InitWebView() {
    // The old component refers to the old view, so it is dropped first.
    components_.clear();
    view_.reset();
    const std::filesystem::path page = MapPagePath();
    std::error_code error;
    // With the error code passed in, a path that cannot be examined counts as missing instead of
    // throwing.
    if (!std::filesystem::is_regular_file(page, error)) return ShowNotice(kNoPage);
    view_ = platform::MakeWebView(Widget(), webDataFolder);
    if (!view_) return ShowNotice(kNoEngine);
    // Set before the load, so that a failure during loading already has its notice.
    view_->OnFailure([this] { ShowNotice(kNoEngine); });
    components_.push_back(std::make_unique<ViewComponent>(*view_));
    view_->Load(page);
    // The window may have had its last size event before the view existed, so the view is given
    // its size here.
    FirstViewComponent()->SetBounds(ClientRect());
}

void CEdgeBrowserAppDlg::ShowNotice(const char* english) {
    if (!notice_) {
        // One label serves all notices. The guarded pointer turns null if the label is deleted
        // with its parent widget, and the next notice then makes a new one.
        notice_ = new QLabel(Widget());
        notice_->setAlignment(Qt::AlignCenter);
        notice_->setWordWrap(true);
    }
    notice_->setText(TranslateText(english));
    notice_->setGeometry(ClientRect());
    // A child added to a window that is already visible stays hidden until it is shown.
    notice_->show();
}

ViewComponent* CEdgeBrowserAppDlg::FirstViewComponent() const {
    for (const auto& component : components_) {
        if (auto* view = dynamic_cast<ViewComponent*>(component.get())) return view;
    }
    return nullptr;
}

void CEdgeBrowserAppDlg::OnSize(int, int, int) {
    if (ViewComponent* view = FirstViewComponent()) view->SetBounds(ClientRect());
    if (notice_) notice_->setGeometry(ClientRect());
}

void CEdgeBrowserAppDlg::DockMapWindow() {
    floating = false;
    // The style changes before the move, so that the placement is applied to the kind of window it
    // is meant for. Callers set the placement beforehand.
    SetChildStyle(true);
    Move(placement);
}

void CEdgeBrowserAppDlg::FloatMapWindow() {
    floating = true;
    SetChildStyle(false);
    Move(placement);
}

void CEdgeBrowserAppDlg::RunScript(const QString& script) {
    if (view_) view_->RunScript(script);
}

// Until the page has loaded every script is dropped.
void CEdgeBrowserAppDlg::RunScriptWhenReady(const QString& script) {
    if (WebViewReady()) view_->RunScript(script);
}

void CEdgeBrowserAppDlg::RunPendingScript() {
    if (!pendingScript.isEmpty()) RunScriptWhenReady(pendingScript);
    pendingScript.clear();
}

intptr_t CEdgeBrowserAppDlg::OnMapRefresh() {
    RunPendingScript();
    owner_.RedrawOverlay();
    return 0;
}

bool CEdgeBrowserAppDlg::AddRouteFix(const std::string& sentence, bool carInfo) {
    if (!ReadRouteFix(sentence, carInfo, fix)) return false;
    // The first fix after a reset only clears the page's paths; later ones move the route on.
    if (fixCount < 1) {
        // The count stops at 1. This fix is stored but not drawn: the route on the page begins
        // with the second one.
        ++fixCount;
        RunScriptWhenReady(kClearPaths);
        return true;
    }
    statusText = "running";
    pendingScript = MapRefreshScript(fix.longitude, fix.latitude, statusText);
    // Called directly rather than through the refresh message, so a trailer fix does not make the
    // owner redraw its overlay.
    RunPendingScript();
    return true;
}

void CEdgeBrowserAppDlg::ResetMap() {
    fix.speedKnots = 0;
    fix.heading = 0;
    // Runs a script that is still pending ahead of the clearing scripts, so that an old position
    // is not drawn on the emptied map. The second message finds the slot empty and only redraws
    // the overlay.
    Send(WM_MAP_REFRESH, 0, 0);
    fixCount = 0;
    RunScriptWhenReady(kSetMap);
    RunScriptWhenReady(kClearRoute);
    Send(WM_MAP_REFRESH, 0, 0);
}

void CEdgeBrowserAppDlg::ResetRoute() {
    // Blocks the calling thread for the whole wait.
    platform::SleepMs(kResetSettleMs);
    ResetMap();
    fix.longitude = 0;
    fix.latitude = 0;
    replaySegment.store(-1);
    route.lastPosition = engine::TrackPosition{};
    route.value = 0.0;
    // A replay reads its own copy of the points, so emptying the store does not pull them from
    // under the worker.
    route.segments.clear();
    if (route.file.is_open()) route.file.close();
}
