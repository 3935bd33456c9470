// The segment display of the speed and play-speed read-outs: each character is drawn as seven or fourteen
// segments, the lit ones in the segment colour over the unlit ones in the off colour.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "platform/qt/window.h"

class CDigiStatic : public platform::Window {
public:
    enum Style : unsigned {
        kStyleFourteenSegments = 0x02,  // otherwise seven
        kStyleKeepProportion = 0x08,    // characters keep their shape, centred; otherwise they fill the control
    };
    // Segment bits: a (top), b, c (right, top to bottom), d (bottom), e, f (left, bottom to top), g1 and g2 (the
    // middle bar's halves), and the fourteen-segment inner strokes h, i, j (top left, top middle, top right) and
    // k, l, m (bottom left, bottom middle, bottom right).
    enum Segment : uint16_t {
        kA = 1 << 0, kB = 1 << 1, kC = 1 << 2, kD = 1 << 3, kE = 1 << 4, kF = 1 << 5, kG1 = 1 << 6, kG2 = 1 << 7,
        kH = 1 << 8, kI = 1 << 9, kJ = 1 << 10, kK = 1 << 11, kL = 1 << 12, kM = 1 << 13,
    };

    void SetColor(QColor off, QColor on);
    // Shows digits, blanks, '-', and with fourteen segments also 'X' and '/'; any other character stays unlit.
    void SetText(const QString& text);
    const QString& GetText() const { return text_; }
    // The control draws no background of its own, so the window below shows between the segments.
    void SetTransparent(bool transparent);
    void ModifyDigiStyle(unsigned remove, unsigned add);

    // The segments lit for a character in the given style.
    static uint16_t SegmentsOf(QChar character, bool fourteenSegments);
    // Where the character at index lies in a client area of that size.
    QRectF CharacterCell(int index, QSize client) const;

    QWidget* CreateControlWidget(const platform::ControlTemplate& control, QWidget* parent) override;
    void Paint(QPainter& painter);

private:
    void DrawCharacter(QPainter& painter, const QRectF& cell, uint16_t lit) const;

    QString text_;
    QColor offColour_ = QColor(24, 16, 16);
    QColor onColour_ = QColor(0, 255, 0);
    unsigned style_ = 0;
    bool transparent_ = false;
};
