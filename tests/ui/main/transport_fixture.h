// The main window with a raw backup of three short recordings open in its engine and listed in its record list,
// and the channels' objects made but not started: a test sets the play state by hand (rate, pause, the picture
// channel 0 showed) and reads what a command made of it. The tick is a fake one that only moves when the test
// moves it or a command waits; tests that play for real take it away first. The source dialog is a stand-in template with the recording list and the snapshot
// folder edit.
#pragma once

#include <QAbstractButton>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/card/card_dates.h"
#include "platform/qt/resources.h"
#include "tests/support/synthetic/synthetic_card.h"
#include "tests/ui/engine_state_access.h"
#include "tests/ui/main/main_window_fixture.h"

namespace transporttest {

// Wall-clock start of the first recording; the others follow two minutes apart.
inline constexpr int64_t kFirstStart = 1'709'634'030;

class TransportTest : public mainwindowtest::MainWindowTest {
protected:
    void SetUp() override {
        if (fakeTicks_) InstallManualTicks(1000);
        qttest::WriteFile(folder_.path() / "resources" / "dialogs" / "155.json", kSourceDialog);
        platform::SetResourceOverrideFolder(folder_.path() / "resources");
        platform::SetPrompts(&prompts_);
        Start({"-F"});
        OpenBackup(ThreeRecordings());
        ASSERT_TRUE(engine().CreateChannels());
        MainDlgTestAccess::Play(window()).isPlaying = 1;
    }
    void TearDown() override { platform::SetResourceOverrideFolder({}); }

    bool fakeTicks_ = true;  // false: the real clock, for tests that play for real

    CMainDlg& window() { return *window_; }
    engine::CQlpCtrl& engine() { return *window_->engine; }

    synthetic::CardRequest ThreeRecordings() const {
        synthetic::CardRequest request;
        for (int i = 0; i < 3; ++i) {
            synthetic::RecordingRequest recording;
            recording.start = kFirstStart + i * 120;
            recording.seconds = recordingSeconds_;
            request.recordings.push_back(recording);
        }
        return request;
    }

    // Writes the backup, opens it in the engine and lists one entry per index record.
    void OpenBackup(const synthetic::CardRequest& request) {
        const std::filesystem::path file = folder_.path() / "backup.sd";
        synthetic::WriteRawBackup(request, file);
        engine().OpenSource(file.string().c_str());
        std::vector<RecordListEntry> entries;
        for (engine::IndexRecord* record = engine().OpenIndex(); record != nullptr;
             record = engine().NextIndexRecord(record)) {
            RecordListEntry entry;
            entry.record = record;
            entry.startTime = int32_t(engine::LocalTimeFromDateBytes(record->startDate()));
            entry.endTime = int32_t(engine::LocalTimeFromDateBytes(record->endDate()));
            entries.push_back(entry);
        }
        mainwindowtest::ListRecordings(window().records, entries);
        ASSERT_EQ(window().records.size(), request.recordings.size());
    }

    // Channel 0 showed the picture of that time (the video thread's and the clock's view of it).
    void ShowPicture(int32_t time) {
        EngineStateAccess::SetShownPicture(engine(), 0, time);
        EngineStateAccess::SetPlayTime(engine(), 0, time);
    }
    int32_t RecordStart(int record) const { return window_->records[size_t(record)].startTime; }

    // Forgets the requests the commands raise, so that a test sees only the next command's.
    void ClearRequests() {
        EngineStateAccess::TakeSeek(engine());
        EngineStateAccess::TakePauseChange(engine());
    }
    bool SeekRaised() { return engine().SeekWaits(); }

    // The source dialog's recording list with a row for each recording, the first one checked.
    void ListRecordingsInSourceDialog() {
        platform::ListCtrl& list = window().diskDlg.recordingList;
        list.SetCheckBoxes(true);
        for (int row = 0; row < int(window().records.size()); ++row) list.InsertItem(row, QString::number(row));
        list.SetCheck(0, true);
    }
    // Only that row of the source dialog's list is checked and selected.
    void ExpectOnlyRowChecked(int checked) {
        platform::ListCtrl& list = window().diskDlg.recordingList;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            EXPECT_EQ(list.GetCheck(row), row == checked) << row;
            EXPECT_EQ(list.IsSelected(row), row == checked) << row;
        }
    }

    void Hold(int buttonId, bool down) {
        static_cast<QAbstractButton*>(window().Button(buttonId).Widget())->setDown(down);
    }

    static constexpr const char* kSourceDialog =
        R"({"title": "Playback", "size": [300, 200], "style": ["frameless"], "controls": [
             {"id": 1005, "kind": "list", "place": [5, 5, 200, 100]},
             {"id": 1566, "kind": "edit", "place": [5, 120, 200, 12]}]})";

    int recordingSeconds_ = 3;
    qttest::FakePrompts prompts_;
};

}  // namespace transporttest
