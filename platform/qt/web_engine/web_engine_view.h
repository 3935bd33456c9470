// Web views drawn by Qt WebEngine. The player loads them from a module of their own when the map makes its first
// view (web_engine_module.h); the map's tests and tools link them.
#pragma once

#include <QString>
#include <QWidget>
#include <filesystem>
#include <memory>

#include "platform/qt/web_view.h"

namespace platform {

// Makes a view as MakeWebView does. A view drawn in software has Qt Quick draw its pages without OpenGL; the first
// view made fixes that for the process.
std::unique_ptr<WebView> MakeWebEngineView(QWidget* parent, const std::filesystem::path& dataFolder, bool drawInSoftware);

// Prepares the process for the engine (PrepareForWebEngine) and makes the engine the maker of every web view. Call
// before the QApplication exists.
void UseWebEngineViews();

// Loads a small page in a hidden view and runs the application's events until it loaded or the time is up: empty
// when the engine works here, else why it does not (its page never loaded, or its process ended).
QString WhyWebEngineFails(int timeoutMs);

}  // namespace platform
