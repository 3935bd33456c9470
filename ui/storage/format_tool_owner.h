// What the card format and restore tool needs of the window that opens it.
#pragma once

#include <QIcon>
#include <optional>
#include <string>

#include "app/settings/card_setting_files.h"
#include "platform/core/drives.h"

class CardDisk;

class FormatToolOwner {
public:
    virtual ~FormatToolOwner() = default;

    virtual QIcon Icon() const = 0;
    // The source dialog shows a backup file rather than a drive.
    virtual bool ShowsBackupFile() const = 0;
    // Where drives are read: a fake tree in tests and the gallery, the running system otherwise.
    virtual std::optional<platform::DriveTree> DriveTree() const = 0;

    // The layout index (0 or 1) of the card being formatted: the owner, its engine and the process-wide index all
    // take it.
    virtual int CardType() const = 0;
    virtual void SetCardType(int cardType) = 0;
    virtual void SetCardRoot(const std::string& root) = 0;
    virtual void SetDiskNumber(int diskNumber) = 0;
    // The camera register values the default setting files carry.
    virtual CameraLevels CardCameraLevels() const = 0;

    // Writes the card image of CardType() to the start of the confirmed disk; false, after telling the user why,
    // when it was not written.
    virtual bool WriteCardImage(const std::string& volumePath, CardDisk& disk) = 0;
};
