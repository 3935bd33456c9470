/*
 * Sorts a source string into a kind, by the scheme before "://" or, where there is none, by the
 * ending of the path. ParseSourceString works on sourcePath, which must be set first, and updates
 * the kind and the host together. Both lookups compare with lower-case tables, so the text is
 * lowered before it reaches them.
 */
#include "engine/control/source_string.h"

#include <algorithm>
#include <array>

#include "platform/core/raw_disk.h"

namespace engine {
namespace {

// Changes only A to Z, whatever the locale, so the bytes of non-ASCII path names pass through
// untouched.
std::string AsciiLower(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return lowered;
}

// The whole scheme must match: "https" is not taken for "http" and gives kSourceNone.
SourceKind KindOfScheme(std::string_view scheme) {
    struct Scheme {
        std::string_view name;
        SourceKind kind;
    };
    static constexpr std::array<Scheme, 7> kSchemes = {{{"http", kSourceHttpStream},
                                                        {"udp", kSourceUdpStream},
                                                        {"rmtp", kSourceRmtpStream},
                                                        {"mcast", kSourceMulticast},
                                                        {"stream", kSourceStreamUrl},
                                                        {"mjpg", kSourceMjpgStream},
                                                        {"vtr2", kSourceDisk}}};
    for (const Scheme& known : kSchemes) {
        if (scheme == known.name) return known.kind;
    }
    return kSourceNone;
}

// Only the end of the path counts, so "a.avi.ts" is a kSourceTsFile.
SourceKind KindOfPath(std::string_view lowered) {
    struct Extension {
        std::string_view ending;
        SourceKind kind;
    };
    static constexpr std::array<Extension, 6> kExtensions = {{{".avi", kSourceAviFile},
                                                              {".mjpg", kSourceMjpgFile},
                                                              {".rec", kSourceRecFile},
                                                              {".sd", kSourceRawBackup},
                                                              {".ts", kSourceTsFile},
                                                              {".idx", kSourceCardIndex}}};
    for (const Extension& known : kExtensions) {
        if (lowered.ends_with(known.ending)) return known.kind;
    }
    return kSourceUnknownFile;
}

// The host runs from behind "://" to a port colon that comes before the first '/', else to that '/'.
std::string_view HostOf(std::string_view afterScheme) {
    const size_t colon = afterScheme.find(':');
    const size_t slash = afterScheme.find('/');
    // A missing character gives npos, the largest size_t, so min picks whichever one exists, and
    // with neither the whole text is the host. "cam:80/x" has its colon at 3 and slash at 6 and
    // yields "cam".
    return afterScheme.substr(0, std::min(colon, slash));
}

}  // namespace

std::optional<int> DiskNumberOfHost(std::string_view host) {
    // Without this an empty host would pass the loop and name disk 0.
    if (host.empty()) return std::nullopt;
    int number = 0;
    for (char c : host) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
        // Tested after each digit, so a long run of digits stops here instead of growing further.
        // Leading zeros are accepted: "007" gives 7.
        if (number >= platform::kDiskNumberLimit) return std::nullopt;
    }
    return number;
}

// A range test on the enum's numbers, 11 to 14, so a new kind placed between them becomes readable
// too.
bool IsReadableSourceKind(int32_t kind) { return kind >= kSourceDisk && kind <= kSourceCardIndex; }

SourceKind SourceSelection::ParseSourceString() {
    const std::string_view source = sourcePath;
    const size_t separator = source.find("://");
    if (separator == std::string_view::npos) {
        // Clears the host a previously parsed URL may have left.
        sourceHost.clear();
        sourceKind = source.empty() ? kSourceNone : KindOfPath(AsciiLower(source));
        return sourceKind;
    }
    sourceHost = std::string(HostOf(source.substr(separator + 3)).substr(0, kSourceHostMaxBytes));
    sourceKind = KindOfScheme(AsciiLower(source.substr(0, separator)));
    // A disk number the disk layer cannot address would open some other disk, or none.
    if (sourceKind == kSourceDisk && !DiskNumberOfHost(sourceHost)) sourceKind = kSourceNone;
    return sourceKind;
}

}  // namespace engine
