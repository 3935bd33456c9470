// The version panel (resource 113): the build's version, model and project code, toggled by F6.
#pragma once

#include "platform/qt/dialog.h"

class CVersionInfo : public platform::Dialog {
public:
    static constexpr int kTemplateId = 113;
    static constexpr int kShown = 5;
    static constexpr int kHidden = 0;

    explicit CVersionInfo(platform::Window* parent) : Dialog(kTemplateId, parent) {}

    // Places the panel, keeping its size, with its centre on the centre of its parent window.
    void CentreOnParent();
    // F6: a hidden panel is centred on its parent and shown, a shown one hidden.
    void ToggleShown();

    int shownState = kHidden;
};
