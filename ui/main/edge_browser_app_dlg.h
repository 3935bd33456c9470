// The route map window (resource 123): a web map page driven by script, docked in the main window or floating.
#pragma once

#include <QRect>
#include <QString>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/qt/dialog.h"
#include "platform/qt/window.h"
#include "ui/main/route_fix.h"

class CEdgeBrowserAppDlg : public platform::Dialog {
public:
    static constexpr int kTemplateId = 123;
    explicit CEdgeBrowserAppDlg(platform::Window* parent) : Dialog(kTemplateId, parent) {}

    // A child of the main window at its placement.
    void DockMapWindow();
    // A top-level window at its placement.
    void FloatMapWindow();
    // A fix from a trailer's GPS text: 0 an RMC sentence, 1 the recorder's car-info sentence. The sentence
    // becomes the current fix; false when it does not parse.
    bool AddRouteFix(const std::string& sentence, int carInfo);
    void ResetMap();
    void ResetRoute();
    // Replays the stored route from that segment (-1 from where it stands).
    void StartRoutePlayback(int segment);

    // The route replay, which steps through the stored route in place of the recordings' playback.
    void StopReplay() { replayStop.store(1); }
    void PauseReplay() { replayPause.store(1); }
    void ResumeReplay() { replayPause.store(0); }
    // One step forward, then paused again.
    void StepReplay() { replayStep.store(1); }
    // To a time (seconds) of the route.
    void JumpReplay(int32_t time) { replayJump.store(time); }
    void SetReplaySpeed(double rate) { replaySpeed.store(rate); }
    bool ReplayStopped() const { return replayStop.load() == 1; }
    bool ReplayPaused() const { return replayPause.load() == 1; }
    bool ReplayStepPending() const { return replayStep.load() == 1; }
    // The replay ran to the route's end.
    bool ReplayFinished() const { return replayFinished.load() != 0; }
    // The route segment replayed last; -1 none.
    int ReplaySegment() const { return replaySegment.load(); }

    int floating = 1;
    QRect placement = platform::RectFromEdges(513, 62, 1015, 438);
    QRect savedPlacement;
    std::filesystem::path webDataFolder;  // the web view's data folder, read while the window is created
    RouteFix fix;
    std::string statusText = "stopped";
    int fixCount = 0;  // fixes since the last reset, counted up to 1
    QString pendingScript;
    bool webViewReady = false;

private:
    // The replay's requests and state: the user-interface thread and the replay worker.
    std::atomic<int> replaySegment{-1};
    std::atomic<uint8_t> replayStop{0};
    std::atomic<uint8_t> replayPause{0};
    std::atomic<uint8_t> replayStep{0};
    std::atomic<uint8_t> replayRunning{0};
    std::atomic<uint8_t> replayFinished{0};
    std::atomic<int> replayJump{-1};
    std::atomic<double> replaySpeed{1.0};
};
