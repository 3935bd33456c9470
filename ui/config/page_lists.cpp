/*
 * Fills drop-down lists with numbers, tenths or languages, and selects the item that stands for a
 * stored value. The number fills append to what the list holds, while the language fill empties it
 * first.
 */
#include "ui/config/page_lists.h"

#include <charconv>
#include <cstdint>

#include "app/app_environment.h"
#include "app/language_table.h"
#include "ui/config/base_config_values.h"

void SelectComboByNumber(platform::ComboBox& list, int value) {
    if (list.GetCount() > 0) list.SetCurSel(0);
    for (int item = 0; item < list.GetCount(); ++item) {
        if (ItemMatchesNumber(list.GetLBText(item), value)) list.SetCurSel(item);
    }
}

void SelectComboByReal(platform::ComboBox& list, int value) {
    // The cast makes a negative value large: -1 is sought as 4294967295, so an item "-1" does not
    // match it.
    const double wanted = static_cast<uint32_t>(value);
    for (int item = 0; item < list.GetCount(); ++item) {
        const QByteArray text = list.GetLBText(item).toUtf8();
        double number = 0;  // a text that starts with no number reads as 0
        std::from_chars(text.constData(), text.constData() + text.size(), number);
        if (number == wanted) {
            list.SetCurSel(item);
            return;
        }
    }
    list.SetCurSel(0);
}

void FillNumberList(platform::ComboBox& list, int first, int last, int step) {
    // The step must be positive or the loop would not end; 0 to 10 by 4 adds 0, 4 and 8.
    for (int number = first; number <= last; number += step) list.AddString(QString::number(number));
    list.SetCurSel(0);
}

void FillTenthsList(platform::ComboBox& list, int firstTenths, int lastTenths) {
    for (int tenths = firstTenths; tenths <= lastTenths; ++tenths) {
        list.AddString(QString::asprintf("%d.%d", tenths / 10, tenths % 10));
    }
    list.SetCurSel(0);
}

void FillLanguageList(platform::ComboBox& list) {
    list.ResetContent();
    list.SetCurSel(-1);
    for (int row = 0; LanguageTable[row].code; ++row) {
        if (row != 0 && LanguageTable[row].present == 0) continue;
        const int item = list.AddString(QString::fromUtf8(LanguageTable[row].nativeLabel));
        // Skipped rows make item and row numbers differ: with row 1 absent, row 2 becomes item 1,
        // so the row travels as item data.
        list.SetItemData(item, row);
        if (row == ProgramFolder.pendingLanguageIndex) list.SetCurSel(item);
    }
}
