// The tool panel (resource 235): the row of large tool buttons along the bottom of the main window. Its black
// pixels are see-through, so that only the buttons and the lit parts of its background show over the window; each
// button runs a command of its owner, and the buttons spread out or close up with the panel's width.
#pragma once

#include <map>

#include "app/controls/vx_skin_button.h"
#include "app/controls/vx_skin_dialog.h"
#include "ui/main/tool_panel_owner.h"

class CCtrlPanel : public CVxSkinDialog {
public:
    static constexpr int kTemplateId = 235;
    // Map (1032) floats the main window's second map dialog, which is never made as a window, so it is left
    // without a handler: clicking it changes nothing.
    enum Control {
        kBackup = 1030, kConfiguration = 1031, kMap = 1032, kPlayback = 1033, kFormat = 1034, kSnapShot = 1099,
        kGsensor = 1100, kCompass = 1780, kCalendar = 1788, kMapKey = 2156,
    };
    static constexpr int kBackgroundBitmap = 2065;

    CCtrlPanel(platform::Window* parent, ToolPanelOwner& owner);

    CVxSkinButton& Button(int controlId);

    // Places and skins the buttons at their first size, with their tooltips; Playback stays hidden.
    bool OnInitDialog() override;
    // Lays the buttons out for the new width once they exist: side by side at 558 pixels, overlapping when
    // narrower, spread out when wider.
    void OnSize(int type, int width, int height) override;
    void OnLButtonDown(QPoint point) override;

    // The distance between the left edges of neighbouring buttons at a panel width.
    static int ButtonStep(int width);

private:
    void RouteCommands();

    ToolPanelOwner& owner_;

    std::map<int, CVxSkinButton> buttons_;
};
