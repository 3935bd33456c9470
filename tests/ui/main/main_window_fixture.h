// A main window made on a fresh program folder with the time zone pinned; each test writes the Config.ini it
// needs before it starts the window.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/app_environment.h"
#include "tests/platform_qt/qt_test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "ui/main/main_dlg.h"

namespace mainwindowtest {

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() {
        saved_ = ProgramFolder;
        ProgramFolder = AppEnvironment();
    }
    ~MainWindowTest() override {
        if (window_) window_->DestroyWindow();
        window_.reset();
        platform::SetPrompts(nullptr);
        ProgramFolder = saved_;
    }

    void WriteConfig(const std::string& text) { std::ofstream(folder_ / "Config.ini", std::ios::binary) << text; }

    // Makes the window modeless, as the gallery does; the application runs it modally instead.
    CMainDlg& Start(const QStringList& arguments = {}) {
        window_ = std::make_unique<CMainDlg>();
        window_->arguments = arguments;
        EXPECT_TRUE(window_->Create());
        qttest::ProcessPending();
        return *window_;
    }

    testsupport::TempFolder folder_;
    testsupport::ScopedEnv home_{"VANTOR2_HOME", folder_.path().string()};
    testsupport::ScopedEnv tz_{"TZ", "JST-9"};
    std::unique_ptr<CMainDlg> window_;
    AppEnvironment saved_;
};

}  // namespace mainwindowtest
