/*
 * Checks how the installed DirectX version is found and packed into one number. The query takes
 * the provider's answer when there is one and otherwise judges by the versions of files in the
 * system folder. FakeSource supplies both, so a test decides which path is taken by filling in the
 * provider or only the files.
 */
#include "ui/storage/core/directx_version.h"

#include <gtest/gtest.h>

#include <map>

namespace {

constexpr uint64_t Version(uint64_t major, uint64_t minor, uint64_t build, uint64_t revision) {
    return major << 48 | minor << 32 | build << 16 | revision;
}

// A provider answer, a system folder and the file versions it holds.
class FakeSource final : public DirectXVersionSource {
public:
    std::optional<ProviderVersion> ProviderAnswer() override { return provider; }
    std::optional<std::filesystem::path> SystemFolder() override { return folder; }
    std::optional<FileVersion> VersionOf(const std::filesystem::path& file) override {
        const auto found = files.find(file.filename().string());
        // Only files directly in /system are found, so the query must build its paths from the
        // folder it was given.
        if (file.parent_path() != "/system" || found == files.end()) return std::nullopt;
        return FileVersion{static_cast<uint32_t>(found->second >> 32), static_cast<uint32_t>(found->second)};
    }
    std::optional<ProviderVersion> provider;
    std::optional<std::filesystem::path> folder = "/system";
    std::map<std::string, uint64_t> files;
};

uint32_t Packed(DirectXVersionSource& source) {
    // Starts at a value no case expects, so that a result of 0 proves the query wrote it.
    uint32_t packed = 0xDEAD;
    EXPECT_EQ(QueryDirectXVersion(source, &packed), kProbeOk);
    return packed;
}

TEST(DirectXVersionTest, ProviderAnswerIsPackedWithItsLetter) {
    FakeSource source;
    source.provider = DirectXVersionSource::ProviderVersion{9, 0, "c"};
    // The major version sits above bit 16, the minor in bits 8 to 15 and the letter's place in the
    // alphabet below: 9.0c gives 0x00090003. The letter's case does not matter and a blank counts
    // as 0.
    EXPECT_EQ(Packed(source), 0x00090003u);
    source.provider->letter = "C";
    EXPECT_EQ(Packed(source), 0x00090003u);
    source.provider->letter = " ";
    EXPECT_EQ(Packed(source), 0x00090000u);
    EXPECT_EQ(Packed(SystemDirectXSource()), kDirectX9c);
}

TEST(DirectXVersionTest, FileLadderWithoutAProvider) {
    // The two ddraw.dll cases differ in the last part alone: 5.1.2258.400 is enough for 8.0, while
    // 399 falls back to 7.0. The d3d8.dll case reads 8.1b, that is 0x00080102.
    const struct {
        std::map<std::string, uint64_t> files;
        uint32_t packed;
    } cases[] = {
        {{}, 0},
        {{{"ddraw.dll", Version(4, 7, 0, 700)}, {"dinput.dll", Version(4, 7, 0, 716)}}, 0x00070001},
        {{{"ddraw.dll", Version(5, 1, 2258, 400)}}, 0x00080000},
        {{{"ddraw.dll", Version(5, 1, 2258, 399)}}, 0x00070000},
        {{{"d3d8.dll", Version(4, 8, 1, 901)}, {"mpg2splt.ax", Version(6, 3, 1, 885)}}, 0x00080102},
        {{{"dpnet.dll", Version(5, 2, 3677, 134)}, {"d3d9.dll", Version(1, 0, 0, 0)}}, 0x00090000},
    };
    for (const auto& c : cases) {
        FakeSource source;
        source.files = c.files;
        EXPECT_EQ(Packed(source), c.packed) << std::hex << c.packed;
    }
    // Without a system folder the files are not consulted: the query still succeeds, with version
    // 0.
    FakeSource noFolder;
    noFolder.folder.reset();
    noFolder.files = {{"d3d9.dll", 1}};
    EXPECT_EQ(Packed(noFolder), 0u);
}

TEST(DirectXVersionTest, FileVersionNeedsItsArguments) {
    FakeSource source;
    source.files = {{"ddraw.dll", Version(4, 2, 0, 95)}};
    const std::filesystem::path file = "/system/ddraw.dll";
    uint32_t high = 0, low = 0;
    EXPECT_EQ(GetFileVersion(source, nullptr, &high, &low), kProbeInvalidArgument);
    EXPECT_EQ(GetFileVersion(source, &file, nullptr, &low), kProbeInvalidArgument);
    ASSERT_EQ(GetFileVersion(source, &file, &high, &low), kProbeOk);
    EXPECT_EQ(high, 0x00040002u);
    EXPECT_EQ(low, 95u);
    const std::filesystem::path missing = "/system/none.dll";
    EXPECT_EQ(GetFileVersion(source, &missing, &high, &low), kProbeFail);
}

}  // namespace
