#include "ui/main/compass_panel.h"

#include <QFont>
#include <QFontMetricsF>
#include <cmath>

#include "app/controls/skin_rows.h"
#include "platform/qt/resources.h"
#include "ui/main/edge_browser_app_dlg.h"

using platform::RectFromEdges;

namespace {

constexpr int kBackgroundBitmap = 216;
constexpr int kNeedleBitmap = 140;
// Bold Arial with a character cell 20 pixels high, whose digits are 9.7 pixels wide: the two position columns
// are laid out for it.
constexpr int kTextPixelSize = 17;
constexpr qreal kLaidOutDigitWidth = 9.7;
constexpr QRgb kNeedleKey = 0xFF000000;

// The two buttons at the top left are hidden at once and never shown again.
constexpr int kHiddenButtons = 2;
const SkinRow kButtons[] = {
    {1762, RectFromEdges(0, 0, 50, 50), 1764, nullptr, true},
    {1763, RectFromEdges(0, 0, 50, 50), 1765, nullptr, true},
    {CompassPanel::kCloseButton, RectFromEdges(179, 10, 216, 47), 1782, nullptr, true},
};

// The needle with the pixels of the key colour made transparent.
QImage KeyedOut(const QImage& picture, QRgb key) {
    QImage keyed = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < keyed.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            if (line[x] == key) line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return keyed;
}

// Where Arial is missing, a stand-in with wider digits is made smaller until the columns fit their places.
QFont PositionFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("DejaVu Sans Condensed")});
    font.setBold(true);
    font.setPixelSize(kTextPixelSize);
    const qreal digitWidth = QFontMetricsF(font).horizontalAdvance(QLatin1Char('0'));
    if (digitWidth > kLaidOutDigitWidth) font.setPixelSize(int(kTextPixelSize * kLaidOutDigitWidth / digitWidth));
    return font;
}

}  // namespace

QString CompassPositionText(double degrees, char positive, char negative) {
    return QString::asprintf("%9.6f %c", std::fabs(degrees), degrees >= 0 ? positive : negative);
}

CompassPanel::CompassPanel(platform::Window* parent, const CEdgeBrowserAppDlg& fixSource)
    : CVxSkinDialog(kTemplateId, parent), fixSource_(fixSource) {
    for (size_t i = 0; i < buttons_.size(); ++i) Bind(kButtons[i].control, buttons_[i]);
    // Clicks outside the inset rectangle do not reach the panel.
    SetRegionInset(kRegionInset);
    HandleCommand(kCloseButton, [this] { OnClose(); });
}

bool CompassPanel::OnInitDialog() {
    CVxSkinDialog::OnInitDialog();
    SetBackground(kBackgroundBitmap);
    needle_ = KeyedOut(platform::LoadBitmap(kNeedleBitmap), kNeedleKey);
    Move(QRect(Rect().topLeft(), Background().size()));
    LayOutSkinRows(*this, kButtons);
    const QRect window = Rect();
    OnSize(0, window.width(), window.height());
    for (size_t i = 0; i < kHiddenButtons; ++i) buttons_[i].Show(false);
    return true;
}

void CompassPanel::OnPaint(QPainter& painter) {
    painter.drawImage(QRect(QPoint(0, 0), Rect().size()), Background());
    DrawNeedle(painter);
}

void CompassPanel::Toggle(int) {
    shownState = shownState == 0 ? 5 : 0;
    Show(shownState != 0);
}

void CompassPanel::OnClose() {
    shownState = 0;
    Show(false);
}

void CompassPanel::DrawNeedle(QPainter& painter) {
    painter.save();
    painter.translate(needleCentre);
    // Turned clockwise on the screen: up at heading 0, about a point half its width above its lower end.
    painter.rotate(fixSource_.fix.heading);
    const int w = needle_.width();
    const int h = needle_.height();
    painter.drawImage(QRectF(-w * 0.5, w / 2 - h, w, h), needle_);
    painter.restore();
    DrawPosition(painter);
}

void CompassPanel::DrawPosition(QPainter& painter) {
    painter.save();
    painter.setFont(PositionFont());
    painter.setPen(QColor(255, 0, 0));
    constexpr int kNoClip = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;
    painter.drawText(QRect(latitudeTextPos, QSize()), kNoClip,
                     CompassPositionText(fixSource_.fix.latitude, 'N', 'S'));
    painter.drawText(QRect(longitudeTextPos, QSize()), kNoClip,
                     CompassPositionText(fixSource_.fix.longitude, 'E', 'W'));
    painter.restore();
}
