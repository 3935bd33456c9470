// The two date encodings of card records.
//
// Legacy records hold six date bytes: year - 1800, month 1-12, day, hour, minute, second of the recorder's
// wall-clock time. New-format records hold a u32 little-endian count of seconds since 1970 of that same
// wall-clock time with no zone applied (followed by two further bytes).
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>

namespace engine {

using DateBytes = std::array<uint8_t, 6>;

// Year byte of a date: tm_year + 100 (224 is 2024).
inline constexpr int kDateYearBias = 1800;

DateBytes DateBytesFromTm(const std::tm& fields);
std::tm TmFromDateBytes(const DateBytes& date);

// The local-time conversion of the wall-clock date (no summer time), as records are compared and listed.
std::time_t LocalTimeFromDateBytes(const DateBytes& date);

// The same conversion for many dates at once, as a full index needs: each conversion asks the C library, which
// looks at the zone file again each time when TZ is not set. Within an hour in which the zone's offset stays
// (its start, its last second and the next hour's start lie where plain counting puts them), a date is the hour's
// start plus its minutes and seconds; within a day whose every hour is such an hour, the day's start plus its
// hours, minutes and seconds. The time zone must not change while a batch lives.
class LocalTimeBatch {
public:
    std::time_t Convert(const DateBytes& date);

private:
    // A span of the day or the hour looked at last: the date at its start and how a date within it converts.
    struct Span {
        DateBytes start{};
        std::time_t startTime = -1;
        bool plain = false;
    };
    // The seconds into the span of that length, or nothing when the span is not plain.
    std::optional<std::time_t> CountOn(Span& span, const DateBytes& spanStart, int hours);

    Span day_;
    Span hour_;
};

// New-format value: the first four bytes of a six-byte date field, little-endian.
uint32_t NewFormatSeconds(std::span<const uint8_t, 6> field);
// Splits a new-format value into date bytes with the UTC breakdown.
DateBytes DateBytesFromNewFormat(uint32_t seconds);
// The inverse of DateBytesFromNewFormat: the date bytes read as UTC.
uint32_t NewFormatFromDateBytes(const DateBytes& date);

// The present local standard time (summer time never applied) as date bytes.
DateBytes LocalStandardDateNow();

}  // namespace engine
