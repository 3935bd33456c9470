// The route replay: a worker steps through a copy of one route segment, handing each point to the window's thread,
// which moves the page's route, the fix and the main window's position slider on.
#include <algorithm>

#include "ui/main/edge_browser_app_dlg.h"

namespace {

constexpr double kNormalStepMs = 200.0;

}  // namespace

// The negated test also catches a rate that is not a number. The cast drops the fraction: a rate
// of 3 gives 66 ms.
uint32_t ReplayStepMs(double rate) {
    // A rate the play-speed selection never sets shows the route at normal speed.
    if (!(rate > 0)) return static_cast<uint32_t>(kNormalStepMs);
    return static_cast<uint32_t>(kNormalStepMs / rate);
}

bool CEdgeBrowserAppDlg::ReplayStopped() const {
    std::lock_guard lock(replayMutex_);
    return requests_.stop;
}

bool CEdgeBrowserAppDlg::ReplayPaused() const {
    std::lock_guard lock(replayMutex_);
    return requests_.pause;
}

bool CEdgeBrowserAppDlg::ReplayStepPending() const {
    std::lock_guard lock(replayMutex_);
    return requests_.step;
}

// Only asks: the worker leaves its loop when it next looks at the requests. Setting the flag under
// the mutex keeps the wake-up from falling between the worker's test and its wait.
void CEdgeBrowserAppDlg::StopReplay() {
    {
        std::lock_guard lock(replayMutex_);
        requests_.stop = true;
    }
    replayChanged_.notify_all();
}

// Needs no wake-up, since a waiting worker has nothing to do for it. The point on show keeps its
// full time, and the worker holds before the next one.
void CEdgeBrowserAppDlg::PauseReplay() {
    std::lock_guard lock(replayMutex_);
    requests_.pause = true;
}

void CEdgeBrowserAppDlg::ResumeReplay() {
    {
        std::lock_guard lock(replayMutex_);
        requests_.pause = false;
    }
    replayChanged_.notify_all();
}

// Steps are not counted: two requests before the worker looks show one point.
void CEdgeBrowserAppDlg::StepReplay() {
    {
        std::lock_guard lock(replayMutex_);
        requests_.step = true;
    }
    replayChanged_.notify_all();
}

// Does not wake a paused worker; the target is kept until a resume or a step. A later jump
// replaces an earlier one, and a negative point is ignored.
void CEdgeBrowserAppDlg::JumpReplay(int32_t point) {
    std::lock_guard lock(replayMutex_);
    requests_.jump = point;
}

void CEdgeBrowserAppDlg::StopReplayWorker() {
    // The stop request wakes a paused worker, which could otherwise not end. The generation rises
    // only once the worker is gone, so whatever it posted carries an older number and is dropped.
    StopReplay();
    replayWorker_.Stop();
    ++replayGeneration_;
}

int CEdgeBrowserAppDlg::SegmentOfOrdinal(int ordinal) const {
    int counted = 0;
    for (size_t index = 0; index < route.segments.size(); ++index) {
        const engine::TrackSegment& segment = route.segments[index];
        // With ranges 5-5, 5-9, 9-9 and 9-12, ordinal 0 gives index 1, ordinal 1 gives index 3,
        // and ordinal 2 gives 4, the segment count.
        if (segment.rangeStart == segment.rangeEnd) continue;
        if (counted++ == ordinal) return static_cast<int>(index);
    }
    return static_cast<int>(route.segments.size());
}

void CEdgeBrowserAppDlg::StartRoutePlayback(int segment) {
    // Must come first: the worker reads the points without a lock, and they are replaced below.
    StopReplayWorker();
    ResetMap();
    if (segment != -1) replaySegment.store(SegmentOfOrdinal(segment));
    replayPoints_.reset();
    if (!route.segments.empty()) {
        const int last = static_cast<int>(route.segments.size()) - 1;
        // Brings the index into the store: with four segments, -1 becomes 0 and 4 becomes 3.
        replaySegment.store(std::clamp(replaySegment.load(), 0, last));
        replayPoints_ = route.segments[static_cast<size_t>(replaySegment.load())].points;
    }
    {
        std::lock_guard lock(replayMutex_);
        // Clears the stop request just made, which would end the new worker at its first point.
        requests_ = ReplayRequests{};
    }
    replayFinished.store(false);
    replayWorker_.Start([this] { RoutePlaybackThread(); });
}

void CEdgeBrowserAppDlg::PostReplayPoint(int generation, const engine::TrackPoint& point, int index) {
    const QString script = MapRefreshScript(point.longitude, point.latitude, "running");
    PostTask([this, generation, point, index, script] {
        // Checked on the window's thread, where the generation changes, so a point from an ended
        // replay cannot overwrite the fix.
        if (generation != replayGeneration_) return;
        fix.longitude = point.longitude;
        fix.latitude = point.latitude;
        fix.speedKnots = point.speed;
        fix.heading = point.heading;
        statusText = "running";
        pendingScript = script;
        // Sent after the fix and the script are set, because the handler runs the script and has
        // the overlay redrawn.
        Send(WM_MAP_REFRESH, 0, 0);
        owner_.ShowRouteReplayPoint(index);
    });
}

int CEdgeBrowserAppDlg::RoutePlaybackThread() {
    // Without points the worker ends at once and leaves the finished flag false.
    if (!replayPoints_) return 0;
    const std::vector<engine::TrackPoint>& points = *replayPoints_;
    const int count = static_cast<int>(points.size());
    const int generation = replayGeneration_;
    // Posted before the points, so that the owner knows their number before it is told of one.
    PostTask([this, generation, count] {
        if (generation == replayGeneration_) owner_.BeginRouteReplay(count);
    });
    for (int i = 0; i < count; ++i) {
        bool jumped = false;
        {
            std::unique_lock lock(replayMutex_);
            // A stop or a step gets through a pause; a jump alone does not.
            replayChanged_.wait(lock, [this] { return !requests_.pause || requests_.stop || requests_.step; });
            if (requests_.stop) break;
            // A step shows this one point, then the replay holds again.
            if (requests_.step) {
                requests_.pause = true;
                requests_.step = false;
            }
            // The slider's range ends one past the last point.
            if (requests_.jump >= 0) {
                // With 50 points, a jump to 50 shows point 49. The loop then goes on from the new
                // index.
                i = std::min(requests_.jump, count - 1);
                requests_.jump = -1;
                jumped = true;
            }
        }
        if (jumped) {
            PostTask([this, generation] {
                if (generation != replayGeneration_) return;
                statusText = "stopped";
                Send(WM_MAP_REFRESH, 0, 0);
            });
        }
        const engine::TrackPoint& point = points[static_cast<size_t>(i)];
        // A point marked this way is passed over without a wait, so the slider does not stop on
        // it.
        if (point.noFix != 1) {
            PostReplayPoint(generation, point, i);
            // The speed is read for each point, so a change takes effect from the next one.
            if (!replayWorker_.Sleep(ReplayStepMs(replaySpeed.load()))) break;
        }
        if (!owner_.InMapReplayMode()) break;
    }
    {
        std::lock_guard lock(replayMutex_);
        requests_.step = false;
    }
    // Reached when the loop runs out and also on each early exit, so a stopped replay counts as
    // finished too.
    replayFinished.store(true);
    replaySegment.store(-1);
    PostTask([this, generation] {
        if (generation != replayGeneration_) return;
        fix.speedKnots = 0;
        fix.longitude = 0;
        fix.latitude = 0;
    });
    return 1;
}
