// The route map window (resource 123): a web map page driven by script, docked in the main window or floating. It
// keeps the vehicle's latest fix, which the read-outs and the compass show, and replays a stored route segment
// point by point on a worker of its own.
//   edge_browser_app_dlg.cpp         the window, its page and the fix intake
//   edge_browser_app_dlg_replay.cpp  the route replay
#pragma once

#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/gps/track_store.h"
#include "platform/core/threads.h"
#include "platform/qt/dialog.h"
#include "platform/qt/web_view.h"
#include "platform/qt/window.h"
#include "ui/main/map_window_owner.h"
#include "ui/main/route_fix.h"
#include "ui/main/view_component.h"

// Runs the window's pending script in its page.
inline constexpr uint32_t WM_MAP_REFRESH = 0x47B;

// The script that moves the page's route on to a position: the "%f" texts right-aligned in 10 and 9 characters.
QString MapRefreshScript(double longitude, double latitude, const std::string& status);
// How long the replay shows each point at a play rate: 200 ms at normal speed, 25 ms at 8 times, 1600 ms at 1/8.
uint32_t ReplayStepMs(double rate);

class CEdgeBrowserAppDlg : public platform::Dialog {
public:
    static constexpr int kTemplateId = 123;
    CEdgeBrowserAppDlg(platform::Window* parent, MapWindowOwner& owner);
    ~CEdgeBrowserAppDlg() override;

    // The dark skin and the icon; the web view comes with StartWebView.
    bool OnInitDialog() override;
    void OnSize(int type, int width, int height) override;
    // Ends the replay and lets the web view go before the window.
    void DestroyWindow() override;

    // The page for the "UsedMapType" setting, in the program folder: "mapdlg_google.htm" for 1, else
    // "mapdlg_osm.htm".
    static std::filesystem::path MapPagePath();

    // Makes the web view with the map page once the window exists; later calls do nothing. The web engine takes
    // long to start and slows what starts beside it, so the main window starts it once its pictures show.
    void StartWebView();
    bool WebViewStarted() const { return view_ != nullptr; }

    // A child of the main window at its placement.
    void DockMapWindow();
    // A top-level window at its placement.
    void FloatMapWindow();
    // A fix from a trailer's GPS text: an RMC sentence, or with carInfo the recorder's car-info sentence. The sentence
    // becomes the current fix, and from the second fix after a reset on the page's route; false when it does not
    // parse, which leaves the page alone.
    bool AddRouteFix(const std::string& sentence, bool carInfo);
    // The page's route emptied and the speed and heading cleared.
    void ResetMap();
    // After a short settling wait, ResetMap, the position cleared and the route store emptied.
    void ResetRoute();

    // Runs script in the page as soon as the window has a web view, whether or not the page has loaded.
    void RunScript(const QString& script);
    // Runs the pending script once the page has loaded, and empties it either way.
    void RunPendingScript();
    bool WebViewReady() const { return view_ && view_->Ready(); }

    // The route replay: stops a running replay and starts one over the segment of that ordinal among the route
    // store's segments with a time range (-1: the segment replayed last).
    void StartRoutePlayback(int segment);
    // The replay's worker; also called by tests on an empty store. 0 when the store has no segment, else 1.
    int RoutePlaybackThread();
    // Requests of the main window's transport commands.
    void StopReplay();
    void PauseReplay();
    void ResumeReplay();
    // One point forward, then paused again.
    void StepReplay();
    // On from that point of the segment.
    void JumpReplay(int32_t point);
    void SetReplaySpeed(double rate) { replaySpeed.store(rate); }
    bool ReplayStopped() const;
    bool ReplayPaused() const;
    bool ReplayStepPending() const;
    // A replay ran and ended.
    bool ReplayFinished() const { return replayFinished.load(); }
    // The segment replayed now or last; -1 none.
    int ReplaySegment() const { return replaySegment.load(); }
    bool ReplayRunning() const { return replayWorker_.Running() > 0; }

    bool floating = true;
    QRect placement = platform::RectFromEdges(513, 62, 1015, 438);
    QRect savedPlacement;
    std::filesystem::path webDataFolder;  // the web view's data folder, read when the view is made
    RouteFix fix;
    std::string statusText = "stopped";
    int fixCount = 0;  // fixes since the last reset, counted up to 1
    // The route as segments of points; emptied by every full reset.
    engine::TrackStore route;
    QString pendingScript;

private:
    struct ReplayRequests {
        bool stop = false;
        bool pause = false;
        bool step = false;
        int32_t jump = -1;
    };

    void InitWebView();
    // One line in the middle of the window where the map cannot be shown.
    void ShowNotice(const char* english);
    ViewComponent* FirstViewComponent() const;
    void RunScriptWhenReady(const QString& script);
    intptr_t OnMapRefresh();
    // The index of the segment of that ordinal (from 0) among those whose time range is not empty; past the last
    // segment when there are fewer.
    int SegmentOfOrdinal(int ordinal) const;
    // Ends a running replay and waits for its worker; what it posted and has not run yet is dropped.
    void StopReplayWorker();
    // Hands a replayed point to the window's thread, unless a newer replay started meanwhile.
    void PostReplayPoint(int generation, const engine::TrackPoint& point, int index);

    MapWindowOwner& owner_;
    std::unique_ptr<platform::WebView> view_;
    std::vector<std::unique_ptr<ComponentBase>> components_;
    QPointer<QLabel> notice_;  // a child of the window, made with the first notice

    // The replay. The points are copied by StartRoutePlayback while no worker runs and read only by the worker;
    // the generation counts the replays, on the user-interface thread.
    std::optional<std::vector<engine::TrackPoint>> replayPoints_;
    int replayGeneration_ = 0;
    mutable std::mutex replayMutex_;
    std::condition_variable replayChanged_;
    ReplayRequests requests_;  // under replayMutex_
    std::atomic<int> replaySegment{-1};      // the user-interface thread and the worker
    std::atomic<bool> replayFinished{false};  // the worker
    std::atomic<double> replaySpeed{1.0};    // the play-speed selection
    platform::WorkerGroup replayWorker_;
};
