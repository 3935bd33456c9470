// What the source and backup dialog needs of the window that owns it.
#pragma once

#include <QIcon>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/storage/core/record_listing.h"

namespace engine {
class SourceCalls;
}

class SourceDialogOwner {
public:
    virtual ~SourceDialogOwner() = default;

    // ---- The open source ----
    // The engine's calls on the source the dialog lists; null until the owner has made the engine.
    virtual engine::SourceCalls* EngineCalls() = 0;
    // The owner's listing of the source's recordings, which the dialog fills in step with its recording list;
    // the owner's views follow its changes.
    virtual RecordListing& Listing() = 0;
    virtual int TimeZoneSeconds() const = 0;
    // The card's summer-time hours, and its ten summer-time ranges as (from, to) pairs of stored times.
    virtual int DstHours() const = 0;
    virtual const std::array<int32_t, 20>& DstRanges() const = 0;
    // The drive being opened: its root text, and the disk number once it is known (-1: none, or a backup file).
    virtual void SetCardRoot(const std::string& root) = 0;
    virtual void SetDiskNumber(int diskNumber) = 0;
    // The drive path last opened; emptied when a backup file is opened.
    virtual void SetSourcePath(const std::string& path) = 0;
    // Opens a drive root as the source and lists it; false when the drive cannot be taken.
    virtual bool OpenSourcePath(std::string path) = 0;  // a copy: opening refills the drive lists
    virtual void CloseSource() = 0;

    // ---- Playback ----
    virtual void StopPlayback() = 0;
    // Makes recording n the selected one in every view; -1 selects none.
    virtual bool SelectRecord(int n) = 0;
    // Stops what plays and plays recording n; false when it cannot.
    virtual bool OpenRecord(int n) = 0;
    virtual bool IsPlaying() const = 0;
    virtual bool IsPaused() const = 0;
    virtual void TogglePause() = 0;
    // A backup or export runs. Any thread.
    virtual bool BackupRunning() const = 0;
    virtual void SetBackupRunning(bool running) = 0;
    // The folder backup copies the listed recordings one by one. Any thread.
    virtual bool FolderBackupRunning() const = 0;
    virtual void SetFolderBackupRunning(bool running) = 0;
    // Stops the engine (which closes a copy's files) and resets the play state.
    virtual void StopAndReset() = 0;
    // The marked range of the owner's range slider, its two thumbs first pulled into the slider's range (and left
    // there), in stored times.
    virtual std::pair<int64_t, int64_t> ClampMarkedRange() = 0;
    // The root of the open card; empty when none (a backup file) is open.
    virtual std::string SourceCardRoot() const = 0;
    // The sequence number of the page trailer the owner took last.
    virtual uint32_t TelemetrySequence() const = 0;

    // ---- Playback password ----
    // Forgets that the open card passed its password: a newly chosen card asks again.
    virtual void LockCard() = 0;
    virtual bool PlaybackUnlocked() const = 0;
    // The open card's playback password was given, or the card has no accounts.
    virtual bool CardUnlocked() const = 0;
    virtual bool NoAccounts() const = 0;

    // ---- The owner's other views ----
    // The record browser and the calendars show the shown time t and follow playback from then on.
    virtual void FollowListTime(int64_t time) = 0;
    // The owner and its commands enabled again after a list build or a copy; the settings and format commands
    // stay disabled on a read-only installation.
    virtual void EnableCommands(bool readOnly) = 0;
    virtual void RedrawGsensorPanel() = 0;
    virtual QIcon Icon() const = 0;
    // The owner shows its button that opens a backup file.
    virtual bool OpenFileButtonShown() = 0;
    // How many channels the owner lays out (2 or 4).
    virtual int ChannelLayout() const = 0;
};
