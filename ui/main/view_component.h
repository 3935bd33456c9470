// The parts of the map window that size what it shows: the view component keeps the web view on the window's
// client area.
#pragma once

#include <QRect>

#include "platform/qt/web_view.h"

class ComponentBase {
public:
    virtual ~ComponentBase() = default;
};

// The bounds scaled by both factors in single precision, each size truncated toward zero; the corner stays.
QRect ScaledBounds(const QRect& bounds, float scale, float zoom);

class ViewComponent final : public ComponentBase {
public:
    // Gives the view an empty place until the window's next layout.
    explicit ViewComponent(platform::WebView& webView);

    // The window's client area: the view takes it, scaled.
    void SetBounds(const QRect& clientArea);

    platform::WebView& webView;
    QRect bounds;
    // The page's own size factors; the view always shows the page at its natural size. The web view's zoom is not
    // followed: its engine tells nobody when it changes.
    const float scale = 1.0f;
    const float zoom = 1.0f;

private:
    void ApplyBounds();
};
