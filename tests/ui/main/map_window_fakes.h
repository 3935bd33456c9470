// Stand-ins around the map window: web views that write down what the window asks of its page, and a main window
// that writes down what the window asks of it and can hold the route replay's worker.
#pragma once

#include <QRect>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/qt/web_view.h"
#include "ui/main/map_window_owner.h"

namespace maptest {

// What the window asked of its page; `ready` says whether the page has loaded, `fail` tells the window that the
// view cannot show it.
struct RecordedPage {
    int views = 0;
    std::filesystem::path loaded;
    std::vector<QString> scripts;
    QRect bounds;
    double zoomFactor = 1.0;
    bool ready = false;
    std::function<void()> fail;
};

class RecordingWebView final : public platform::WebView {
public:
    explicit RecordingWebView(RecordedPage& page) : page_(page) { ++page_.views; }
    void Load(const std::filesystem::path& file) override { page_.loaded = file; }
    bool Ready() const override { return page_.ready; }
    void RunScript(const QString& script) override { page_.scripts.push_back(script); }
    void SetBounds(const QRect& bounds) override { page_.bounds = bounds; }
    void SetZoomFactor(double factor) override { page_.zoomFactor = factor; }
    void OnFailure(std::function<void()> handler) override { page_.fail = std::move(handler); }

private:
    RecordedPage& page_;
};

// Every web view made while it lives records into its page.
class RecordingViews {
public:
    RecordingViews() {
        platform::SetWebViewMaker([this](QWidget*, const std::filesystem::path&) {
            return std::make_unique<RecordingWebView>(page);
        });
    }
    ~RecordingViews() { platform::SetWebViewMaker({}); }
    RecordingViews(const RecordingViews&) = delete;
    RecordingViews& operator=(const RecordingViews&) = delete;

    RecordedPage page;
};

class FakeMapOwner final : public MapWindowOwner {
public:
    void RedrawOverlay() override { ++overlayRedraws; }
    void BeginRouteReplay(int points) override { replayedPoints = points; }
    void ShowRouteReplayPoint(int index) override { shownPoints.push_back(index); }

    // The replay's worker asks after every point; at the held call it waits there until released.
    bool InMapReplayMode() const override {
        std::unique_lock lock(mutex_);
        const int call = ++calls_;
        if (call == holdAtCall_) {
            heldCall_ = call;
            changed_.notify_all();
            changed_.wait_for(lock, kCap, [&] { return releasedCall_ >= call; });
        }
        return inReplayMode;
    }
    // Holds the worker at its call of that number (counted over every replay), until Release.
    void Hold(int call) {
        std::lock_guard lock(mutex_);
        holdAtCall_ = call;
    }
    bool WaitUntilHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kCap, [this] { return heldCall_ == holdAtCall_; });
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            releasedCall_ = heldCall_;
        }
        changed_.notify_all();
    }

    int overlayRedraws = 0;
    int replayedPoints = -1;
    std::vector<int> shownPoints;
    bool inReplayMode = true;  // set before the replay starts

private:
    static constexpr std::chrono::seconds kCap{30};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable int calls_ = 0;
    int holdAtCall_ = 0;
    mutable int heldCall_ = 0;
    int releasedCall_ = 0;
};

}  // namespace maptest
