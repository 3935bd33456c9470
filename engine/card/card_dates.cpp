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

std::time_t LocalTimeBatch::Convert(const DateBytes& date) {
    constexpr std::time_t kHourSeconds = 3600;
    // Only dates whose fields need no carrying into the hour are counted on from it.
    if (date[3] > 22 || date[4] > 59 || date[5] > 59) return LocalTimeFromDateBytes(date);
    DateBytes hour = date;
    hour[4] = 0;
    hour[5] = 0;
    if (hour != hour_ || hourStart_ == -1) {
        hour_ = hour;
        DateBytes last = hour;
        last[4] = 59;
        last[5] = 59;
        DateBytes next = hour;
        next[3] = uint8_t(hour[3] + 1);
        hourStart_ = LocalTimeFromDateBytes(hour);
        plainHour_ = hourStart_ != -1 && LocalTimeFromDateBytes(last) == hourStart_ + kHourSeconds - 1 &&
                     LocalTimeFromDateBytes(next) == hourStart_ + kHourSeconds;
    }
    if (!plainHour_) return LocalTimeFromDateBytes(date);
    return hourStart_ + date[4] * 60 + date[5];
}

uint32_t NewFormatSeconds(std::span<const uint8_t, 6> field) { return LoadLe32(field.data()); }

DateBytes DateBytesFromNewFormat(uint32_t seconds) {
    std::time_t value = seconds;
    std::tm fields{};
    gmtime_r(&value, &fields);
    return DateBytesFromTm(fields);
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
