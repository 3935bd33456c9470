// What the playback control bar and the G-sensor panel need of the window that owns them, by role: its transport,
// its position slider and mark bar, its sound, and the window itself. The G-sensor panel sees the sliders only; the
// control bar all four. Neither panel reaches the owner or a sibling panel any other way.
#pragma once

#include <QPoint>
#include <cstdint>

class CVxSkinSldButton2;

// The volume levels of the volume bars and buttons: 0 silent up to this, full volume.
inline constexpr int kMaxVolumeLevel = 27;

// The transport buttons, the play speed and the view buttons.
class TransportOwner {
public:
    virtual ~TransportOwner() = default;
    virtual void OnPrevFile() = 0;
    virtual void OnPrevFrame() = 0;
    virtual void OnBackwardPlay() = 0;
    virtual void TogglePause() = 0;
    virtual void StopPlayback() = 0;
    virtual void OnPlay() = 0;
    virtual void OnNextFile() = 0;
    virtual void OnNextFrame() = 0;
    // The play speed of a speed index (0 to 6, 3 normal); returns the index it took.
    virtual int SetPlaySpeed(int index) = 0;
    // The channel view mode that a view button chooses.
    virtual void SetViewMode(int mode) = 0;
};

// The position slider and the mark bar that a panel's own are chained to, and "Mark Save" on the marked range.
class PlaybackSliderOwner {
public:
    virtual ~PlaybackSliderOwner() = default;
    virtual bool IsPlaying() const = 0;
    // "Mark Save": stops playback and backs up the recording that was playing.
    virtual void BackUpPlayingRecording() = 0;
    // The panel's mark bar, its thumbs pulled into its range, set on the owner's mark bar and its chain.
    virtual void TakeMarkRange(CVxSkinSldButton2& panelMarkBar) = 0;
    // A slider of the panel pressed, dragged or let go, as the owner's own sliders report it.
    virtual intptr_t OnSliderPress(int sliderId, int value) = 0;
    virtual intptr_t OnSliderDrag(int sliderId, int value) = 0;
    virtual intptr_t OnSliderRelease(int sliderId, int value) = 0;
    // The range of the owner's position slider, in seconds.
    struct SliderRange {
        int minimum = 0;
        int maximum = 0;
    };
    virtual SliderRange PositionRange() const = 0;
    // Shows or hides the control bar's position slider and mark bar, when the bar exists.
    virtual void ShowControlBarSliders(bool show) = 0;
};

// The sound switch, the volume buttons and the volume bars.
class SoundOwner {
public:
    virtual ~SoundOwner() = default;
    // The volume level the owner's volume bar shows (0 to kMaxVolumeLevel).
    virtual int VolumeLevel() const = 0;
    virtual void SetVolumeLevel(int level) = 0;
    // Both channels' volume in hundredths of a decibel.
    virtual void ApplyVolume(int32_t hundredthsDb) = 0;
    // Moves the owner's volume bars to the volume level.
    virtual void DrawVolumeBar() = 0;
    virtual void SetVolumePercent(int percent) = 0;
    virtual void OnVolumeDown() = 0;
    virtual void OnVolumeUp() = 0;
    // The owner's volume slider and volume pop-up button, usable while the sound is on.
    virtual void EnableVolumeControls(bool enable) = 0;
    virtual void MoveVolumeSlider(int position) = 0;
};

// The owning window itself: its side, its size, its version panel, dragging it and its keyboard.
class PanelWindowOwner {
public:
    virtual ~PanelWindowOwner() = default;
    // Puts the side panels on the left of the window (left) or on the right, and lays the window out again.
    virtual void SetPanelSide(bool left) = 0;
    virtual void OnFullScreen() = 0;
    // F6: shows or hides the version panel.
    virtual void ToggleVersionPanel() = 0;
    // A press at that screen point on a panel's background drags the owner, while it may be dragged.
    virtual void DragWindow(QPoint globalPoint) = 0;
    // The last step of nearly every command: the keyboard goes back to the owner.
    virtual void PlaceClosePanel() = 0;
};

// The control bar's owner: every role above.
class ControlBarOwner : public TransportOwner,
                        public PlaybackSliderOwner,
                        public SoundOwner,
                        public PanelWindowOwner {};
