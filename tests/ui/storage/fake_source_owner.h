// A stand-in for the main window as the source dialog sees it: a real engine for the index, the listing, and a
// note of what the dialog asked for.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/control/qlp_ctrl.h"
#include "ui/storage/source_dialog_owner.h"

namespace storagetest {

// Tests steer the dialog by setting the public fields that the getters return, and check it by
// reading the counters and vectors that its calls fill in. Nothing is reset between calls, so the
// counts run over the life of the object.
class FakeSourceOwner final : public SourceDialogOwner {
public:
    // The notice holds `this`, so the object has to stay at one address for as long as the listing
    // can report changes.
    FakeSourceOwner() {
        listing.SetChangeNotice([this] { noticedSizes.push_back(listing.size()); });
    }
    engine::SourceCalls* EngineCalls() override { return engine.get(); }
    RecordListing& Listing() override { return listing; }
    int TimeZoneSeconds() const override { return zoneSeconds; }
    int DstHours() const override { return dstHours; }
    const std::array<int32_t, 20>& DstRanges() const override { return dstRanges; }
    void SetCardRoot(const std::string& root) override { cardRoot = root; }
    void SetDiskNumber(int number) override { diskNumber = number; }
    void SetSourcePath(const std::string& path) override { sourcePath = path; }
    // The path is noted before openSource decides, so `opened` also holds the refused ones. Unless
    // a test replaces openSource, every path is refused.
    bool OpenSourcePath(std::string path) override {
        opened.push_back(path);
        return openSource(path);
    }
    void CloseSource() override { ++closes; }
    void StopPlayback() override { ++stops; }
    // The listing is not consulted: with an empty listing SelectRecord(5) is still true. A refused
    // number is kept in `selected` too.
    bool SelectRecord(int n) override {
        selected = n;
        return n >= 0;
    }
    // Unlike SelectRecord, this checks the listing's size. With three records, 2 is accepted while
    // 3 and -1 are refused, and all three numbers end up in `played`.
    bool OpenRecord(int n) override {
        played.push_back(n);
        return n >= 0 && static_cast<size_t>(n) < listing.size();
    }
    bool IsPlaying() const override { return playing; }
    bool IsPaused() const override { return paused; }
    void TogglePause() override { paused = !paused; }
    bool BackupRunning() const override { return backupRunning; }
    void SetBackupRunning(bool running) override { backupRunning = running; }
    bool FolderBackupRunning() const override { return folderBackupRunning; }
    void SetFolderBackupRunning(bool running) override { folderBackupRunning = running; }
    // The engine stopped, as the main window stops it.
    void StopAndReset() override {
        // `engine` is used here without a null test, so a test that empties it must not let the
        // dialog get this far.
        ++resets;
        engine->StopEngine();
    }
    std::pair<int64_t, int64_t> ClampMarkedRange() override { return markedRange; }
    std::string SourceCardRoot() const override { return cardRoot; }
    bool CardUnlocked() const override { return cardUnlocked; }
    bool NoAccounts() const override { return noAccounts; }
    uint32_t TelemetrySequence() const override { return pageSequence; }
    void LockCard() override { ++locks; }
    bool PlaybackUnlocked() const override { return unlocked; }
    void FollowListTime(int64_t time) override { followed.push_back(time); }
    void EnableCommands(bool readOnly) override { commandsReadOnly.push_back(readOnly); }
    void RedrawGsensorPanel() override { ++gsensorRedraws; }
    QIcon Icon() const override { return {}; }
    bool OpenFileButtonShown() override { return openFileButton; }
    int ChannelLayout() const override { return channelLayout; }

    std::unique_ptr<engine::CQlpCtrl> engine = std::make_unique<engine::CQlpCtrl>();
    RecordListing listing;
    std::vector<size_t> noticedSizes;  // the listing's size at each of its change notices
    int zoneSeconds = 0;
    int dstHours = 0;
    std::array<int32_t, 20> dstRanges{};
    std::string cardRoot;
    int diskNumber = -1;
    // A starting text that is not empty lets a test tell SetSourcePath("") from no call at all.
    std::string sourcePath = "unchanged";
    std::function<bool(const std::string&)> openSource = [](const std::string&) { return false; };
    std::vector<std::string> opened;
    std::vector<int> played;
    std::vector<int64_t> followed;
    std::vector<bool> commandsReadOnly;
    int closes = 0;
    int stops = 0;
    // Starts at -2 because -1 can be passed to SelectRecord; -2 then means that nothing was
    // selected yet.
    int selected = -2;
    int locks = 0;
    int gsensorRedraws = 0;
    bool playing = false;
    bool paused = false;
    // Atomic, so that a worker and the test's own thread can read and set the two backup flags
    // without a data race.
    std::atomic<bool> backupRunning{false};
    std::atomic<bool> folderBackupRunning{false};
    int resets = 0;
    std::pair<int64_t, int64_t> markedRange{0, 1};
    bool cardUnlocked = true;
    bool noAccounts = true;
    uint32_t pageSequence = 0;
    bool unlocked = true;
    bool openFileButton = false;
    int channelLayout = 2;
};

}  // namespace storagetest
