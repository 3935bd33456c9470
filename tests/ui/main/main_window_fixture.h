// A main window made on a fresh program folder with the time zone pinned; each test writes the Config.ini it
// needs before it starts the window. The window, its engine and their threads go before the test's fake tick
// source does, whatever the test installed it for.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "app/app_environment.h"
#include "tests/engine/clock/manual_ticks.h"
#include "tests/platform_qt/qt_test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "ui/main/main_dlg.h"

// The tests' one way into the main window's state groups, for a state that no command or owner call sets up or
// shows (a playback flag mid-way, a hold-off, a redraw stamp). Everything else goes through the window's commands
// and the calls its owner interfaces offer, as its panels and dialogs make them.
struct MainDlgTestAccess {
    static auto& Card(CMainDlg& window) { return window.card; }
    static auto& Play(CMainDlg& window) { return window.play; }
    static auto& Telemetry(CMainDlg& window) { return window.telemetry; }
    static auto& Sound(CMainDlg& window) { return window.sound; }
    static auto& Layout(CMainDlg& window) { return window.layout; }
    static auto& Skin(CMainDlg& window) { return window.skin; }
};

namespace mainwindowtest {

// Lists the recordings in the listing as one change, as the source dialog does.
inline void ListRecordings(RecordListing& listing, const std::vector<RecordListEntry>& entries) {
    RecordListing::Batch change(listing);
    listing.Clear();
    for (const RecordListEntry& entry : entries) listing.Add(entry);
}

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() {
        saved_ = ProgramFolder;
        ProgramFolder = AppEnvironment();
    }
    ~MainWindowTest() override {
        Close();
        ticks_.reset();
        platform::SetPrompts(nullptr);
        ProgramFolder = saved_;
    }

    // A tick that only moves when the test moves it or a command waits, from now until the window is gone.
    ManualTicks& InstallManualTicks(uint32_t start) { return ticks_.emplace(start); }

    void WriteConfig(const std::string& text) { std::ofstream(folder_ / "Config.ini", std::ios::binary) << text; }

    // Makes the window modeless, as the gallery does; the application runs it modally instead.
    CMainDlg& Start(const QStringList& arguments = {}) {
        window_ = std::make_unique<CMainDlg>();
        window_->arguments = arguments;
        EXPECT_TRUE(window_->Create());
        qttest::ProcessPending();
        return *window_;
    }

    // Closes the window as the program's end does; the next Start is the program's next start.
    void Close() {
        if (window_) window_->DestroyWindow();
        window_.reset();
    }

    testsupport::TempFolder folder_;
    testsupport::ScopedEnv home_{"VANTOR2_HOME", folder_.path().string()};
    testsupport::ScopedEnv tz_{"TZ", "JST-9"};
    std::optional<ManualTicks> ticks_;
    std::unique_ptr<CMainDlg> window_;
    AppEnvironment saved_;
};

}  // namespace mainwindowtest
