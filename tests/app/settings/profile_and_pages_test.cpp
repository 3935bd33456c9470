/*
 * Checks how settings pass between a SettingsRecord and Config.ini, and how page selections become
 * stored numbers. A profile is exported by one record and imported by a second, fresh one, so the
 * ini file is the only path between them. profileIndex picks the section, [config1] for 1, and has
 * to be set before either call; video defaults come from the [Default] section instead.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/app_environment.h"
#include "app/settings/settings_record.h"
#include "app/settings/video_settings.h"
#include "tests/app/settings/settings_fixture.h"
#include "tests/support/config_ini.h"

namespace {

class ProfileTest : public settingstest::SettingsFixture {};

TEST_F(ProfileTest, ExportedProfileImportsBackUnchanged) {
    SettingsRecord exported;
    exported.profileIndex = 3;
    exported.gsensorXyz = {100, -20, 300};
    exported.gtimeXyz = {1, 2, 3};
    exported.video.videoQualityFront = 2;
    exported.video.videoFormat = 1;
    exported.video.videoFrameRateRear = 10;
    exported.videoFrameRateFront = 200;
    exported.unitSpeed = 2;
    exported.timeZone = 9;
    exported.timeZoneValue = 1;
    // The literal is split because a hex escape takes in every hex digit after it: unsplit, the 4
    // would become part of \xE9. The byte above 0x7F shows that the password survives the ini file
    // byte for byte.
    std::memcpy(exported.playbackPassword.data(),
                "12\xE9"
                "4",
                4);
    SetSettingsText(exported.userName[1], "driver");
    SetSettingsText(exported.carNotes, "notes");
    // Only the edit copy is changed here. ExportProfile has to carry it over to flags first, or
    // the profile would hold the old value.
    exported.beepVoice.editFlags[16][1] = 0;
    exported.beepVoice.values[6] = 77;
    exported.mobileye[kMobileyeLdwTimes] = 4;
    exported.wifi.staticIp = "10.1.1.1";
    exported.wifi.useStaticIp = 1;
    exported.net3g.apn = "internet";
    exported.net3g.serverPort = 4000;
    testsupport::WriteConfigWithOtherLines(ConfigFilePath());
    exported.ExportProfile();
    EXPECT_EQ(exported.beepVoice.flags[16][1], 0);  // committed before writing
    EXPECT_TRUE(testsupport::KeepsOtherConfigLines(ConfigFilePath()));

    SettingsRecord imported;
    imported.profileIndex = 3;
    imported.ImportProfile();
    EXPECT_EQ(imported.gsensorXyz, exported.gsensorXyz);
    EXPECT_EQ(imported.gtimeXyz, exported.gtimeXyz);
    EXPECT_EQ(imported.video.videoQualityFront, 2);
    EXPECT_EQ(imported.video.videoFormat, 1);
    EXPECT_EQ(imported.video.videoFrameRateRear, 10);
    EXPECT_EQ(imported.frameRateRearValue, 10);
    EXPECT_EQ(imported.videoFrameRateFront, 200);
    EXPECT_EQ(imported.frameRateFrontValue, 200);
    EXPECT_EQ(imported.unitSpeed, 2);
    EXPECT_EQ(imported.timeZone, 9);
    EXPECT_NE(imported.timeZoneValue, 1);  // the offset is not part of a profile
    EXPECT_EQ(imported.playbackPassword, exported.playbackPassword);
    EXPECT_EQ(GetSettingsText(imported.userName[1]), "driver");
    EXPECT_EQ(GetSettingsText(imported.carNotes), "notes");
    EXPECT_EQ(imported.beepVoice.flags[16][1], 0);
    EXPECT_EQ(imported.beepVoice.values[6], 77);
    EXPECT_EQ(imported.mobileye[kMobileyeLdwTimes], 4u);
    // No line of this test sets the checksum entry, so the expected value, 0xB0B11E1B when worked
    // out, has to be computed on export or import.
    EXPECT_EQ(imported.mobileye[kMobileyeChecksum], 0xB0B11E1Eu ^ 4 ^ 1);
    EXPECT_EQ(imported.wifi.staticIp, "10.1.1.1");
    EXPECT_EQ(imported.wifi.useStaticIp, 1);
    EXPECT_EQ(imported.net3g.apn, "internet");
    EXPECT_EQ(imported.net3g.serverPort, 4000);
}

TEST_F(ProfileTest, MissingKeysKeepFieldsExceptStaticIpWhichTurnsOn) {
    WriteConfig("[config1]\r\nGx=5\r\nCarInfo=ABCDEFGHIJKLMNOPQRST\r\n");
    SettingsRecord record;
    record.profileIndex = 1;
    record.gsensorXyz = {1, 2, 3};
    record.recordSetting = 0;
    record.ImportProfile();
    EXPECT_EQ(record.gsensorXyz, (std::array<int, 3>{5, 2, 3}));
    EXPECT_EQ(record.recordSetting, 0);
    // Text longer than its field is cut: 15 of the 20 letters remain.
    EXPECT_EQ(GetSettingsText(record.carInfo), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(record.wifi.useStaticIp, 1);
}

TEST_F(ProfileTest, VideoDefaultsFollowTheOptionLists) {
    // A DtValue out of range ends at the nearest option instead of being refused: quality 7 gives
    // 2 and -5 gives 0. The DfSet key decides what is in range, so VideoFormat_DtValue=5 gives 1
    // with VideoFormat_DfSet=2 but 0 without it.
    struct Case {
        const char* config;
        int format, front, rear, quality;
    } cases[] = {
        {"", 0, 30, 15, 0},
        {"VideoFrameRateFront_DfSet=4\r\nVideoFrameRateFront_DtValue=2\r\n", 0, 25, 25, 0},
        {"VideoFrameRateFront_DtValue=0\r\n", 0, 15, 15, 0},  // no list: "15"
        {"VideoFrameRateRear_DfSet=2\r\nVideoFrameRateRear_DtValue=99\r\n", 0, 30, 30, 0},
        {"VideoFrameRateRear_DtValue=3\r\n", 0, 30, 5, 0},  // no list: "5"
        {"VideoQualityFront_DtValue=7\r\n", 0, 30, 15, 2},
        {"VideoQualityFront_DtValue=-5\r\n", 0, 30, 15, 0},
        {"VideoFormat_DfSet=2\r\nVideoFormat_DtValue=5\r\n", 1, 30, 15, 0},
        {"VideoFormat_DtValue=5\r\n", 0, 30, 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        WriteConfig(std::string("[Default]\r\n") + c.config);
        VideoSettings video;
        InitVideoDefaults(video);
        EXPECT_EQ(video.magic, kVideoSettingsMagic);
        EXPECT_EQ(video.videoFormat, c.format);
        EXPECT_EQ(video.frameRateFront, c.front);
        EXPECT_EQ(video.videoFrameRateRear, c.rear);
        EXPECT_EQ(video.rearCopies[1], c.rear);
        EXPECT_EQ(video.videoQualityFront, c.quality);
    }
}

TEST_F(ProfileTest, PageConversions) {
    SettingsRecord record;
    record.StoreFrontFrameRate("25(PAL) / 30(NTSC)");
    EXPECT_EQ(record.frameRateFrontValue, 30);
    EXPECT_EQ(record.video.frameRateFront, 30);
    record.StoreFrontFrameRate("");
    EXPECT_EQ(record.videoFrameRateFront, 30);
    record.StoreRearFrameRate("10");
    EXPECT_EQ(record.frameRateRearValue, 10);
    EXPECT_EQ(record.video.rearCopies[0], 10);

    // The stored speed depends on the unit as well as on the list index: index 8 is stored as 100
    // in unit 0 and as 160 in unit 1.
    struct Case {
        int unit, speedIndex, stored;
    } cases[] = {{2, 4, 111}, {1, 1, 48}, {0, 8, 100}, {1, 8, 160}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        record.unitSpeed = static_cast<uint8_t>(c.unit);
        record.StoreMonitorSettings(2, 7, 3, c.speedIndex, 9);
        EXPECT_EQ(record.monitor[8], c.stored);
        // Reading back has to turn the stored speed into the same index again, using the unitSpeed
        // it was stored under; 160 in unit 1 must give 8.
        EXPECT_EQ(record.GetMonitorSelection(), (std::array<int, 5>{2, 7, 3, c.speedIndex, 9}));
    }
    // An index outside its list, whether -1 or 99, stores 0 rather than reading past the list's
    // ends.
    record.StoreMonitorSettings(0, 0, -1, 99, 0);  // lists without a selection
    EXPECT_EQ(record.monitor[7], 0);
    EXPECT_EQ(record.monitor[8], 0);

    EXPECT_EQ(BrightnessIndex(128), 8);
    EXPECT_EQ(BrightnessIndex(50), 0);
}

}  // namespace
