// The program folder, Config.ini access and the translation of user-visible texts.
#pragma once

#include <filesystem>
#include <string>

class AppEnvironment {
public:
    // Takes the folder from platform::ExecutableFolder() (VANTOR2_HOME when set) and starts in English.
    AppEnvironment();

    // The text to show for an English text: its translation in the current language file, cut to 259
    // characters, or the English text itself when there is no language file or no translation.
    std::string TranslateText(const std::string& english) const;

    std::string folder;            // the program folder with a trailing '/', or empty when it is unknown
    int languageIndex = 0;         // LanguageTable row shown now; set at start-up and at exit only
    int pendingLanguageIndex = 0;  // row chosen for the next start; written to Config.ini at exit
    int uiMode = 0;                // owned by the main window and the settings dialogs
};

// The one program-folder object, built during static initialisation.
extern AppEnvironment ProgramFolder;

// "Config.ini" in the program folder.
std::filesystem::path ConfigFilePath();
// A file or folder path of the program's own: an absolute path as it stands, a relative one below the program
// folder, never below the folder the player happened to be started from.
std::string ProgramFolderPath(const std::string& path);

// A Config.ini string, cut to 259 characters. The value "None" (exactly) gives the system locale code when the
// language table has it, else "en_US"; an empty or missing value gives defaultValue.
std::string GetConfigString(const std::string& section, const std::string& key, const std::string& defaultValue = "");
// Writes key=value into section "Config" of Config.ini; false when the file could not be written.
bool WriteConfigString(const std::string& key, const std::string& value);

// An integer of Config.ini with the profile-file integer parsing; defaultValue when missing or empty.
int ReadConfigInt(const std::string& section, const std::string& key, int defaultValue);
// ReadConfigInt cut into lowest..highest, for a setting that is counted with or indexes something: the file is the
// user's to edit and may hold any number.
int ReadConfigInt(const std::string& section, const std::string& key, int defaultValue, int lowest, int highest);

// The numbered settings profiles live in sections "config<profileNumber>" of Config.ini.
int ReadConfigProfileInt(const std::string& key, int profileNumber, int defaultValue);
void WriteConfigProfileInt(const std::string& key, int profileNumber, int value);
std::string ReadConfigProfileString(const std::string& key, int profileNumber, const std::string& defaultValue = "");
void WriteConfigProfileString(const std::string& key, int profileNumber, const std::string& value);

// Language and country of the POSIX locale ("de_DE") when the language table has that code, else "en_US".
std::string SystemLocaleCode();
// The code of the user-interface language (LC_ALL, LC_MESSAGES or LANG), mapped onto the few languages the
// player chose by default; "en_US" for every other language.
std::string DefaultLanguageCode();

// Marks the rows whose language file exists in "Language/" and picks the language of "Language_File" (or of the
// user interface) when its file exists. Called once at start-up before any window exists.
void LoadLanguageFiles();

// Creates every folder along path; the part after the last '/' is not created, so a folder path must end with
// '/'. True when all of them exist afterwards as folders.
bool CreateDirectoryPath(const std::string& path);
