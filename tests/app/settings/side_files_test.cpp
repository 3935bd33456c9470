/*
 * Checks the small configuration files kept beside the main settings: their byte layout, their XOR
 * checksum, how damaged input is refused, and how a full save treats them. The first tests call
 * the writers and readers directly on the card's root folder and compare raw bytes. The Save All
 * tests go through SettingsRecord instead, where the switches in the [Config] section, set with
 * WriteConfig before the save, choose which files are written into the card's "setting" folder.
 */
#include "app/settings/side_files.h"

#include <gtest/gtest.h>

#include "app/settings/settings_record.h"
#include "platform/core/profile_file.h"
#include "tests/app/settings/settings_fixture.h"
#include "tests/support/write_protection.h"

namespace {

using settingstest::EntryNames;
using settingstest::FilesBelow;
using settingstest::FilesChangedSince;
using settingstest::Le32;
using settingstest::ReadBytes;
using settingstest::WriteBytes;

class SideFilesTest : public settingstest::SettingsFixture {
protected:
    // The base class is constructed before this member, so card_ is ready to be asked for its path
    // here.
    std::filesystem::path folder_ = card_.path();
};

TEST_F(SideFilesTest, BeepVoiceFileHoldsMagicSwitchesValuesAndChecksum) {
    BeepVoiceSettings beep;
    // One switch is turned off to make its place in the file visible: after the magic word come
    // two words per event, so [16][1] is word 1 + 16 * 2 + 1 = 34, at byte 136.
    beep.flags[16][1] = 0;
    ASSERT_TRUE(beep.WriteBeepVoiceFile(folder_));
    const std::string bytes = ReadBytes(folder_ / "BeepVoice.cfg");
    // 43 words of 4 bytes: the magic, 17 * 2 switches, 7 values and the checksum.
    ASSERT_EQ(bytes.size(), 172u);
    EXPECT_EQ(Le32(bytes, 0), 0xBB01BB01u);
    EXPECT_EQ(Le32(bytes, 4), 1u);
    EXPECT_EQ(Le32(bytes, 136), 0u);  // event 16, voice
    const uint32_t values[] = {5, 5, 0, 40, 60, 0, 50};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(Le32(bytes, 140 + 4 * i), values[i]);
    // magic ^ 33 ones ^ 5 ^ 5 ^ 0 ^ 40 ^ 60 ^ 0 ^ 50
    EXPECT_EQ(Le32(bytes, 168), 0xBB01BB01u ^ 1u ^ 40u ^ 60u ^ 50u);

    BeepVoiceSettings read;
    // The edit switches have no place in the 43 words, so a successful read has to leave this one
    // as it was. A failed read, in the next test, resets them along with the rest.
    read.editFlags[0][0] = 0;
    EXPECT_TRUE(read.ReadBeepVoiceFile(folder_));
    EXPECT_EQ(read.flags[16][1], 0);
    EXPECT_EQ(read.values[4], 60);
    EXPECT_EQ(read.editFlags[0][0], 0);
}

TEST_F(SideFilesTest, DamagedBeepVoiceFileResetsTheWholeSubRecord) {
    BeepVoiceSettings written;
    written.values[0] = 9;
    ASSERT_TRUE(written.WriteBeepVoiceFile(folder_));
    const std::string good = ReadBytes(folder_ / "BeepVoice.cfg");
    std::string wrongMagic = good;
    wrongMagic[0] ^= 1;
    // Byte 168 is the low byte of the checksum, in line with byte 0 of the magic. The same bit
    // flips in both, which leaves the magic as the sole reason to refuse the file.
    wrongMagic[168] ^= 1;  // checksum still matching the words
    std::string wrongChecksum = good;
    // Byte 170 lies within the checksum word, bytes 168 to 171, so the data words themselves stay
    // intact.
    wrongChecksum[170] ^= 1;
    // The lengths just below and just above 172 show that the size must match exactly. Adding '\0'
    // as a char really does lengthen a std::string.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {{"171 bytes", good.substr(0, 171)},
                 {"173 bytes", good + '\0'},
                 {"wrong magic", wrongMagic},
                 {"wrong checksum", wrongChecksum}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(folder_ / "BeepVoice.cfg", c.bytes);
        BeepVoiceSettings read;
        // Each field is moved off its default before the read, so that the checks below can tell a
        // reset from a field nobody touched.
        read.flags[3][0] = 0;
        read.editFlags[3][1] = 0;
        read.values[6] = 1;
        read.count = 2;
        EXPECT_FALSE(read.ReadBeepVoiceFile(folder_));
        EXPECT_EQ(read.flags[3][0], 1);
        EXPECT_EQ(read.editFlags[3][1], 1);
        EXPECT_EQ(read.values[6], 50);
        EXPECT_EQ(read.count, 17);
    }
    // A missing file counts as a failed read too and also brings the defaults back.
    std::filesystem::remove(folder_ / "BeepVoice.cfg");
    BeepVoiceSettings read;
    read.values[0] = 0;
    EXPECT_FALSE(read.ReadBeepVoiceFile(folder_));
    EXPECT_EQ(read.values[0], 5);
}

TEST_F(SideFilesTest, MobileyeAndLeanAngleFilesEndWithTheirChecksum) {
    // The last word is the checksum's slot and goes in as 0. The writer fills it in the caller's
    // image as well as in the file.
    MobileyeImage mobileye = {0xB0B11E1E, 1, 2, 3, 4, 5, 0};
    ASSERT_TRUE(WriteMobileyeFile(mobileye, folder_));
    // 1 ^ 2 ^ 3 is 0 and 4 ^ 5 is 1, so the checksum is the magic with its lowest bit flipped,
    // 0xB0B11E1F, stored low byte first.
    EXPECT_EQ(mobileye[6], 0xB0B11E1Eu ^ 1 ^ 2 ^ 3 ^ 4 ^ 5);
    // The length 28 is passed because the text contains NUL bytes, and a plain C string would end
    // at the first of them.
    EXPECT_EQ(ReadBytes(folder_ / "Mobileye.cfg"),
              std::string("\x1E\x1E\xB1\xB0\x01\0\0\0\x02\0\0\0\x03\0\0\0\x04\0\0\0\x05\0\0\0\x1F\x1E\xB1\xB0", 28));

    LeanAngleSettings lean;
    lean.enable = 1;
    lean.angle = 45;
    lean.time = 990;
    ASSERT_TRUE(WriteLeanAngleFile(lean, folder_));
    const std::string bytes = ReadBytes(folder_ / "LeanAngle.cfg");
    ASSERT_EQ(bytes.size(), 20u);
    EXPECT_EQ(Le32(bytes, 0), 0x1EA7A791u);
    EXPECT_EQ(Le32(bytes, 8), 45u);
    EXPECT_EQ(Le32(bytes, 12), 990u);
    EXPECT_EQ(Le32(bytes, 16), 0x1EA7A791u ^ 1 ^ 45 ^ 990);
}

TEST_F(SideFilesTest, MobileyeFileIsTakenOnlyWhenExactlyItsSealedBytes) {
    MobileyeImage written = {0xB0B11E1E, 1, 5, 60, 3, 7, 0};
    ASSERT_TRUE(WriteMobileyeFile(written, folder_));
    const std::string good = ReadBytes(folder_ / "Mobileye.cfg");
    MobileyeImage read{};
    EXPECT_TRUE(ReadMobileyeFile(read, folder_));
    // The writer has put the checksum into written[6], so this comparison covers that word as
    // well.
    EXPECT_EQ(read, written);

    std::string changed = good;
    // Byte 9 belongs to the third word, bytes 8 to 11, which then no longer agrees with the stored
    // checksum.
    changed[9] ^= 1;
    std::string wrongMagic = good;
    wrongMagic[0] ^= 1;
    wrongMagic[24] ^= 1;  // checksum still matching the words
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {{"27 bytes", good.substr(0, 27)},
                 {"29 bytes", good + '\0'},
                 {"one changed byte", changed},
                 {"wrong magic", wrongMagic}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(folder_ / "Mobileye.cfg", c.bytes);
        // None of these values is a default. A refused read has to reset the first six words and
        // leave the seventh, here 1234, as the caller had it.
        MobileyeImage image = {0, 9, 9, 9, 9, 9, 1234};
        EXPECT_FALSE(ReadMobileyeFile(image, folder_));
        EXPECT_EQ(image, (MobileyeImage{0xB0B11E1E, 0, 0, 0, 1, 0, 1234}));
    }
}

TEST_F(SideFilesTest, CameraAndWifiFiles) {
    ASSERT_TRUE(WriteCameraFile({16, -3, 0, 7}, folder_ / "CameraSetting.cfg"));
    // The fallback 99 differs from the stored values, so a missing key cannot pass for a written
    // one.
    EXPECT_EQ(platform::profile::ReadInt(folder_ / "CameraSetting.cfg", "CameraSetting", "contrast", 99), -3);
    EXPECT_EQ(platform::profile::ReadInt(folder_ / "CameraSetting.cfg", "CameraSetting", "sharpness", 99), 7);
    EXPECT_FALSE(WriteCameraFile({}, folder_ / "missing" / "CameraSetting.cfg"));

    WifiSettings wifi{"10.0.0.1",    "car",           "password1",   "WPA2",    "AES",
                      "192.168.1.9", "255.255.255.0", "192.168.1.1", "8.8.8.8", 1};
    ASSERT_TRUE(WriteWifiFile(wifi, folder_));
    // The comparison is byte for byte: the empty section header, the CRLF line ends and the space
    // in "SubnetMask =" are all part of the expected text.
    EXPECT_EQ(ReadBytes(folder_ / "wifi_cfg.txt"),
              "[]\r\nserver=10.0.0.1\r\nssid=car\r\npassword=password1\r\nauthmode=WPA2\r\nencrypt=AES\r\n"
              "UsesStaticIp=1\r\nIP=192.168.1.9\r\nSubnetMask =255.255.255.0\r\nGateway=192.168.1.1\r\n"
              "DNS=8.8.8.8\r\n");
    EXPECT_FALSE(WriteWifiFile(wifi, folder_ / "missing"));
}

TEST_F(SideFilesTest, SaveAllWritesOnlyTheEnabledFiles) {
    SettingsRecord record(&owner_);
    EXPECT_TRUE(record.SaveAllToCard());
    // With no side file switched on, the main file is the only entry in "setting"; another one
    // goes to "car_set".
    EXPECT_EQ(EntryNames(Card("setting")), std::vector<std::string>{"vantor.ini"});
    EXPECT_TRUE(std::filesystem::exists(Card("car_set/vantor.ini")));

    WriteConfig(
        "[Config]\r\nBeepVoice_Configuration=1\r\nMobileye_Configuration=1\r\nCorner_Configuration=1\r\n"
        "Camera_Configuration=1\r\nWiFi_Configuration=1\r\n");
    // Seven characters are one short of the minimum. The user gets a message, but the save still
    // succeeds and the Wi-Fi file is written all the same.
    record.wifi.password = "1234567";
    EXPECT_TRUE(record.SaveAllToCard());
    EXPECT_EQ(owner_.messages, std::vector<std::string>{"WiFi Password should Enter Min. 8 Digits."});
    EXPECT_EQ(EntryNames(Card("setting")),
              (std::vector<std::string>{"BeepVoice.cfg", "CameraSetting.cfg", "LeanAngle.cfg", "Mobileye.cfg",
                                        "vantor.ini", "wifi_cfg.txt"}));
    EXPECT_EQ(ReadBytes(Card("wifi_cfg.txt")), ReadBytes(Card("setting/wifi_cfg.txt")));
}

TEST_F(SideFilesTest, SaveAllStopsAtTheFirstFailedFile) {
    WriteConfig("[Config]\r\n3G_Configuration=1\r\nWiFi_Configuration=1\r\n");
    SettingsRecord record(&owner_);
    record.wifi.password = "12345678";
    EXPECT_FALSE(record.SaveAllToCard());  // no 3G writer registered
    EXPECT_FALSE(std::filesystem::exists(Card("setting/wifi_cfg.txt")));

    // Whether each folder the writer was given is the card's "setting" folder, as the save reaches it.
    std::vector<bool> written;
    SetNet3GFileWriter([&](Net3GSettings&, const std::filesystem::path& folder) {
        written.push_back(std::filesystem::equivalent(folder, Card("setting")));
        return true;
    });
    EXPECT_TRUE(record.SaveAllToCard());
    // The registered writer refers to the local vector, so it is taken out before that vector goes
    // out of scope.
    SetNet3GFileWriter({});
    EXPECT_EQ(written, std::vector<bool>{true});
    EXPECT_TRUE(std::filesystem::exists(Card("setting/wifi_cfg.txt")));
    EXPECT_TRUE(owner_.messages.empty());

    SetSettingsText(record.password[0], "only a password");
    EXPECT_FALSE(record.SaveAllToCard());
}

// A Save All that fails at its last file, the copy of "wifi_cfg.txt" at the card's root, takes back everything it
// wrote before: both databases, the side file it replaced and the one it made.
TEST_F(SideFilesTest, SaveAllFailingAtItsLastFilePutsEveryFileBack) {
    WriteConfig("[Config]\r\nBeepVoice_Configuration=1\r\nWiFi_Configuration=1\r\n");
    SettingsRecord record(&owner_);
    record.wifi.password = "12345678";
    record.wifi.ssid = "before";
    ASSERT_TRUE(record.SaveAllToCard());
    // With this file gone, the failing save has one file to create, while "wifi_cfg.txt" is one it
    // has to replace.
    std::filesystem::remove(Card("setting/BeepVoice.cfg"));
    const std::map<std::string, std::string> before = FilesBelow(card_.path());

    // The new values differ from those of the first save, so that a file left in its new state
    // shows up in the comparison.
    record.accOffDelay = 900;
    record.beepVoice.values[0] = 1;
    record.wifi.ssid = "after";
    {
        // The inner block ends the protection before the folder is compared with its earlier
        // state.
        testsupport::WriteProtection protection(card_.path());
        EXPECT_FALSE(record.SaveAllToCard());
    }
    EXPECT_EQ(FilesChangedSince(before, card_.path()), std::vector<std::string>{});
}

}  // namespace
