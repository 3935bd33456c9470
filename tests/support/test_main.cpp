// The main of every test program: tests run headless, silent and never touch a device node, however they are
// started (ctest, by hand or under a debugger).
#include <gtest/gtest.h>

#include <cstdlib>

// fontconfig keeps a cache for the life of the process, on an X server D-Bus keeps its connection, and the web
// engine of the map's tests keeps some of its own objects: all are left for the exit, which LeakSanitizer would
// report.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libQt6WebEngineCore.so\n";
}

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("VANTOR2_NO_DEVICES", "1", 1);
    setenv("VANTOR2_SOUND", "null", 1);
#if defined(VANTOR2_TSAN)
    // Qt's own event loop instead of GLib's, whose locks the thread sanitizer cannot see.
    setenv("QT_NO_GLIB", "1", 1);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
