// Stand-ins for the main window as its panels see it: each call is noted, and what a panel reads back is a field
// the test sets.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/vx_skin_sld_button.h"
#include "ui/main/browser_owner.h"
#include "ui/main/control_bar_owner.h"
#include "ui/main/tool_panel_owner.h"

namespace paneltest {

// Counts the calls of each name.
class CallLog {
public:
    // The first call of a name creates its entry at zero and raises it to one, so no name needs
    // registering beforehand.
    void Note(const std::string& call) { ++counts_[call]; }
    // Looks the name up without adding it, so asking about a call leaves the log unchanged. The
    // text must match the noted one exactly: a misspelt name reads as 0, which a test expecting no
    // calls would accept.
    int Count(const std::string& call) const {
        const auto found = counts_.find(call);
        return found == counts_.end() ? 0 : found->second;
    }
    // Sums the noted calls only. Methods that record into a field or list instead, such as
    // SetViewMode or the slider calls, add nothing here.
    int Total() const {
        int total = 0;
        for (const auto& [call, count] : counts_) total += count;
        return total;
    }

private:
    std::map<std::string, int> counts_;
};

// Records in three ways: plain commands are counted in the log, calls whose order or repetition
// matters go into a list, and settings keep their last value in a field. Apart from the volume
// level, a command changes nothing the panel reads back.
class FakeControlBarOwner final : public ControlBarOwner {
public:
    void OnPrevFile() override { calls.Note("OnPrevFile"); }
    void OnPrevFrame() override { calls.Note("OnPrevFrame"); }
    void OnBackwardPlay() override { calls.Note("OnBackwardPlay"); }
    void TogglePause() override { calls.Note("TogglePause"); }
    void StopPlayback() override { calls.Note("StopPlayback"); }
    void OnPlay() override { calls.Note("OnPlay"); }
    void OnNextFrame() override { calls.Note("OnNextFrame"); }
    void OnNextFile() override { calls.Note("OnNextFile"); }
    // Changes only when the test sets the field: OnPlay, TogglePause and StopPlayback are counted
    // but leave it as it is.
    bool IsPlaying() const override { return playing; }
    // Takes the index within the speed table, as the main window does.
    int SetPlaySpeed(int index) override {
        calls.Note("SetPlaySpeed");
        // The panel gets back an index from 0 to 6: 9 returns 6 and -1 returns 0. The index asked
        // for is not kept, only the call is counted.
        return std::clamp(index, 0, 6);
    }
    void SetViewMode(int mode) override { viewModes.push_back(mode); }
    void BackUpPlayingRecording() override { calls.Note("BackUpPlayingRecording"); }

    void TakeMarkRange(CVxSkinSldButton2& panelMarkBar) override {
        calls.Note("TakeMarkRange");
        // Copies both thumb values at the moment of the call, so moving the bar afterwards does
        // not alter what the test compares.
        takenMarks = panelMarkBar.thumbValue;
    }
    struct SliderCall {
        std::string kind;
        int sliderId;
        int value;
        // Lets a test compare a whole list of calls at once, with kind, slider id, value and order
        // all having to match.
        bool operator==(const SliderCall&) const = default;
    };
    // Press, drag and release share one list, so their order relative to each other stays visible.
    intptr_t OnSliderPress(int sliderId, int value) override { return Slider("press", sliderId, value); }
    intptr_t OnSliderDrag(int sliderId, int value) override { return Slider("drag", sliderId, value); }
    intptr_t OnSliderRelease(int sliderId, int value) override { return Slider("release", sliderId, value); }
    SliderRange PositionRange() const override { return positionRange; }
    void ShowControlBarSliders(bool show) override { controlBarSlidersShown = show; }

    int VolumeLevel() const override { return volumeLevel; }
    // Writes the field that VolumeLevel returns, so the panel reads its own change back. The level
    // is stored without a range check.
    void SetVolumeLevel(int level) override { volumeLevel = level; }
    void ApplyVolume(int32_t hundredthsDb) override { appliedVolume = hundredthsDb; }
    void DrawVolumeBar() override { calls.Note("DrawVolumeBar"); }
    void SetVolumePercent(int percent) override { volumePercent = percent; }
    void OnVolumeDown() override { calls.Note("OnVolumeDown"); }
    void OnVolumeUp() override { calls.Note("OnVolumeUp"); }
    void EnableVolumeControls(bool enable) override { volumeControlsEnabled = enable; }
    void MoveVolumeSlider(int position) override { volumeSliderPosition = position; }

    void SetPanelSide(bool left) override { panelSide = left; }
    void OnFullScreen() override { calls.Note("OnFullScreen"); }
    void ToggleVersionPanel() override { calls.Note("ToggleVersionPanel"); }
    // The point is dropped; a test can tell that a drag was asked for, but not where.
    void DragWindow(QPoint) override { calls.Note("DragWindow"); }
    void PlaceClosePanel() override { calls.Note("PlaceClosePanel"); }

    CallLog calls;
    bool playing = false;
    std::vector<int> viewModes;
    // Empty until the first call, here and in the other optional fields, which tells "never
    // called" from a call that passed zero or false.
    std::optional<std::array<int, 2>> takenMarks;
    std::vector<SliderCall> sliderCalls;
    SliderRange positionRange{0, 100};
    std::optional<bool> controlBarSlidersShown;
    int volumeLevel = kMaxVolumeLevel;
    std::optional<int32_t> appliedVolume;
    std::optional<int> volumePercent;
    bool volumeControlsEnabled = true;
    std::optional<int> volumeSliderPosition;
    std::optional<bool> panelSide;

private:
    intptr_t Slider(const char* kind, int sliderId, int value) {
        sliderCalls.push_back({kind, sliderId, value});
        // The result is 0 for each kind of slider call, whatever the id or value.
        return 0;
    }
};

class FakeToolPanelOwner final : public ToolPanelOwner {
public:
    void OnBackupButton() override { calls.Note("OnBackupButton"); }
    void OnPlaybackButton() override { calls.Note("OnPlaybackButton"); }
    void OnConfiguration() override { calls.Note("OnConfiguration"); }
    void OnFormat() override { calls.Note("OnFormat"); }
    void OnSnapShot() override { calls.Note("OnSnapShot"); }
    void OnCalendarButton() override { calls.Note("OnCalendarButton"); }
    void OnGsensorButton() override { calls.Note("OnGsensorButton"); }
    void OnCompassButton() override { calls.Note("OnCompassButton"); }
    void OnMapKeyImport() override { calls.Note("OnMapKeyImport"); }
    void PlaceClosePanel() override { calls.Note("PlaceClosePanel"); }

    CallLog calls;
};

class FakeWindowButtonsOwner final : public WindowButtonsOwner {
public:
    void OnCloseButton() override { calls.Note("OnCloseButton"); }
    void OnFullScreen() override { calls.Note("OnFullScreen"); }
    void OnMinimize() override { calls.Note("OnMinimize"); }

    CallLog calls;
};

class FakeBrowserOwner final : public BrowserOwner {
public:
    // Hands out the list itself, not a copy: entries the test adds later show at the next call,
    // but may invalidate references taken to earlier ones.
    const std::vector<RecordListEntry>& BrowsedRecords() const override { return records; }
    int TimeZoneSeconds() const override { return zoneSeconds; }
    struct Seek {
        QDateTime day;
        int hour;
        int minute;
        bool operator==(const Seek&) const = default;
    };
    bool SeekToMinute(const QDateTime& day, int hour, int minute) override {
        seeks.push_back({day, hour, minute});
        // Reports success for any day and minute, so a caller's handling of a failed seek is not
        // reached with this owner.
        return true;
    }
    void ClearMapPaths() override { ++mapPathClears; }
    // 13:05 is kept as 785. Nothing is range checked or merged, so a minute marked twice appears
    // twice.
    void MarkRecordedMinute(int hour, int minute) override { markedMinutes.push_back(hour * 60 + minute); }

    std::vector<RecordListEntry> records;
    int zoneSeconds = 0;
    std::vector<Seek> seeks;
    int mapPathClears = 0;
    std::vector<int> markedMinutes;  // minutes of the day, as hour * 60 + minute
};

}  // namespace paneltest
