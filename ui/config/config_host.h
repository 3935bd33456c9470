// What the settings dialog and its pages need of the window that opens them: the open card, the playback
// password, the drives, and the few settings of that window that the pages show and change.
#pragma once

#include <QIcon>
#include <array>
#include <string>
#include <vector>

#include "app/settings/settings_owner.h"
#include "platform/core/drives.h"

class ConfigHost : public SettingsOwner {
public:
    // ---- The open source ----
    // The disk of the open card; -1 when none is open or a backup file is.
    virtual int DiskNumber() const = 0;
    // The source dialog's source kind: 0 removable card, 1 backup file, 2 local disk.
    virtual int SourceKind() const = 0;
    virtual void SetSourceKind(int kind) = 0;
    // Opens a drive root as the source (asking for its playback password); false when it cannot be taken.
    virtual bool OpenSourcePath(std::string path) = 0;

    // ---- Playback password ----
    virtual bool PlaybackUnlocked() const = 0;
    virtual void SetPlaybackUnlocked(bool unlocked) = 0;
    // Asks for the open card's playback password when it has accounts; false when refused.
    virtual bool CheckPlaybackPassword() = 0;
    // The open card's two accounts as its key database holds them (8-bit texts).
    virtual std::array<std::string, 2> AccountNames() const = 0;
    virtual std::array<std::string, 2> AccountPasswords() const = 0;

    // ---- Drives ----
    // The disks the drive lists are filled from.
    virtual std::vector<platform::DiskInfo> ReadDisks() const = 0;

    // ---- The window's own settings ----
    virtual QIcon Icon() const = 0;
    // Unit of the speed read-outs: 0 km/h, 1 miles per hour, 2 knots.
    virtual int SpeedUnit() const = 0;
    virtual void SetSpeedUnit(int unit) = 0;
    // The time zone the window shows times in: its offset + 43200, 0 while never set.
    virtual int TimeZoneCode() const = 0;
};
