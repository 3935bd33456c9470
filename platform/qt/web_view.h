// A web page shown inside a window and driven by script: the route map's view. The program chooses how views
// are made once, before its windows exist; without a maker there are no views, as on a system without a web engine.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

namespace platform {

class WebView {
public:
    virtual ~WebView() = default;

    // Loads a page from a local file.
    virtual void Load(const std::filesystem::path& file) = 0;
    // True from the end of the first load on, whatever its outcome.
    virtual bool Ready() const = 0;
    // Runs script in the page without waiting for its result.
    virtual void RunScript(const QString& script) = 0;
    // The view's place in its parent's client area.
    virtual void SetBounds(const QRect& bounds) = 0;
    // Shows the page enlarged by factor (1: its natural size).
    virtual void SetZoomFactor(double factor) = 0;
    // Called on the window's thread when the view cannot show the page: the engine's page process did not start or
    // ended, or the page did not load. The view has hidden itself by then.
    virtual void OnFailure(std::function<void()> handler) = 0;
};

// Makes a view as a child of the parent widget; the data folder holds what the view keeps between runs (none when
// empty). Returns nullptr when no view can be made.
using WebViewMaker = std::function<std::unique_ptr<WebView>(QWidget* parent, const std::filesystem::path& dataFolder)>;

// Replaces the maker for the whole process; an empty maker makes no views.
void SetWebViewMaker(WebViewMaker maker);
std::unique_ptr<WebView> MakeWebView(QWidget* parent, const std::filesystem::path& dataFolder);

}  // namespace platform
