#include <iterator>

#include "app/app_environment.h"
#include "app/settings/settings_record.h"
#include "app/time_zones.h"
#include "platform/core/drives.h"
#include "platform/qt/user_prompts.h"
#include "ui/config/wifi_config_dlg.h"
#include "ui/main/main_dlg.h"
#include "ui/storage/core/volume_layout.h"
#include "ui/storage/format_dlg.h"

namespace {

template <size_t N>
void CopyText(const SettingsText<N>& from, std::array<char, N>& to) {
    std::copy(from.begin(), from.end(), to.begin());
}

}  // namespace

bool CMainDlg::OpenSourcePath(std::string path) {
    // A backup or export reads the open source to its end.
    if (path.empty() || diskDlg.CopyBusy()) return false;
    diskDlg.FillDriveLists(false);
    if (const platform::DriveVolume* volume = platform::VolumeOfRoot(diskDlg.disks, path))
        card.layoutIndex = LayoutIndexForVolume(volume->sizeBytes, card.layoutIndex);
    ShowOpenedDrive(path);
    card.sourcePath = path;
    SetCardRoot(path);
    card.dcimPath = path + "dcim/";
    const int zoneCode = LoadCardSettings();
    const bool opened = diskDlg.SetSourceDrive(path);
    if (opened) OpenCard(zoneCode);
    card.playbackUnlocked = card.cardUnlocked;
    if (!card.cardUnlocked && CheckPlaybackPassword()) card.playbackUnlocked = true;
    Invalidate();
    return opened;
}

void CMainDlg::ShowOpenedDrive(const std::string& path) {
    for (size_t i = 0; i < diskDlg.localDisks.size(); ++i) {
        if (diskDlg.localDisks[i].rootText != path) continue;
        diskDlg.OnRadioLocalDisk();
        diskDlg.ChooseDriveSource(CDiskDlg::kLocalDisk, static_cast<int>(i));
    }
    for (size_t i = 0; i < diskDlg.removableDrives.size(); ++i) {
        if (diskDlg.removableDrives[i].rootText != path) continue;
        diskDlg.OnRadioRemovableStorage();
        diskDlg.ChooseDriveSource(CDiskDlg::kRemovableCard, static_cast<int>(i));
    }
}

int CMainDlg::LoadCardSettings() {
    SettingsRecord settings(this);
    settings.LoadFromCard();
    for (int account = 0; account < 2; ++account) {
        CopyText(settings.userName[account], card.accountNames[account]);
        CopyText(settings.password[account], card.accountPasswords[account]);
    }
    card.playbackUnlocked = false;
    card.dstHours = settings.dst;
    card.timeZoneSeconds = TimeZoneTable[StartupTimeZoneIndex(settings.timeZone)].seconds;
    for (int range = 0; range < kDstRangeCount; ++range) {
        card.dstTable[2 * range] = settings.dstRanges[range].from;
        card.dstTable[2 * range + 1] = settings.dstRanges[range].to;
    }
    // Row 0 is a record that kept its reset values (its settings could not be reached): its offset was never set
    // and would read as UTC-12, so the local zone it stands for counts instead.
    return settings.timeZone == 0 ? card.timeZoneSeconds + kTimeZoneValueBias : settings.timeZoneValue;
}

void CMainDlg::OpenCard(int zoneCode) {
    if (engine) engine->OpenAndList(("vtr2://" + std::to_string(card.diskNumber)).c_str(), card.layoutIndex);
    diskDlg.BuildTripList(0);
    diskDlg.ShowVolumeLabel();
    // The list was built with the zone of the record's zone row; its own offset is what counts from here on.
    card.timeZoneSeconds = zoneCode - kTimeZoneValueBias;
    browser.MarkRecordedDays();
    ShowDayRecords(browser.browserDay);
    if (calendarPanel.IsCreated()) {
        calendarPanel.browser.MarkRecordedDays();
        calendarPanel.browser.ShowDayRecords(browser.browserDay);
    }
}

bool CMainDlg::SelectRecord(int n) {
    if (n < 0 || n >= static_cast<int>(records.size())) {
        play.currentRecord = play.selectedRecord = n;
        return false;
    }
    if (n == play.currentRecord && n == play.selectedRecord) return false;
    const RecordListEntry& entry = records[static_cast<size_t>(n)];
    positionSlider.SetRange(entry.startTime, entry.endTime);
    markBar.SetRange(entry.startTime, entry.endTime);
    markBar.SetThumbPos(0, entry.startTime);
    markBar.SetThumbPos(1, entry.endTime);
    const int64_t shift = int64_t{card.timeZoneSeconds} + int64_t{card.dstHours} * 3600;
    diskDlg.SelectRow(n, markBar.thumbValue[0] + shift, markBar.thumbValue[1] + shift);
    play.holdOffUntil = platform::TickCount() + 500;
    const int64_t shownStart = entry.startTime + shift;
    SelectTime(shownStart);
    if (calendarPanel.IsCreated()) calendarPanel.browser.SelectTime(shownStart);
    play.browserRefresh = {true, true};
    // The row of the recording being played alone, so that the list shows which one it is.
    recordList.SelectOnly(n);
    recordList.EnsureVisible(n);
    play.currentRecord = play.selectedRecord = n;
    gsensorStrip.SetRange(entry.startTime, int64_t{entry.endTime} - entry.startTime);
    if (gsensorPanel.IsCreated()) gsensorPanel.Invalidate();
    return true;
}

bool CMainDlg::OpenRecord(int n) {
    StopPlayback();
    platform::SleepMs(10);
    if (n < 0 || n >= static_cast<int>(records.size())) return false;
    const RecordListEntry entry = records[static_cast<size_t>(n)];
    if (engine) engine->Seek(play.pendingSeekTime != 0 ? play.pendingSeekTime : entry.startTime);
    play.pendingSeekTime = 0;
    SelectRecord(n);
    const bool ok = StartRecordPlayback(entry.record, entry.startBlock, entry.endTime);
    if (ok) {
        mapWindow.ResetRoute();
    } else {
        StopPlayback();
    }
    if (play.mapReplayMode) ToggleListAndMap();
    return ok;
}

bool CMainDlg::StartRecordPlayback(engine::IndexRecord* record, int32_t startBlock, int32_t endTime) {
    if (!engine) return false;
    if (!record) record = engine->OpenIndex();
    diskDlg.progressBar.SetPos(0);
    mapWindow.ResetRoute();
    if (!card.playbackUnlocked) {
        if (!CheckPlaybackPassword()) {
            PlaceClosePanel();
            return false;
        }
        card.playbackUnlocked = true;
    }
    PlaceClosePanel();
    engine->SetTimeZone(card.timeZoneSeconds);
    if (!engine->StartPlayback(record, startBlock, endTime)) return false;
    // The channels exist from here on; the presence check lays them out again only when their count changes.
    engine->SetKeepProportion(layout.displayInProportion);
    play.holdOffUntil = platform::TickCount() + 200;
    mapWindow.DockMapWindow();
    mapWindow.Show(true);
    if (!mapWindow.WebViewStarted()) SetTimer(kMapStartTimerId, kMapStartLatestMs);
    if (gsensorPanel.IsCreated()) gsensorPanel.Invalidate();
    for (CPanelDlg& channelWindow : channelWindows) channelWindow.Show(true);
    play.isPlaying = true;
    layout.presenceDelay.store(true);
    ChannelPresenceThread();
    return true;
}

void CMainDlg::SetCardRoot(const std::string& root) {
    card.cardRoot = root;
    card.cardVolume = platform::VolumeOf(root);
}

void CMainDlg::CloseSource() {
    diskDlg.ClearRecordList();
    markBar.SetRange(0, 1);
    if (engine) engine->OpenSource(nullptr);
    SetCardRoot({});
    card.diskNumber = -1;
    diskDlg.removableDriveCombo.SetCurSel(-1);
    diskDlg.localDiskCombo.SetCurSel(-1);
    diskDlg.Item(CDiskDlg::kBackupFileEdit).SetText({});
}

bool CMainDlg::OnDeviceChange(uint32_t event, uintptr_t data) {
    if (event == platform::kDevNodesChanged && data == 0) return false;
    const std::string localDisk = diskDlg.LocalDiskText();
    platform::SleepMs(100);
    if (card.wifiDlg) card.wifiDlg->OnDeviceChange(event);
    if (event == platform::kDeviceArrival) {
        // While the format tool is open nothing is opened: its card is being rewritten.
        if (card.diskNumber != -1 || card.formatDlg) return false;
        const bool autoPlay = ReadConfigInt("Config", "AutoPlay", 1) == 1;
        if (autoPlay && localDisk.empty() && diskDlg.sourceKind == CDiskDlg::kRemovableCard && !PlayArrivedCard())
            return false;
    } else if (event == platform::kDeviceRemoveComplete) {
        const std::string gone = DriveRootText(card.knownDrives, RemovableRoots());
        if (!gone.empty() && gone == card.autoOpenedDrive) {
            card.diskNumber = -1;
            card.autoOpenedDrive.clear();
        }
    }
    // The tool only learns of the disk here; what it formats stays the disk it fixed when formatting started.
    if (card.formatDlg) card.formatDlg->SetOwnerDiskNumber(card.diskNumber);
    return true;
}

bool CMainDlg::PlayArrivedCard() {
    card.diskNumber = -1;
    diskDlg.FillDriveLists(false);
    // Each open refills the lists; the scan goes through them as they were when it began.
    const std::vector<platform::DriveEntry> drives = diskDlg.removableDrives;
    std::string openedDrive;
    for (size_t i = 0; i < drives.size(); ++i) {
        const std::string& drive = drives[i].rootText;
        diskDlg.ChooseDriveSource(CDiskDlg::kRemovableCard, static_cast<int>(i));
        // An unlock belongs to the card it was typed for: a card found here asks for its own accounts.
        card.cardUnlocked = false;
        if (OpenSourcePath(drive)) openedDrive = drive;
        if (!card.cardUnlocked) {
            // Remembered all the same, so that pulling this card lets the next one open.
            RememberAutoOpenedDrive(drive);
            return false;
        }
        platform::SleepMs(20);
        if (records.empty()) continue;
        SelectRecord(0);
        diskDlg.Show(false);
        play.currentRecord = 0;
        RememberAutoOpenedDrive(drive);
        diskDlg.HideChannelControls();
        diskDlg.ShowMode(1);
        platform::SleepMs(20);
        diskDlg.Show(true);
        return true;
    }
    // A card without recordings stays open: remembered too, or its disk would keep every later card from opening.
    if (!openedDrive.empty()) RememberAutoOpenedDrive(openedDrive);
    return true;
}

void CMainDlg::RememberAutoOpenedDrive(const std::string& drive) {
    card.knownDrives = RemovableRoots();
    card.autoOpenedDrive = drive;
}

std::set<std::string> CMainDlg::RemovableRoots() const {
    std::set<std::string> roots;
    for (const platform::DriveEntry& entry : platform::ListDrives(diskDlg.ReadDisks(), false).removable)
        roots.insert(entry.rootText);
    return roots;
}

std::string CMainDlg::DriveRootText(const std::set<std::string>& known, const std::set<std::string>& now) {
    for (auto root = known.rbegin(); root != known.rend(); ++root) {
        if (!now.contains(*root)) return *root;
    }
    return {};
}

void CMainDlg::OnFormat() {
    if (play.isPlaying) StopPlayback();
    if (card.formatToolOpen) return;
    card.formatToolOpen = true;
    CloseSource();
    diskDlg.Show(false);
    CFormatDlg tool(this, *this);
    card.formatDlg = &tool;
    tool.DoModal();
    card.formatDlg = nullptr;
    SetCardRoot({});  // the tool may have named the card it formatted
    card.formatToolOpen = false;
}

void CMainDlg::ShowMessage(const std::string& text) {
    platform::ShowMessageBox(Widget(), QString::fromStdString(text), {}, platform::mb::kOk);
}
