#include "ui/main/panel_dlg.h"

bool CPanelDlg::OnInitDialog() {
    if (!surface_) surface_ = std::make_unique<platform::QtVideoSurface>(Widget());
    Dock();
    return true;
}
