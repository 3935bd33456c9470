#include "tools/ui_gallery/gallery_entries.h"

#include "ui/main/main_dlg.h"

const std::vector<GalleryEntry>& GalleryEntries() {
    static const std::vector<GalleryEntry> entries = {
        // The start-up on the demo recording: the window covers the screen.
        {"main-window", [](CMainDlg& main) { return main.Widget(); }},
        // The full-screen button pressed once: back to 1024 x 768.
        {"main-window-restored",
         [](CMainDlg& main) {
             main.OnFullScreen();
             return main.Widget();
         }},
        // The playback control bar at normal speed with the sound on.
        {"control-bar",
         [](CMainDlg& main) {
             main.SetPlaySpeed(CMainDlg::kSpeedIndexNormal);
             return main.videoCtrlPanel.Widget();
         }},
        // The bar at the slowest speed with the sound switched off.
        {"control-bar-muted",
         [](CMainDlg& main) {
             main.SetPlaySpeed(0);
             main.videoCtrlPanel.OnSoundButton();
             return main.videoCtrlPanel.Widget();
         }},
    };
    return entries;
}
