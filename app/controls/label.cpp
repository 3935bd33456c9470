/*
 * Draws a static text with optional gradient, frame, flashing, rotation and link behaviour. The
 * setters store their value, mostly ask for a redraw, and return the label so that calls chain;
 * Paint then reads the stored state. LabelWidget passes painting, left presses and palette changes
 * to its owner, and a timer flips the flash phase. CreateControlWidget replaces the font, text
 * colour, alignment and notify flag, so these are to be set once the widget exists.
 */
#include "app/controls/label.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "app/controls/skin_messages.h"
#include "platform/qt/user_prompts.h"

LabelWidget::LabelWidget(CLabel* owner, QWidget* parent) : QFrame(parent), owner_(owner) {}

void LabelWidget::paintEvent(QPaintEvent* event) {
    {
        // The block ends this painter before QFrame opens its own on the same widget; Qt allows
        // one active painter per device.
        QPainter painter(this);
        owner_->Paint(painter);
    }
    QFrame::paintEvent(event);  // the sunken edge or border, when set
}

void LabelWidget::mousePressEvent(QMouseEvent* event) {
    // An ignored press goes on to the parent widget.
    if (event->button() != Qt::LeftButton || !owner_->OnLButtonDown()) event->ignore();
}

void LabelWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) owner_->OnSysColorChange();
    QFrame::changeEvent(event);
}

CLabel::CLabel() : textColour_(Qt::black), systemBackground_(QPalette().color(QPalette::Button)) {}

// Runs while the label's members still exist; the widget holds a bare pointer to its owner and
// reads them when it paints.
CLabel::~CLabel() { Destroy(); }

QWidget* CLabel::CreateControlWidget(const platform::ControlTemplate& control, QWidget* parent) {
    auto* widget = new LabelWidget(this, parent);
    widget->setWindowTitle(control.caption);
    font_ = widget->font();
    textColour_ = widget->palette().color(QPalette::WindowText);
    systemBackground_ = widget->palette().color(QPalette::Button);
    notifyStyle_ = control.HasStyle("notify");
    alignStyle_ = control.style;
    // A cursor chosen before creation is kept and applied here.
    if (linkCursor_) widget->setCursor(*linkCursor_);
    return widget;
}

void CLabel::Redraw() {
    // Update rather than repaint: a transparent label shows the parent's background, which Qt paints first.
    Invalidate();
}

CLabel& CLabel::SetBkColor(QColor colour, QColor gradientEnd, int gradient) {
    backgroundColour_ = colour;
    gradientEnd_ = gradientEnd;
    gradient_ = gradient != 0;
    // A gradient leaves the brush empty, so while one is set the off phase of flashing text falls
    // back to black.
    backgroundBrush_.reset();
    if (!gradient_) backgroundBrush_ = colour;
    Redraw();
    return *this;
}

CLabel& CLabel::SetTextColor(QColor colour) {
    textColour_ = colour;
    Redraw();
    return *this;
}

CLabel& CLabel::SetText(const QString& text) {
    // Without a widget the text is dropped, not kept for later.
    if (Widget()) {
        Window::SetText(text);
        Redraw();
    }
    return *this;
}

CLabel& CLabel::SetFontBold(int bold) {
    font_.setWeight(bold ? QFont::Bold : QFont::Normal);
    Redraw();
    return *this;
}

CLabel& CLabel::SetFontName(const QString& face, int) {
    font_.setFamily(face.left(31));
    Redraw();
    return *this;
}

CLabel& CLabel::SetFontUnderline(int underline) {
    font_.setUnderline(underline != 0);
    Redraw();
    return *this;
}

CLabel& CLabel::SetFontItalic(int italic) {
    font_.setItalic(italic != 0);
    Redraw();
    return *this;
}

CLabel& CLabel::SetFontSize(int points) {
    // Zero or a negative size keeps the current one, as Qt requires a point size above zero.
    if (points > 0) font_.setPointSize(points);
    Redraw();
    return *this;
}

CLabel& CLabel::SetSunken(int sunken) {
    // Sunken edge and border share the one frame style, so the later call replaces the earlier.
    if (auto* frame = qobject_cast<QFrame*>(Widget())) {
        frame->setFrameStyle(sunken ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
    }
    return *this;
}

CLabel& CLabel::SetBorder(int border) {
    if (auto* frame = qobject_cast<QFrame*>(Widget())) {
        frame->setFrameStyle(border ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
    }
    return *this;
}

CLabel& CLabel::SetTransparent(int transparent) {
    transparent_ = transparent != 0;
    Redraw();
    return *this;
}

void CLabel::StopFlashing() {
    if (!flashTimerRunning_) return;
    KillTimer(kFlashTimer);
    flashTimerRunning_ = false;
}

CLabel& CLabel::FlashText(int flash) {
    // Both flash modes run on kFlashTimer, so a running one is stopped before the new one starts.
    StopFlashing();
    if (flash) {
        flashPhase_ = 0;
        SetTimer(kFlashTimer, kFlashMilliseconds);
        flashTimerRunning_ = true;
        flashMode_ = kFlashText;
    } else {
        flashMode_ = kNoFlash;
    }
    return *this;
}

CLabel& CLabel::FlashBackground(int flash) {
    StopFlashing();
    if (flash) {
        flashPhase_ = 0;
        SetTimer(kFlashTimer, kFlashMilliseconds);
        flashTimerRunning_ = true;
        flashMode_ = kFlashBackground;
    }
    return *this;
}

CLabel& CLabel::SetLink(int link, int notify) {
    linkMode_ = link ? kLink : kNoLink;
    linkNotify_ = notify != 0;
    // This flag lets OnLButtonDown react at all. Turning the link off also clears a notify style
    // taken from the template.
    notifyStyle_ = link != 0;
    return *this;
}

CLabel& CLabel::SetLinkCursor(const QCursor& cursor) {
    linkCursor_ = cursor;
    if (Widget()) Widget()->setCursor(cursor);
    return *this;
}

CLabel& CLabel::SetText3D(int text3D, int direction) {
    text3D_ = text3D != 0;
    direction3D_ = direction;
    Redraw();
    return *this;
}

CLabel& CLabel::SetRotationAngle(int degrees, int rotate) {
    rotationDegrees_ = degrees;
    rotation_ = rotate != 0;
    Redraw();
    return *this;
}

CLabel& CLabel::SetHighlightColor(QColor colour) {
    highlightColour_ = colour;
    Redraw();
    return *this;
}

CLabel& CLabel::SetFontIndirect(const QFont& font) {
    font_ = font;
    Redraw();
    return *this;
}

CLabel& CLabel::SetMailLink(int link, int notify) {
    linkMode_ = link ? kMailLink : kNoLink;
    linkNotify_ = notify != 0;
    notifyStyle_ = link != 0;
    return *this;
}

CLabel& CLabel::SetLinkText(const QString& text) {
    linkText_ = text;
    return *this;
}

void CLabel::OnTimer(int id) {
    if (id != kFlashTimer) return;
    flashPhase_ = !flashPhase_;
    Redraw();
}

void CLabel::OnSysColorChange() {
    if (Widget()) systemBackground_ = Widget()->palette().color(QPalette::Button);
    Redraw();
}

bool CLabel::OnLButtonDown() {
    if (!notifyStyle_) return false;
    // Notifying the parent takes precedence over opening the link, and the press counts as handled
    // even with no link set. A mail link uses the label's own text as the address; linkText_
    // serves plain links.
    if (linkNotify_) {
        NotifyParent(kLabelLinkNotify);
    } else if (linkMode_ == kLink) {
        platform::OpenLink(linkText_.isEmpty() ? Text() : linkText_);
    } else if (linkMode_ == kMailLink) {
        platform::OpenLink(QStringLiteral("mailto:") + Text());
    }
    return true;
}

void CLabel::PaintGradient(QPainter& painter, const QRect& client) const {
    const int width = client.width();
    const int bands = std::min(width, 100);
    if (bands <= 0) return;
    // Colours run in 8.8 fixed point, as the label has always stepped them.
    const int start[3] = {backgroundColour_.red(), backgroundColour_.green(), backgroundColour_.blue()};
    const int end[3] = {gradientEnd_.red(), gradientEnd_.green(), gradientEnd_.blue()};
    int channel[3];
    int step[3];
    for (int i = 0; i < 3; ++i) {
        channel[i] = start[i] << 8;
        // Multiplying by 256 before the division keeps the fraction: red 0 to 200 in 100 bands
        // steps by 512, two levels a band, and the last band shows 198.
        step[i] = (end[i] - start[i]) * 256 / bands;
    }
    const int bandWidth = width / bands;
    int left = client.left();
    for (int band = 0; band < bands; ++band) {
        // The last band takes the rounding rest: at width 250, 99 bands advance by 2 each, and the
        // last starts at 198 and fills up to the edge.
        const int right = band == bands - 1 ? client.right() + 1 : left + bandWidth;
        const QColor colour(std::clamp(channel[0] >> 8, 0, 255), std::clamp(channel[1] >> 8, 0, 255),
                            std::clamp(channel[2] >> 8, 0, 255));
        painter.fillRect(QRect(QPoint(left, client.top()), QPoint(right, client.bottom())), colour);
        left = right;
        for (int i = 0; i < 3; ++i) channel[i] += step[i];
    }
}

int CLabel::TextFlags(const QString& text) const {
    int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    if (alignStyle_.contains("center")) flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    else if (alignStyle_.contains("right")) flags = Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap;
    else if (alignStyle_.contains("leftnowordwrap")) flags = Qt::AlignLeft | Qt::AlignTop;
    if (alignStyle_.contains("centerimage")) {
        // This style replaces the choice above: a single line is centred both ways, while text
        // with line breaks starts at the top.
        flags = text.contains("\r\n") ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignCenter | Qt::TextSingleLine;
    } else if (text.contains('\t')) {
        flags |= Qt::TextExpandTabs;
    }
    return flags;
}

void CLabel::Paint(QPainter& painter) {
    const QRect client = ClientRect();
    const QString text = Text();
    if (!transparent_) {
        if (gradient_) PaintGradient(painter, client);
        else painter.fillRect(client, backgroundBrush_.value_or(systemBackground_));
    }
    QColor textColour = textColour_;
    // The off phase hides the text in the brush colour; without a brush that is black, as it always was.
    if (flashMode_ == kFlashText && flashPhase_ == 0) textColour = backgroundBrush_.value_or(QColor(Qt::black));
    painter.setFont(font_);
    painter.setPen(textColour);
    if (rotation_) {
        painter.save();
        // Rotated text starts its baseline at the centre of the control, and the return below
        // leaves out alignment, wrapping and the 3D copy.
        painter.translate(client.width() / 2, client.height() / 2);
        painter.rotate(-rotationDegrees_);  // angles count anticlockwise
        painter.drawText(QPoint(0, 0), text);
        painter.restore();
        return;
    }
    const int flags = TextFlags(text);
    painter.drawText(client, flags, text);
    if (text3D_) {
        painter.setPen(highlightColour_);
        // The highlight copy goes over the text, one pixel down and right for a nonzero direction,
        // otherwise up and left.
        painter.drawText(client.translated(direction3D_ ? QPoint(1, 1) : QPoint(-1, -1)), flags, text);
    }
}
