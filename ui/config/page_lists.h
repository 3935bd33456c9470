// Drop-down list helpers shared by the settings pages.
#pragma once

#include "platform/qt/standard_controls.h"

// Selects item 0 of a list that has items, then every item in turn whose text matches the number
// (ItemMatchesNumber): the last match wins.
void SelectComboByNumber(platform::ComboBox& list, int value);
