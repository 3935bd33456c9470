/*
 * Runs the whole application inside a temporary home folder and checks which language it leaves in
 * Config.ini, then checks separately how the Qt environment variables are prepared. A run goes
 * through Run, which queues a callback, enters InitInstance and gets control back once the
 * callback has closed the main window. The tests share the globals ProgramFolder and theApp, so
 * the fixture saves and restores the former around each test.
 */
#include "app/main/qelo_player_app.h"

#include <QTimer>
#include <fstream>
#include <iterator>

#include "app/app_environment.h"
#include "app/language_table.h"
#include "tests/platform_qt/qt_test_support.h"
#include "tests/support/config_ini.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "ui/main/main_dlg.h"

namespace {

using testsupport::ScopedEnv;

class ApplicationTest : public ::testing::Test {
protected:
    ApplicationTest() {
        saved_ = ProgramFolder;
        // Starts from default settings. The environment members below are already in place here,
        // as members are initialised before the constructor body runs.
        ProgramFolder = AppEnvironment();
        std::filesystem::create_directories(folder_ / "Language");
        std::ofstream(folder_ / "Language" / "de_DE.ini") << "[Language String]\n";
        testsupport::WriteConfigWithOtherLines(folder_ / "Config.ini", "Language_File=en_US\r\n");
    }
    ~ApplicationTest() override { ProgramFolder = saved_; }

    std::string Config() {
        // Binary mode keeps the \r\n line ends that the tests search for.
        std::ifstream in(folder_ / "Config.ini", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Runs the application; while its main window runs, `during` may change things, then the window is closed.
    bool Run(std::function<void()> during) {
        // Has to be queued before InitInstance, which does not return until the window is closed.
        // The callback fires once the event loop runs, when m_pMainDlg is set.
        QTimer::singleShot(0, [this, during] {
            mainWindowDuringRun_ = theApp.m_pMainDlg;
            if (during) during();
            theApp.m_pMainDlg->OnCloseButton();
        });
        return theApp.InitInstance();
    }

    // Declared before home_, whose initialiser reads its path.
    testsupport::TempFolder folder_;
    ScopedEnv home_{"VANTOR2_HOME", folder_.path().string()};
    ScopedEnv tz_{"TZ", "UTC0"};
    AppEnvironment saved_;
    CMainDlg* mainWindowDuringRun_ = nullptr;
};

TEST_F(ApplicationTest, WritesTheLanguageChosenDuringTheRunAsItsCodeAtExit) {
    const int german = FindLanguageRow("de_DE");
    ASSERT_GT(german, 0);
    // False is the expected result of a normal run, since the whole run takes place inside
    // InitInstance.
    EXPECT_FALSE(Run([german] { ProgramFolder.pendingLanguageIndex = german; }));
    EXPECT_NE(mainWindowDuringRun_, nullptr);
    EXPECT_EQ(theApp.m_pMainDlg, nullptr);
    EXPECT_EQ(ProgramFolder.languageIndex, german);
    EXPECT_NE(Config().find("Language_File=de_DE\r\n"), std::string::npos) << Config();
    // The old line must be replaced, not joined by a second one.
    EXPECT_EQ(Config().find("Language_File=en_US"), std::string::npos) << Config();
    EXPECT_TRUE(testsupport::KeepsOtherConfigLines(folder_ / "Config.ini"));

    // Nothing chosen: the language of this run is written all the same.
    testsupport::WriteConfigWithOtherLines(folder_ / "Config.ini");
    // Clears the choice left by the first run, which would otherwise carry over into this one.
    ProgramFolder = AppEnvironment();
    EXPECT_FALSE(Run(nullptr));
    EXPECT_NE(Config().find("Language_File=en_US\r\n"), std::string::npos) << Config();
    EXPECT_TRUE(testsupport::KeepsOtherConfigLines(folder_ / "Config.ini"));
}

TEST(QtEnvironment, DrawsUnscaledUnlessToldAndPrefersX11WhereThereIsADisplay) {
    struct Case {
        const char* scaling;  // null: not set
        const char* platform;
        const char* display;
        const char* wantScaling;
        const char* wantPlatform;
    };
    // In turn: defaults with a display, values already set that must be kept, and no display,
    // where the platform is left alone.
    const Case cases[] = {
        {nullptr, "", ":0", "0", "xcb"},
        {"1", "wayland", ":0", "1", "wayland"},
        {nullptr, "", "", "0", ""},
    };
    for (const Case& c : cases) {
        ScopedEnv scaling("QT_ENABLE_HIGHDPI_SCALING", c.scaling ? c.scaling : "");
        // A variable set to an empty string still counts as set, so it is removed for the case
        // that needs it missing.
        if (!c.scaling) unsetenv("QT_ENABLE_HIGHDPI_SCALING");
        ScopedEnv platform("QT_QPA_PLATFORM", c.platform);
        ScopedEnv display("DISPLAY", c.display);
        PrepareQtEnvironment();
        EXPECT_STREQ(std::getenv("QT_ENABLE_HIGHDPI_SCALING"), c.wantScaling) << c.display;
        EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), c.wantPlatform) << c.display;
    }
}

}  // namespace
