// The source string that tells the engine what to play: "vtr2://" and a disk number for a card or USB disk read
// sector by sector, a URL of a network stream (recognised, never opened), or the path of a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

enum SourceKind : int32_t {
    kSourceNone = 0,         // empty, a URL of an unknown scheme, or a disk that cannot be addressed
    kSourceUnknownFile = 1,  // a path without one of the extensions below
    kSourceAviFile = 2,      // ".avi"
    kSourceUdpStream = 3,    // "udp"
    kSourceHttpStream = 4,   // "http"
    kSourceStreamUrl = 5,    // "stream"
    kSourceMulticast = 6,    // "mcast"
    kSourceRmtpStream = 7,   // "rmtp"
    kSourceMjpgStream = 8,   // "mjpg"
    kSourceMjpgFile = 9,     // ".mjpg"
    kSourceRecFile = 10,     // ".rec"
    kSourceDisk = 11,        // "vtr2": a whole disk read sector by sector
    kSourceRawBackup = 12,   // ".sd", a raw backup file
    kSourceTsFile = 13,      // ".ts", opened like a raw backup
    kSourceCardIndex = 14,   // ".idx", the index file of a card whose data lie in its raw data files
};

// Longest host kept, in bytes.
inline constexpr size_t kSourceHostMaxBytes = 259;

// The disk number that a "vtr2" host names: the whole host must be a decimal number that the disk layer can
// address.
std::optional<int> DiskNumberOfHost(std::string_view host);

// Kinds that can be opened, played and exported.
bool IsReadableSourceKind(int32_t kind);

// The source fields of the engine control object (CQlpCtrl derives from this), written by the controlling side.
class SourceSelection {
public:
    // Classifies sourcePath, stores the kind and the host, and returns the kind.
    SourceKind ParseSourceString();

    std::string sourcePath;  // as given to OpenSource, trimmed
    SourceKind sourceKind = kSourceNone;
    std::string sourceHost;  // URLs: the host part; "vtr2": the disk number as written; files: empty
};

}  // namespace engine
