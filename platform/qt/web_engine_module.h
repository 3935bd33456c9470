// The web engine pulls in some thirty libraries, whose loading would delay the player's first picture although the
// map makes its first web view only after it. So the player does not link the engine: it loads it from a module
// beside the program when the first view is made.
#pragma once

#include <QWidget>
#include <filesystem>

#include "platform/qt/web_view.h"

namespace platform {

// What the module exports under the name kWebEngineModuleEntry: makes a view as MakeWebView does, its pages drawn
// without OpenGL when drawInSoftware says so. The caller owns the view.
using WebEngineModuleEntry = WebView* (*)(QWidget* parent, const std::filesystem::path& dataFolder, bool drawInSoftware);
inline constexpr char kWebEngineModuleEntry[] = "vantor2_make_web_engine_view";

// Prepares the process for the engine, however it is linked. Call before the QApplication exists: the engine shares
// OpenGL contexts with the application, and a process running as root needs the engine's sandbox off, which is only
// allowed then.
void PrepareForWebEngine();

// Where the channel pictures are drawn without OpenGL, so are the pages: a page drawn through OpenGL has Qt compose
// the whole window around it through OpenGL for every picture.
bool PagesDrawInSoftware();

// A maker of views through the module file at the given absolute path, loaded on the maker's first call. When it
// cannot be loaded, the maker says why once on stderr and makes no views.
WebViewMaker WebEngineModuleMaker(const std::filesystem::path& module);

// Prepares the process for the engine and makes the module beside the program file the maker of every web view.
// Call before the QApplication exists.
void UseWebEngineModuleViews();

}  // namespace platform
