// The installed map page in a real web engine, offscreen, driven through the map window as the player drives it.
// Where the engine cannot start here the test says why and skips.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <optional>

#include "app/app_environment.h"
#include "platform/qt/web_engine/web_engine_view.h"
#include "platform/qt/web_view.h"
#include "tests/platform_qt/qt_test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "ui/main/edge_browser_app_dlg.h"

namespace {

// The engine is chosen before the tests' application exists.
const bool kWebEngineViews = [] {
    platform::UseWebEngineViews();
    return true;
}();

// Bounds each wait by itself, so a run with several slow steps can take a multiple of it.
constexpr int kCapMs = 60'000;

class Owner final : public MapWindowOwner {
public:
    void RedrawOverlay() override {}
    void BeginRouteReplay(int) override {}
    void ShowRouteReplayPoint(int) override {}
    bool InMapReplayMode() const override { return false; }
};

// What a script gives back in the page of the window's view.
std::optional<QVariant> Evaluate(CEdgeBrowserAppDlg& map, const QString& script) {
    auto* view = map.Widget()->findChild<QWebEngineView*>();
    if (!view) return std::nullopt;
    std::optional<QVariant> result;
    // runJavaScript returns at once and hands the value over later, from the event loop, so events
    // must run until the callback has filled the result. A script that yields nothing still
    // delivers an empty QVariant: nullopt means no view or no answer in time, not an empty answer.
    view->page()->runJavaScript(script, [&](const QVariant& value) { result = value; });
    if (!qttest::ProcessUntil([&] { return result.has_value(); }, kCapMs)) return std::nullopt;
    return result;
}

TEST(WebMapTest, TheInstalledPageDrawsTheRouteAsOneLineFromTheSecondFixOn) {
    ASSERT_TRUE(kWebEngineViews);
    const QString failure = platform::WhyWebEngineFails(kCapMs);
    if (!failure.isEmpty()) GTEST_SKIP() << failure.toStdString();

    testsupport::TempFolder folder;
    testsupport::ScopedEnv home("VANTOR2_HOME", folder.path().string());
    const AppEnvironment saved = ProgramFolder;
    // Built anew while VANTOR2_HOME names the temporary folder; the saved value goes back at the
    // end because ProgramFolder outlives this test.
    ProgramFolder = AppEnvironment();
    std::filesystem::copy_file(MAP_PAGE_PATH, folder.path() / "mapdlg_osm.htm");
    std::filesystem::copy_file(std::filesystem::path(MAP_PAGE_PATH).parent_path() / "map_route.js",
                               folder.path() / "map_route.js");

    Owner owner;
    CEdgeBrowserAppDlg map(nullptr, owner);
    ASSERT_TRUE(map.Create());
    map.StartWebView();
    ASSERT_TRUE(qttest::ProcessUntil([&] { return map.WebViewReady(); }, kCapMs)) << "the map page never loaded";

    map.ResetMap();
    // Three fixes on one meridian, each 0.6 minutes of latitude (about 1.1 km) north of the last.
    for (const char* latitude : {"4722.000", "4722.600", "4723.200"}) {
        const std::string rmc = std::string("$GPRMC,123519,A,") + latitude + ",N,00832.400,E,010.0,090.0,230394,,,A*6A";
        ASSERT_TRUE(map.AddRouteFix(rmc, 0));
    }
    const std::optional<QVariant> state = Evaluate(map, "JSON.stringify(routeState())");
    ASSERT_TRUE(state.has_value());
    const QJsonObject route = QJsonDocument::fromJson(state->toString().toUtf8()).object();
    // Three fixes make two points, since the first adds none to the route.
    EXPECT_EQ(route.value("points").toInt(), 2) << state->toString().toStdString();
    EXPECT_EQ(route.value("status").toString(), "running");

    const std::optional<QVariant> paths =
        Evaluate(map, "Array.from(document.querySelectorAll('.leaflet-overlay-pane svg path'))"
                      ".map(p => p.getAttribute('stroke') + ' ' + p.getAttribute('d')).join('|')");
    ASSERT_TRUE(paths.has_value());
    const QStringList drawn = paths->toString().split('|', Qt::SkipEmptyParts);
    // Matches an orange path of exactly two points, such as "#ff8c00 M100 90L100 40": one move,
    // one line. A third point would bring a third space after the M, which the pattern cannot
    // take, and paths of another stroke drop out.
    const QStringList lines = drawn.filter(QRegularExpression("^#ff8c00 M\\S+ \\S+L\\S+ \\S+$"));
    EXPECT_EQ(lines.size(), 1) << paths->toString().toStdString();

    // The zoom of a view is its page's.
    QWidget holder;
    const std::unique_ptr<platform::WebView> zoomed = platform::MakeWebView(&holder, {});
    ASSERT_NE(zoomed, nullptr);
    zoomed->SetZoomFactor(1.5);
    auto* zoomedView = holder.findChild<QWebEngineView*>();
    ASSERT_NE(zoomedView, nullptr);
    // 1.5 has an exact binary form, so == can be met without a tolerance.
    EXPECT_TRUE(qttest::ProcessUntil([&] { return zoomedView->zoomFactor() == 1.5; }, kCapMs)) << zoomedView->zoomFactor();

    map.DestroyWindow();
    ProgramFolder = saved;
}

}  // namespace
