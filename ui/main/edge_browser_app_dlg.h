// The route map window (resource 123): a web map page driven by script, docked in the main window or floating.
#pragma once

#include <QRect>
#include <QString>
#include <atomic>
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
    void StartRoutePlayback(int segment);

    int floating = 1;
    QRect placement = platform::RectFromEdges(513, 62, 1015, 438);
    QRect savedPlacement;
    std::filesystem::path webDataFolder;  // the web view's data folder, read while the window is created
    RouteFix fix;
    std::string statusText = "stopped";
    int fixCount = 0;  // fixes since the last reset, counted up to 1
    std::atomic<int> replaySegment{-1};
    std::atomic<uint8_t> replayStop{0};
    std::atomic<uint8_t> replayPause{0};
    std::atomic<uint8_t> replayStep{0};
    std::atomic<uint8_t> replayRunning{0};
    std::atomic<uint8_t> replayFinished{0};
    std::atomic<int> replayJump{-1};
    std::atomic<double> replaySpeed{1.0};
    QString pendingScript;
    bool webViewReady = false;
};
