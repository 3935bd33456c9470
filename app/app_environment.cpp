/*
 * Ties Config.ini, the language files and the program's own paths to one folder, which the global
 * object takes from the executable's location during static initialisation. The settings functions
 * build their section name and file path here and leave the parsing to the profile-file functions.
 * LoadLanguageFiles sets the table marks and the language index that TranslateText reads, so it
 * has to run before translated texts are wanted. The environment's locale supplies a language
 * where Config.ini names none.
 */
#include "app/app_environment.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "app/language_table.h"
#include "platform/core/folder_path.h"
#include "platform/core/profile_file.h"
#include "platform/core/program_folder.h"

namespace {

constexpr int kTextBufferChars = 260;
constexpr const char* kEnglishCode = "en_US";

std::string FolderWithSlash() {
    std::string folder = platform::ExecutableFolder().string();
    // An unknown folder stays empty: a lone '/' would turn every path built from it into one below
    // the root.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::filesystem::path LanguageFilePath(const std::string& folder, const char* code) {
    return folder + "Language/" + code + ".ini";
}

std::string ProfileSection(int profileNumber) { return "config" + std::to_string(profileNumber); }

// The language and country of the locale that chooses the user's messages: "de_DE.UTF-8@euro" gives de, DE.
struct LocaleParts {
    std::string language;
    std::string country;
};

LocaleParts MessagesLocale() {
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        name = std::getenv(variable);
        // A variable that is set but empty counts as unset, so the search goes on to the next one.
        if (name && *name) break;
    }
    if (!name) return {};
    std::string_view locale = name;
    // Without '.' or '@' the search gives npos and the whole name stays. A bare "C" has no
    // underscore and gives language C with an empty country.
    locale = locale.substr(0, locale.find_first_of(".@"));
    const size_t underscore = locale.find('_');
    if (underscore == std::string_view::npos) return {std::string(locale), {}};
    return {std::string(locale.substr(0, underscore)), std::string(locale.substr(underscore + 1))};
}

}  // namespace

// The order of static initialisation between source files is open, so another file's static
// initialiser must not rely on this folder.
AppEnvironment ProgramFolder;

AppEnvironment::AppEnvironment() : folder(FolderWithSlash()) {}

std::string AppEnvironment::TranslateText(const std::string& english) const {
    if (english.empty() || languageIndex < 0 || languageIndex >= kLanguageCount) return english;
    const LanguageEntry& language = LanguageTable[languageIndex];
    if (!language.present) return english;
    // The English text itself is the key in section "Language String". The cut below applies to a
    // translation; the English fallbacks return at full length.
    const std::optional<std::string> translation =
        platform::profile::ReadValue(LanguageFilePath(folder, language.code), "Language String", english);
    if (!translation) return english;
    return platform::profile::CutToBuffer(*translation, kTextBufferChars);
}

std::filesystem::path ConfigFilePath() { return ProgramFolder.folder + "Config.ini"; }

std::string ProgramFolderPath(const std::string& path) {
    // An empty path stays empty instead of becoming the program folder, and testing it first keeps
    // front() off an empty string.
    return path.empty() || path.front() == '/' ? path : ProgramFolder.folder + path;
}

std::string GetConfigString(const std::string& section, const std::string& key, const std::string& defaultValue) {
    const std::string value =
        platform::profile::ReadString(ConfigFilePath(), section, key, defaultValue, kTextBufferChars);
    // The word is replaced whatever section and key is asked for, so a profile string "None" also
    // comes back as a locale code.
    if (value == "None") return SystemLocaleCode();
    return value.empty() ? defaultValue : value;
}

bool WriteConfigString(const std::string& key, const std::string& value) {
    return platform::profile::WriteString(ConfigFilePath(), "Config", key, value);
}

int ReadConfigInt(const std::string& section, const std::string& key, int defaultValue) {
    return platform::profile::ReadInt(ConfigFilePath(), section, key, defaultValue);
}

int ReadConfigInt(const std::string& section, const std::string& key, int defaultValue, int lowest, int highest) {
    // The default is clamped too: 5 with the limits 1 and 3 gives 3. lowest must not exceed
    // highest, or std::clamp is undefined.
    return std::clamp(ReadConfigInt(section, key, defaultValue), lowest, highest);
}

int ReadConfigProfileInt(const std::string& key, int profileNumber, int defaultValue) {
    return ReadConfigInt(ProfileSection(profileNumber), key, defaultValue);
}

void WriteConfigProfileInt(const std::string& key, int profileNumber, int value) {
    platform::profile::WriteString(ConfigFilePath(), ProfileSection(profileNumber), key, std::to_string(value));
}

std::string ReadConfigProfileString(const std::string& key, int profileNumber, const std::string& defaultValue) {
    return GetConfigString(ProfileSection(profileNumber), key, defaultValue);
}

void WriteConfigProfileString(const std::string& key, int profileNumber, const std::string& value) {
    platform::profile::WriteString(ConfigFilePath(), ProfileSection(profileNumber), key, value);
}

std::string SystemLocaleCode() {
    const LocaleParts locale = MessagesLocale();
    const std::string code = locale.language + "_" + locale.country;
    return FindLanguageRow(code.c_str()) >= 0 ? code : kEnglishCode;
}

std::string DefaultLanguageCode() {
    // The user-interface languages the player picks on its own; every other one, English variants included,
    // starts in English.
    struct Mapping {
        const char* locale;
        const char* code;
    };
    // Left is the locale's name, right the code handed back, which can be spelled differently:
    // cs_CZ becomes cz_CZ and ja_JP becomes jp_JP. es_CR shares the code es_ES.
    static constexpr Mapping kMappings[] = {
        {"zh_TW", "zh_TW"}, {"cs_CZ", "cz_CZ"}, {"el_GR", "el_GR"}, {"es_ES", "es_ES"}, {"es_CR", "es_ES"},
        {"hu_HU", "hu_HU"}, {"it_IT", "it_IT"}, {"ja_JP", "jp_JP"}, {"ru_RU", "ru_RU"}, {"th_TH", "th_TH"},
        {"lt_LT", "lt_LT"}, {"zh_CN", "zh_CN"},
    };
    const LocaleParts locale = MessagesLocale();
    const std::string name = locale.language + "_" + locale.country;
    for (const Mapping& mapping : kMappings) {
        if (name == mapping.locale) return mapping.code;
    }
    return kEnglishCode;
}

void LoadLanguageFiles() {
    std::string wanted = GetConfigString("Config", "Language_File");
    if (wanted.empty()) wanted = DefaultLanguageCode();

    for (const std::filesystem::directory_entry& entry : platform::FolderEntries(ProgramFolder.folder + "Language")) {
        std::error_code kindError;
        if (entry.is_directory(kindError)) continue;
        const std::string name = entry.path().filename().string();
        for (int row = 0; LanguageTable[row].englishName; ++row) {
            if (name != LanguageFilePath("", LanguageTable[row].code).filename()) continue;
            LanguageTable[row].present = 1;
            // Index 0 counts as nothing chosen yet, so a later file cannot replace a choice. When
            // no file matches the wanted code, the index keeps its start value.
            if (ProgramFolder.languageIndex == 0 && wanted == LanguageTable[row].code) {
                ProgramFolder.languageIndex = row;
            }
            break;
        }
    }
    ProgramFolder.pendingLanguageIndex = ProgramFolder.languageIndex;
}

bool CreateDirectoryPath(const std::string& path) { return platform::CreateFolderPath(path); }
