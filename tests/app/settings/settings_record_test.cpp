/*
 * Checks that a SettingsRecord loads from and saves to the two databases on a card,
 * setting/vantor.ini and car_set/vantor.ini. Most tests prepare the card or Config.ini, load a
 * record through the fixture's owner, change fields and save, then open the files directly to see
 * what was stored. The first database is the one whose values a load takes; a save has to reach
 * both files or neither. The failing cases compare the card's bytes before and after, since a
 * false result alone would not show a half-written card. The last test uses a record without an
 * owner.
 */
#include "app/settings/settings_record.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <iterator>
#include <optional>

#include "app/settings/key_database.h"
#include "tests/app/settings/settings_fixture.h"
#include "tests/support/write_protection.h"

namespace {

using settingstest::EntryNames;
using settingstest::FilesBelow;
using settingstest::FilesChangedSince;
using settingstest::ReadBytes;
using settingstest::WriteBytes;

// The helpers work on the database files directly, without a SettingsRecord, so that an error made
// the same way in its load and its save cannot cancel itself out.
class SettingsRecordTest : public settingstest::SettingsFixture {
protected:
    // The card's first database with every key at its default, for the test to change.
    void CreateCardDatabase(const std::function<void(KeyDatabase&)>& change) {
        std::filesystem::create_directories(Card("setting"));
        KeyDatabase db;
        ASSERT_EQ(CreateKeyDatabase(db, Card("setting/vantor.ini"), KeyTemplate()), 1);
        change(db);
        // Closed before the helper returns, so the test's record loads a finished file. A failed
        // ASSERT here leaves only this helper, not the test that called it.
        ASSERT_EQ(CloseKeyDatabase(db), 1);
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
    // read the result is 0, and the failure is already recorded.
    static int StoredInt(const std::filesystem::path& path, int key, int element = 0) {
        KeyDatabase db;
        EXPECT_EQ(OpenKeyDatabase(db, path), kKeyOpenMatched);
        int value = 0;
        EXPECT_EQ(ReadKeyInt(db, key, element, value), 1);
        return value;
    }

    static std::string StoredText(const std::filesystem::path& path, int key, int element = 0) {
        KeyDatabase db;
        EXPECT_EQ(OpenKeyDatabase(db, path), kKeyOpenMatched);
        std::string bytes;
        EXPECT_EQ(ReadKeyText(db, key, element, bytes), 1);
        return TextUpToZero(bytes);
    }
};

TEST_F(SettingsRecordTest, FirstLoadCreatesBothDatabasesFromConfigDefaults) {
    WriteConfig(
        "[Default]\r\nUserName01=anna\r\nPassword01=secret\r\nTimeZoneSecDef=19800\r\nGSensorMode=2\r\n"
        "CarNotes=Fleet 7\r\nFrameRate01=15\r\n");
    SettingsRecord record(&owner_);
    EXPECT_TRUE(record.LoadFromCard());

    EXPECT_EQ(EntryNames(card_.path()), (std::vector<std::string>{"car_set", "setting"}));
    EXPECT_EQ(record.timeZone, 9);  // "+05:30 IST Indian Standard Time"
    // The record keeps the offset raised by 43200 seconds, twelve hours: 19800 becomes 63000, and
    // UTC-12 would become 0. The database below holds the plain 19800.
    EXPECT_EQ(record.timeZoneValue, 19800 + 43200);
    EXPECT_EQ(std::string(record.timeZoneFlags.data(), 4), "1000");
    EXPECT_EQ(record.gsensorXyz, (std::array<int, 3>{102, 77, 384}));  // GSensorMode 2: the Bus values
    for (const char* file : {"setting/vantor.ini", "car_set/vantor.ini"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(StoredText(Card(file), VtPlayerUsername, 0), "anna");
        EXPECT_EQ(StoredText(Card(file), VtPlayerPassword, 0), "secret");
        EXPECT_EQ(StoredInt(Card(file), VtTimeZoneSec), 19800);
        EXPECT_EQ(StoredText(Card(file), VtOsdTextInfo), "Fleet 7");
        EXPECT_EQ(StoredInt(Card(file), VtEncodeFrameRate, 0), 15);
        EXPECT_EQ(StoredInt(Card(file), VtGsensorLevel), 2);
    }
    EXPECT_TRUE(owner_.messages.empty());
}

TEST_F(SettingsRecordTest, LoadReplacesValuesOutsideTheirChecksWithDefaults) {
    // Good and bad values are mixed on purpose: X is out of range while Y is not, so the load must
    // replace 600 alone and keep -200.
    CreateCardDatabase([](KeyDatabase& db) {
        WriteKeyInt(db, VtGsensorX, 0, 600);
        WriteKeyInt(db, VtGsensorY, 0, -200);
        WriteKeyInt(db, VtAccOffDelay, 0, 86402);
        WriteKeyInt(db, VtTimeZoneSec, 0, 31500);  // UTC+8:45 is in no row
        WriteKeyInt(db, VtUsesLocalDst, 0, 0);
        WriteKeyInt(db, VtDstRangeFrom, 0, 1000);
        WriteKeyInt(db, VtCameraEnable, 1, 0);
        WriteKeyInt(db, VtGsensorLevel, 0, 3);
        WriteKeyText(db, VtPlaybackPassword, 0, "1234");
        WriteKeyText(db, VtOsdTextInfo, 0, std::string(40, 'n'));
    });
    SettingsRecord record(&owner_);
    EXPECT_TRUE(record.LoadFromCard());
    EXPECT_EQ(record.gsensorXyz, (std::array<int, 3>{128, -200, 384}));
    EXPECT_EQ(record.accOffDelay, 0);
    // The fixture sets TZ to UTC-8, which in POSIX notation lies east of Greenwich, so the
    // fallback row does not depend on the machine running the test.
    EXPECT_EQ(record.timeZone, 14);  // the local zone, UTC+8
    // The 1000 in the database is ignored because VtUsesLocalDst is 0.
    EXPECT_EQ(record.dstRanges[0].from, 0);
    // The field has the opposite sense of the key: camera enable 0 loads as off 1.
    EXPECT_EQ(record.rearCameraOff, 1);
    EXPECT_EQ(record.gsensorCarMode, 3);
    EXPECT_EQ(record.gsensorMax, (std::array<int, 3>{512, 512, 512}));
    EXPECT_EQ(record.gsensorMin, (std::array<int, 3>{64, 64, 320}));
    EXPECT_EQ(std::string(record.playbackPassword.data(), 4), "1234");
    EXPECT_EQ(GetSettingsText(record.carNotes), std::string(40, 'n'));
    EXPECT_EQ(record.carNotesLoaded, record.carNotes);
}

TEST_F(SettingsRecordTest, LoadTakesSummerTimeRangesOnlyWhenEnabled) {
    CreateCardDatabase([](KeyDatabase& db) {
        WriteKeyInt(db, VtUsesLocalDst, 0, 1);
        WriteKeyInt(db, VtDstRangeFrom, 9, 1000);
        WriteKeyInt(db, VtDstRangeTo, 9, 2000);
    });
    SettingsRecord record(&owner_);
    record.LoadFromCard();
    EXPECT_EQ(record.dst, 1);
    EXPECT_EQ(record.dstRanges[9].from, 1000);
    EXPECT_EQ(record.dstRanges[9].to, 2000);
}

TEST_F(SettingsRecordTest, PlateCodeBecomesACharacterOrAProvinceNumber) {
    // Codes from 0x80 count through the digits and then the letters: 0x80 is '0', 0x8B is 11
    // places on and so 'B', and 0xA3, 35 places on, is 'Z'. With language 1 the distance itself is
    // kept, 11 for 0x8B. Codes outside that run, such as 0xA4 and plain 'K', stay as they are.
    struct Case {
        unsigned char code;
        int language;
        char shown;
    } cases[] = {{0x8B, 0, 'B'}, {0x8B, 1, 11}, {0x80, 0, '0'}, {0xA3, 0, 'Z'}, {0xA4, 0, '\xA4'}, {'K', 1, 'K'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.code});
        CreateCardDatabase(
            [&](KeyDatabase& db) { WriteKeyText(db, VtOsdPlateInfo, 0, std::string(1, c.code) + "123"); });
        // Has to be set before the load, which is where the code is converted. The fixture puts
        // the old ProgramFolder back afterwards.
        ProgramFolder.languageIndex = c.language;
        SettingsRecord record(&owner_);
        record.LoadFromCard();
        EXPECT_EQ(record.carInfo[0], c.shown);
        EXPECT_EQ(std::string(record.carInfo.data() + 1), "123");
    }
}

TEST_F(SettingsRecordTest, CardFoldersAreMatchedWithoutRegardToCase) {
    std::filesystem::create_directories(Card("SETTING"));
    {
        KeyDatabase db;
        ASSERT_EQ(CreateKeyDatabase(db, Card("SETTING/VANTOR.INI"), KeyTemplate()), 1);
        WriteKeyInt(db, VtRecordMode, 0, 0);
    }
    SettingsRecord record(&owner_);
    EXPECT_TRUE(record.LoadFromCard());
    EXPECT_EQ(record.recordSetting, 0);
    // A second folder named "setting" would show up here. The missing car_set is made in lower
    // case, and sorts last because capitals come first in byte order.
    EXPECT_EQ(EntryNames(Card("")), (std::vector<std::string>{"SETTING", "car_set"}));
    EXPECT_EQ(EntryNames(Card("SETTING")), std::vector<std::string>{"VANTOR.INI"});
}

TEST_F(SettingsRecordTest, UnreadableDatabaseIsReportedAndLeftAsItIs) {
    const std::string damaged = "XT" + std::string(3347, '\x55');
    WriteBytes(Card("setting/vantor.ini"), damaged);
    WriteConfig("[Default]\r\nCarNotes=from config\r\n");
    SettingsRecord record(&owner_);
    EXPECT_FALSE(record.LoadFromCard());
    EXPECT_EQ(ReadBytes(Card("setting/vantor.ini")), damaged);
    // A load that fails must not fill the second folder with defaults either.
    EXPECT_FALSE(std::filesystem::exists(Card("car_set/vantor.ini")));
    // The failed load still leaves the record filled with the Config.ini defaults.
    EXPECT_EQ(GetSettingsText(record.carNotes), "from config");
}

// A card's volume holds no links: settings never follow one off the card, to read or to write.
TEST_F(SettingsRecordTest, LinksOutOfTheCardAreNeverFollowed) {
    testsupport::TempFolder elsewhere;
    WriteBytes(elsewhere / "vantor.ini", "kept");
    std::filesystem::create_directory_symlink(elsewhere.path(), Card("setting"));
    SettingsRecord record(&owner_);
    EXPECT_FALSE(record.LoadFromCard());
    // With a name but no password the save would stop at the account check, and the link would
    // never be put to the test.
    SetSettingsText(record.userName[1], "a");
    SetSettingsText(record.password[1], "b");
    EXPECT_FALSE(record.SaveToCard());
    EXPECT_FALSE(record.SaveAllToCard());
    EXPECT_EQ(ReadBytes(elsewhere / "vantor.ini"), "kept");
    // Still one entry: nothing was created beside the file through the link.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere.path()), {}), 1);
}

TEST_F(SettingsRecordTest, IncompleteAccountStopsTheSaveBeforeAnyWrite) {
    SettingsRecord record(&owner_);
    record.LoadFromCard();
    const std::string first = ReadBytes(Card("setting/vantor.ini"));
    const std::string second = ReadBytes(Card("car_set/vantor.ini"));

    record.gsensorXyz = {1, 2, 3};
    SetSettingsText(record.userName[1], "a");
    EXPECT_FALSE(record.SaveToCard());
    EXPECT_EQ(owner_.messages, std::vector<std::string>{"Please enter username and password!"});
    EXPECT_EQ(ReadBytes(Card("setting/vantor.ini")), first);
    EXPECT_EQ(ReadBytes(Card("car_set/vantor.ini")), second);

    // The same record is saved again, so the axes set before the refused save must still be in it
    // and reach the card now.
    SetSettingsText(record.password[1], "b");
    EXPECT_TRUE(record.SaveToCard());
    EXPECT_EQ(StoredInt(Card("setting/vantor.ini"), VtGsensorZ), 3);
    EXPECT_EQ(StoredText(Card("car_set/vantor.ini"), VtPlayerPassword, 1), "b");
}

TEST_F(SettingsRecordTest, SaveWritesBothDatabases) {
    CreateCardDatabase([](KeyDatabase& db) { WriteKeyInt(db, VtEncodeFrameRate, 0, 10); });
    SettingsRecord record(&owner_);
    record.LoadFromCard();
    record.frameRateFrontValue = 25;
    record.video.videoQualityFront = 2;
    record.audio = 7;
    record.accOffDelay = 600;
    record.rearCameraOff = 1;
    record.ApplyTimeZoneOffset(-12600);
    record.timeStampValid = 1;
    // Wider than the 32-bit key on purpose: only the low half, 0x23456789, is stored.
    record.timeStamp = 0x1'2345'6789;
    std::memcpy(record.playbackPassword.data(), "9876", 4);
    SetSettingsText(record.carNotes, "changed");
    SetSettingsText(record.plateCode,
                    "\x8B"
                    "123");
    EXPECT_TRUE(record.SaveToCard());

    const auto first = Card("setting/vantor.ini");
    const auto second = Card("car_set/vantor.ini");
    EXPECT_EQ(StoredInt(first, VtEncodeFrameRate, 0), 10);   // kept: only a new database gets the rates
    EXPECT_EQ(StoredInt(second, VtEncodeFrameRate, 0), 25);  // created by this save
    // The two databases are not plain copies of each other: this key is 1 in the first and 0 in
    // the second.
    EXPECT_EQ(StoredInt(first, VtPlateFlashEnable), 1);
    EXPECT_EQ(StoredInt(second, VtPlateFlashEnable), 0);
    for (const auto& file : {first, second}) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(StoredInt(file, VtEncodeQuality, 1), 2);
        // The 7 set above is stored as 1.
        EXPECT_EQ(StoredInt(file, VtAudioRecord), 1);
        EXPECT_EQ(StoredInt(file, VtAccOffDelay), 600);
        EXPECT_EQ(StoredInt(file, VtCameraEnable, 1), 0);
        EXPECT_EQ(StoredInt(file, VtSysTimeUpdate), 0x23456789);
        EXPECT_EQ(StoredInt(file, VtTimeZoneSec), -12600);
        EXPECT_EQ(StoredText(file, VtPlaybackPassword), "9876");
        EXPECT_EQ(StoredText(file, VtOsdTextInfo), "changed");
        EXPECT_EQ(StoredText(file, VtOsdPlateInfo),
                  "\x8B"
                  "123");
    }
}

// A save changes both databases or neither: when the copy in "car_set" cannot be written, the save is refused before
// it writes the first database, so that the card read back holds the settings it had before, as the failed save
// says.
TEST_F(SettingsRecordTest, SaveWhoseCopyCannotBeWrittenLeavesTheCardAsItWas) {
    struct Case {
        const char* what;
        bool copyPresent;
        bool folderInItsPlace;
        const char* readOnly;  // nullptr: nothing
    } cases[] = {{"copy marked read-only", true, false, "car_set/vantor.ini"},
                 {"copy missing, its folder read-only", false, false, "car_set"},
                 {"a folder in the copy's place", false, true, nullptr}};
    // The cases share one card, so each has to end with both databases writable and in place for
    // the next one to start from.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsRecord record(&owner_);
        record.LoadFromCard();
        record.accOffDelay = 600;
        SetSettingsText(record.carNotes, "before");
        ASSERT_TRUE(record.SaveToCard());
        // Comes before the folder is made, since a folder cannot be created under a name that a
        // file still holds.
        if (!c.copyPresent) std::filesystem::remove(Card("car_set/vantor.ini"));
        if (c.folderInItsPlace) std::filesystem::create_directory(Card("car_set/vantor.ini"));
        const std::map<std::string, std::string> before = FilesBelow(card_.path());
        // FilesBelow compares bytes only, so a database written and then put back would look
        // untouched. An old time stamp shows such a write, because any write would move it to the
        // present.
        const auto yearAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
        std::filesystem::last_write_time(Card("setting/vantor.ini"), yearAgo);

        record.accOffDelay = 900;
        SetSettingsText(record.carNotes, "after");
        {
            // Lives only to the end of this block, so that the protection is lifted before the
            // card is read back and the save repeated.
            std::optional<testsupport::WriteProtection> protection;
            if (c.readOnly) protection.emplace(Card(c.readOnly));
            EXPECT_FALSE(record.SaveToCard());
        }
        EXPECT_EQ(FilesChangedSince(before, card_.path()), std::vector<std::string>{});
        EXPECT_EQ(std::filesystem::last_write_time(Card("setting/vantor.ini")), yearAgo);  // not even written
        SettingsRecord readBack(&owner_);
        EXPECT_TRUE(readBack.LoadFromCard());
        EXPECT_EQ(readBack.accOffDelay, 600);
        EXPECT_EQ(GetSettingsText(readBack.carNotes), "before");

        // Once the copy can be written, the same save reaches both databases.
        if (c.folderInItsPlace) std::filesystem::remove(Card("car_set/vantor.ini"));
        EXPECT_TRUE(record.SaveToCard());
        for (const char* file : {"setting/vantor.ini", "car_set/vantor.ini"}) {
            SCOPED_TRACE(file);
            EXPECT_EQ(StoredInt(Card(file), VtAccOffDelay), 900);
            EXPECT_EQ(StoredText(Card(file), VtOsdTextInfo), "after");
        }
    }
}

TEST_F(SettingsRecordTest, LoadDefaultsTakesConfigValuesAndBuiltInDefaults) {
    WriteConfig(
        "[Default]\r\nVideoQuality=2\r\nBackCameraEnable=0\r\nPlaybackPassword=123456\r\n"
        "CarInfo=ABCDEFGHIJKLMNOPQRS\r\n");
    SettingsRecord record(&owner_);
    record.LoadDefaults();
    EXPECT_EQ(record.video.videoQualityFront, 2);
    // One key, VideoQuality, sets both this field and the one in video.
    EXPECT_EQ(record.videoQuality, 2);
    EXPECT_EQ(record.frameRateFrontValue, 25);
    EXPECT_EQ(record.video.videoFrameRateRear, 25);
    EXPECT_EQ(record.rearCameraOff, 1);
    // Only four characters fit, so 123456 is cut to 1234. The field has no room for a closing
    // zero, hence the explicit length.
    EXPECT_EQ(std::string(record.playbackPassword.data(), 4), "1234");
    EXPECT_EQ(GetSettingsText(record.carInfo), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(record.timeZone, 14);  // built-in UTC+8
    EXPECT_EQ(record.wifi.ssid, "SSID");
    EXPECT_EQ(record.wifi.password, "80473916");
    EXPECT_EQ(record.gsensorEnable, 1);
    EXPECT_EQ(record.gsensorXyz, (std::array<int, 3>{77, 77, 384}));
}

}  // namespace

namespace {

TEST(SettingsRecordWithoutCardTest, LoadAndSaveFailWithoutTouchingTheWorkingFolder) {
    // With no owner there is no card folder, and a path such as setting/vantor.ini built on an
    // empty root would be relative to the working folder. The test therefore moves into an empty
    // folder, where a stray file or folder would be noticed.
    testsupport::TempFolder working;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(working.path());
    SettingsRecord record;
    EXPECT_FALSE(record.LoadFromCard());
    EXPECT_FALSE(record.SaveToCard());
    EXPECT_FALSE(record.SaveAllToCard());
    // Put back before the temporary folder is removed, as later tests share the process's working
    // folder. The checks above are EXPECT, so a failing one still gets here.
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::is_empty(working.path()));
}

}  // namespace
