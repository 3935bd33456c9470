// The application object: the order of the program's start-up, the main window's modal run, and the one setting
// saved at exit.
#pragma once

class CMainDlg;

class CQeloPlayerApp {
public:
    // Sets up the languages, builds the main window and runs it modally; once it has ended, writes the language
    // chosen during the run as "Language_File" for the next start. Always false: the program ends afterwards.
    bool InitInstance();

    CMainDlg* m_pMainDlg = nullptr;  // the main window while it runs
};

// The one application object.
extern CQeloPlayerApp theApp;

// Qt's environment before the QApplication exists: the window is drawn unscaled, pixel for pixel, unless the
// user set QT_ENABLE_HIGHDPI_SCALING; under X11 (DISPLAY set, QT_QPA_PLATFORM not) Qt's X11 platform is chosen,
// since Wayland does not let a window place itself off the screen's edge as the full-screen state does.
void PrepareQtEnvironment();
