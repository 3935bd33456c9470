// Which DirectX release the system offers, as one packed number ((major x 256 + minor) x 256 + letter, "a" = 1),
// asked of the DirectX diagnostic provider first and otherwise read from the versions of system files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

inline constexpr int32_t kProbeOk = 0;
inline constexpr int32_t kProbeFail = static_cast<int32_t>(0x80004005);
inline constexpr int32_t kProbeInvalidArgument = static_cast<int32_t>(0x80070057);
inline constexpr uint32_t kDirectX9c = 0x00090003;

// A file's fixed version: major << 16 | minor, and build << 16 | revision.
struct FileVersion {
    uint32_t mostSignificant = 0;
    uint32_t leastSignificant = 0;
};

// Where the answers come from.
class DirectXVersionSource {
public:
    virtual ~DirectXVersionSource() = default;
    // The diagnostic provider's major and minor version and version letter text; nullopt when it has none.
    struct ProviderVersion {
        uint32_t major = 0;
        uint32_t minor = 0;
        std::string letter;
    };
    virtual std::optional<ProviderVersion> ProviderAnswer() = 0;
    // The system folder whose files the ladder reads; nullopt when it cannot be found.
    virtual std::optional<std::filesystem::path> SystemFolder() = 0;
    // The fixed version of a file; nullopt when it has none.
    virtual std::optional<FileVersion> VersionOf(const std::filesystem::path& file) = 0;
};

// This system's source: the renderer needs the level of DirectX 9.0c, which the provider reports; there are no
// system files to read.
DirectXVersionSource& SystemDirectXSource();

int32_t QueryDirectXVersion(DirectXVersionSource& source, uint32_t* packed);
int32_t QueryDirectXVersionViaDxDiag(DirectXVersionSource& source, uint32_t& major, uint32_t& minor, char& letter);
// Always kProbeOk; 0.0 with a blank letter when no row matches.
int32_t QueryDirectXVersionViaFiles(DirectXVersionSource& source, uint32_t& major, uint32_t& minor, char& letter);
int32_t GetFileVersion(DirectXVersionSource& source, const std::filesystem::path* file, uint32_t* mostSignificant,
                       uint32_t* leastSignificant);
