#include "ui/main/version_info.h"

void CVersionInfo::CentreOnParent() {
    if (!IsCreated() || !Parent() || !Parent()->IsCreated()) return;
    const QRect parent = Parent()->Rect();
    const QRect own = Rect();
    const int x = (2 * parent.x() + parent.width()) / 2 - own.width() / 2;
    const int y = (2 * parent.y() + parent.height()) / 2 - own.height() / 2;
    Move(QRect(x, y, own.width(), own.height()));
    Widget()->raise();
}

void CVersionInfo::ToggleShown() {
    if (shownState == kHidden) {
        shownState = kShown;
        CentreOnParent();
        Show(true);
    } else if (shownState == kShown) {
        shownState = kHidden;
        Show(false);
    }
}
