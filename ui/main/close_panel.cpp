/*
 * Shows three stacked window buttons and passes their clicks to the owner, which does the actual
 * closing, resizing and minimising.
 */
#include "ui/main/close_panel.h"

#include "app/controls/skin_rows.h"

using platform::RectFromEdges;

namespace {

// Row order ties each entry to the button of the same index in buttons_, so the table needs a row
// for each of its three elements.
const SkinRow kButtons[] = {
    {CClosePanel::kClose, RectFromEdges(0, 0, 37, 37), 136, "Close"},
    {CClosePanel::kFullScreen, RectFromEdges(0, 37, 37, 74), 1777, "Max"},
    {CClosePanel::kMenu, RectFromEdges(0, 74, 37, 111), 1745, "Menu"},
};

}  // namespace

CClosePanel::CClosePanel(platform::Window* parent, WindowButtonsOwner& owner)
    : CVxSkinDialog(kTemplateId, parent), owner_(owner) {
    for (size_t i = 0; i < buttons_.size(); ++i) Bind(kButtons[i].control, buttons_[i]);
    HandleCommand(kClose, [this] { owner_.OnCloseButton(); });
    HandleCommand(kFullScreen, [this] { owner_.OnFullScreen(); });
    HandleCommand(kMenu, [this] { owner_.OnMinimize(); });
}

bool CClosePanel::OnInitDialog() {
    CVxSkinDialog::OnInitDialog();
    LayOutSkinRows(*this, kButtons);
    SetRegionInset(kRegionInset);
    return true;
}
