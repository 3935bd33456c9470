/*
 * Tests the program folder, the choice of language, the settings in Config.ini, text translation
 * and folder creation against real files in a temporary folder. The fixture points the environment
 * at that folder and replaces the global ProgramFolder, so each test starts without a Config.ini
 * or language files. Tests that need a language write the files first and then call
 * LoadLanguageFiles, which sets the present flags in the global LanguageTable and the language
 * index. Both globals outlast a test, so the fixture cleans them up on the way in and out.
 */
#include "app/app_environment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "app/language_table.h"
#include "tests/support/config_ini.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::ScopedEnv;
using testsupport::TempFolder;

// Points ProgramFolder at a fresh folder with an English locale and no language marked present.
class ProgramFolderTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so VANTOR2_HOME already names the temporary
    // folder when the new AppEnvironment is made.
    ProgramFolderTest() {
        saved_ = ProgramFolder;
        ProgramFolder = AppEnvironment();
        ClearPresentFlags();
        SetLocale("en_US.UTF-8");
    }
    ~ProgramFolderTest() override {
        ProgramFolder = saved_;
        ClearPresentFlags();
    }

    // The table ends with a row whose englishName is null.
    static void ClearPresentFlags() {
        for (LanguageEntry* row = LanguageTable; row->englishName; ++row) row->present = 0;
    }

    void SetLocale(const char* lang) {
        lang_.reset();
        lang_.emplace("LANG", lang);
    }

    // Creates the folders the name needs. The stream closes at the end of its statement, so the
    // bytes are in the file when the code under test reads it; binary mode keeps the line ends as
    // given.
    void WriteFile(const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories((folder_ / name).parent_path());
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }

    std::string ReadFile(const std::string& name) {
        std::ifstream in(folder_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TempFolder folder_;
    // Uses folder_, so it has to be declared after it.
    ScopedEnv home_{"VANTOR2_HOME", folder_.path().string()};
    // LC_ALL and LC_MESSAGES take precedence over LANG; they are emptied so that SetLocale alone
    // decides the language.
    ScopedEnv lcAll_{"LC_ALL", ""};
    ScopedEnv lcMessages_{"LC_MESSAGES", ""};
    std::optional<ScopedEnv> lang_;
    AppEnvironment saved_;
};

TEST_F(ProgramFolderTest, FolderIsTheHomeFolderWithATrailingSlash) {
    EXPECT_EQ(ProgramFolder.folder, folder_.path().string() + "/");
    EXPECT_EQ(ConfigFilePath(), folder_ / "Config.ini");
    EXPECT_EQ(ProgramFolder.languageIndex, 0);
}

TEST_F(ProgramFolderTest, RelativeProgramPathsLieInTheProgramFolder) {
    const std::string folder = folder_.path().string() + "/";
    // A relative path is put behind the folder as it stands, with ".." left unresolved and a
    // trailing slash kept. Absolute and empty paths come back unchanged.
    const std::pair<const char*, std::string> cases[] = {
        {"output_gsensor.csv", folder + "output_gsensor.csv"},
        {"clips/Shots/", folder + "clips/Shots/"},
        {"../Backups", folder + "../Backups"},
        {"/media/user/DISK/clips", "/media/user/DISK/clips"},
        {"", ""},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(ProgramFolderPath(path), expected) << path;
}

TEST_F(ProgramFolderTest, LanguageChoiceFollowsLanguageFileOrLocaleWhenItsFileExists) {
    struct Case {
        const char* languageFile;  // nullptr: no such key
        const char* lang;
        std::vector<std::string> files;
        int expectedRow;
    };
    // expectedRow is an index into LanguageTable, 0 being English. "None", an empty value and a
    // missing key all follow the locale; any other value overrides it, so fr_FR gives row 14 under
    // a German locale. The code must match in case: de_de gives 0 and does not fall back to the
    // locale, though de_DE.ini exists. An unlisted locale such as sw_KE gives English even with a
    // file of its name. Some locales map to another code: ja_JP needs jp_JP.ini, cs_CZ needs
    // cz_CZ.ini.
    const Case cases[] = {
        {"None", "de_DE.UTF-8", {"de_DE.ini"}, 8},
        {"None", "de_DE.UTF-8", {"fr_FR.ini"}, 0},
        {"None", "sw_KE.UTF-8", {"de_DE.ini", "sw_KE.ini", "en_US.ini"}, 0},
        {"fr_FR", "de_DE.UTF-8", {"de_DE.ini", "fr_FR.ini"}, 14},
        {"de_de", "de_DE.UTF-8", {"de_DE.ini"}, 0},
        {nullptr, "es_ES.UTF-8", {"es_ES.ini"}, 10},
        {"", "es_CR.UTF-8", {"es_ES.ini"}, 10},
        {nullptr, "en_GB.UTF-8", {"es_ES.ini", "en_US.ini"}, 0},
        {nullptr, "ja_JP.UTF-8", {"jp_JP.ini"}, 20},
        {nullptr, "cs_CZ.UTF-8", {"cz_CZ.ini"}, 6},
    };
    for (const Case& c : cases) {
        // The cases share one folder and one table, so files and flags of the case before would
        // otherwise count for the next.
        std::filesystem::remove_all(folder_ / "Language");
        std::filesystem::remove(folder_ / "Config.ini");
        ProgramFolder = AppEnvironment();
        ClearPresentFlags();
        SetLocale(c.lang);
        if (c.languageFile) {
            WriteFile("Config.ini", std::string("[Config]\r\nLanguage_File=") + c.languageFile + "\r\n");
        }
        for (const auto& file : c.files) WriteFile("Language/" + file, "[Language String]\r\n");

        LoadLanguageFiles();
        EXPECT_EQ(ProgramFolder.languageIndex, c.expectedRow)
            << (c.languageFile ? c.languageFile : "(no key)") << " " << c.lang;
        EXPECT_EQ(ProgramFolder.pendingLanguageIndex, c.expectedRow);
    }
}

TEST_F(ProgramFolderTest, OnlyFilesNamedExactlyLikeACodeMarkTheirLanguagePresent) {
    // The chosen language has a file in the wrong case only, so it does not count as present and
    // the index stays 0.
    WriteFile("Config.ini", "[Config]\r\nLanguage_File=zh_CN\r\n");
    WriteFile("Language/ZH_CN.ini", "[Language String]\r\n");
    WriteFile("Language/xx_XX.ini", "[Language String]\r\n");
    WriteFile("Language/fr_FR.ini", "[Language String]\r\n");
    WriteFile("Language/pt_BR.txt", "[Language String]\r\n");
    // A folder with a fitting name must not pass for a language file.
    std::filesystem::create_directories(folder_ / "Language" / "de_DE.ini");

    LoadLanguageFiles();
    std::vector<int> present;
    for (int row = 0; LanguageTable[row].englishName; ++row) {
        if (LanguageTable[row].present) present.push_back(row);
    }
    // Only fr_FR.ini fits in code, case, ending and kind; it is row 14.
    EXPECT_EQ(present, std::vector<int>{14});
    EXPECT_EQ(ProgramFolder.languageIndex, 0);
}

TEST_F(ProgramFolderTest, MissingLanguageFolderKeepsEnglish) {
    WriteFile("Config.ini", "[Config]\r\nLanguage_File=de_DE\r\n");
    LoadLanguageFiles();
    EXPECT_EQ(ProgramFolder.languageIndex, 0);
    EXPECT_EQ(LanguageTable[8].present, 0);
}

TEST_F(ProgramFolderTest, DefaultLanguageCodeFromTheMessagesLocale) {
    // The encoding after the dot plays no part, but "@euro" without a dot keeps de_DE from being
    // recognized. es_CR is taken as es_ES while es_MX falls to en_US.
    const std::pair<const char*, const char*> cases[] = {
        {"es_ES.UTF-8", "es_ES"}, {"es_CR.UTF-8", "es_ES"}, {"es_MX.UTF-8", "en_US"}, {"en_GB.UTF-8", "en_US"},
        {"cs_CZ.UTF-8", "cz_CZ"}, {"ja_JP.eucJP", "jp_JP"}, {"zh_TW.UTF-8", "zh_TW"}, {"zh_CN.GB2312", "zh_CN"},
        {"de_DE@euro", "en_US"},  {"C", "en_US"},           {"", "en_US"},
    };
    for (const auto& [lang, code] : cases) {
        SetLocale(lang);
        EXPECT_EQ(DefaultLanguageCode(), code) << lang;
    }
    SetLocale("de_DE.UTF-8");
    // Each guard adds a stronger variable while the weaker ones stay set: LC_MESSAGES beats LANG,
    // then LC_ALL beats both.
    ScopedEnv messages("LC_MESSAGES", "ru_RU.UTF-8");
    EXPECT_EQ(DefaultLanguageCode(), "ru_RU");
    ScopedEnv all("LC_ALL", "th_TH.UTF-8");
    EXPECT_EQ(DefaultLanguageCode(), "th_TH");
}

TEST_F(ProgramFolderTest, GetConfigStringTurnsNoneIntoTheLocaleCode) {
    WriteFile("Config.ini",
              "[Config]\r\nSkin=None\r\nLower=none\r\nEmpty=\r\nLong=" + std::string(300, 'x') +
                  "\r\n[config2]\r\nName=None\r\n");
    SetLocale("de_DE.UTF-8");
    // The key exists with the value None, so the locale's code is returned and not the fallback.
    EXPECT_EQ(GetConfigString("Config", "Skin", "fallback"), "de_DE");
    EXPECT_EQ(ReadConfigProfileString("Name", 2), "de_DE");
    SetLocale("sw_KE.UTF-8");
    EXPECT_EQ(GetConfigString("Config", "Skin"), "en_US");
    EXPECT_EQ(GetConfigString("Config", "Lower"), "none");
    // An empty value counts as missing: the fallback is used, or an empty string without one.
    EXPECT_EQ(GetConfigString("Config", "Empty", "fallback"), "fallback");
    EXPECT_EQ(GetConfigString("Config", "Empty"), "");
    EXPECT_EQ(GetConfigString("Config", "Missing", "fallback"), "fallback");
    // Values are cut to 259 characters, here from 300.
    EXPECT_EQ(GetConfigString("Config", "Long"), std::string(259, 'x'));
}

TEST_F(ProgramFolderTest, ConfigWritesGoToTheirSections) {
    WriteConfigString("BackFilePath", "/media/backup");
    WriteConfigProfileInt("Volume", 3, -2700);
    WriteConfigProfileString("Plate", 3, "AB 123");
    // Profile 3 is kept in the section [config3], and a new section is set off by a blank line.
    EXPECT_EQ(ReadFile("Config.ini"),
              "[Config]\r\nBackFilePath=/media/backup\r\n\r\n[config3]\r\nVolume=-2700\r\nPlate=AB 123\r\n");
    EXPECT_EQ(GetConfigString("Config", "BackFilePath"), "/media/backup");
    EXPECT_EQ(ReadConfigProfileInt("Volume", 3, 0), -2700);
    // Profile 4 has no section, so the default 7 comes back.
    EXPECT_EQ(ReadConfigProfileInt("Volume", 4, 7), 7);
    EXPECT_EQ(ReadConfigInt("Config", "Missing", 5), 5);

    // Into a file a user's player left behind, beside the lines already in the sections.
    testsupport::WriteConfigWithOtherLines(ConfigFilePath());
    WriteConfigString("BackFilePath", "/media/backup");
    WriteConfigProfileInt("Brightness", 1, 4);
    WriteConfigProfileString("Plate", 3, "AB 123");
    EXPECT_TRUE(testsupport::KeepsOtherConfigLines(ConfigFilePath()));
    EXPECT_EQ(ReadConfigProfileInt("Brightness", 1, 0), 4);
}

TEST_F(ProgramFolderTest, TranslateTextUsesThePresentLanguageFile) {
    const std::string longEnglish(300, 'e');
    WriteFile("Config.ini", "[Config]\r\nLanguage_File=de_DE\r\n");
    // UTF-16LE with BOM, as translators' editors save it.
    std::u16string text = u"[Language String]\r\nPlay=Wiedergabe\r\nStop=\u00DCberspringen\r\nLong=";
    text += std::u16string(300, u'\u00E4');
    text += u"\r\n";
    std::string bytes = "\xFF\xFE";
    // Low byte first: U+00DC becomes DC 00.
    for (char16_t unit : text) bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    WriteFile("Language/de_DE.ini", bytes);

    EXPECT_EQ(ProgramFolder.TranslateText("Play"), "Play") << "nothing is translated before the scan";
    LoadLanguageFiles();
    ASSERT_EQ(ProgramFolder.languageIndex, 8);
    EXPECT_EQ(ProgramFolder.TranslateText("Play"), "Wiedergabe");
    // The literal is in two parts because the b after \x9C would be read as another hex digit.
    EXPECT_EQ(ProgramFolder.TranslateText("Stop"), "\xC3\x9C" "berspringen");
    EXPECT_EQ(ProgramFolder.TranslateText("Pause"), "Pause");
    // A text without a translation comes back whole, even at 300 characters; the limit below
    // applies to text found in the file.
    EXPECT_EQ(ProgramFolder.TranslateText(longEnglish), longEnglish);
    std::string cut;
    // The limit counts characters, not bytes: 259 times the two bytes of U+00E4 make 518 bytes.
    for (int i = 0; i < 259; ++i) cut += "\xC3\xA4";
    EXPECT_EQ(ProgramFolder.TranslateText("Long"), cut);
    EXPECT_EQ(ProgramFolder.TranslateText(""), "");

    ProgramFolder.languageIndex = kLanguageCount;  // a row that does not exist
    EXPECT_EQ(ProgramFolder.TranslateText("Play"), "Play");
}

TEST_F(ProgramFolderTest, CreateDirectoryPathCreatesEveryFolderBeforeTheLastSlash) {
    const std::string base = folder_.path().string();
    EXPECT_TRUE(CreateDirectoryPath(base + "/a/b/c"));
    EXPECT_TRUE(std::filesystem::is_directory(base + "/a/b"));
    // What follows the last slash is taken as a file name and not created.
    EXPECT_FALSE(std::filesystem::exists(base + "/a/b/c"));

    // A doubled slash does no harm, and the trailing one makes d a folder to create.
    EXPECT_TRUE(CreateDirectoryPath(base + "/a//b/d/"));
    EXPECT_TRUE(std::filesystem::is_directory(base + "/a/b/d"));
    EXPECT_TRUE(CreateDirectoryPath(base + "/a/b/d/"));

    WriteFile("file", "");
    // A plain file stands where a folder is needed, so the call fails.
    EXPECT_FALSE(CreateDirectoryPath(base + "/file/b/"));
    // With no folder to create, the call succeeds.
    EXPECT_TRUE(CreateDirectoryPath(""));
    EXPECT_TRUE(CreateDirectoryPath("/"));
}

}  // namespace
