#include "engine/card/card_dates.h"

#include <chrono>

#include "engine/card/byte_order.h"

namespace engine {

DateBytes DateBytesFromTm(const std::tm& fields) {
    return {static_cast<uint8_t>(fields.tm_year + 100), static_cast<uint8_t>(fields.tm_mon + 1),
            static_cast<uint8_t>(fields.tm_mday),       static_cast<uint8_t>(fields.tm_hour),
            static_cast<uint8_t>(fields.tm_min),        static_cast<uint8_t>(fields.tm_sec)};
}

std::tm TmFromDateBytes(const DateBytes& date) {
    std::tm fields{};
    fields.tm_year = date[0] - 100;
    fields.tm_mon = date[1] - 1;
    fields.tm_mday = date[2];
    fields.tm_hour = date[3];
    fields.tm_min = date[4];
    fields.tm_sec = date[5];
    fields.tm_isdst = 0;
    return fields;
}

std::time_t LocalTimeFromDateBytes(const DateBytes& date) {
    std::tm fields = TmFromDateBytes(date);
    return std::mktime(&fields);
}

std::optional<std::time_t> LocalTimeBatch::CountOn(Span& span, const DateBytes& spanStart, int hours) {
    constexpr std::time_t kHourSeconds = 3600;
    if (spanStart != span.start || span.startTime == -1) {
        span.start = spanStart;
        span.startTime = LocalTimeFromDateBytes(spanStart);
        span.plain = span.startTime != -1;
        // Each hour's last second and the next hour's start where plain counting puts them; hour 24 is the next
        // day's first, as the C library carries it.
        for (int hour = 0; hour < hours && span.plain; ++hour) {
            DateBytes last = spanStart;
            last[3] = uint8_t(spanStart[3] + hour);
            last[4] = 59;
            last[5] = 59;
            DateBytes next = spanStart;
            next[3] = uint8_t(spanStart[3] + hour + 1);
            const std::time_t hourStart = span.startTime + hour * kHourSeconds;
            span.plain = LocalTimeFromDateBytes(last) == hourStart + kHourSeconds - 1 &&
                         LocalTimeFromDateBytes(next) == hourStart + kHourSeconds;
        }
    }
    if (!span.plain) return std::nullopt;
    return span.startTime;
}

std::time_t LocalTimeBatch::Convert(const DateBytes& date) {
    // Only dates whose fields need no carrying into the day are counted on from it.
    if (date[3] > 23 || date[4] > 59 || date[5] > 59) return LocalTimeFromDateBytes(date);
    const std::time_t intoHour = date[4] * 60 + date[5];
    const DateBytes day{date[0], date[1], date[2], 0, 0, 0};
    if (const std::optional<std::time_t> dayStart = CountOn(day_, day, 24))
        return *dayStart + date[3] * 3600 + intoHour;
    const DateBytes hour{date[0], date[1], date[2], date[3], 0, 0};
    if (const std::optional<std::time_t> hourStart = CountOn(hour_, hour, 1)) return *hourStart + intoHour;
    return LocalTimeFromDateBytes(date);
}

uint32_t NewFormatSeconds(std::span<const uint8_t, 6> field) { return LoadLe32(field.data()); }

DateBytes DateBytesFromNewFormat(uint32_t seconds) {
    // Counted out rather than asked of gmtime_r, which takes the C library's zone lock at each call: a full index
    // splits two dates of each of its 65 535 records. Days to a date of the proleptic Gregorian calendar, counted
    // in eras of 400 years from a year that starts on 1 March (so that the leap day ends it).
    constexpr uint32_t kDaySeconds = 86400;
    const uint32_t days = seconds / kDaySeconds + 719468;  // since 0000-03-01
    const uint32_t era = days / 146097;
    const uint32_t dayOfEra = days - era * 146097;
    const uint32_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const uint32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const uint32_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // 0 is March
    const uint32_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const uint32_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const uint32_t year = era * 400 + yearOfEra + (month <= 2 ? 1 : 0);
    const uint32_t time = seconds % kDaySeconds;
    return {static_cast<uint8_t>(year - kDateYearBias), static_cast<uint8_t>(month), static_cast<uint8_t>(day),
            static_cast<uint8_t>(time / 3600),          static_cast<uint8_t>(time / 60 % 60),
            static_cast<uint8_t>(time % 60)};
}

uint32_t NewFormatFromDateBytes(const DateBytes& date) {
    std::tm fields = TmFromDateBytes(date);
    return static_cast<uint32_t>(timegm(&fields));
}

DateBytes LocalStandardDateNow() {
    tzset();
    std::time_t now = std::time(nullptr) - timezone;  // timezone: seconds west of UTC, standard time
    std::tm fields{};
    gmtime_r(&now, &fields);
    return DateBytesFromTm(fields);
}

}  // namespace engine
