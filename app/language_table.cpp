/*
 * Holds the fixed list of languages and finds a row in it by language code. The table is a
 * writable global: its texts are constant, while the present flags all start at 0 and are filled
 * in at run time. Callers pass rows around as indexes, so the order of the rows matters to whoever
 * keeps one.
 */
#include "app/language_table.h"

#include <cstring>

// A row's id is its index plus one: "de_DE" has id 9 and stands at row 8, so the two must not be
// exchanged. The code tells rows apart, whereas englishName does not: "French", "Norwegian" and
// "Portuguese" each stand in two rows. A row added here needs kLanguageCount raised with it, or
// the initialiser no longer fits the array.
LanguageEntry LanguageTable[kLanguageCount + 1] = {
    {1, 0, "English", "en_US", "English", "English"},
    {2, 0, "Chinese", "zh_CN", "Chinese (P.R.C.)", "简体中文"},
    {3, 0, "Arabic", "ar_AE", "Arabic (UAE)", "العربية"},
    {4, 0, "Basque", "ba_BA", "Basque", "Euskal"},
    {5, 0, "Bulgarian", "bg_BG", "Bulgarian", "Български"},
    {6, 0, "Catalan", "ca_ES", "Catalan", "Català"},
    {7, 0, "Czech", "cz_CZ", "Czech", "Česky"},
    {8, 0, "Danish", "da_DK", "Danish", "Dansk"},
    {9, 0, "German", "de_DE", "German (Germany)", "Deutsch"},
    {10, 0, "Greek", "el_GR", "Greek", "Ελληνικά"},
    {11, 0, "Spanish", "es_ES", "Spanish (Castilian)", "Español Genérico"},
    {12, 0, "Asturian", "es_AS", "Asturian", "asturianu"},
    {13, 0, "Estonian", "et_EE", "Estonian", "eesti keel"},
    {14, 0, "Finnish", "fi_FI", "Finnish", "Suomi"},
    {15, 0, "French", "fr_FR", "French (France)", "le français"},
    {16, 0, "French", "fr_BR", "French (Breton)", "Brezhoneg"},
    {17, 0, "Galician", "gl_ES", "Galician", "galego"},
    {18, 0, "Hebrew", "he_IL", "Hebrew", "עִבְרִית Ivrit"},
    {19, 0, "Hungarian", "hu_HU", "Hungarian", "magyar"},
    {20, 0, "Italian", "it_IT", "Italian (Italy)", "Italiano"},
    {21, 0, "Japanese", "jp_JP", "Japanese", "日本語"},
    {22, 0, "Korean", "ko_KR", "Korean", "한국어"},
    {23, 0, "Lithuanian", "lt_LT", "Lithuanian", "lietuvių kalba"},
    {24, 0, "Latvian", "lv_LV", "Latvian", "latviešu valoda"},
    {25, 0, "Maltese", "mt_MT", "Maltese", "Lingwa malta"},
    {26, 0, "Norwegian", "nb_NO", "Norwegian (Bokmal)", "bokmål"},
    {27, 0, "Norwegian", "nn_NO", "Norwegian (Nynorsk)", "nynorsk"},
    {28, 0, "Dutch", "nl_NL", "Dutch (Netherlands)", "Nederlands"},
    {29, 0, "Polish", "pl_PL", "Polish", "język polski"},
    {30, 0, "Portuguese", "pt_BR", "Portuguese (Brazil)", "Português-Brasil"},
    {31, 0, "Portuguese", "pt_PT", "Portuguese (Portugal)", "Português"},
    {32, 0, "Rumanisch", "ro_RO", "Rumanisch", "limba română"},
    {33, 0, "Russian", "ru_RU", "Russian", "русский язык"},
    {34, 0, "Slovenian", "sl_SI", "Slovenian", "slovenščina"},
    {35, 0, "Albanian", "sq_AL", "Albanian (Albania)", "Gjuha shqipe"},
    {36, 0, "Swedish", "sv_SE", "Swedish", "svenska"},
    {37, 0, "Turkish", "tr_TR", "Turkish", "Türkçe"},
    {38, 0, "Ukrainian", "ua_UA", "Ukrainian", "українська мова"},
    {39, 0, "Traditional", "zh_TW", "Chinese (Taiwan)", "繁體中文"},
    {40, 0, "Vietnamese", "vi_VN", "Vietnamese", "tiếng Việt"},
    {41, 0, "Thai", "th_TH", "Thailand", "ไทย"},
    {0, 0, nullptr, nullptr, nullptr, nullptr},
};

// Walks the rows until the null englishName of the closing row, so that row must stay last. The
// code must not be null, as strcmp reads it at once.
int FindLanguageRow(const char* code) {
    for (int row = 0; LanguageTable[row].englishName; ++row) {
        if (std::strcmp(LanguageTable[row].code, code) == 0) return row;
    }
    // An unknown code gives -1, which is no valid index; check it before using it on the table.
    return -1;
}
