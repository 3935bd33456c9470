// The vehicle input/output panel (resource 1510): a small pop-up over the main window with one line of text and
// the engine speed in green over its background.
#pragma once

#include <QString>

#include "app/controls/vx_skin_button.h"
#include "app/controls/vx_skin_dialog.h"

class IOdlg : public CVxSkinDialog {
public:
    static constexpr int kTemplateId = 1510;
    static constexpr int kBackgroundBitmap = 1540;
    static constexpr int kButton = 1541;

    explicit IOdlg(platform::Window* parent);

    bool OnInitDialog() override;
    void OnPaint(QPainter& painter) override;

    // The engine speed as the panel shows it: at least four digits, rounded to whole revolutions.
    static QString EngineSpeedText(double revolutionsPerMinute);

    // Nothing in the player feeds these yet: the panel shows an empty line and 0000 RPM.
    QString textLine;
    double engineSpeed = 0.0;  // revolutions per minute

private:
    // Has no skin and no command of its own.
    CVxSkinButton button_;
};
