#include "platform/qt/web_engine_module.h"

#include <gtest/gtest.h>

#include <QtGlobal>
#include <dlfcn.h>
#include <fstream>
#include <string>

#include "qt_test_support.h"
#include "tests/support/temp_folder.h"

namespace {

// The file of a library this program has loaded already, which exports no module entry.
std::filesystem::path QtCoreFile() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&qVersion), &info) || !info.dli_fname) return {};
    return info.dli_fname;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// A module that cannot be loaded makes no views, which the map shows as its engine not starting; why is said once,
// however many views are asked for.
TEST(WebEngineModule, OneThatCannotBeLoadedMakesNoViewsAndSaysWhyOnce) {
    testsupport::TempFolder folder;
    std::ofstream(folder / "text.so") << "not a library\n";
    ASSERT_FALSE(QtCoreFile().empty());
    const struct {
        const char* name;
        std::filesystem::path module;
        const char* why;
    } cases[] = {
        {"missing", folder / "vantor2-web-engine.so", "cannot open shared object file"},
        {"not a library", folder / "text.so", "text.so"},
        {"a library without the entry", QtCoreFile(), platform::kWebEngineModuleEntry},
        // Never looked for on the library path, though a library of that name is loaded.
        {"a name without a folder", QtCoreFile().filename(), "is not a full path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::WebViewMaker maker = platform::WebEngineModuleMaker(c.module);
        QWidget parent;
        testing::internal::CaptureStderr();
        EXPECT_EQ(maker(&parent, {}), nullptr);
        EXPECT_EQ(maker(&parent, folder.path()), nullptr);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Occurrences(said, "The web engine did not load"), 1u) << said;
        EXPECT_NE(said.find(c.why), std::string::npos) << said;
    }
}

}  // namespace
