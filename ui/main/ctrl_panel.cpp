#include "ui/main/ctrl_panel.h"

#include <functional>
#include <utility>

#include "app/controls/skin_rows.h"
#include "platform/qt/colour_key_effect.h"

namespace {

// The buttons' first places, before the panel has a width of its own.
constexpr int kFirstLeft = 20;
constexpr int kFirstStep = 60;
constexpr QSize kFirstSize(100, 80);
constexpr int kFirstTop = 20;
constexpr QRect FirstPlace(int order) { return QRect(QPoint(kFirstLeft + kFirstStep * order, kFirstTop), kFirstSize); }

// In layout order, left to right. The strips that the main window's own buttons share have four frames with
// see-through corners of their own; only the panel's own strips carry a fifth frame, the mask.
const SkinRow kToolButtons[] = {
    {CCtrlPanel::kBackup, FirstPlace(0), 153, "Backup"},
    {CCtrlPanel::kSnapShot, FirstPlace(1), 188, "SnapShot"},
    {CCtrlPanel::kConfiguration, FirstPlace(2), 151, "Configuration"},
    {CCtrlPanel::kFormat, FirstPlace(3), 154, "Format"},
    {CCtrlPanel::kCalendar, FirstPlace(4), 2126, "Calendar Button"},
    {CCtrlPanel::kGsensor, FirstPlace(5), 1761, "Gsensor Button", true},
    {CCtrlPanel::kMap, FirstPlace(6), 1549, "Map", true},
    {CCtrlPanel::kCompass, FirstPlace(7), 1781, "Compass Button", true},
    {CCtrlPanel::kMapKey, FirstPlace(8), 2153, "Google Map Key"},
};
// Their places once the panel is sized.
constexpr int kLaidOutTop = 80;
constexpr QSize kLaidOutSize(65, 52);
// At the narrow width the buttons touch; at the wide one they are 100 pixels further apart.
constexpr double kNarrowWidth = 558.0;
constexpr double kWideWidth = 1453.0;

constexpr QRgb kSeeThrough = qRgb(0, 0, 0);

}  // namespace

CCtrlPanel::CCtrlPanel(platform::Window* parent, ToolPanelOwner& owner)
    : CVxSkinDialog(kTemplateId, parent), owner_(owner) {
    for (const SkinRow& row : kToolButtons) Bind(row.control, buttons_[row.control]);
    Bind(kPlayback, buttons_[kPlayback]);
    stretchBackground = true;
    RouteCommands();
}

CVxSkinButton& CCtrlPanel::Button(int controlId) { return buttons_.at(controlId); }

void CCtrlPanel::RouteCommands() {
    const std::pair<int, std::function<void()>> commands[] = {
        {kBackup, [this] { owner_.OnBackupButton(); }},      {kPlayback, [this] { owner_.OnPlaybackButton(); }},
        {kConfiguration, [this] { owner_.OnConfiguration(); }}, {kFormat, [this] { owner_.OnFormat(); }},
        {kSnapShot, [this] { owner_.OnSnapShot(); }},        {kCalendar, [this] { owner_.OnCalendarButton(); }},
        {kGsensor, [this] { owner_.OnGsensorButton(); }},    {kCompass, [this] { owner_.OnCompassButton(); }},
        {kMapKey, [this] { owner_.OnMapKeyImport(); }},
    };
    for (const auto& [id, command] : commands) HandleCommand(id, command);
}

bool CCtrlPanel::OnInitDialog() {
    CVxSkinDialog::OnInitDialog();
    SetBackground(kBackgroundBitmap);
    Widget()->setGraphicsEffect(new platform::ColourKeyEffect(kSeeThrough, Widget()));
    LayOutSkinRows(*this, kToolButtons);
    for (const SkinRow& row : kToolButtons) Button(row.control).SetStretch(true);
    Button(kPlayback).Show(false);
    return true;
}

int CCtrlPanel::ButtonStep(int width) {
    // The quotient is cut toward zero before it is subtracted.
    return kLaidOutSize.width() - static_cast<int>((width - kNarrowWidth) / (kWideWidth - kNarrowWidth) * -100.0);
}

void CCtrlPanel::OnSize(int type, int width, int height) {
    CVxSkinDialog::OnSize(type, width, height);
    if (!Button(kCalendar).IsCreated() || !Button(kBackup).IsCreated()) return;
    const int step = ButtonStep(width);
    int order = 0;
    for (const SkinRow& row : kToolButtons) {
        CVxSkinButton& button = Button(row.control);
        button.Move(QRect(QPoint(kFirstLeft + step * order++, kLaidOutTop), kLaidOutSize));
        button.Invalidate();
    }
}

void CCtrlPanel::OnLButtonDown(QPoint point) {
    owner_.PlaceClosePanel();
    CVxSkinDialog::OnLButtonDown(point);
}
