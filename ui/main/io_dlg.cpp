/*
 * Paints a line of text and the engine speed over a stretched background, reading both from public
 * fields at each paint, so a change shows only after a repaint.
 */
#include "ui/main/io_dlg.h"

#include <QFont>
#include <QPainter>

namespace {

const QRect kTextLinePlace = platform::RectFromEdges(38, 70, 542, 100);
const QRect kEngineSpeedPlace = platform::RectFromEdges(38, 100, 542, 130);
const QColor kTextColour(0, 255, 0);

QFont ReadoutFont() {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    // Lets Qt pick another sans-serif face where Arial is missing.
    font.setPixelSize(20);
    font.setWeight(QFont::Normal);
    return font;
}

}  // namespace

IOdlg::IOdlg(platform::Window* parent) : CVxSkinDialog(kTemplateId, parent) {
    Bind(kButton, button_);
    stretchBackground = true;
}

bool IOdlg::OnInitDialog() {
    CVxSkinDialog::OnInitDialog();
    SetBackground(kBackgroundBitmap);
    return true;
}

QString IOdlg::EngineSpeedText(double revolutionsPerMinute) {
    // Pads with zeros but never cuts: 850.4 gives "0850 RPM" and 12000 gives "12000 RPM".
    return QString::asprintf("%04.0f RPM", revolutionsPerMinute);
}

void IOdlg::OnPaint(QPainter& painter) {
    painter.setFont(ReadoutFont());
    painter.setPen(kTextColour);
    constexpr int kFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    painter.drawText(kTextLinePlace, kFlags, textLine);
    painter.drawText(kEngineSpeedPlace, kFlags, EngineSpeedText(engineSpeed));
}
