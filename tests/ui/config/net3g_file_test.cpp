/*
 * The reader and writer of net3g.ncf are tested here byte by byte, without a dialog. The 336-byte
 * file starts with a magic, has a mode word at 224 that tells the network form (0) from the
 * password form (1), and ends with the XOR of its first 83 words; an older, shorter form is read
 * too. The helpers build such images independently of the writer, so a load can be tested without
 * a save before it. A password change goes through SystemPasswordFiles, which prepares net3g.ncf
 * and code.dat, and WriteAllOrNothing, which puts both on the card or neither.
 */
#include "ui/config/net3g_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/settings/settings_fixture.h"
#include "tests/ui/config/openssl_cipher.h"

namespace {

namespace fs = std::filesystem;
using settingstest::Le32;
using settingstest::ReadBytes;
using settingstest::WriteBytes;

// 24 bytes, the key length of AES-192; it is handed to SystemPasswordFiles directly, so these
// tests need no key setting.
constexpr std::array<uint8_t, 24> kRecorderKey = {0x9b, 0x4f, 0xa1, 0xc6, 0x7e, 0x3d, 0x28, 0xf0,
                                                  0xb5, 0xa9, 0xc4, 0xe1, 0x7d, 0x6f, 0x3b, 0x2a,
                                                  0x8e, 0x0c, 0x5d, 0x9f, 0x1a, 0x7b, 0x4c, 0x63};

// Reads little-endian words from the start; bytes must hold at least 4 * words bytes. With 83
// words it covers the 332 bytes before the checksum.
uint32_t XorOfWords(const std::string& bytes, size_t words) {
    uint32_t sum = 0;
    for (size_t i = 0; i < words; ++i) sum ^= Le32(bytes, 4 * i);
    return sum;
}

// The field at offset up to its first zero (or its end).
std::string Field(const std::string& image, size_t offset, size_t size) {
    const std::string bytes = image.substr(offset, size);
    return bytes.substr(0, bytes.find('\0'));
}

bool AllZero(const std::string& image, size_t from, size_t to) {
    // The range ends before `to`. If no other byte is found the result is npos, the largest
    // size_t, so the comparison holds then too.
    return image.find_first_not_of('\0', from) >= to;
}

// A 336-byte network form as the recorder writes it, with the given port text.
std::string NetworkImage(const std::string& portText, const std::string& userName = "user") {
    std::string image(kNet3GFileBytes, '\0');
    // Replaces as many bytes as the text has, so the image keeps its 336 bytes. No zero is added:
    // a port of eight characters fills its field right up to the server address at 132.
    const auto put = [&](size_t at, const std::string& text) { image.replace(at, text.size(), text); };
    const auto word = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) image[at + size_t(i)] = char(value >> (8 * i));
    };
    word(0, kNet3GMagic);
    put(4, userName);
    put(36, "secret");
    put(56, "internet");
    put(124, portText);
    put(132, "10.0.0.1");
    put(200, "*99#");
    word(220, 1);
    // Has to come last, because the sum covers the words set above.
    word(332, XorOfWords(image, 83));
    return image;
}

// The older form: the first 224 bytes of the network form and the XOR of its 56 words.
std::string OldImage(const std::string& image) {
    // 56 words are 224 bytes, so the old checksum lies at 224, where the 336-byte form keeps its
    // mode word.
    std::string old = image.substr(0, kNet3GOldFileBytes);
    const uint32_t sum = XorOfWords(old, 56);
    for (int i = 0; i < 4; ++i) old[224 + size_t(i)] = char(sum >> (8 * i));
    return old;
}

class Net3GFileTest : public settingstest::SettingsFixture {
protected:
    fs::path File() const { return card_ / "net3g.ncf"; }
};

TEST_F(Net3GFileTest, AnEmptyNetworkFormHoldsTheMagicThePortModeZeroAndItsChecksum) {
    Net3GSettings settings;
    ASSERT_TRUE(SaveNet3GFile(settings, card_.path()));
    const std::string image = ReadBytes(File());
    ASSERT_EQ(image.size(), kNet3GFileBytes);
    EXPECT_EQ(Le32(image, 0), kNet3GMagic);
    EXPECT_EQ(Field(image, 124, 8), "5612");
    EXPECT_EQ(Le32(image, 220), 0u);
    EXPECT_EQ(Le32(image, 224), 0u);
    // Apart from the magic only the port text "5612" is not zero, so the checksum is the magic XOR
    // the bytes 35 36 31 32. Fixed bytes are compared here, independently of XorOfWords.
    EXPECT_EQ(image.substr(332), std::string("\x01\x24\xab\x4a", 4));
    EXPECT_TRUE(AllZero(image, 4, 124));
    EXPECT_TRUE(AllZero(image, 128, 332));
    EXPECT_EQ(settings.status, "3G Net Configuration - Saved!");
}

TEST_F(Net3GFileTest, TextsAreCutToTheirWriterLimitsAtACharacterBoundary) {
    Net3GSettings settings;
    settings.userName = std::string(30, 'u') + "X";
    // The limit is 16 bytes, and "é" takes bytes 16 and 17. Cutting at 16 would leave half a
    // character, so the whole of it is dropped and 15 bytes remain.
    settings.password = std::string(15, 'p') + "\xc3\xa9";  // "é" would end at byte 17
    settings.apn = std::string(70, 'a');
    settings.serverAddress = std::string(64, 's');
    settings.dialUpNumber = std::string(20, '9');
    settings.systemPassword = std::string(20, 'S');
    settings.serverPort = 65535;
    settings.enable3G = 1;
    ASSERT_TRUE(SaveNet3GFile(settings, card_.path()));
    const std::string image = ReadBytes(File());
    // Compares the full 32-byte field: the limit of 30 leaves two zeros at its end, and the "X" is
    // gone.
    EXPECT_EQ(image.substr(4, 32), std::string(30, 'u') + std::string(2, '\0'));
    EXPECT_EQ(Field(image, 36, 20), std::string(15, 'p'));
    EXPECT_EQ(Field(image, 56, 68), std::string(64, 'a'));
    EXPECT_EQ(Field(image, 132, 68), std::string(64, 's'));
    EXPECT_EQ(Field(image, 200, 20), std::string(16, '9'));
    EXPECT_EQ(image.substr(228, 20), std::string(20, 'S'));  // the whole field, no zero behind it
    EXPECT_EQ(Field(image, 124, 8), "65535");
    EXPECT_EQ(Le32(image, 220), 1u);
    EXPECT_EQ(Le32(image, 332), XorOfWords(image, 83));

    Net3GSettings loaded;
    ASSERT_TRUE(LoadNet3GFile(loaded, card_.path()));
    EXPECT_EQ(loaded.userName, std::string(30, 'u'));
    EXPECT_EQ(loaded.password, std::string(15, 'p'));
    EXPECT_EQ(loaded.apn, std::string(64, 'a'));
    EXPECT_EQ(loaded.serverPort, 65535);
    EXPECT_EQ(loaded.enable3G, 1);
    EXPECT_EQ(loaded.status, "3G Net Configuration - Loaded!");
}

TEST_F(Net3GFileTest, APortOutsideItsRangeIsNeverWritten) {
    // A good file is there first, so the test can show that a refused save leaves it as it was.
    WriteBytes(File(), NetworkImage("7000"));
    // 0 and 65536 lie just outside the valid range of 1 to 65535.
    for (int port : {0, -1, 65536, 123456789}) {
        Net3GSettings settings;
        settings.serverPort = port;
        EXPECT_FALSE(SaveNet3GFile(settings, card_.path())) << port;
        EXPECT_EQ(settings.status, "3G Net Configuration - Create Failed!");
        EXPECT_EQ(ReadBytes(File()), NetworkImage("7000")) << port;
    }
}

TEST_F(Net3GFileTest, ReadsBothFormsAndTakesThePortFromItsEightBytesOnly) {
    struct Case {
        std::string image;
        int port;
    } cases[] = {
        {NetworkImage("7000"), 7000},
        {NetworkImage("0"), 1},
        {NetworkImage(""), 1},
        {NetworkImage(std::string(8, '0')), 1},
        {NetworkImage("99999999"), 99999999},  // no zero behind it: the server address is not read on
        {OldImage(NetworkImage("8080")), 8080},
    };
    for (const Case& c : cases) {
        WriteBytes(File(), c.image);
        Net3GSettings settings;
        ASSERT_TRUE(LoadNet3GFile(settings, card_.path())) << c.port;
        EXPECT_EQ(settings.serverPort, c.port);
        EXPECT_EQ(settings.userName, "user");
        EXPECT_EQ(settings.password, "secret");
        EXPECT_EQ(settings.apn, "internet");
        EXPECT_EQ(settings.serverAddress, "10.0.0.1");
        EXPECT_EQ(settings.dialUpNumber, "*99#");
        EXPECT_EQ(settings.enable3G, 1);
    }
}

TEST_F(Net3GFileTest, AFileWithABadChecksumOverAValidOldFormLoadsAsTheOldForm) {
    std::string image = NetworkImage("4000");
    // The old form's checksum replaces the zero mode word at 224 while the word at 332 stays. The
    // XOR over 83 words therefore no longer fits, but the one over the first 56 does.
    image.replace(0, kNet3GOldFileBytes, OldImage(image));  // 336 bytes whose last word no longer matches
    // Guards the setup: were the old checksum 0, the full form would still be valid and the
    // fallback would not be tested.
    ASSERT_NE(Le32(image, 332), XorOfWords(image, 83));
    WriteBytes(File(), image);
    Net3GSettings settings;
    ASSERT_TRUE(LoadNet3GFile(settings, card_.path()));
    EXPECT_EQ(settings.serverPort, 4000);
    EXPECT_EQ(settings.status, "3G Net Configuration - Loaded!");
}

TEST_F(Net3GFileTest, ABadFileIsLeftAsItIsAndTheDefaultsAreTaken) {
    // The leading zero must not make the port octal: 05612 is 5612 here, while octal would give
    // 2954.
    WriteConfig("[3G_Default]\r\nUserName=fleet\r\nAPN=m2m\r\nServerPort=05612\r\n");
    std::string corrupt = NetworkImage("7000");
    // Byte 40 belongs to the password and lies below 224, so one flipped bit spoils the image for
    // both forms.
    corrupt[40] ^= 1;
    // The zero-filled image has the right size, and its XOR of 0 even matches its last word; the
    // missing magic is what makes it bad.
    for (const std::string& bad : {std::string("short"), corrupt, std::string(kNet3GFileBytes, '\0')}) {
        WriteBytes(File(), bad);
        Net3GSettings settings;
        settings.systemPassword = "kept";
        // Falling back to defaults counts as success, and the status tells the difference. The
        // false result below is for a drive that is not there.
        EXPECT_TRUE(LoadNet3GFile(settings, card_.path()));
        EXPECT_EQ(settings.status, "3G Net Configuration - Load fail!");
        EXPECT_EQ(settings.userName, "fleet");
        EXPECT_EQ(settings.apn, "m2m");
        EXPECT_EQ(settings.serverPort, 5612);
        EXPECT_EQ(settings.enable3G, 1);
        EXPECT_EQ(settings.systemPassword, "");  // reset before the defaults, which leave it
        EXPECT_EQ(ReadBytes(File()), bad);
        // The load must not add a file either, such as a copy of the bad one.
        EXPECT_EQ(settingstest::EntryNames(card_.path()), std::vector<std::string>{"net3g.ncf"});
    }
    Net3GSettings settings;
    EXPECT_FALSE(LoadNet3GFile(settings, card_ / "no-such-drive"));
    EXPECT_EQ(settings.status, "3G Net Configuration - No device!");
}

TEST_F(Net3GFileTest, DefaultsWithoutConfigIniUseTheRecordersPort) {
    Net3GSettings settings;
    settings.serverPort = 1;
    LoadNet3GDefaults(settings);
    EXPECT_EQ(settings.serverPort, 5612);
    EXPECT_EQ(settings.enable3G, 1);
    Net3GSettings reset;
    // A reset restores the port and clears the texts but leaves the status, so a message set
    // earlier outlives it.
    reset.status = "kept";
    reset.serverPort = 1;
    reset.apn = "x";
    ResetNet3GSettings(reset);
    EXPECT_EQ(reset.serverPort, 5612);
    EXPECT_EQ(reset.apn, "");
    EXPECT_EQ(reset.status, "kept");
}

TEST_F(Net3GFileTest, APasswordChangeWritesThePasswordFormAndCodeDat) {
    // A network form is on the card first, to show that the password form replaces it completely.
    WriteBytes(File(), NetworkImage("7000"));
    Net3GSettings settings;
    settings.userName = "never written";
    settings.oldSystemPassword = "0000";
    settings.newSystemPassword = "1234";
    ASSERT_TRUE(cardfiles::WriteAllOrNothing(SystemPasswordFiles(settings, card_.path(), kRecorderKey)));

    // The password is padded with zeros to 32 bytes, two AES blocks. OpenSSL enciphers them here
    // as a second implementation to compare with.
    std::string plain(32, '\0');
    plain.replace(0, 4, "1234");
    const std::string blocks = configtest::OpensslAes192Ecb(kRecorderKey, plain);
    ASSERT_EQ(blocks.size(), 32u);
    const std::string code = ReadBytes(card_ / "code.dat");
    // code.dat is 64 bytes long: the 32 enciphered bytes, written twice.
    EXPECT_EQ(code, blocks + blocks);

    const std::string image = ReadBytes(File());
    ASSERT_EQ(image.size(), kNet3GFileBytes);
    EXPECT_EQ(Le32(image, 0), kNet3GMagic);
    EXPECT_TRUE(AllZero(image, 4, 224));  // no network settings
    EXPECT_EQ(Le32(image, 224), 1u);
    EXPECT_EQ(Field(image, 228, 20), "0000");
    EXPECT_EQ(Field(image, 248, 20), "1234");
    EXPECT_EQ(image.substr(268, 64), code);
    EXPECT_EQ(Le32(image, 332), XorOfWords(image, 83));

    // Read back, the password form holds no network settings.
    Net3GSettings loaded;
    // The password form is a valid file, so it loads without falling back to the defaults. Its
    // empty port field reads as 1 and its zero switch as off, where the defaults would give 5612
    // and on.
    ASSERT_TRUE(LoadNet3GFile(loaded, card_.path()));
    EXPECT_EQ(loaded.userName, "");
    EXPECT_EQ(loaded.serverPort, 1);
    EXPECT_EQ(loaded.enable3G, 0);
}

TEST_F(Net3GFileTest, APasswordChangeThatCannotWriteCodeDatLeavesTheCardAsItWas) {
    // A folder of that name cannot be replaced by the file, so the second half of the change
    // fails.
    fs::create_directory(card_ / "code.dat");
    Net3GSettings settings;
    settings.newSystemPassword = settings.confirmSystemPassword = "1234";
    EXPECT_FALSE(cardfiles::WriteAllOrNothing(SystemPasswordFiles(settings, card_.path(), kRecorderKey)));
    EXPECT_FALSE(fs::exists(File()));  // none before, none after

    const std::string network = NetworkImage("7000");
    WriteBytes(File(), network);
    EXPECT_FALSE(cardfiles::WriteAllOrNothing(SystemPasswordFiles(settings, card_.path(), kRecorderKey)));
    // With an earlier file on the card, all or nothing means that its old bytes are still there
    // after the failure.
    EXPECT_EQ(ReadBytes(File()), network);
    EXPECT_FALSE(cardfiles::WriteAllOrNothing(SystemPasswordFiles(settings, card_ / "no-such-drive", kRecorderKey)));
}

}  // namespace
