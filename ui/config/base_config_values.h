// The conversions of the base settings page between what its controls show and what the settings record and
// Config.ini hold.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The number at the start of a text: decimal digits after an optional sign, up to the first other character;
// 0 when the text starts with none.
int LeadingInteger(std::string_view text);

// SelectComboByNumber's test of one item: its leading number is the value, or, for a text longer than 7
// characters, the leading number of its first 7 or of its last 8 characters is ("25(PAL) / 30(NTSC)" matches 25
// and 30).
bool ItemMatchesNumber(const QString& item, int value);

// How many characters of a plate, information or lens text are kept: those before the first that is not a space,
// "-", a digit, a capital letter or "_", and at most maximum of them.
int PlateTextLength(const QString& text, int maximum);

// The card's 8-bit form of a text (the locale's character set) and back.
std::string ToCardText(const QString& text);
QString FromCardText(std::string_view bytes);
// The longest start of a text whose card form takes at most maxBytes bytes; never cuts inside a character.
QString CutToCardBytes(const QString& text, size_t maxBytes);

// The position of a plate character in "0".."9", "A".."Z"; -1 for any other character.
int PlateCharacterIndex(char c);

// LCD times are stored as hour x 100 + minute, taken from the numbers of the hour and minute items.
int LcdTime(const QString& hourItem, const QString& minuteItem);
// LCD brightness item n is stored as 16 x n; no selection stores 0.
int BrightnessValue(int selection);

// The value of each playback password character: c - "0", or -1 for a zero byte.
std::array<int, 4> PasswordDigitValues(const std::array<char, 4>& password);

// The G-sensor limits and threshold of a car type (1 "Car", 2 "Bus", 3 "Truck") on an axis ("X", "Y", "Z"):
// its Config.ini keys (CarTypeKey) "_max" (512) and "_min" (0), swapped when reversed and kept within 0..512;
// "_default" as read, else the middle of the limits.
struct AxisLimits {
    int minimum;
    int maximum;
    int threshold;
};
AxisLimits CarTypeAxisLimits(int carType, const char* axis);

// A G-sensor value in 1/256 g as the page shows it: "%0.2f" of value / 256.
QString GForceText(int value);

// The option lists the page offers, chosen by Config.ini section "Default".
struct BaseOptionLists {
    QStringList videoFormats;
    QStringList frontRates;
    QStringList rearRates;
    QStringList carModes;
};
BaseOptionLists ChooseBaseOptionLists();
