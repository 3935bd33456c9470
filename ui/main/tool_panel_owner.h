// What the tool panel and the window-button strip need of the window that owns them: the commands their buttons
// run, and the keyboard handed back.
#pragma once

// The tool panel's buttons.
class ToolPanelOwner {
public:
    virtual ~ToolPanelOwner() = default;
    virtual void OnBackupButton() = 0;
    virtual void OnPlaybackButton() = 0;
    virtual void OnConfiguration() = 0;
    virtual void OnFormat() = 0;
    virtual void OnSnapShot() = 0;
    virtual void OnCalendarButton() = 0;
    virtual void OnGsensorButton() = 0;
    virtual void OnCompassButton() = 0;
    virtual void OnMapKeyImport() = 0;
    // The keyboard goes back to the owner.
    virtual void PlaceClosePanel() = 0;
};

// The window-button strip's buttons.
class WindowButtonsOwner {
public:
    virtual ~WindowButtonsOwner() = default;
    // Ends the owner, after its own checks (nothing while the format tool or the settings are open, a question
    // while a backup runs).
    virtual void OnCloseButton() = 0;
    virtual void OnFullScreen() = 0;
    virtual void OnMinimize() = 0;
};
