/*
 * Passes the window's client area on to the web view, scaled on the way.
 */
#include "ui/main/view_component.h"

QRect ScaledBounds(const QRect& bounds, float scale, float zoom) {
    // A width of 101 at a combined factor of 0.5 gives 50.5 and becomes 50.
    const auto scaled = [&](int size) { return static_cast<int>(static_cast<float>(size) * scale * zoom); };
    return QRect(bounds.x(), bounds.y(), scaled(bounds.width()), scaled(bounds.height()));
}

ViewComponent::ViewComponent(platform::WebView& view) : webView(view) { ApplyBounds(); }

void ViewComponent::SetBounds(const QRect& clientArea) {
    bounds = clientArea;
    ApplyBounds();
}

void ViewComponent::ApplyBounds() { webView.SetBounds(ScaledBounds(bounds, scale, zoom)); }
