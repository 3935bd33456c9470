// Drop-down list helpers shared by the settings pages.
#pragma once

#include "platform/qt/standard_controls.h"

// Selects item 0 of a list that has items, then every item in turn whose text matches the number
// (ItemMatchesNumber): the last match wins.
void SelectComboByNumber(platform::ComboBox& list, int value);

// Selects the first item whose text, read as a real number, equals the value taken as an unsigned 32-bit number;
// item 0 when none does.
void SelectComboByReal(platform::ComboBox& list, int value);

// Adds "%d" items first, first + step, ... up to last, and selects item 0.
void FillNumberList(platform::ComboBox& list, int first, int last, int step);

// Adds items of one decimal, "0.1" for 1, from firstTenths to lastTenths tenths, and selects item 0. Counting in
// whole tenths keeps a sum of 0.1 steps from missing or adding the last item.
void FillTenthsList(platform::ComboBox& list, int firstTenths, int lastTenths);

// Fills a list with the native names of English and of every language the program has a file for, each item's
// data its language row, and selects the row of the language chosen for the next start.
void FillLanguageList(platform::ComboBox& list);
