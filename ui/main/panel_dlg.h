// A channel window (resource 1016): the view the channel's pictures are drawn into, docked in the main window
// or taken out as a full-screen window of its own.
#pragma once

#include <QRect>
#include <QString>
#include <memory>

#include "platform/qt/dialog.h"
#include "platform/qt/qt_video_surface.h"

namespace engine {
class CQlpCtrl;
struct PictureSize;
}  // namespace engine

// "Channel-01 1920x1080": the caption of a full-screen channel window (channel 0-based).
QString ChannelCaption(int channel, int width, int height);

// The client height a full-screen channel window keeps after the user resized it to clientWidth x clientHeight:
// the picture's proportions at that width while keepRatio is set and the picture size is known (not 0), else
// the height as resized.
int KeptClientHeight(int clientWidth, int clientHeight, int frameWidth, int frameHeight, bool keepRatio);

class CPanelDlg : public platform::Dialog {
public:
    static constexpr int kTemplateId = 1016;
    explicit CPanelDlg(platform::Dialog* owner) : Dialog(kTemplateId, owner), owner(owner) {}

    // Makes the picture view, takes the owner's icon, then docks the window.
    bool OnInitDialog() override;
    // Escape and the window's close button dock it; the window is never destroyed that way.
    void OnCancel() override { Dock(); }
    // Enter leaves the window as it is.
    void OnOK() override {}
    // Back to dockRect as a child of the owner.
    void Dock();
    // From docked to a captioned window of its own whose client area covers the owner's screen, centred on the
    // owner, with a seek to the present so that both channels and the sound realign; or back.
    void ToggleFullScreen();
    // The view the engine draws this channel into; null before the window exists. It stays until this object
    // goes, so that it outlives the engine that draws into it.
    platform::QtVideoSurface* Surface() const { return surface_.get(); }

    void OnLButtonDblClk(QPoint) override { ToggleFullScreen(); }
    // A full-screen window is dragged by any point of it; a docked one drags its owner.
    void OnLButtonDown(QPoint point) override;
    // The video threads draw the pictures: instead of erasing, both are asked to draw their last one again.
    bool OnEraseBackground(QPainter& painter) override;
    // After the user resized the full-screen window its height follows the picture's proportions ("KeepRatio").
    void OnSize(int type, int width, int height) override;

    engine::CQlpCtrl* engine = nullptr;  // set by the owner before the window is created
    int channel = -1;                    // 0 or 1
    bool fullScreen = false;             // while a window of its own
    bool keepsProportion = false;        // the owner's "DisplayInProportion": docking has the picture measured again
    QRect dockRect;                      // in the owner's client coordinates

private:
    // The size of the channel's pictures; 0 x 0 while the engine has none.
    engine::PictureSize ChannelPictureSize() const;
    void CentreOnOwner();

    platform::Dialog* const owner;
    std::unique_ptr<platform::QtVideoSurface> surface_;
    bool placing_ = false;  // our own move and resize, which the proportions rule leaves alone
};
