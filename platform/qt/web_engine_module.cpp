#include "platform/qt/web_engine_module.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <optional>
#include <unistd.h>

#include "platform/core/program_folder.h"
#include "platform/qt/qt_video_surface.h"

namespace platform {

namespace {

// The module's entry, or nullptr when the module cannot be loaded (said on stderr).
WebEngineModuleEntry LoadEntry(const std::filesystem::path& module) {
    // A name without a folder would have the loader search the library path for it.
    if (!module.is_absolute()) {
        std::fprintf(stderr, "The web engine did not load: its module \"%s\" is not a full path\n", module.c_str());
        return nullptr;
    }
    // Loaded once and kept: the engine's threads and objects live until the process ends.
    void* library = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "The web engine did not load: %s\n", dlerror());
        return nullptr;
    }
    auto entry = reinterpret_cast<WebEngineModuleEntry>(dlsym(library, kWebEngineModuleEntry));
    if (!entry) {
        std::fprintf(stderr, "The web engine did not load: %s\n", dlerror());
        dlclose(library);
    }
    return entry;
}

}  // namespace

void PrepareForWebEngine() {
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

bool PagesDrawInSoftware() { return CheapestDrawPath() == DrawPath::Raster; }

WebViewMaker WebEngineModuleMaker(const std::filesystem::path& module) {
    // Shared by the maker's copies, so that the module is tried once.
    auto entry = std::make_shared<std::optional<WebEngineModuleEntry>>();
    return [module, entry](QWidget* parent, const std::filesystem::path& dataFolder) -> std::unique_ptr<WebView> {
        if (!*entry) *entry = LoadEntry(module);
        return **entry ? std::unique_ptr<WebView>((**entry)(parent, dataFolder, PagesDrawInSoftware())) : nullptr;
    };
}

void UseWebEngineModuleViews() {
    PrepareForWebEngine();
    // Beside the program file itself, wherever VANTOR2_HOME points.
    SetWebViewMaker(WebEngineModuleMaker(ExecutablePath().parent_path() / VANTOR2_WEB_ENGINE_MODULE));
}

}  // namespace platform
