/*
 * Works out ten years of summer-time starts and ends for the local zone as 32-bit UTC seconds.
 * BuildDstTable gets the zone's two rules from LocalDstRules, which finds a POSIX zone text and
 * has ParsePosixDstRules read it, and then turns each rule into a moment per year with
 * TransitionTime. The small readers share a text and a position that they move forward, so they
 * must run in the order of the text's parts. An unreadable text and a zone without summer time
 * both give a table of zeros.
 */
#include "app/settings/dst_table.h"

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "platform/core/file_read.h"

namespace {

constexpr const char* kZoneFolder = "/usr/share/zoneinfo/";
constexpr size_t kMaxZoneFileBytes = 1 << 20;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// 0 = Sunday (Zeller's congruence, Gregorian).
int Weekday(int year, int month, int day) {
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year. For 31 March 2024 the sum below is 31 + 10 + 24 + 6 + 5 +
    // 100 = 176, so h is 1 and the result 0, a Sunday.
    if (month < 3) {
        month += 12;
        year -= 1;
    }
    const int k = year % 100;
    const int j = year / 100;
    const int h = (day + 13 * (month + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7;  // 0 = Saturday
    return (h + 6) % 7;
}

// Reads a zone name [A-Za-z]+ or <...>; false when there is none.
bool SkipName(const std::string& text, size_t& at) {
    if (at < text.size() && text[at] == '<') {
        const size_t close = text.find('>', at);
        if (close == std::string::npos) return false;
        at = close + 1;
        return true;
    }
    const size_t begin = at;
    while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at]))) ++at;
    return at - begin >= 3;
}

// [+-]hh[:mm[:ss]] as seconds; false when there is no number.
bool ReadClock(const std::string& text, size_t& at, int& seconds) {
    int sign = 1;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) sign = text[at++] == '-' ? -1 : 1;
    int parts[3] = {0, 0, 0};
    for (int part = 0; part < 3; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != ':') break;
            ++at;
        }
        const size_t begin = at;
        // At most three digits are taken per part, so the sums cannot overflow; a fourth digit
        // stays in the text for the caller to trip over.
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && at - begin < 3) {
            parts[part] = parts[part] * 10 + (text[at++] - '0');
        }
        if (at == begin) return false;
    }
    seconds = sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
    return true;
}

bool ReadNumber(const std::string& text, size_t& at, int& value) {
    const size_t begin = at;
    value = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && at - begin < 3) {
        value = value * 10 + (text[at++] - '0');
    }
    return at > begin;
}

// ",Mm.w.d[/time]"
bool ReadRule(const std::string& text, size_t& at, DstRule& rule) {
    if (text.compare(at, 2, ",M") != 0) return false;
    at += 2;
    if (!ReadNumber(text, at, rule.month) || at >= text.size() || text[at++] != '.' ||
        !ReadNumber(text, at, rule.occurrence) || at >= text.size() || text[at++] != '.' ||
        !ReadNumber(text, at, rule.weekday)) {
        return false;
    }
    if (rule.month < 1 || rule.month > 12 || rule.occurrence < 1 || rule.occurrence > 5 || rule.weekday > 6) {
        return false;
    }
    int seconds = 2 * 3600;
    if (at < text.size() && text[at] == '/' && !ReadClock(text, ++at, seconds)) return false;
    // Division truncates towards zero, so a negative time keeps its sign in each part: "/-1:30" is
    // -5400 seconds and gives hour -1, minute -30, which mktime later normalises into the day
    // before.
    rule.hour = seconds / 3600;
    rule.minute = seconds % 3600 / 60;
    rule.second = seconds % 60;
    return true;
}

// The POSIX rule text at the end of a zone file (format version 2 and later), or "" when there is none.
std::string ZoneFileRule(const std::string& path) {
    const std::string bytes = platform::ReadRegularFile(path, kMaxZoneFileBytes).value_or(std::string());
    if (bytes.size() < 6 || bytes.compare(0, 4, "TZif") != 0 || bytes[4] < '2' || bytes.back() != '\n') return "";
    // The rule stands between the last two newlines. The search starts one byte before the closing
    // newline so as not to find that one, and the length leaves out both.
    const size_t start = bytes.rfind('\n', bytes.size() - 2);
    return start == std::string::npos ? "" : bytes.substr(start + 1, bytes.size() - start - 2);
}

std::optional<int32_t> Fit32(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return {};
    return static_cast<int32_t>(value);
}

}  // namespace

std::optional<ZoneDstRules> ParsePosixDstRules(const std::string& posixZone) {
    size_t at = 0;
    int offset = 0;
    if (!SkipName(posixZone, at) || !ReadClock(posixZone, at, offset)) return {};
    if (at >= posixZone.size() || !SkipName(posixZone, at)) return {};  // no summer time
    // The summer offset is optional and read only to step over it; the rules carry wall-clock
    // times, so neither offset is kept.
    if (at < posixZone.size() && posixZone[at] != ',' && !ReadClock(posixZone, at, offset)) return {};
    // Without rules the C library takes the United States' rules; so do we.
    const std::string rules = at < posixZone.size() ? posixZone.substr(at) : ",M3.2.0,M11.1.0";
    ZoneDstRules result;
    size_t ruleAt = 0;
    // Text left over after the second rule makes the whole zone text invalid.
    if (!ReadRule(rules, ruleAt, result.start) || !ReadRule(rules, ruleAt, result.end) || ruleAt != rules.size()) {
        return {};
    }
    return result;
}

std::optional<ZoneDstRules> LocalDstRules() {
    const char* zone = std::getenv("TZ");
    if (zone == nullptr) return ParsePosixDstRules(ZoneFileRule("/etc/localtime"));
    std::string name = zone;
    if (!name.empty() && name[0] == ':') name.erase(0, 1);
    if (name.empty()) return {};
    const std::string path = name[0] == '/' ? name : kZoneFolder + name;
    const std::string rule = ZoneFileRule(path);
    // A zone file wins over reading TZ itself as a rule. "CET-1CEST,M3.5.0,M10.5.0/3" normally
    // names no file and is parsed as text, while a plain name such as "Europe/Paris" without a
    // usable file fails at the slash and gives none.
    if (!rule.empty()) return ParsePosixDstRules(rule);
    return ParsePosixDstRules(name);
}

// The rule's month must be 1 to 12, as ReadRule ensures, because it indexes the table of month
// lengths. For Sundays in March 2024, occurrence 2 counts 3, 10 and gives the 10th; occurrence 5
// walks back from the end and stops at the 31st.
int64_t TransitionTime(const DstRule& rule, int year) {
    const int last = DaysInMonth(year, rule.month);
    int day = 0;
    if (rule.occurrence == 5) {
        for (day = last; day > 1 && Weekday(year, rule.month, day) != rule.weekday; --day) {
        }
    } else {
        int seen = 0;
        for (int candidate = 1; candidate <= last && day == 0; ++candidate) {
            if (Weekday(year, rule.month, candidate) == rule.weekday && ++seen == rule.occurrence) day = candidate;
        }
    }
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = rule.month - 1;
    local.tm_mday = day;
    local.tm_hour = rule.hour;
    local.tm_min = rule.minute;
    local.tm_sec = rule.second;
    local.tm_isdst = 0;
    return static_cast<int64_t>(std::mktime(&local));
}

DstTable BuildDstTable(int firstYear) {
    DstTable table;
    const std::optional<ZoneDstRules> rules = LocalDstRules();
    if (!rules) return table;
    for (int i = 0; i < 10; ++i) {
        const auto from = Fit32(TransitionTime(rules->start, firstYear + i));
        const auto to = Fit32(TransitionTime(rules->end, firstYear + i));
        // A pair is kept or dropped as a whole, so one transition out of range zeroes both. With
        // firstYear 2030, a March to October pair of 2038 lies past the 32-bit limit and entry 8
        // becomes zeros.
        table.from[i] = from && to ? *from : 0;
        table.to[i] = from && to ? *to : 0;
    }
    if (table.from[0] != 0 && table.to[0] != 0 && table.to[0] < table.from[0]) {
        // Runs from the top down so that no start is overwritten before it is copied. With an
        // October start, an April end and firstYear 2024, entry 1 becomes October 2024 to April
        // 2025, and entry 0 gets the start of October 2023.
        for (int i = 9; i >= 1; --i) table.from[i] = table.from[i - 1];
        table.from[0] = Fit32(TransitionTime(rules->start, firstYear - 1)).value_or(0);
    }
    return table;
}

DstTable BuildDstTable() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return BuildDstTable(local.tm_year + 1900);
}
