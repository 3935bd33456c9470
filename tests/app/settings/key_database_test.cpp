/*
 * Tests the binary key database: its byte layout, the checks made on opening, the migration of
 * older layouts, and typed reads and writes. A file is made from a list of template rows and then
 * opened again; a file whose rows differ from the built-in template is rewritten to the current
 * layout during that open. Tests for older layouts therefore create the file from altered rows,
 * and tests for damage change the bytes of a good file. The handle is closed before a file is
 * reopened or replaced, but many checks read the bytes directly from disk.
 */
#include "app/settings/key_database.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "tests/app/settings/settings_fixture.h"
#include "tests/support/file_size_limit.h"

namespace {

using settingstest::EntryNames;
using settingstest::Le32;
using settingstest::ReadBytes;
using settingstest::WriteBytes;

// Where each key's descriptor lies in a file made from the built-in template.
constexpr int kDescriptorOffsets[kKeyTemplateRows] = {
    464,  512,  560,  608,  656,  704,  752,  800,  852,  904,  956,  1004, 1052, 1100, 1148, 1196, 1250, 1298,
    1382, 1458, 1534, 1582, 1666, 1750, 1798, 1874, 1982, 2030, 2078, 2126, 2174, 2222, 2270, 2318, 2366, 2414,
    2462, 2510, 2558, 2610, 2666, 2714, 2762, 2810, 2858, 2906, 2954, 3002, 3050, 3098, 3146, 3194, 3242, 3290};

class KeyDatabaseTest : public settingstest::SettingsFixture {
protected:
    // The base fixture is constructed first, so card_ already exists when this initializer runs.
    std::filesystem::path path_ = card_ / "vantor.ini";

    // A database made from rows, with its handle closed again.
    void CreateFrom(const std::vector<KeyTemplateRow>& rows) {
        KeyDatabase db;
        ASSERT_EQ(CreateKeyDatabase(db, path_, rows), 1);
        ASSERT_EQ(CloseKeyDatabase(db), 1);
    }
};

TEST_F(KeyDatabaseTest, CreatedFileHasTheFixedLayoutAndDefaults) {
    // The header holds the creation time, so it can only be checked against a range; five seconds
    // allow for a slow run.
    const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
    CreateFrom(KeyTemplate());
    const std::string bytes = ReadBytes(path_);
    // The header takes 28 bytes and the index 54 * 8 = 432, which ends at 460; four zero bytes
    // follow, and the descriptors start at 464. The last one is at 3290 with 44 fixed bytes and a
    // 15-byte value: 3290 + 44 + 15 = 3349.
    ASSERT_EQ(bytes.size(), 3349u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("OT\x01\x00", 4));
    EXPECT_EQ(bytes.substr(4, 8), std::string("Gateway\0", 8));
    EXPECT_EQ(Le32(bytes, 12), 0u);
    EXPECT_EQ(Le32(bytes, 16), 464u);
    EXPECT_EQ(Le32(bytes, 20), 54u);
    EXPECT_GE(Le32(bytes, 24), before);
    EXPECT_LE(Le32(bytes, 24), before + 5);
    EXPECT_EQ(bytes.substr(460, 4), std::string(4, '\0'));

    const std::vector<KeyTemplateRow>& rows = KeyTemplate();
    for (int key = 0; key < kKeyTemplateRows; ++key) {
        SCOPED_TRACE(rows[key].name);
        const size_t at = static_cast<size_t>(kDescriptorOffsets[key]);
        EXPECT_EQ(Le32(bytes, 28 + 8 * key), static_cast<uint32_t>(key));
        // Index offsets count from the first descriptor, not from the start of the file, so key 0
        // has offset 0.
        EXPECT_EQ(Le32(bytes, 32 + 8 * key), at - 464);
        EXPECT_EQ(Le32(bytes, at), static_cast<uint32_t>(key));
        // The name field is 28 bytes wide and padded with zeros.
        EXPECT_EQ(bytes.substr(at + 4, 28),
                  std::string(rows[key].name) + std::string(28 - strlen(rows[key].name), '\0'));
        EXPECT_EQ(Le32(bytes, at + 32), static_cast<uint32_t>(rows[key].type));
        EXPECT_EQ(Le32(bytes, at + 36), static_cast<uint32_t>(rows[key].elementSize));
        EXPECT_EQ(Le32(bytes, at + 40), static_cast<uint32_t>(rows[key].count));
    }

    // Values follow the 44 fixed bytes of a descriptor, and an integer element takes four.
    // Descriptors are packed without padding: a 10-byte text at 1196 puts the next one at 1250, so
    // values after it need not be aligned.
    const auto value = [&](int key, int element) {
        return static_cast<int32_t>(Le32(bytes, kDescriptorOffsets[key] + 44 + 4 * element));
    };
    EXPECT_EQ(value(VtTimeZoneSec, 0), 0);  // at 508
    EXPECT_EQ(value(VtAudioRecord, 0), 1);
    EXPECT_EQ(value(VtLcdBrightness, 0), 72);
    EXPECT_EQ(value(VtEncodeFrameRate, 0), 30);
    EXPECT_EQ(value(VtEncodeFrameRate, 1), 30);
    EXPECT_EQ(value(VtGsensorY, 0), 179);
    EXPECT_EQ(value(VtCameraEnable, 1), 1);
    EXPECT_EQ(value(VtVideoLengthSec, 0), 1800);
    EXPECT_EQ(bytes.substr(1798 + 44, 32), std::string("SSID") + std::string(28, '\0'));
    EXPECT_EQ(bytes.substr(1874 + 44, 64), std::string("80473916") + std::string(56, '\0'));
    EXPECT_EQ(bytes.substr(3290 + 44), std::string(15, '\0'));
}

TEST_F(KeyDatabaseTest, OpenRefusesDamagedFilesAndLeavesThemAlone) {
    CreateFrom(KeyTemplate());
    const std::string good = ReadBytes(path_);
    // Overwrites one 32-bit word, lowest byte first, in a copy of the good file.
    const auto patched = [&](size_t at, uint32_t word) {
        std::string bytes = good;
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(word >> (8 * i));
        return bytes;
    };
    // Several of these numbers defeat checks done in 32 bits: 0x40000000 index entries of 8 bytes
    // wrap to a size of 0, and 0x7FFFFFF0 plus 464 exceeds the signed range. The offset 0xFFFFF000
    // is -4096 when signed and points before the file.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"wrong magic", "XT" + good.substr(2)},
        {"short header", good.substr(0, 20)},
        {"key count beyond the file", patched(20, 0x40000000)},
        {"descriptor offset beyond the file", patched(32 + 8 * 53, 0x7FFFFFF0)},
        {"negative descriptor offset", patched(32, 0xFFFFF000)},
        {"element count beyond the file", patched(3290 + 40, 0x7FFFFFFF)},
        {"negative element size", patched(3290 + 36, 0xFFFFFFFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(path_, c.bytes);
        KeyDatabase db;
        EXPECT_EQ(OpenKeyDatabase(db, path_), 0);
        EXPECT_EQ(db.file, -1);
        // Closing a database that failed to open counts as success, so callers need no special
        // case.
        EXPECT_EQ(CloseKeyDatabase(db), 1);
        EXPECT_EQ(ReadBytes(path_), c.bytes);
    }
}

TEST_F(KeyDatabaseTest, OpenOrCreateMakesOnlyAMissingDatabaseAndKeepsAnUnreadableOne) {
    {
        KeyDatabase db;
        ASSERT_EQ(OpenOrCreateKeyDatabase(db, path_), 1);
        // A value other than the default tells the reopened file apart from a freshly made one.
        ASSERT_EQ(WriteKeyInt(db, VtLeanAngleCritical, 0, 30), 1);
        ASSERT_EQ(CloseKeyDatabase(db), 1);
    }
    KeyDatabase db;
    ASSERT_EQ(OpenOrCreateKeyDatabase(db, path_), 1);
    int value = 0;
    EXPECT_EQ(ReadKeyInt(db, VtLeanAngleCritical, 0, value), 1);
    EXPECT_EQ(value, 30);  // opened, not made anew
    CloseKeyDatabase(db);

    const std::string damaged = "XT" + ReadBytes(path_).substr(2);
    WriteBytes(path_, damaged);
    // Creation is for a missing file only; replacing a damaged one would wipe whatever settings it
    // still holds.
    EXPECT_EQ(OpenOrCreateKeyDatabase(db, path_), 0);
    EXPECT_EQ(db.file, -1);
    EXPECT_EQ(ReadBytes(path_), damaged);
}

TEST_F(KeyDatabaseTest, OpenChecksOnlyTheMagicOfTheHeader) {
    CreateFrom(KeyTemplate());
    std::string bytes = ReadBytes(path_);
    // This is the low byte of the version. The open still reports a match because the keys fit the
    // template, and it passes the stored version on unchanged.
    bytes[2] = 7;
    bytes.replace(4, 8, "Other\0\0\0", 8);
    WriteBytes(path_, bytes);
    KeyDatabase db;
    EXPECT_EQ(OpenKeyDatabase(db, path_), kKeyOpenMatched);
    EXPECT_EQ(db.header.version, 7);
    int value = 0;
    EXPECT_EQ(ReadKeyInt(db, VtLcdBrightness, 0, value), 1);
    EXPECT_EQ(value, 72);
}

TEST_F(KeyDatabaseTest, OlderLayoutWithFewerKeysIsMigratedSilently) {
    // Leaving out the last row gives a database of 53 keys that lacks VtDriverId.
    std::vector<KeyTemplateRow> older(KeyTemplate().begin(), KeyTemplate().end() - 1);
    {
        KeyDatabase db;
        ASSERT_EQ(CreateKeyDatabase(db, path_, older), 1);
        ASSERT_EQ(WriteKeyInt(db, VtGsensorX, 0, 600), 1);
        ASSERT_EQ(WriteKeyInt(db, VtAccOffDelay, 0, -1), 1);
        ASSERT_EQ(WriteKeyInt(db, VtLcdBrightness, 0, 50), 1);
        ASSERT_TRUE(WriteKeyText(db, VtWlanSsid, 0, "MyCar"));
        ASSERT_EQ(CloseKeyDatabase(db), 1);
    }
    // Capturing has to start before the open, since that is when migration would print.
    testing::internal::CaptureStdout();
    KeyDatabase db;
    EXPECT_EQ(OpenKeyDatabase(db, path_), kKeyOpenMigrated);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(db.descriptors.size(), 54u);
    EXPECT_EQ(ReadBytes(path_).size(), 3349u);
    // Migration must leave no second file beside the database.
    EXPECT_EQ(EntryNames(card_.path()), std::vector<std::string>{"vantor.ini"});

    int value = 0;
    ReadKeyInt(db, VtGsensorX, 0, value);
    // A stored value outside its range is replaced by the default, while the -1 and 50 below are
    // carried over.
    EXPECT_EQ(value, 128);  // 600 is outside -512..512
    ReadKeyInt(db, VtAccOffDelay, 0, value);
    EXPECT_EQ(value, -1);
    ReadKeyInt(db, VtLcdBrightness, 0, value);
    EXPECT_EQ(value, 50);
    std::string text;
    ReadKeyText(db, VtWlanSsid, 0, text);
    EXPECT_EQ(TextUpToZero(text), "MyCar");
    // A key the old file lacked starts with its template default, here 15 zero bytes.
    ReadKeyText(db, VtDriverId, 0, text);
    EXPECT_EQ(text, std::string(15, '\0'));
}

TEST_F(KeyDatabaseTest, MigrationSpreadsOneElementAndCutsLongerTexts) {
    std::vector<KeyTemplateRow> older = KeyTemplate();
    // The template has two elements for the user name and the frame rate, and 10 bytes for the
    // plate text. One stored element is copied to both new ones, and 20 bytes are cut to the first
    // 10.
    older[VtPlayerUsername].count = 1;
    older[VtOsdPlateInfo].elementSize = 20;
    older[VtEncodeFrameRate].count = 1;
    {
        KeyDatabase db;
        ASSERT_EQ(CreateKeyDatabase(db, path_, older), 1);
        ASSERT_TRUE(WriteKeyText(db, VtPlayerUsername, 0, "abc"));
        ASSERT_TRUE(WriteKeyText(db, VtOsdPlateInfo, 0, "ABCDEFGHIJKLMNOPQRST"));
        ASSERT_EQ(WriteKeyInt(db, VtEncodeFrameRate, 0, 15), 1);
        ASSERT_EQ(CloseKeyDatabase(db), 1);
    }
    testing::internal::CaptureStdout();
    KeyDatabase db;
    EXPECT_EQ(OpenKeyDatabase(db, path_), kKeyOpenMigrated);
    // Only the integer key with a changed count is reported; the two text keys are converted
    // without a message. Type and size agree in the line because the count, which differs, is not
    // printed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Key # 8 [VtEncodeFrameRate] not matched, Type [1, 1], Size [4, 4]\n");

    std::string text;
    for (int element = 0; element < 2; ++element) {
        ReadKeyText(db, VtPlayerUsername, element, text);
        EXPECT_EQ(TextUpToZero(text), "abc");
    }
    ReadKeyText(db, VtOsdPlateInfo, 0, text);
    EXPECT_EQ(text, "ABCDEFGHIJ");
    int rate = 0;
    ReadKeyInt(db, VtEncodeFrameRate, 1, rate);
    // The new second element takes the stored 15 instead of the template's 30.
    EXPECT_EQ(rate, 15);
}

TEST_F(KeyDatabaseTest, ElementNumbersOutsideTheKeyAndWrongTypes) {
    KeyDatabase db;
    ASSERT_EQ(CreateKeyDatabase(db, path_, KeyTemplate()), 1);
    ASSERT_EQ(WriteKeyInt(db, VtSpeedUnit, 0, 2), 1);
    const std::string before = ReadBytes(path_);

    int value = -1;
    // Element 5 does not exist, and the read falls back to the first element. Writes to such an
    // element are dropped but still return 1, so the result does not prove that anything was
    // stored.
    EXPECT_EQ(ReadKeyInt(db, VtSpeedUnit, 5, value), 1);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(WriteKeyInt(db, VtSpeedUnit, 5, 9), 1);
    EXPECT_EQ(WriteKeyInt(db, VtEncodeFrameRate, -1, 9), 1);
    // The database is still open here, so the comparison relies on writes reaching the file at
    // once.
    EXPECT_EQ(ReadBytes(path_), before);

    // A failed read clears its output: the integer becomes 0 and the text empty, so an earlier
    // value does not survive.
    EXPECT_EQ(ReadKeyInt(db, VtWlanSsid, 0, value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(WriteKeyInt(db, VtWlanSsid, 0, 1), 0);
    // Keys count from 0, so the number of rows is the first invalid key.
    EXPECT_EQ(ReadKeyInt(db, kKeyTemplateRows, 0, value), 0);
    std::string text = "x";
    EXPECT_EQ(ReadKeyText(db, VtSpeedUnit, 0, text), 0);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(WriteKeyText(db, VtSpeedUnit, 0, "abc"));

    EXPECT_TRUE(WriteKeyText(db, VtOsdPlateInfo, 0, "ABCDEFGHIJKLMNOPQRST"));
    EXPECT_EQ(ReadKeyText(db, VtOsdPlateInfo, 0, text), 1);
    EXPECT_EQ(text, "ABCDEFGHIJ");
    // No terminator: the next key's descriptor (index 16) follows at once.
    EXPECT_EQ(ReadBytes(path_).substr(1196 + 44, 11), std::string("ABCDEFGHIJ\x10", 11));
    EXPECT_EQ(CloseKeyDatabase(db), 1);
    // After closing, reads fail instead of serving values from memory.
    EXPECT_EQ(ReadKeyInt(db, VtSpeedUnit, 0, value), 0);
}

TEST_F(KeyDatabaseTest, WriteFailingPartWayLeavesTheOldFile) {
    {
        KeyDatabase db;
        ASSERT_EQ(CreateKeyDatabase(db, path_, KeyTemplate()), 1);
        // The changed brightness makes the old file differ from a new default one, so a silent
        // replacement would show.
        ASSERT_EQ(WriteKeyInt(db, VtLcdBrightness, 0, 33), 1);
    }
    const std::string old = ReadBytes(path_);
    {
        // A complete file needs 3349 bytes, so the write breaks off part way. The limit ends with
        // the block, before the files are inspected.
        testsupport::FileSizeLimit limit(1000);
        KeyDatabase db;
        EXPECT_EQ(CreateKeyDatabase(db, path_, KeyTemplate()), 0);
        EXPECT_EQ(db.lastError, kKeyErrorCannotCreate);
    }
    EXPECT_EQ(ReadBytes(path_), old);
    // The partly written data must not stay behind under another name.
    EXPECT_EQ(EntryNames(card_.path()), std::vector<std::string>{"vantor.ini"});

    std::vector<KeyTemplateRow> older(KeyTemplate().begin(), KeyTemplate().end() - 1);
    CreateFrom(older);
    const std::string olderBytes = ReadBytes(path_);
    {
        testsupport::FileSizeLimit limit(1000);
        KeyDatabase db;
        // An older layout is opened only if it can be migrated: when the rewrite fails, the open
        // fails too, with its own error code, and the old bytes stay.
        EXPECT_EQ(OpenKeyDatabase(db, path_), 0);
        EXPECT_EQ(db.lastError, kKeyErrorMigration);
    }
    EXPECT_EQ(ReadBytes(path_), olderBytes);
    EXPECT_EQ(EntryNames(card_.path()), std::vector<std::string>{"vantor.ini"});
}

}  // namespace
