/*
 * Turns list texts, card bytes and Config.ini entries into the values that settings pages work
 * with. The functions share no state of their own. LeadingInteger is the base for matching list
 * items and for LCD times, and ToCardText is what CutToCardBytes measures with. The axis limits
 * and the option lists are looked up in Config.ini, with built-in fallbacks for missing keys.
 */
#include "ui/config/base_config_values.h"

#include <algorithm>
#include <cctype>

#include "app/app_environment.h"
#include "app/settings/settings_record.h"
#include "app/settings/video_settings.h"
#include "platform/core/locale_text.h"

int LeadingInteger(std::string_view text) {
    size_t at = 0;
    bool negative = false;
    // The sign is consumed even when no digit follows, so "-" alone gives 0.
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    long long value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        // Capping at every digit keeps a long run of digits from overflowing; the largest negative
        // result is -INT32_MAX, which still fits an int.
        value = std::min<long long>(value * 10 + (text[at] - '0'), INT32_MAX);
    }
    return static_cast<int>(negative ? -value : value);
}

bool ItemMatchesNumber(const QString& item, int value) {
    const std::string text = item.toStdString();
    // A text that starts with no number counts as 0, so the value 0 matches it.
    if (LeadingInteger(text) == value) return true;
    if (item.size() <= 7) return false;
    // For "25(PAL) / 30(NTSC)" the first 7 characters are "25(PAL)" and the last 8 are "30(NTSC)",
    // so a changed item text must keep these widths.
    return LeadingInteger(item.left(7).toStdString()) == value || LeadingInteger(item.right(8).toStdString()) == value;
}

int PlateTextLength(const QString& text, int maximum) {
    int length = 0;
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        const bool passes = code == u' ' || code == u'-' || code == u'_' || (code >= u'0' && code <= u'9') ||
                            (code >= u'A' && code <= u'Z');
        // Small letters end the text as well: "AB-12c3" with a maximum of 8 gives 5.
        if (!passes || length >= maximum) break;
        ++length;
    }
    return length;
}

std::string ToCardText(const QString& text) { return platform::Utf8ToLocaleText(text.toStdString()); }

QString FromCardText(std::string_view bytes) {
    const std::optional<std::string> utf8 = platform::LocaleTextToUtf8(bytes);
    // Bytes that are no text of the locale still show, each as a replacement character.
    return QString::fromStdString(utf8 ? *utf8 : std::string(bytes));
}

QString CutToCardBytes(const QString& text, size_t maxBytes) {
    size_t bytes = 0;
    qsizetype kept = 0;
    while (kept < text.size()) {
        // A character outside the basic plane takes two UTF-16 units.
        const qsizetype units = text.at(kept).isHighSurrogate() && kept + 1 < text.size() ? 2 : 1;
        // Each character is converted by itself to learn its size in the locale's character set.
        // With two-byte characters and a limit of 5, two are kept, as the third would bring the
        // total to 6.
        bytes += ToCardText(text.mid(kept, units)).size();
        if (bytes > maxBytes) break;
        kept += units;
    }
    return text.left(kept);
}

int PlateCharacterIndex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Letters follow the ten digits: "A" is 10 and "Z" is 35.
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}

int LcdTime(const QString& hourItem, const QString& minuteItem) {
    return LeadingInteger(hourItem.toStdString()) * 100 + LeadingInteger(minuteItem.toStdString());
}

int BrightnessValue(int selection) { return selection > 0 ? 16 * selection : 0; }

std::array<int, 4> PasswordDigitValues(const std::array<char, 4>& password) {
    std::array<int, 4> values{};
    for (size_t i = 0; i < password.size(); ++i) values[i] = password[i] != '\0' ? password[i] - '0' : -1;
    return values;
}

AxisLimits CarTypeAxisLimits(int carType, const char* axis) {
    int maximum = ReadConfigInt("Config", CarTypeKey(carType, axis, "max"), 512);
    int minimum = ReadConfigInt("Config", CarTypeKey(carType, axis, "min"), 0);
    // Swapping comes before the clamping, so a maximum of 100 with a minimum of 600 becomes 100 to
    // 512.
    if (maximum < minimum) std::swap(maximum, minimum);
    maximum = std::min(maximum, 512);
    minimum = std::max(minimum, 0);
    // The fallback uses the corrected limits: 100 to 512 gives 306, and with no keys at all 0 to
    // 512 gives 256.
    return {minimum, maximum, ReadConfigInt("Config", CarTypeKey(carType, axis, "default"), (maximum + minimum) / 2)};
}

QString GForceText(int value) { return QString::asprintf("%0.2f", value / 256.0); }

namespace {

QStringList ToList(const std::vector<std::string>& items) {
    QStringList list;
    for (const std::string& item : items) list << QString::fromStdString(item);
    return list;
}

}  // namespace

BaseOptionLists ChooseBaseOptionLists() {
    BaseOptionLists lists;
    // A missing key reads as 0 and gets the default pair, like any number without a case.
    switch (ReadConfigInt("Default", "VideoFormat_DfSet", 0)) {
    case 1: lists.videoFormats = {"720P", "D1"}; break;
    case 3: lists.videoFormats = {"720P", "VGA"}; break;
    default: lists.videoFormats = {"D1", "CIF"}; break;
    }
    const VideoOptionTables tables = SelectOptionTables();
    // The shared tables leave the lists of a missing setting to the page.
    lists.frontRates = tables.frontRates.empty() ? QStringList{"15", "30"} : ToList(tables.frontRates);
    lists.rearRates = tables.rearRates.empty() ? QStringList{"5", "10", "15", "20", "25", "30"} : ToList(tables.rearRates);
    // Here a missing key reads as 1, so "Car" and "Truck" are offered and not the longer default
    // list.
    switch (ReadConfigInt("Default", "CarMode_DfSet", 1)) {
    case 1: lists.carModes = {"Car", "Truck"}; break;
    case 3: lists.carModes = {"Truck", "Motorcycle", "Special"}; break;
    default: lists.carModes = {"Car", "Truck", "Motorcycle", "Alarm"}; break;
    }
    return lists;
}
