/*
 * Checks the bytes of the setting files written to a card. CConfigDlg writes the default set below
 * the "setting" folder from a table of camera levels, while GsensorFileBytes, CameraScript and
 * WriteCarDataFile are also called directly for values the defaults do not reach. The binary files
 * start with a four-byte magic and end with the XOR of all the little-endian 32-bit words before
 * it; the camera files are plain text scripts without such a checksum.
 */
#include "app/settings/card_setting_files.h"

#include <gtest/gtest.h>

#include "app/settings/config_dlg.h"
#include "tests/app/settings/settings_fixture.h"

namespace {

using settingstest::EntryNames;
using settingstest::ReadBytes;

// The casts matter where char is signed: a byte such as 0xdd would otherwise be negative and give
// a negative index into the digits.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        if (!text.empty()) text += ' ';
        text += digits[static_cast<unsigned char>(c) >> 4];
        text += digits[static_cast<unsigned char>(c) & 15];
    }
    return text;
}

class CardSettingFilesTest : public settingstest::SettingsFixture {
protected:
    std::filesystem::path Setting(const std::string& name) const { return card_.path() / "setting" / name; }
};

TEST_F(CardSettingFilesTest, DefaultSetHoldsEveryFileWithItsMagicAndChecksum) {
    CameraLevels levels{{{1, 11, 21, 31, 41}, {1, 11, 21, 31, 41}}};
    CConfigDlg(card_.path(), levels).WriteDefaultSettingFiles();

    // The whole listing is compared, so a file added to or dropped from the default set fails
    // here.
    EXPECT_EQ(EntryNames(card_.path() / "setting"),
              (std::vector<std::string>{"User_DST.dst", "camera1.cfg", "camera1.cfg2", "camera1A.cfg",
                                        "camera1A.cfg2", "camera2.cfg", "camera2.cfg2", "cardata.cdf",
                                        "gsensorlv.cfg", "rearcam.rcf", "rearcam.rcf2", "recaudio.acf",
                                        "recaudio.acf2", "sensor.gse", "sensor.gse2", "sensor2.gse",
                                        "sensor2.gse2", "video.vcf", "video.vcf2", "videonorm.vfg"}));
    EXPECT_EQ(Hex(ReadBytes(Setting("User_DST.dst"))), "dd 55 44 dd 00 00 00 00 dd 55 44 dd");
    // Set 1 (no Config.ini key): the default car type's entry at the default level, switch off.
    EXPECT_EQ(Hex(ReadBytes(Setting("sensor.gse"))),
              "d9 55 aa d8 33 01 33 01 9a 01 00 00 00 00 00 00 70 55 99 d9");
    const struct {
        const char* name;
        const char* bytes;
    } valueFiles[] = {
        {"rearcam.rcf", "cc 88 bb 77 00 00 00 00 cc 88 bb 77"},
        {"recaudio.acf", "aa 33 55 11 00 00 00 00 aa 33 55 11"},
        {"videonorm.vfg", "ab 54 ba 21 00 00 00 00 ab 54 ba 21"},
        {"sensor2.gse", "f0 55 aa d8 00 00 00 00 f0 55 aa d8"},
        {"gsensorlv.cfg", "ba 12 88 44 00 00 00 00 ba 12 88 44"},
    };
    // With a payload of zeros the XOR leaves the magic unchanged, so these files end with the
    // bytes they start with.
    for (const auto& file : valueFiles) EXPECT_EQ(Hex(ReadBytes(Setting(file.name))), file.bytes) << file.name;
    for (const auto& [name, magic, size] : {std::tuple{"video.vcf", "ab 33 55 11", 56}, {"cardata.cdf", "36 94 78 45", 80}}) {
        const std::string bytes = ReadBytes(Setting(name));
        ASSERT_EQ(bytes.size(), size_t(size)) << name;
        EXPECT_EQ(Hex(bytes.substr(0, 4)), magic);
        EXPECT_EQ(bytes.substr(4, bytes.size() - 8), std::string(bytes.size() - 8, '\0')) << name;
        EXPECT_EQ(bytes.substr(bytes.size() - 4), bytes.substr(0, 4)) << name;
    }
    // Each of these has a twin with "2" appended to its name and the same bytes; the other four
    // files of the set have none.
    for (const char* copy : {"sensor.gse", "sensor2.gse", "camera1.cfg", "camera1A.cfg", "camera2.cfg", "video.vcf",
                             "rearcam.rcf", "recaudio.acf"}) {
        EXPECT_EQ(ReadBytes(Setting(std::string(copy) + "2")), ReadBytes(Setting(copy))) << copy;
    }
    const std::string script = ReadBytes(Setting("camera1.cfg"));
    EXPECT_EQ(script.size(), 93u);
    EXPECT_TRUE(script.starts_with("carcam02\nw 0x085c 0x01\n")) << script;
}

TEST_F(CardSettingFilesTest, ThresholdSetsAndScriptValues) {
    const struct {
        int set;
        const char* thresholds;
    } sets[] = {{1, "33 01 33 01 9a 01"}, {2, "b3 00 9a 00 fe 03"}, {3, "b3 00 80 00 fe 03"}, {9, "33 01 33 01 9a 01"}};
    // Set 9 does not exist and gets the thresholds of set 1.
    for (const auto& each : sets) {
        const std::string bytes = GsensorFileBytes(0, 0, each.set);
        ASSERT_EQ(bytes.size(), 20u);
        EXPECT_EQ(Hex(bytes.substr(4, 6)), each.thresholds) << each.set;
    }
    // Only the recorder's default entry is known: nothing is written for another one.
    EXPECT_TRUE(GsensorFileBytes(2, 1, 1).empty());

    // The value is written with at least two hex digits and grows when needed: 1 gives 0x01, and
    // 256 gives 0x100, which makes the script 94 bytes long instead of 93.
    EXPECT_TRUE(CameraScript(255).starts_with("carcam02\nw 0x085c 0xff\n"));
    EXPECT_TRUE(CameraScript(256).starts_with("carcam02\nw 0x085c 0x100\n"));
    EXPECT_EQ(CameraScript(256).size(), 94u);
    EXPECT_TRUE(CameraScript(256).ends_with("w 0x0005 0x01\n"));
}

TEST_F(CardSettingFilesTest, CameraRowsAndCarDataGoWhereTheyBelong) {
    // The first row feeds camera1A.cfg and the second camera2.cfg; different first levels expose a
    // mix-up of the rows.
    CameraLevels levels{{{0x2a, 0, 0, 0, 0}, {0x7f, 0, 0, 0, 0}}};
    CConfigDlg(card_.path(), levels).WriteDefaultSettingFiles();
    EXPECT_TRUE(ReadBytes(Setting("camera1A.cfg")).starts_with("carcam02\nw 0x085c 0x2a\n"));
    EXPECT_TRUE(ReadBytes(Setting("camera2.cfg")).starts_with("carcam02\nw 0x085c 0x7f\n"));

    CarDataRecord record;
    record.enableCarInfo = 1;
    std::copy_n("AB-123", 6, record.carInfo.begin());
    WriteCarDataFile(Setting("cardata.cdf"), record);
    const std::string bytes = ReadBytes(Setting("cardata.cdf"));
    ASSERT_EQ(bytes.size(), 80u);
    // Seven bytes are compared so that the zero after the text is covered as well.
    EXPECT_EQ(bytes.substr(12, 7), std::string("AB-123\0", 7));
    // magic ^ 1 ^ "AB-1" ^ "23\0\0"
    EXPECT_EQ(settingstest::Le32(bytes, 76), 0x45789436u ^ 1u ^ 0x312D4241u ^ 0x00003332u);
}

TEST_F(CardSettingFilesTest, MissingCardWritesNothingAndReportsNothing) {
    CConfigDlg(card_.path() / "gone" / "card", {}).WriteDefaultSettingFiles();
    // The outermost missing folder is checked, which shows that no parent folder was made on the
    // way either.
    EXPECT_FALSE(std::filesystem::exists(card_.path() / "gone"));
}

}  // namespace
