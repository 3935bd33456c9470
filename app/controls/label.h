// The static text of the settings pages and storage dialogs: its own colours (plain or a horizontal gradient),
// font, 3D text, flashing and link behaviour. Every setter returns the label so that calls chain.
#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QFrame>
#include <QString>
#include <optional>

#include "platform/qt/window.h"

// Declares a text control in two halves. CLabel is the platform::Window that holds the text's
// look, the link settings and the flashing state; LabelWidget is the QFrame on the Qt side, which
// takes paint, mouse press and change events and keeps a pointer back to its label. The setters
// return the label itself, so one statement can configure it.
class CLabel;

class LabelWidget final : public QFrame {
public:
    LabelWidget(CLabel* owner, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A plain pointer that owns nothing: the label has to outlive any event the widget still
    // receives.
    CLabel* owner_;
};

class CLabel : public platform::Window {
public:
    enum LinkMode { kNoLink = 0, kLink = 1, kMailLink = 2 };
    enum FlashMode { kNoFlash = 0, kFlashText = 1, kFlashBackground = 2 };
    static constexpr int kFlashTimer = 1;
    static constexpr int kFlashMilliseconds = 500;

    CLabel();
    ~CLabel() override;

    // With the defaults, an invalid end colour and gradient 0, the call describes a single plain
    // colour.
    CLabel& SetBkColor(QColor colour, QColor gradientEnd = QColor(), int gradient = 0);
    CLabel& SetTextColor(QColor colour);
    CLabel& SetText(const QString& text);
    CLabel& SetFontBold(int bold);
    CLabel& SetFontName(const QString& face, int characterSet = 0);
    CLabel& SetFontUnderline(int underline);
    CLabel& SetFontItalic(int italic);
    CLabel& SetFontSize(int points);
    CLabel& SetSunken(int sunken);
    CLabel& SetBorder(int border);
    CLabel& SetTransparent(int transparent);
    CLabel& FlashText(int flash);
    CLabel& FlashBackground(int flash);
    CLabel& SetLink(int link, int notify);
    CLabel& SetLinkCursor(const QCursor& cursor);
    CLabel& SetText3D(int text3D, int direction);
    CLabel& SetRotationAngle(int degrees, int rotate);
    CLabel& SetHighlightColor(QColor colour);
    CLabel& SetFontIndirect(const QFont& font);
    CLabel& SetMailLink(int link, int notify);
    CLabel& SetLinkText(const QString& text);

    // Returns a reference into the label, so a caller that needs the present font after a later
    // setter call has to copy it.
    const QFont& Font() const { return font_; }
    int FlashPhase() const { return flashPhase_; }
    // The result can be empty, so test it before reading the colour.
    std::optional<QColor> BackgroundBrush() const { return backgroundBrush_; }

    QWidget* CreateControlWidget(const platform::ControlTemplate& control, QWidget* parent) override;
    void OnTimer(int id) override;
    void Paint(QPainter& painter);
    // True when the click was the label's (a link); false lets it through to the window below.
    bool OnLButtonDown();
    void OnSysColorChange();

private:
    void Redraw();
    void StopFlashing();
    void PaintGradient(QPainter& painter, const QRect& client) const;
    int TextFlags(const QString& text) const;

    // A default QColor is invalid, unlike the white given to the highlight colour below, so this
    // one needs a value before it is painted with.
    QColor textColour_;
    QColor highlightColour_ = Qt::white;
    QColor systemBackground_;
    std::optional<QColor> backgroundBrush_;
    QFont font_;
    int flashPhase_ = 0;
    bool flashTimerRunning_ = false;
    // Holds a LinkMode value as an int.
    int linkMode_ = kNoLink;
    bool transparent_ = false;
    bool text3D_ = false;
    bool linkNotify_ = false;
    bool rotation_ = false;
    int rotationDegrees_ = 0;
    // Holds a FlashMode value; whether the timer runs is kept apart in flashTimerRunning_.
    int flashMode_ = kNoFlash;
    std::optional<QCursor> linkCursor_;
    int direction3D_ = 0;
    bool gradient_ = false;
    QColor gradientEnd_;
    QColor backgroundColour_;
    QString linkText_;
    bool notifyStyle_ = false;  // a label without it lets clicks through
    QStringList alignStyle_;
};
