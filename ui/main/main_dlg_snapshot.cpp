/*
 * Takes a snapshot by pausing playback, asking the engine for pictures under a time-stamped base
 * path, then resuming and opening the folder. An empty folder skips the request and the opening,
 * but the pause and resume still run.
 */
#include <ctime>

#include "platform/qt/user_prompts.h"
#include "ui/main/main_dlg.h"

namespace {

// The video threads take the next picture after the engine has had this long to hold.
constexpr uint32_t kPauseBeforeSnapshotMs = 93;
constexpr uint32_t kAfterSnapshotRequestMs = 50;
constexpr uint32_t kAfterOpeningFolderMs = 50;

}  // namespace

// An empty result means no snapshot: "/a/b" becomes "/a/b/", "/a/b/" stays, and "b" without a
// slash gives nothing.
std::string SnapshotFolder(const std::string& text) {
    const size_t lastSlash = text.rfind('/');
    if (lastSlash == std::string::npos) return {};
    return lastSlash + 1 == text.size() ? text : text + '/';
}

// Tick 12345 ends the name in "345_Ch", 12007 in "7_Ch", as the milliseconds are not padded.
std::string SnapshotBasePath(const std::string& folder, time_t now, uint32_t tick) {
    std::tm parts{};
    char stamp[64] = "";
    if (localtime_r(&now, &parts)) std::strftime(stamp, sizeof stamp, "img-%Y-%m-%d_%H-%M-%S_", &parts);
    return folder + stamp + std::to_string(tick % 1000) + "_Ch";
}

void CMainDlg::OnSnapShot() {
    if (play.snapshotBusy) return;
    play.snapshotBusy = true;
    const bool wasPaused = play.paused;
    const int savedSpeedIndex = play.speedIndex;
    if (!wasPaused) {
        TogglePause();
        platform::SleepMs(kPauseBeforeSnapshotMs);
    }
    std::string folder;
    if (channelWindows[0].IsVisible()) {
        folder = SnapshotFolder(diskDlg.Item(CDiskDlg::kSnapshotPathEdit).Text().toStdString());
    }
    if (!folder.empty()) {
        if (engine) {
            const std::string base = SnapshotBasePath(folder, std::time(nullptr), platform::TickCount());
            engine->RequestSnapshot(base);
        }
        platform::SleepMs(kAfterSnapshotRequestMs);
    }
    if (!wasPaused) {
        TogglePause();
        // Index -1 stands for backward play and needs its own call, because SetPlaySpeed would
        // clamp it to 0, the slowest forward speed.
        if (savedSpeedIndex == -1) OnBackwardPlay();
        else SetPlaySpeed(savedSpeedIndex);
    }
    if (!folder.empty()) {
        platform::OpenFolder(folder);
        platform::SleepMs(kAfterOpeningFolderMs);
    }
    play.snapshotBusy = false;
}
