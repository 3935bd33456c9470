// Web views drawn by Qt WebEngine. Only the program's map and its tests use them, so only they link the engine.
#pragma once

#include <QString>

namespace platform {

// Prepares the engine and makes it the maker of every web view (SetWebViewMaker). Call before the QApplication
// exists: the engine shares OpenGL contexts with the application, and a process running as root needs the
// engine's sandbox off, which is only allowed then.
void UseWebEngineViews();

// Loads a small page in a hidden view and runs the application's events until it loaded or the time is up: empty
// when the engine works here, else why it does not (its page never loaded, or its process ended).
QString WhyWebEngineFails(int timeoutMs);

}  // namespace platform
