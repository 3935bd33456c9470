// The compass panel (resource 108): a needle turned by the heading over a dial, with the position below it. The
// heading and the position are the map window's current fix.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QString>
#include <array>

#include "app/controls/vx_skin_button.h"
#include "app/controls/vx_skin_dialog.h"

class CEdgeBrowserAppDlg;

// A latitude or longitude as the panel prints it: the number without its sign, at least 9 characters with six
// decimals, then the hemisphere letter (positive for 0 and above).
QString CompassPositionText(double degrees, char positive, char negative);

class CompassPanel : public CVxSkinDialog {
public:
    static constexpr int kTemplateId = 108;
    static constexpr int kCloseButton = 1029;
    CompassPanel(platform::Window* parent, const CEdgeBrowserAppDlg& fixSource);

    bool OnInitDialog() override;
    void OnPaint(QPainter& painter) override;
    // Shows a hidden panel and hides a shown one, by the panel's own record of its state.
    void Toggle(int unused = 0);
    void OnClose();
    // The window manager's close (and Escape) hide the panel as its Close button does, so that the next Compass
    // click shows it again.
    void OnCancel() override { OnClose(); }
    // The needle turned by the heading, and the latitude and longitude below the dial.
    void DrawNeedle(QPainter& painter);

    int shownState = 5;  // 5 shown, 0 hidden
    QPoint needleCentre{113, 117};
    QPoint latitudeTextPos{13, 250};
    QPoint longitudeTextPos{112, 250};

private:
    void DrawPosition(QPainter& painter);

    const CEdgeBrowserAppDlg& fixSource_;
    QImage needle_;  // black pixels are keyed out
    std::array<CVxSkinButton, 3> buttons_;
};
