// The languages the player can show, in the order of the language lists; a row's code names its language file.
#pragma once

struct LanguageEntry {
    int id;
    int present;  // 1 when the row's language file was found at start-up (written only by LoadLanguageFiles)
    const char* englishName;
    const char* code;  // compared exactly, case included; not always an ISO pair ("cz_CZ", "jp_JP")
    const char* englishLabel;
    const char* nativeLabel;
};

inline constexpr int kLanguageCount = 41;

// kLanguageCount rows followed by an all-null row that ends every walk. Row 0 is English.
extern LanguageEntry LanguageTable[kLanguageCount + 1];

// The row whose code equals code exactly, or -1.
int FindLanguageRow(const char* code);
