/*
 * Runs the program from the loading of the languages to the saving of the chosen one, and prepares
 * the variables Qt starts with.
 */
#include "app/main/qelo_player_app.h"

#include <cstdlib>

#include "app/app_environment.h"
#include "app/language_table.h"
#include "ui/config/net3g_file.h"
#include "ui/main/main_dlg.h"

CQeloPlayerApp theApp;

bool CQeloPlayerApp::InitInstance() {
    LoadLanguageFiles();
    SetNet3GFileWriter(&SaveNet3GFile);
    {
        CMainDlg mainDlg;
        m_pMainDlg = &mainDlg;
        mainDlg.DoModal();
        // The pending choice becomes the current language only here, after the window has closed.
        ProgramFolder.languageIndex = ProgramFolder.pendingLanguageIndex;
        WriteConfigString("Language_File", LanguageTable[ProgramFolder.languageIndex].code);
    }
    m_pMainDlg = nullptr;
    return false;
}

void PrepareQtEnvironment() {
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 0);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    // An empty QT_QPA_PLATFORM counts as unset, so setenv must be allowed to overwrite it.
    if ((!platform || !*platform) && display && *display) setenv("QT_QPA_PLATFORM", "xcb", 1);
}
