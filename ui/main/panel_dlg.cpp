/*
 * Sets up a channel window and handles its input: the picture view is made before docking, a press
 * starts a window drag, and a full-screen resize is corrected to the picture's proportions.
 */
#include "ui/main/panel_dlg.h"

#include "app/app_environment.h"
#include "engine/control/qlp_ctrl.h"

QString ChannelCaption(int channel, int width, int height) {
    return QString::asprintf("Channel-%.2d %dx%d", channel + 1, width, height);
}

int KeptClientHeight(int clientWidth, int clientHeight, int frameWidth, int frameHeight, bool keepRatio) {
    if (!keepRatio || frameWidth <= 0 || frameHeight <= 0) return clientHeight;
    // Truncated to whole pixels: a 1920x1080 picture in a client 1280 wide gives 1280 * 1080 /
    // 1920 = 720.
    return static_cast<int>(static_cast<double>(clientWidth) * frameHeight / frameWidth);
}

bool CPanelDlg::OnInitDialog() {
    if (!surface_) surface_ = std::make_unique<platform::QtVideoSurface>(Widget());
    if (owner && owner->Widget()) Widget()->setWindowIcon(owner->Widget()->windowIcon());
    Dock();
    return true;
}

engine::PictureSize CPanelDlg::ChannelPictureSize() const {
    return engine ? engine->ChannelPictureSize(channel) : engine::PictureSize{};
}

void CPanelDlg::OnLButtonDown(QPoint point) {
    platform::Dialog* moved = fullScreen ? this : owner;
    if (moved && Widget()) moved->BeginWindowDrag(Widget()->mapToGlobal(point));
}

bool CPanelDlg::OnEraseBackground(QPainter&) {
    if (engine) engine->RepaintChannels();
    return true;
}

void CPanelDlg::OnSize(int, int width, int height) {
    // Dock and ToggleFullScreen set placing_ around their own moves, so the size they choose is
    // not corrected here.
    if (!fullScreen || placing_) return;
    const engine::PictureSize picture = ChannelPictureSize();
    const int kept =
        KeptClientHeight(width, height, picture.width, picture.height, ReadConfigInt("Config", "KeepRatio", 1) != 0);
    // A further OnSize at the corrected size computes the same height and stops here.
    if (kept != height) Widget()->resize(width, kept);
}
