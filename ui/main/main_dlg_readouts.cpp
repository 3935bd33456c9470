#include <QPainter>
#include <bit>
#include <utility>

#include "ui/main/main_dlg.h"

namespace {

constexpr double kMilesPerHourPerKnot = 1.151;
constexpr double kKilometresPerHourPerKnot = 1.852;
constexpr int kUnitMilesPerHour = 1711;
constexpr int kUnitKnots = 1710;
constexpr int kUnitKilometresPerHour = 1712;

// Sets a shown digit display's text. An unchanged text is not repainted: the displays draw over the window
// below them, so repainting one repaints this window too, whose painting sets the text again.
void ShowReadoutText(CDigiStatic& display, const QString& text) {
    if (!display.IsCreated() || display.GetText() == text) return;
    display.SetText(text);
}

// Keeps what a panel now shows; true when it differs from what it showed before.
template <typename Shown>
bool Replaced(Shown& before, Shown now) {
    if (before == now) return false;
    before = std::move(now);
    return true;
}

}  // namespace

SpeedReadout SpeedReadoutOf(double knots, int unitSetting) {
    double value = knots * kKilometresPerHourPerKnot;
    int unit = kUnitKilometresPerHour;
    if (unitSetting == 1) {
        value = knots * kMilesPerHourPerKnot;
        unit = kUnitMilesPerHour;
    } else if (unitSetting == 2) {
        value = knots;
        unit = kUnitKnots;
    }
    return {QString::asprintf("%3.0f", value), unit};
}

void CMainDlg::OnPaint(QPainter& painter) {
    // Started once the window is on the screen, so that its first pictures are seen and the sound starts with them.
    if (std::exchange(play.firstRecordOnShow, false)) PostTask([this] { OpenRecord(0); });
    OnTimer(kTimerId);
    PaintBackground(painter);
    PaintVolumeBar(painter);
    RedrawOverlay();
}

void CMainDlg::RedrawOverlay() {
    // The skin under the read-outs is kept by the window's own painting; only what is drawn over it changes.
    RefreshPanels();
    DrawSpeedReadout();
}

void CMainDlg::RefreshPanels() {
    if (gsensorPanel.IsCreated()) {
        const CVxSkinSldButton2& marks = gsensorPanel.markBar;
        const std::array<int, 6> markBar{marks.minimum,   marks.maximum,     marks.thumbX[0],
                                         marks.thumbX[1], marks.thumbValue[0], marks.thumbValue[1]};
        if (Replaced(telemetry.shownMarkBar, markBar)) gsensorPanel.markBar.Invalidate();
        // The panel's painting draws its strip, once it has columns to draw.
        if (Replaced(telemetry.shownStrip, gsensorPanel.strip.ShownPicture()) && gsensorPanel.strip.columns > 1) {
            gsensorPanel.Invalidate();
            gsensorPanel.Item(kClose).Invalidate();
        }
    }
    if (compassPanel.IsCreated()) {
        // Compared by their bits, so that a fix without a number (NaN) counts as unchanged too.
        const RouteFix& fix = mapWindow.fix;
        const std::array<uint64_t, 3> compass{std::bit_cast<uint64_t>(fix.heading),
                                              std::bit_cast<uint64_t>(fix.latitude),
                                              std::bit_cast<uint64_t>(fix.longitude)};
        if (Replaced(telemetry.shownCompass, compass)) compassPanel.Invalidate();
    }
}

void CMainDlg::DrawSpeedReadout() {
    const SpeedReadout readout = SpeedReadoutOf(mapWindow.fix.speedKnots, card.edrSpeedSetting);
    ShowReadoutText(speedDisplay, readout.text);
    ShowReadoutText(videoCtrlPanel.speedDisplay, readout.text);
    videoCtrlPanel.speedUnitIndicator = readout.unitId;
}
