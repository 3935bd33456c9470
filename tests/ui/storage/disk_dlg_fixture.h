// A source dialog on a fake owner, made on a fresh program folder in UTC, with the user's answers given by the
// test and backup files written from synthetic recordings.
#pragma once

#include <gtest/gtest.h>

#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/app_environment.h"
#include "engine/card/card_geometry.h"
#include "platform/core/threads.h"
#include "tests/platform_qt/qt_test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/synthetic/synthetic_card.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/storage/fake_source_owner.h"
#include "ui/storage/disk_dlg.h"

namespace storagetest {

// The user's answers: a file or folder to pick, and every message box kept.
class AnsweringPrompts final : public platform::UserPrompts {
public:
    int MessageBox(QWidget*, const QString& text, const QString&, unsigned flags) override {
        messages.push_back({text, flags});
        return answer;
    }
    std::optional<std::filesystem::path> PickOpenFile(QWidget*, const QString&, const QString& filter) override {
        lastFilter = filter;
        return file;
    }
    std::optional<std::filesystem::path> PickFolder(QWidget*, const QString&) override { return folder; }
    bool OpenUrl(const QString&) override { return false; }

    struct Message {
        QString text;
        unsigned flags;
    };
    std::vector<Message> messages;
    int answer = platform::kIdOk;  // to every box
    std::optional<std::filesystem::path> file;
    std::optional<std::filesystem::path> folder;
    QString lastFilter;
};

// Sleeps that take no time.
class InstantTicks final : public platform::TickSource {
public:
    uint32_t Now() override { return now; }
    void Sleep(uint32_t ms) override { now += ms; }
    uint32_t now = 1000;

private:
    platform::TickSourceInstallation installation_{*this};
};

// Recording times of the tests: 2023-05-01 10:00:00 UTC and later.
inline constexpr int64_t kMay1At10 = 1'682'935'200;

inline synthetic::RecordingRequest Recording(int64_t start, std::vector<synthetic::EventMark> events = {},
                                             int seconds = 3) {
    synthetic::RecordingRequest recording;
    recording.start = start;
    recording.seconds = seconds;
    recording.events = std::move(events);
    return recording;
}

// An event that does not keep its block: its type is the event code's source (8 alarm gives code 6).
inline synthetic::EventMark Event(uint16_t type) { return {0, type, false}; }

class DiskDlgTest : public ::testing::Test {
protected:
    DiskDlgTest() {
        saved_ = ProgramFolder;
        ProgramFolder = AppEnvironment();
        platform::SetPrompts(&prompts_);
        engine::HeaderModeFlag.store(0);
    }
    ~DiskDlgTest() override {
        dialog_.DestroyWindow();
        platform::SetPrompts(nullptr);
        engine::HeaderModeFlag.store(0);
        ProgramFolder = saved_;
    }

    void WriteConfig(const std::string& text) { std::ofstream(folder_.path() / "Config.ini", std::ios::binary) << text; }

    CDiskDlg& Start() {
        EXPECT_TRUE(dialog_.Create());
        qttest::ProcessPending();
        return dialog_;
    }

    // A ".sd" file of these recordings.
    std::string WriteBackup(std::vector<synthetic::RecordingRequest> recordings, uint8_t modeFlag = 0) {
        synthetic::CardRequest request;
        request.pagesPerBlock = 2;
        request.modeFlag = modeFlag;
        request.recordings = std::move(recordings);
        const std::string path = (folder_.path() / ("backup" + std::to_string(++backups_) + ".sd")).string();
        written_ = synthetic::WriteRawBackup(request, path);
        return path;
    }

    // Where recording i of the last backup file written ends, as its index says.
    int64_t RecordingEnd(size_t i) const { return written_.recordings.at(i).endSeconds; }

    QTreeWidget* ListWidget() { return qobject_cast<QTreeWidget*>(dialog_.recordingList.Widget()); }

    // The rows' check marks and selection, as "c" (checked), "s" (selected), "cs", "-".
    std::vector<std::string> Marks() {
        std::vector<std::string> marks;
        for (int row = 0; row < dialog_.recordingList.GetItemCount(); ++row) {
            std::string mark;
            if (dialog_.recordingList.GetCheck(row)) mark += 'c';
            if (dialog_.recordingList.IsSelected(row)) mark += 's';
            marks.push_back(mark.empty() ? "-" : mark);
        }
        return marks;
    }

    testsupport::TempFolder folder_;
    testsupport::ScopedEnv home_{"VANTOR2_HOME", folder_.path().string()};
    testsupport::ScopedEnv tz_{"TZ", "UTC0"};
    AnsweringPrompts prompts_;
    FakeSourceOwner owner_;
    CDiskDlg dialog_{nullptr, owner_};
    AppEnvironment saved_;
    int backups_ = 0;
    synthetic::SyntheticCard written_;
};

}  // namespace storagetest
