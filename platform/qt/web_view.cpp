/*
 * Keeps the process's one web view maker in a function's static variable, which starts empty, so
 * MakeWebView returns nullptr until a maker is set.
 */
#include "platform/qt/web_view.h"

namespace platform {

namespace {

WebViewMaker& CurrentMaker() {
    static WebViewMaker maker;
    return maker;
}

}  // namespace

void SetWebViewMaker(WebViewMaker maker) { CurrentMaker() = std::move(maker); }

std::unique_ptr<WebView> MakeWebView(QWidget* parent, const std::filesystem::path& dataFolder) {
    const WebViewMaker& maker = CurrentMaker();
    return maker ? maker(parent, dataFolder) : nullptr;
}

}  // namespace platform
