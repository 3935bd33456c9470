// Saves on a card volume that has no room left: a save either changes the card as asked or leaves every file as it
// was, and putting a file back needs no room the volume lacks.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "app/settings/key_database.h"
#include "app/settings/settings_record.h"
#include "tests/app/settings/settings_fixture.h"
#include "tests/support/small_volume.h"
#include "tests/support/write_protection.h"

namespace {

using settingstest::FilesBelow;
using settingstest::FilesChangedSince;
using settingstest::ReadBytes;
using settingstest::RecordingOwner;

constexpr size_t kVolumeBytes = 128 * 1024;
constexpr size_t kVolumeFiles = 64;

class FullVolumeSaveTest : public settingstest::SettingsFixture {
protected:
    // Runs `use` on a small volume of its own, skipping the test where volumes cannot be mounted.
    void OnVolume(const std::function<void(const std::filesystem::path&)>& use) {
        if (!testsupport::OnSmallVolume(kVolumeBytes, kVolumeFiles, use)) {
            GTEST_SKIP() << "a small volume cannot be mounted here: mounting needs root";
        }
    }

    static int StoredInt(const std::filesystem::path& path, int key) {
        KeyDatabase db;
        EXPECT_EQ(OpenKeyDatabase(db, path), kKeyOpenMatched);
        int value = -1;
        EXPECT_EQ(ReadKeyInt(db, key, 0, value), 1);
        return value;
    }

    // The settings page's Audio and speed unit as both databases hold them.
    static void ExpectStored(const std::filesystem::path& card, int audio, int speedUnit) {
        for (const char* file : {"setting/vantor.ini", "car_set/vantor.ini"}) {
            SCOPED_TRACE(file);
            EXPECT_EQ(StoredInt(card / file, VtAudioRecord), audio);
            EXPECT_EQ(StoredInt(card / file, VtSpeedUnit), speedUnit);
        }
    }

    static void RemoveFillers(const std::filesystem::path& card) {
        for (const auto& entry : std::filesystem::directory_iterator(card)) {
            if (entry.path().filename().string().starts_with("filler")) std::filesystem::remove(entry.path());
        }
    }
};

// What keeps the database copy in "car_set" from being written while the save runs.
enum class Copy { Present, Missing, Folder, MissingInReadOnlyFolder, Immutable };

// How the save ends: written; the copy failed and the first database was put back; refused before the first write.
enum class Outcome { Saved, PutBack, Refused };

bool SetImmutable(const std::filesystem::path& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

// The settings page saved with Audio Off and Mile/h on a volume without room: both databases change, or neither.
TEST_F(FullVolumeSaveTest, SaveChangesBothDatabasesOrNeither) {
    struct Case {
        const char* what;
        Copy copy;
        bool noFileLeft;  // no further file can be made; otherwise no byte is left
        Outcome outcome;
    } cases[] = {
        {"both databases there: written where they lie", Copy::Present, false, Outcome::Saved},
        {"copy missing, no room for it", Copy::Missing, false, Outcome::PutBack},
        {"copy missing, no file can be made", Copy::Missing, true, Outcome::Refused},
        {"a folder in the copy's place", Copy::Folder, false, Outcome::Refused},
        {"copy missing, its folder read-only", Copy::MissingInReadOnlyFolder, false, Outcome::Refused},
        {"copy immutable", Copy::Immutable, false, Outcome::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OnVolume([&](const std::filesystem::path& card) {
            RecordingOwner owner(card);
            SettingsRecord record(&owner);
            record.LoadFromCard();
            record.audio = 1;
            record.speedUnitSetting = 0;
            ASSERT_TRUE(record.SaveToCard());
            const std::filesystem::path copy = card / "car_set/vantor.ini";
            if (c.copy != Copy::Present && c.copy != Copy::Immutable) std::filesystem::remove(copy);
            if (c.copy == Copy::Folder) std::filesystem::create_directory(copy);
            if (c.copy == Copy::Immutable) {
                ASSERT_TRUE(SetImmutable(copy, true));
            }
            if (c.noFileLeft) {
                testsupport::UseAllFiles(card);
            } else {
                testsupport::FillVolume(card);
            }
            const std::map<std::string, std::string> before = FilesBelow(card);
            const std::filesystem::path first = card / "setting/vantor.ini";
            const auto yearAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
            std::filesystem::last_write_time(first, yearAgo);

            record.audio = 0;
            record.speedUnitSetting = 1;
            {
                std::optional<testsupport::WriteProtection> protection;
                if (c.copy == Copy::MissingInReadOnlyFolder) protection.emplace(card / "car_set");
                EXPECT_EQ(record.SaveToCard(), c.outcome == Outcome::Saved);
            }
            if (c.outcome == Outcome::Saved) {
                ExpectStored(card, 0, 1);
                return;
            }
            EXPECT_EQ(FilesChangedSince(before, card), std::vector<std::string>{});
            EXPECT_EQ(std::filesystem::last_write_time(first) == yearAgo, c.outcome == Outcome::Refused);

            // With room and a writable copy the same save reaches both databases.
            if (c.copy == Copy::Immutable) {
                ASSERT_TRUE(SetImmutable(copy, false));
            }
            if (c.copy == Copy::Folder) std::filesystem::remove(copy);
            RemoveFillers(card);
            EXPECT_TRUE(record.SaveToCard());
            ExpectStored(card, 0, 1);
        });
    }
}

// Save All on a full volume: the side files, each replaced through a new copy, find no room, and the databases
// written before them are put back where they lie.
TEST_F(FullVolumeSaveTest, SaveAllThatFindsNoRoomForASideFilePutsTheDatabasesBack) {
    WriteConfig("[Config]\r\nBeepVoice_Configuration=1\r\nWiFi_Configuration=1\r\n");
    OnVolume([&](const std::filesystem::path& card) {
        RecordingOwner owner(card);
        SettingsRecord record(&owner);
        record.LoadFromCard();
        record.audio = 1;
        record.wifi.password = "12345678";
        record.wifi.ssid = "before";
        ASSERT_TRUE(record.SaveAllToCard());
        testsupport::FillVolume(card);
        const std::map<std::string, std::string> before = FilesBelow(card);

        record.audio = 0;
        record.speedUnitSetting = 1;
        record.beepVoice.values[0] = 1;
        record.wifi.ssid = "after";
        EXPECT_FALSE(record.SaveAllToCard());
        EXPECT_EQ(FilesChangedSince(before, card), std::vector<std::string>{});

        RemoveFillers(card);
        EXPECT_TRUE(record.SaveAllToCard());
        ExpectStored(card, 0, 1);
        BeepVoiceSettings beep;
        EXPECT_TRUE(beep.ReadBeepVoiceFile(card / "setting"));
        EXPECT_EQ(beep.values[0], 1);
        for (const char* file : {"wifi_cfg.txt", "setting/wifi_cfg.txt"}) {
            EXPECT_NE(ReadBytes(card / file).find("ssid=after\r\n"), std::string::npos) << file;
        }
    });
}

}  // namespace
