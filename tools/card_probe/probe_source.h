// The source a command works on, opened the way the player opens it, and the text forms of its times.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/card/card_dates.h"
#include "engine/card/card_records.h"

namespace engine {
class CQlpCtrl;
struct OpenResult;
enum class OpenFailure;
}

namespace cardprobe {

// A mistake in the command line (exit code 2).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A command that could not do what it was asked (exit code 1).
class ProbeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Card images are registered under this disk number, the last one the disk table addresses.
inline constexpr int kImageDiskNumber = 9;

// SOURCE of the command line: a ".sd", ".ts" or ".idx" path, or "image:PATH" for a card image of layout 0 and
// "image1:PATH" for one of layout 1 (the layout base at 96 MiB), which is registered as a disk for the life of this
// object and opened as "vtr2://" and the disk number with its layout.
class ProbeSource {
public:
    explicit ProbeSource(std::string_view argument);  // throws ProbeError when the image cannot be registered
    ~ProbeSource();
    ProbeSource(const ProbeSource&) = delete;
    ProbeSource& operator=(const ProbeSource&) = delete;

    // Opens and lists the source as the player does, failing with a ProbeError that says why when the
    // source does not open or lists no recording.
    void OpenOrFail(engine::CQlpCtrl& engine) const;

    const std::string& SourceString() const { return sourceString_; }

private:
    // Why the source did not open, in the words of the command line.
    std::string WhyNotOpen(const engine::CQlpCtrl& engine, engine::OpenFailure failure) const;

    std::string sourceString_;
    std::string path_;  // the file or card image named on the command line
    bool imageRegistered_ = false;
    int32_t layoutIndex_ = 0;  // of a card image
};

// The open source's recordings in the order the index walk gives them.
std::vector<engine::IndexRecord*> ListedRecords(engine::CQlpCtrl& engine);

// Slot of a listed record in the source's index.
uint64_t IndexSlot(const engine::CQlpCtrl& engine, const engine::IndexRecord& record);

// "YYYY-MM-DD HH:MM:SS" of six date bytes, as the recorder's clock showed it.
std::string WallClockText(const engine::DateBytes& date);
// The date bytes of such a text; none for a malformed text or a date the bytes cannot hold.
std::optional<engine::DateBytes> ParseWallClock(std::string_view text);
// The engine's time of a date (seconds, local-time conversion), as its play times and seeks use it.
int32_t EngineTime(const engine::DateBytes& date);
// The wall-clock text of an engine time, the inverse of EngineTime.
std::string EngineTimeText(int32_t time);

// Positions "i,j,..." in a list of `count` entries; throws UsageError for anything else.
std::vector<size_t> ParsePositions(std::string_view text, size_t count);

}  // namespace cardprobe
