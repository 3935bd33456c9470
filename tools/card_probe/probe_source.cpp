/*
 * Turns the SOURCE argument into something the engine can open, and converts between the engine's
 * records and times and the texts the commands read and print. A ProbeSource settles the path,
 * source string and layout when constructed, and OpenOrFail then opens them or throws with a
 * reason. Listing records and computing slots depend on the state that opening leaves in the
 * engine, so they come after it. An image source must also outlive the engine that reads it,
 * because its destructor takes the disk registration away.
 */
#include "tools/card_probe/probe_source.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "engine/card/card_geometry.h"
#include "engine/control/qlp_ctrl.h"
#include "platform/core/raw_disk.h"

namespace cardprobe {
namespace {

// A card image of layout 0 (the layout base at 0) or of layout 1 (at 96 MiB).
constexpr std::string_view kImagePrefixes[] = {"image:", "image1:"};

// The whole text has to be one decimal number: "12x", an empty text, a leading space or a value
// beyond 64 bits gives none. A minus sign is accepted, so the range is for the caller to check.
std::optional<int64_t> ParseInteger(std::string_view text) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The text ends the sentence begun in WhyNotOpen. Without a default case, a compiler can warn when
// a new failure has no text here.
const char* OpenFailureText(engine::OpenFailure failure) {
    switch (failure) {
    case engine::OpenFailure::None: return "no failure";
    case engine::OpenFailure::NoSuchSource: return "no such disk or file";
    case engine::OpenFailure::NotACard: return "not a card, raw backup or card index file";
    case engine::OpenFailure::UnreadableHeader: return "the card header cannot be read";
    case engine::OpenFailure::UnreadableIndex: return "the index cannot be read";
    case engine::OpenFailure::NoRecordings: return "no recordings";
    }
    return "";
}

}  // namespace

ProbeSource::ProbeSource(std::string_view argument) {
    const auto prefix = std::find_if(std::begin(kImagePrefixes), std::end(kImagePrefixes),
                                     [&](std::string_view each) { return argument.starts_with(each); });
    if (prefix == std::end(kImagePrefixes)) {
        // Without a prefix the argument is the path and the source string alike, and the layout
        // stays 0.
        sourceString_ = path_ = std::string(argument);
        return;
    }
    layoutIndex_ = int32_t(prefix - std::begin(kImagePrefixes));
    path_ = std::string(argument.substr(prefix->size()));
    if (path_.empty() || !platform::RegisterDiskImage(kImageDiskNumber, path_))
        throw ProbeError("cannot register the card image " + path_);
    // Set only after registration succeeded, as the destructor and the wording of WhyNotOpen go by
    // it.
    imageRegistered_ = true;
    sourceString_ = "vtr2://" + std::to_string(kImageDiskNumber);
}

ProbeSource::~ProbeSource() {
    // All images share one disk number, so this ends the registration for anything else still
    // using that number.
    if (imageRegistered_) platform::UnregisterDiskImage(kImageDiskNumber);
}

void ProbeSource::OpenOrFail(engine::CQlpCtrl& engine) const {
    const engine::OpenResult opened = engine.OpenAndList(sourceString_.c_str(), layoutIndex_);
    if (opened.first == nullptr) throw ProbeError(WhyNotOpen(engine, opened.failure));
}

std::string ProbeSource::WhyNotOpen(const engine::CQlpCtrl& engine, engine::OpenFailure failure) const {
    const std::string what = (imageRegistered_ ? "the card image " : "the file ") + path_;
    std::error_code error;
    // The error_code overload keeps exists from throwing its own exception in place of the
    // ProbeError being built.
    if (!std::filesystem::exists(path_, error)) return what + " does not exist";
    // Relies on the sourceKind left by the failed open. An image is left out because the engine
    // was given a disk string, not its file name.
    if (!imageRegistered_ && !engine::IsReadableSourceKind(engine.sourceKind))
        return what + " is not a .sd, .ts or .idx file (a card image is given as image:" + path_ + ")";
    return what + " does not open as a card: " + OpenFailureText(failure);
}

// The engine keeps ownership of the records; the vector only borrows them. An index without
// records gives an empty vector, but after OpenOrFail there is at least one, which ChooseStart
// needs for front and back.
std::vector<engine::IndexRecord*> ListedRecords(engine::CQlpCtrl& engine) {
    std::vector<engine::IndexRecord*> records;
    for (engine::IndexRecord* record = engine.source.OpenIndex(); record != nullptr;
         record = engine.source.NextIndexRecord(record))
        records.push_back(record);
    return records;
}

uint64_t IndexSlot(const engine::CQlpCtrl& engine, const engine::IndexRecord& record) {
    // Only a card's records count their place from the card's index region; file sources from 0.
    const uint64_t indexStart = engine.sourceKind == engine::kSourceDisk
                                    ? engine::LayoutBase(engine.source.layoutIndex) + engine::kFirstIndexOffset
                                    : 0;
    // A record two sectors past the start has slot 2. The arithmetic is unsigned, so a start
    // beyond the record's position would wrap to a huge slot.
    return (record.recordPos - indexStart) / engine::kSectorBytes;
}

// The first byte counts years from kDateYearBias; the month is stored from 1. Bytes are printed
// unchecked, so a zero month shows as "00".
std::string WallClockText(const engine::DateBytes& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date[0] + engine::kDateYearBias, date[1],
                  date[2], date[3], date[4], date[5]);
    return text;
}

std::optional<engine::DateBytes> ParseWallClock(std::string_view text) {
    // Exactly "YYYY-MM-DD HH:MM:SS".
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    const auto field = [&](size_t at, size_t length) { return ParseInteger(text.substr(at, length)); };
    const auto year = field(0, 4), month = field(5, 2), day = field(8, 2);
    const auto hour = field(11, 2), minute = field(14, 2), second = field(17, 2);
    // These test whether a number was read, not its value, so "00" for midnight passes.
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    // The year is kept as one byte above kDateYearBias, hence the span of 255.
    if (*year < engine::kDateYearBias || *year > engine::kDateYearBias + 255 || *month < 1 || *month > 12 ||
        *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    return engine::DateBytes{uint8_t(*year - engine::kDateYearBias), uint8_t(*month), uint8_t(*day),
                             uint8_t(*hour), uint8_t(*minute), uint8_t(*second)};
}

int32_t EngineTime(const engine::DateBytes& date) { return int32_t(engine::LocalTimeFromDateBytes(date)); }

std::string EngineTimeText(int32_t time) {
    // EngineTime converts as standard time (no summer time): undo the standard offset alone.
    tzset();
    // timezone counts seconds west of UTC. One hour east it is -3600, so engine time 0 becomes
    // 3600 and reads 01:00. gmtime_r then splits that without adding any offset of its own.
    const std::time_t wallClock = std::time_t{time} - timezone;
    std::tm fields{};
    gmtime_r(&wallClock, &fields);
    return WallClockText(engine::DateBytesFromTm(fields));
}

// With "0,2" and a count of 3, the first round takes 0 and leaves "2"; the second finds no comma,
// takes 2 and stops. Order and duplicates are kept.
std::vector<size_t> ParsePositions(std::string_view text, size_t count) {
    std::vector<size_t> positions;
    while (true) {
        const size_t comma = text.find(',');
        const auto value = ParseInteger(text.substr(0, comma));
        // The sign is tested before the cast, which would turn a negative number into a huge one.
        // An empty piece, as after a trailing comma, fails here too.
        if (!value || *value < 0 || uint64_t(*value) >= count)
            throw UsageError("no listed recording at position " + std::string(text.substr(0, comma)) + " (" +
                             std::to_string(count) + " listed)");
        positions.push_back(size_t(*value));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return positions;
}

}  // namespace cardprobe
