/*
 * Drives the playback bar as a thin layer between its controls and the owner. The constructor
 * binds the controls and routes their commands and slider messages; OnInitDialog then places them,
 * sets the sound on at full volume and hides what the bar does not use. After that a click or
 * slider message runs a handler here, which mostly passes it to the owner. The bar itself keeps
 * the speed step, the speed unit, whether sound is on and the level to restore after muting.
 */
#include "ui/main/video_ctrl_panel.h"

#include <QGraphicsOpacityEffect>
#include <algorithm>
#include <array>
#include <functional>
#include <tuple>
#include <utility>

#include "app/controls/skin_messages.h"
#include "app/controls/skin_rows.h"
#include "app/controls/translate.h"

using platform::RectFromEdges;

namespace {

// The constructor also walks this table: each row except the mark bar and the position slider gets
// a skin button bound to its control id. The unit indicators share one rectangle, and so does each
// sound button with its lit picture, so only one control of such a group may be visible at a time.
const SkinRow kLayout[] = {
    {VideoCtrlPanel::kKmhIndicator, RectFromEdges(156, 146, 220, 167), 1712, nullptr},
    {VideoCtrlPanel::kKnotsIndicator, RectFromEdges(156, 146, 220, 167), 1710, nullptr},
    {VideoCtrlPanel::kMilesIndicator, RectFromEdges(156, 146, 220, 167), 1711, nullptr},
    {VideoCtrlPanel::kSpeedDown, RectFromEdges(222, 113, 262, 153), 1760, "Sub Video Speed"},
    {VideoCtrlPanel::kSpeedUp, RectFromEdges(374, 113, 414, 153), 1759, "Add Video Speed"},
    {VideoCtrlPanel::kPause, RectFromEdges(222, 247, 262, 287), 147, "Pause"},
    {VideoCtrlPanel::kBackwardPlay, RectFromEdges(374, 247, 414, 287), 145, "BackWardPlay"},
    {VideoCtrlPanel::kPlay, RectFromEdges(273, 247, 313, 287), 146, "Play"},
    {VideoCtrlPanel::kStop, RectFromEdges(324, 247, 364, 287), 148, "Stop"},
    {VideoCtrlPanel::kPrevFile, RectFromEdges(324, 292, 364, 332), 141, "PrevFile"},
    {VideoCtrlPanel::kPrevFrame, RectFromEdges(222, 292, 262, 332), 143, "PrevFrame"},
    {VideoCtrlPanel::kNextFrame, RectFromEdges(273, 292, 313, 332), 144, "NextFrame"},
    {VideoCtrlPanel::kNextFile, RectFromEdges(374, 292, 414, 332), 142, "NextFile"},
    {VideoCtrlPanel::kSoundOn, RectFromEdges(10, 292, 50, 332), 1735, "Sound On"},
    {VideoCtrlPanel::kSoundOnLit, RectFromEdges(10, 292, 50, 332), 1770, "Sound On"},
    {VideoCtrlPanel::kSoundOff, RectFromEdges(61, 292, 101, 332), 1736, "Sound Off"},
    {VideoCtrlPanel::kSoundOffLit, RectFromEdges(61, 292, 101, 332), 1771, "Sound Off"},
    {VideoCtrlPanel::kVolumeDown, RectFromEdges(111, 292, 151, 332), 239, "Min"},
    {VideoCtrlPanel::kVolumeUp, RectFromEdges(162, 292, 202, 332), 240, "Max"},
    {VideoCtrlPanel::kMarkBar, RectFromEdges(221, 182, 412, 194), 1574, "MarkBar"},
    {VideoCtrlPanel::kPositionSlider, RectFromEdges(221, 195, 412, 203), 184, "Position"},
    {VideoCtrlPanel::kMarkSave, RectFromEdges(390, 207, 414, 231), 2008, "Mark Save"},
    {1768, RectFromEdges(420, 555, 467, 602), 1797, nullptr},
    {1769, RectFromEdges(420, 555, 467, 602), 1799, nullptr},
    {1735, RectFromEdges(420, 555, 587, 573), 1798, nullptr},
    {1757, RectFromEdges(420, 555, 467, 602), 1806, nullptr},
    {1759, RectFromEdges(420, 555, 467, 602), 1807, nullptr},
};

// The view buttons of the template with the view mode each chooses; the bar never shows them.
constexpr std::pair<int, int> kViewButtons[] = {{1102, 6}, {2212, 1}, {2213, 2}, {2214, 3}};
// The laid-out buttons the bar keeps hidden.
constexpr int kHiddenButtons[] = {1759, 1757, 1768};

// Hidden and disabled at start; OnPaint then shows the one for the current unit.
constexpr int kUnitIndicators[] = {VideoCtrlPanel::kKmhIndicator, VideoCtrlPanel::kKnotsIndicator,
                                   VideoCtrlPanel::kMilesIndicator};

const QColor kSegmentOff(24, 16, 16);
const QColor kSegmentOn(0, 255, 0);
constexpr QRect kSpeedDisplayPlace(50, 113, 105, 54);
constexpr QRect kPlaySpeedDisplayPlace(276, 113, 90, 40);
constexpr QRect kVolumeSliderPlace(13, 212, 186, 60);
constexpr QRect kPanelPlace(102, 400, 424, 343);
// In the bar's own coordinates: it trims 3 pixels from each side of the 424 by 343 panel.
const QRect kPanelRegion = RectFromEdges(3, 3, 421, 340);
constexpr int kBackgroundBitmap = 1702;
constexpr double kOpacity = 230.0 / 255.0;

// The slider messages carry an id, which the handlers pass on so that the owner can tell the
// position slider from the mark bar.
constexpr int kPositionSliderId = 1;
constexpr int kMarkBarSliderId = 5;
constexpr int kVolumePercentPerLevel = 4;
// Attenuation for each level below the maximum: 1.6 dB.
constexpr int32_t kVolumeStepHundredthsDb = 160;

}  // namespace

VideoCtrlPanel::VideoCtrlPanel(platform::Window* parent, ControlBarOwner& owner)
    : CVxSkinDialog(kTemplateId, parent), owner_(owner) {
    for (const SkinRow& row : kLayout) {
        // These two are sliders with members of their own, bound below; a skin button must not
        // take their ids.
        if (row.control == kMarkBar || row.control == kPositionSlider) continue;
        // The index creates the button on first use. A std::map does not move its elements when
        // others are added, so buttons bound earlier stay where they are.
        Bind(row.control, buttons_[row.control]);
    }
    for (const auto& [id, mode] : kViewButtons) Bind(id, buttons_[id]);
    Bind(kPositionSlider, positionSlider);
    Bind(kMarkBar, markBar);
    Bind(kVolumeSlider, volumeSlider);
    Bind(kSpeedDisplay, speedDisplay);
    Bind(kPlaySpeedDisplay, playSpeedDisplay);
    RouteCommands();
}

// Throws std::out_of_range for an id that was not bound as a button, such as one of the sliders.
CVxSkinButton& VideoCtrlPanel::Button(int controlId) { return buttons_.at(controlId); }

void VideoCtrlPanel::RouteCommands() {
    const std::pair<int, std::function<void()>> commands[] = {
        {kPrevFile, [this] { owner_.OnPrevFile(); }},
        {kPrevFrame, [this] { owner_.OnPrevFrame(); }},
        {kBackwardPlay, [this] { owner_.OnBackwardPlay(); }},
        {kPause, [this] { owner_.TogglePause(); }},
        {kStop, [this] { owner_.StopPlayback(); }},
        {kPlay, [this] { owner_.OnPlay(); }},
        {kNextFrame, [this] { owner_.OnNextFrame(); }},
        {kNextFile, [this] { owner_.OnNextFile(); }},
        {kSpeedUp, [this] { OnSpeedUp(); }},
        {kSpeedDown, [this] { OnSpeedDown(); }},
        {kSoundOn, [this] { OnSoundButton(); }},
        {kSoundOff, [this] { OnSoundButton(); }},
        {kVolumeDown, [this] { OnVolumeDown(); }},
        {kVolumeUp, [this] { OnVolumeUp(); }},
        {kMarkSave, [this] { OnMarkSave(); }},
    };
    for (const auto& [id, command] : commands) HandleCommand(id, command);
    // The mode is captured by an initialiser because a structured binding cannot be captured by
    // name before C++20.
    for (const auto& [id, mode] : kViewButtons) HandleCommand(id, [this, mode = mode] { owner_.SetViewMode(mode); });

    HandleMessage(WM_SKIN_SLIDER_PRESS, [this](uintptr_t id, intptr_t value) {
        return OnSliderPress(static_cast<int>(id), static_cast<int>(value));
    });
    HandleMessage(WM_SKIN_SLIDER_RELEASE, [this](uintptr_t id, intptr_t value) {
        return OnSliderRelease(static_cast<int>(id), static_cast<int>(value));
    });
    // The bar's thumbs change nothing until they are let go.
    HandleMessage(WM_SKIN_SLIDER_DRAG, [](uintptr_t, intptr_t) { return intptr_t{0}; });
    // The message's own values are ignored; the handler reads the position from the slider.
    HandleMessage(WM_BITMAP_SLIDER_POS, [this](uintptr_t, intptr_t) { return OnVolumeSliderPos(); });
}

bool VideoCtrlPanel::OnInitDialog() {
    CVxSkinDialog::OnInitDialog();
    // Must come before the sound and visibility steps below, which work on the controls laid out
    // here.
    LayOutControls();
    for (const auto& [id, mode] : kViewButtons) Button(id).Show(false);
    SetSound(1);
    owner_.SetVolumeLevel(kMaxVolumeLevel);
    // Zero is no attenuation, the same value SetSound works out for the highest level.
    owner_.ApplyVolume(0);
    owner_.DrawVolumeBar();
    for (int id : kUnitIndicators) {
        Button(id).Show(false);
        Button(id).Enable(false);
    }
    SetUpReadouts();
    SetRegion(kPanelRegion);
    Move(kPanelPlace);
    Widget()->raise();
    for (int id : kHiddenButtons) Button(id).Show(false);
    SetBackground(kBackgroundBitmap);
    // A child window has no opacity of its own; the effect lets the pictures below show through the bar.
    auto* opacity = new QGraphicsOpacityEffect(Widget());
    opacity->setOpacity(kOpacity);
    // The widget takes ownership of the effect, so it is not deleted here.
    Widget()->setGraphicsEffect(opacity);
    return true;
}

void VideoCtrlPanel::LayOutControls() {
    LayOutSkinRows(*this, kLayout);
    positionSlider.SetThumbBitmap(183);
    positionSlider.SetSliderId(kPositionSliderId);
    markBar.SetThumbBitmap(0, 1576);
    markBar.SetThumbBitmap(1, 1577);
    markBar.SetSliderId(kMarkBarSliderId);
    // The volume slider is not in the layout table, so its place, range and start position are set
    // by hand.
    volumeSlider.Move(kVolumeSliderPlace);
    volumeSlider.SetBitmapChannel(2133, 2130);
    volumeSlider.SetRange(0, kMaxVolumeLevel);
    volumeSlider.SetPos(kMaxVolumeLevel);
    volumeSlider.DrawFocusRect(false);
}

void VideoCtrlPanel::SetUpReadouts() {
    for (auto [display, text, place] : {std::tuple{&speedDisplay, "  0", kSpeedDisplayPlace},
                                        std::tuple{&playSpeedDisplay, "X  1", kPlaySpeedDisplayPlace}}) {
        display->SetColor(kSegmentOff, kSegmentOn);
        display->SetText(QString::fromLatin1(text));
        display->SetTransparent(true);
        display->ModifyDigiStyle(0, CDigiStatic::kStyleFourteenSegments | CDigiStatic::kStyleKeepProportion);
        display->Move(place);
    }
    speedDisplay.Show(true);
}

void VideoCtrlPanel::OnPaint(QPainter& /*painter*/) {
    int shown = 0;
    // Only the last digit counts: the initial 1712 gives 2 and so km/h. Any digit other than 0, 1
    // or 2 leaves the indicators as they are.
    switch (speedUnitIndicator % 10) {
    case 2: shown = kKmhIndicator; break;
    case 0: shown = kKnotsIndicator; break;
    case 1: shown = kMilesIndicator; break;
    default: return;
    }
    for (int id : kUnitIndicators) {
        // Visibility is touched only when it differs, because showing or hiding a child while
        // painting can call for another paint and so keep the bar repainting.
        if (Button(id).IsVisible() != (id == shown)) Button(id).Show(id == shown);
    }
}

void VideoCtrlPanel::OnLButtonDown(QPoint point) {
    // The point is relative to the bar, so it is turned into screen coordinates for dragging the
    // owner's window.
    if (Widget()) owner_.DragWindow(Widget()->mapToGlobal(point));
    owner_.PlaceClosePanel();
}

void VideoCtrlPanel::OnLButtonDblClk(QPoint /*point*/) {
    owner_.OnFullScreen();
    owner_.PlaceClosePanel();
}

bool VideoCtrlPanel::PreTranslateKey(int key, Qt::KeyboardModifiers /*modifiers*/) {
    if (key != Qt::Key_F6) return false;
    owner_.ToggleVersionPanel();
    return true;
}

void VideoCtrlPanel::OnPanelsRight() { owner_.SetPanelSide(false); }

// Any mode but the toggle also restores the saved level when the sound is already on, so a caller
// that wants another level must set it after this call.
void VideoCtrlPanel::SetSound(int mode) {
    soundOn = mode == kSoundToggle ? !soundOn : true;
    owner_.EnableVolumeControls(soundOn);
    // The button that switches over shows, beside the lit, disabled picture of the state the sound is in.
    const struct {
        int control;
        bool shownWhileOn;
        bool enabled;
    } states[] = {{kSoundOn, false, true}, {kSoundOnLit, true, false}, {kSoundOff, true, true},
                  {kSoundOffLit, false, false}};
    // With sound on, the lit "on" picture and the clickable "off" button show; with sound off, the
    // clickable "on" button and the lit "off" picture. Each place thus holds exactly one of its
    // two controls.
    for (const auto& state : states) {
        Button(state.control).Show(state.shownWhileOn == soundOn);
        Button(state.control).Enable(state.enabled);
    }
    if (soundOn) {
        owner_.SetVolumeLevel(savedVolumeLevel);
    } else {
        // Saved before the level is zeroed; in the other order the sound would come back at level
        // 0.
        savedVolumeLevel = owner_.VolumeLevel();
        owner_.SetVolumeLevel(0);
    }
    // At the maximum level this gives 0, five levels below it -5 * 160 = -800, which is -8 dB. The
    // cap keeps a higher level from giving a positive gain.
    owner_.ApplyVolume((std::min(owner_.VolumeLevel(), kMaxVolumeLevel) - kMaxVolumeLevel) * kVolumeStepHundredthsDb);
    owner_.PlaceClosePanel();
}

void VideoCtrlPanel::OnSoundButton() {
    SetSound(kSoundToggle);
    owner_.DrawVolumeBar();
}

void VideoCtrlPanel::OnSpeedUp() {
    // The neighbouring step is only a request: the bar keeps whatever index the owner returns, so
    // the next press counts from there.
    speedIndex = owner_.SetPlaySpeed(speedIndex + 1);
    owner_.PlaceClosePanel();
}

void VideoCtrlPanel::OnSpeedDown() {
    speedIndex = owner_.SetPlaySpeed(speedIndex - 1);
    owner_.PlaceClosePanel();
}

void VideoCtrlPanel::OnVolumeDown() {
    // While muted the buttons do nothing, so the level stays at 0 and the saved one is untouched.
    if (!soundOn) return;
    owner_.OnVolumeDown();
    owner_.PlaceClosePanel();
}

void VideoCtrlPanel::OnVolumeUp() {
    if (!soundOn) return;
    owner_.OnVolumeUp();
    owner_.PlaceClosePanel();
}

void VideoCtrlPanel::OnMarkSave() {
    owner_.BackUpPlayingRecording();
    owner_.PlaceClosePanel();
}

intptr_t VideoCtrlPanel::OnSliderPress(int sliderId, int value) {
    // The owner gets the mark bar's range before it handles the press, so that it works with the
    // range as it stands now. The release does the same.
    owner_.TakeMarkRange(markBar);
    owner_.OnSliderPress(sliderId, value);
    Invalidate();
    owner_.PlaceClosePanel();
    return 0;
}

intptr_t VideoCtrlPanel::OnSliderRelease(int sliderId, int value) {
    owner_.TakeMarkRange(markBar);
    owner_.OnSliderRelease(sliderId, value);
    Invalidate();
    owner_.PlaceClosePanel();
    return 0;
}

intptr_t VideoCtrlPanel::OnVolumeSliderPos() {
    // While muted a moved thumb is put back to 0 and the sound stays off; only the sound button
    // brings it back.
    if (!soundOn) {
        owner_.SetVolumeLevel(0);
        owner_.MoveVolumeSlider(0);
        owner_.DrawVolumeBar();
        return 0;
    }
    SetSound(1);
    // Comes after SetSound, which has just set the saved level and would otherwise overwrite the
    // slider's choice.
    owner_.SetVolumeLevel(volumeSlider.GetPos());
    // Position 10 gives 40 percent.
    owner_.SetVolumePercent(volumeSlider.GetPos() * kVolumePercentPerLevel);
    owner_.PlaceClosePanel();
    return 0;
}
