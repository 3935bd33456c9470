// The calendar panel (resource 1704): a record browser of its own, with the month calendar and the hour and minute
// grids, in a window of its own. Its browser reads its owner's recordings and asks the owner to seek to a chosen
// minute; the owner keeps it in step with its own browser.
#pragma once

#include "app/controls/vx_skin_button.h"
#include "app/controls/vx_skin_dialog.h"
#include "ui/main/browser_owner.h"
#include "ui/main/record_browser_view.h"

class CalendarPanel : public CVxSkinDialog {
public:
    static constexpr int kTemplateId = 1704;
    enum Control { kClose = 1029, kLockedButton = 1762, kUnlockedButton = 1763 };
    static constexpr int kBackgroundBitmap = 1785;
    CalendarPanel(platform::Window* parent, BrowserOwner& owner);

    bool OnInitDialog() override;
    void OnPaint(QPainter& painter) override;
    // Shows a hidden panel and hides a shown one, by the panel's own record of its state.
    void ToggleShow();
    void OnClose();
    // The window manager's close (and Escape) hide the panel as its Close button does, so that the next Calendar
    // click shows it again.
    void OnCancel() override { OnClose(); }

    int showState = 5;  // 5 shown, 0 hidden
    bool locked = false;
    // The lock buttons are made hidden and nothing shows them.
    CVxSkinButton lockedButton;
    CVxSkinButton unlockedButton;
    CVxSkinButton closeButton;
    // Shows recordings of up to an hour only, and marks each minute it shows recorded in the owner's record table.
    RecordBrowserView browser;

private:
    void LayOutControls();

    BrowserOwner& owner;
};
