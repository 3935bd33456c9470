/*
 * Turns recorder date bytes into the time and text to show, using the system's time zone rules to
 * detect a shifted hour.
 */
#include "ui/storage/core/recording_times.h"

#include <ctime>

bool SummerTimeMovesHour(const engine::DateBytes& date) {
    const std::time_t stored = engine::LocalTimeFromDateBytes(date);
    std::tm local{};
    // date[3] is the hour; a failed conversion counts as moved.
    return localtime_r(&stored, &local) == nullptr || local.tm_hour != date[3];
}

int64_t ShownTime(const engine::DateBytes& date, int timeZoneSeconds) {
    const int64_t stored = engine::LocalTimeFromDateBytes(date);
    return stored + timeZoneSeconds - (SummerTimeMovesHour(date) ? 3600 : 0);
}

std::string LocalTimeText(int64_t time, const char* format) {
    const std::time_t value = time;
    std::tm local{};
    if (localtime_r(&value, &local) == nullptr) return {};
    char text[64];
    // A text that does not fit gives length 0, hence an empty string.
    const size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}
