// A channel window (resource 1016): the view the channel's pictures are drawn into, docked in the main window
// or taken out as a full-screen window of its own.
#pragma once

#include <QRect>
#include <memory>

#include "platform/qt/dialog.h"
#include "platform/qt/qt_video_surface.h"

class CPanelDlg : public platform::Dialog {
public:
    static constexpr int kTemplateId = 1016;
    explicit CPanelDlg(platform::Window* owner) : Dialog(kTemplateId, owner) {}

    // Makes the picture view, then docks the window.
    bool OnInitDialog() override;
    // Back to the docked place as a child of the main window.
    void Dock();
    // From docked to a full-screen window of its own, or back.
    void ToggleFullScreen();
    // The view the engine draws this channel into; null before the window exists. It stays until this object
    // goes, so that it outlives the engine that draws into it.
    platform::QtVideoSurface* Surface() const { return surface_.get(); }

    int channel = -1;
    int fullScreen = 0;
    QRect dockRect;  // in the main window's client coordinates

private:
    std::unique_ptr<platform::QtVideoSurface> surface_;
};
