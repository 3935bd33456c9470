/*
 * Finds the DirectX level by one of two routes and packs it into a number. QueryDirectXVersion
 * takes the provider's answer when there is one and turns to the file versions only when that
 * fails. The system source always answers 9.0c, so with it the file route is not reached from
 * there. Both routes hand back major, minor and a letter, blank for none.
 */
#include "ui/storage/core/directx_version.h"

#include <cctype>

namespace {

constexpr uint64_t Version(uint64_t major, uint64_t minor, uint64_t build, uint64_t revision) {
    return major << 48 | minor << 32 | build << 16 | revision;
}

struct LadderRow {
    const char* file;
    uint64_t minimum;
    uint64_t minimumMajor5;  // 0: the row has one minimum only
    uint32_t major;
    uint32_t minor;
    char letter;
};

// Later rows override earlier ones.
constexpr LadderRow kLadder[] = {
    {"ddraw.dll", Version(4, 2, 0, 95), 0, 1, 0, ' '},
    {"ddraw.dll", Version(4, 3, 0, 1096), 0, 2, 0, ' '},
    {"ddraw.dll", Version(4, 4, 0, 68), 0, 3, 0, ' '},
    {"d3drg8x.dll", Version(4, 4, 0, 70), 0, 3, 0, 'a'},
    {"ddraw.dll", Version(4, 5, 0, 155), 0, 5, 0, ' '},
    {"ddraw.dll", Version(4, 6, 0, 318), 0, 6, 0, ' '},
    {"ddraw.dll", Version(4, 6, 0, 436), 0, 6, 1, ' '},
    {"dplayx.dll", Version(4, 6, 3, 518), 0, 6, 1, 'a'},
    {"ddraw.dll", Version(4, 7, 0, 700), 0, 7, 0, ' '},
    {"dinput.dll", Version(4, 7, 0, 716), 0, 7, 0, 'a'},
    {"ddraw.dll", Version(4, 8, 0, 400), Version(5, 1, 2258, 400), 8, 0, ' '},
    {"d3d8.dll", Version(4, 8, 1, 881), Version(5, 1, 2600, 881), 8, 1, ' '},
    {"d3d8.dll", Version(4, 8, 1, 901), Version(5, 1, 2600, 901), 8, 1, 'a'},
    {"mpg2splt.ax", Version(6, 3, 1, 885), 0, 8, 1, 'b'},
    {"dpnet.dll", Version(4, 9, 0, 134), Version(5, 2, 3677, 134), 8, 2, ' '},
};

// A row with two minimums judges major 4 by the first and major 5 by the second, and refuses other
// majors; otherwise any 5.x file would pass every 4.x minimum. So d3d8.dll 5.1.2600.890 reaches
// the 8.1 row but not the 8.1a one, which asks for 901.
bool Reaches(uint64_t version, const LadderRow& row) {
    if (row.minimumMajor5 != 0 && version >> 48 == 5) return version >= row.minimumMajor5;
    if (row.minimumMajor5 != 0 && version >> 48 != 4) return false;
    return version >= row.minimum;
}

class ProviderOnlySource final : public DirectXVersionSource {
public:
    std::optional<ProviderVersion> ProviderAnswer() override { return ProviderVersion{9, 0, "c"}; }
    std::optional<std::filesystem::path> SystemFolder() override { return std::nullopt; }
    std::optional<FileVersion> VersionOf(const std::filesystem::path&) override { return std::nullopt; }
};

}  // namespace

DirectXVersionSource& SystemDirectXSource() {
    static ProviderOnlySource source;
    return source;
}

int32_t GetFileVersion(DirectXVersionSource& source, const std::filesystem::path* file, uint32_t* mostSignificant,
                       uint32_t* leastSignificant) {
    if (!file || !mostSignificant || !leastSignificant) return kProbeInvalidArgument;
    const std::optional<FileVersion> version = source.VersionOf(*file);
    if (!version) return kProbeFail;
    *mostSignificant = version->mostSignificant;
    *leastSignificant = version->leastSignificant;
    return kProbeOk;
}

int32_t QueryDirectXVersionViaDxDiag(DirectXVersionSource& source, uint32_t& major, uint32_t& minor, char& letter) {
    const std::optional<DirectXVersionSource::ProviderVersion> answer = source.ProviderAnswer();
    // An empty letter text counts as no answer and leaves the outputs untouched, so a release
    // without a letter must be given with a blank.
    if (!answer || answer->letter.empty()) return kProbeFail;
    major = answer->major;
    minor = answer->minor;
    letter = answer->letter.front();
    return kProbeOk;
}

int32_t QueryDirectXVersionViaFiles(DirectXVersionSource& source, uint32_t& major, uint32_t& minor, char& letter) {
    major = minor = 0;
    letter = ' ';
    const std::optional<std::filesystem::path> folder = source.SystemFolder();
    if (!folder) return kProbeOk;
    auto version = [&](const char* name) -> std::optional<uint64_t> {
        const std::filesystem::path file = *folder / name;
        uint32_t high = 0, low = 0;
        if (GetFileVersion(source, &file, &high, &low) != kProbeOk) return std::nullopt;
        // Rebuilds the layout of Version(), so the result compares directly with the ladder's
        // minimums.
        return uint64_t{high} << 32 | low;
    };
    for (const LadderRow& row : kLadder) {
        const std::optional<uint64_t> found = version(row.file);
        if (!found || !Reaches(*found, row)) continue;
        major = row.major;
        minor = row.minor;
        letter = row.letter;
    }
    // Any readable version of this file is enough, and it overrides whatever the ladder found.
    if (version("d3d9.dll")) {
        major = 9;
        minor = 0;
        letter = ' ';
    }
    return kProbeOk;
}

int32_t QueryDirectXVersion(DirectXVersionSource& source, uint32_t* packed) {
    if (packed) *packed = 0;
    uint32_t major = 0, minor = 0;
    char letter = ' ';
    if (QueryDirectXVersionViaDxDiag(source, major, minor, letter) != kProbeOk &&
        QueryDirectXVersionViaFiles(source, major, minor, letter) != kProbeOk)
        return kProbeFail;
    // The cast matters because tolower is undefined for negative char values. 9.0 with "c" packs
    // to 0x00090003; a character outside a to z counts as 0.
    const int lowered = std::tolower(static_cast<unsigned char>(letter));
    const uint32_t letterValue = lowered >= 'a' && lowered <= 'z' ? static_cast<uint32_t>(lowered - 'a' + 1) : 0;
    if (packed) *packed = ((major << 8) + minor) << 8 | letterValue;
    return kProbeOk;
}
