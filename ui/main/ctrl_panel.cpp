#include "ui/main/ctrl_panel.h"

#include "app/controls/translate.h"
#include "platform/qt/colour_key_effect.h"
#include "ui/main/main_dlg.h"

namespace {

struct ToolButton {
    int control;
    int bitmap;
    // The strips that the main window's own buttons share have four frames with see-through corners of their
    // own; only the panel's own strips carry a fifth frame, the mask.
    int masked;
    const char* tooltip;
};

// In layout order, left to right.
constexpr ToolButton kToolButtons[] = {
    {CCtrlPanel::kBackup, 153, 0, "Backup"},
    {CCtrlPanel::kSnapShot, 188, 0, "SnapShot"},
    {CCtrlPanel::kConfiguration, 151, 0, "Configuration"},
    {CCtrlPanel::kFormat, 154, 0, "Format"},
    {CCtrlPanel::kCalendar, 2126, 0, "Calendar Button"},
    {CCtrlPanel::kGsensor, 1761, 1, "Gsensor Button"},
    {CCtrlPanel::kMap, 1549, 1, "Map"},
    {CCtrlPanel::kCompass, 1781, 1, "Compass Button"},
    {CCtrlPanel::kMapKey, 2153, 0, "Google Map Key"},
};

// The buttons' first places, before the panel has a width of its own.
constexpr int kFirstLeft = 20;
constexpr int kFirstStep = 60;
constexpr QSize kFirstSize(100, 80);
constexpr int kFirstTop = 20;
// Their places once the panel is sized.
constexpr int kLaidOutTop = 80;
constexpr QSize kLaidOutSize(65, 52);
// At the narrow width the buttons touch; at the wide one they are 100 pixels further apart.
constexpr double kNarrowWidth = 558.0;
constexpr double kWideWidth = 1453.0;

constexpr QRgb kSeeThrough = qRgb(0, 0, 0);

}  // namespace

CCtrlPanel::CCtrlPanel(CMainDlg* mainWindow) : CVxSkinDialog(kTemplateId, mainWindow), owner(mainWindow) {
    for (const ToolButton& row : kToolButtons) Bind(row.control, buttons_[row.control]);
    Bind(kPlayback, buttons_[kPlayback]);
    stretchBackground = true;
    RouteCommands();
}

CVxSkinButton& CCtrlPanel::Button(int controlId) { return buttons_.at(controlId); }

void CCtrlPanel::RouteCommands() {
    const std::pair<int, void (CMainDlg::*)()> commands[] = {
        {kBackup, &CMainDlg::OnBackupButton},       {kPlayback, &CMainDlg::OnPlaybackButton},
        {kConfiguration, &CMainDlg::OnConfiguration}, {kFormat, &CMainDlg::OnFormat},
        {kSnapShot, &CMainDlg::OnSnapShot},         {kCalendar, &CMainDlg::OnCalendarButton},
        {kGsensor, &CMainDlg::OnGsensorButton},     {kCompass, &CMainDlg::OnCompassButton},
        {kMapKey, &CMainDlg::OnMapKeyImport},
    };
    for (const auto& [id, command] : commands) {
        HandleCommand(id, [mainWindow = owner, command = command] { (mainWindow->*command)(); });
    }
}

bool CCtrlPanel::OnInitDialog() {
    CVxSkinDialog::OnInitDialog();
    SetBackground(kBackgroundBitmap);
    Widget()->setGraphicsEffect(new platform::ColourKeyEffect(kSeeThrough, Widget()));
    int order = 0;
    for (const ToolButton& row : kToolButtons) {
        CVxSkinButton& button = Button(row.control);
        button.Move(QRect(QPoint(kFirstLeft + kFirstStep * order++, kFirstTop), kFirstSize));
        button.SetSkin(row.bitmap, 0, 0, 0, row.masked);
        button.SetStretch(true);
        button.SetToolTip(TranslateText(row.tooltip));
    }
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
    for (const ToolButton& row : kToolButtons) {
        CVxSkinButton& button = Button(row.control);
        button.Move(QRect(QPoint(kFirstLeft + step * order++, kLaidOutTop), kLaidOutSize));
        button.Invalidate();
    }
}

void CCtrlPanel::OnLButtonDown(QPoint point) {
    owner->PlaceClosePanel();
    CVxSkinDialog::OnLButtonDown(point);
}
