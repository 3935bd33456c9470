#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "engine/control/qlp_ctrl.h"
#include "ui/main/panel_dlg.h"

namespace {

QScreen* ScreenOf(const platform::Dialog* window) {
    QWidget* widget = window ? window->Widget() : nullptr;
    QScreen* screen = widget ? widget->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

// The start of a span moved inside the area where it fits, else to the area's start.
int KeptInside(int start, int length, int areaStart, int areaLength) {
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

}  // namespace

void CPanelDlg::Dock() {
    fullScreen = false;
    placing_ = true;
    SetChildStyle(true);
    // A window that was given no place yet keeps the one it has rather than shrink to nothing.
    if (!dockRect.isEmpty()) Move(dockRect);
    placing_ = false;
    if (keepsProportion && engine) engine->NoteLayoutChanged();
    Invalidate();
}

void CPanelDlg::ToggleFullScreen() {
    if (fullScreen) {
        Dock();
        return;
    }
    if (!IsCreated()) return;
    fullScreen = true;
    const QScreen* screen = ScreenOf(owner);
    const QSize screenSize = screen ? screen->geometry().size() : QSize();
    placing_ = true;
    SetChildStyle(false);
    Widget()->resize(screenSize);
    CentreOnOwner();
    placing_ = false;

    const engine::PictureSize picture = ChannelPictureSize();
    const bool pictureKnown = picture.width > 0 && picture.height > 0;
    SetText(pictureKnown ? ChannelCaption(channel, picture.width, picture.height)
                         : ChannelCaption(channel, screenSize.width(), screenSize.height()));
    if (engine) engine->Seek(engine->PresentTime());
}

void CPanelDlg::CentreOnOwner() {
    QWidget* widget = Widget();
    QRect frame(QPoint(0, 0), widget->frameGeometry().size());
    const QWidget* ownerWidget = owner ? owner->Widget() : nullptr;
    const QScreen* screen = ScreenOf(owner);
    if (!screen) return;
    frame.moveCenter(ownerWidget ? ownerWidget->frameGeometry().center() : screen->geometry().center());
    // As a centred window does, it stays on the screen where it fits, its caption first.
    const QRect area = screen->availableGeometry();
    widget->move(KeptInside(frame.left(), frame.width(), area.left(), area.width()),
                 KeptInside(frame.top(), frame.height(), area.top(), area.height()));
}
