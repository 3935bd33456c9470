// The one name the module exports: the player finds its views through it.
#include <type_traits>

#include "platform/qt/web_engine/web_engine_view.h"
#include "platform/qt/web_engine_module.h"

extern "C" __attribute__((visibility("default"))) platform::WebView* vantor2_make_web_engine_view(
    QWidget* parent, const std::filesystem::path& dataFolder, bool drawInSoftware) {
    return platform::MakeWebEngineView(parent, dataFolder, drawInSoftware).release();
}

static_assert(std::is_same_v<decltype(&vantor2_make_web_engine_view), platform::WebEngineModuleEntry>);
