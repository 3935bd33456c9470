// A program folder with its own Config.ini and an empty card folder, with TZ pinned, for the settings tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/app_environment.h"
#include "app/settings/settings_owner.h"
#include "app/time_zones.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace settingstest {

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline uint32_t Le32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// Names of the entries of a folder, sorted.
inline std::vector<std::string> EntryNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Every file and folder below a folder, by its path relative to the folder, sorted.
inline std::vector<std::string> PathsBelow(const std::filesystem::path& folder) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        paths.push_back(entry.path().lexically_relative(folder));
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Every file below a folder, by its path relative to the folder, with its bytes.
inline std::map<std::string, std::string> FilesBelow(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[entry.path().lexically_relative(folder)] = ReadBytes(entry.path());
    }
    return files;
}

// The files below folder that were changed, made or removed since `before` was taken with FilesBelow.
inline std::vector<std::string> FilesChangedSince(const std::map<std::string, std::string>& before,
                                                  const std::filesystem::path& folder) {
    const std::map<std::string, std::string> now = FilesBelow(folder);
    std::vector<std::string> changed;
    for (const auto& [name, bytes] : now) {
        if (const auto was = before.find(name); was == before.end() || was->second != bytes) changed.push_back(name);
    }
    for (const auto& [name, bytes] : before) {
        if (!now.contains(name)) changed.push_back(name);
    }
    return changed;
}

// The window side of a settings record: the card folder and the message boxes it would show.
class RecordingOwner : public SettingsOwner {
public:
    explicit RecordingOwner(std::filesystem::path root) : root_(std::move(root)), volume_(platform::VolumeOf(root_)) {}
    std::filesystem::path CardRoot() const override { return root_; }
    std::optional<platform::VolumeId> CardVolume() const override { return volume_; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;

private:
    std::filesystem::path root_;
    std::optional<platform::VolumeId> volume_;  // the card is opened as the owner is made
};

class SettingsFixture : public ::testing::Test {
protected:
    SettingsFixture() {
        saved_ = ProgramFolder;
        ProgramFolder.folder = program_.path().string() + "/";
        ProgramFolder.languageIndex = 0;
        InitTimeZoneTable();
    }
    ~SettingsFixture() override {
        ProgramFolder = saved_;
        InitTimeZoneTable();
    }

    void WriteConfig(const std::string& text) { WriteBytes(program_ / "Config.ini", text); }
    std::filesystem::path Card(const std::string& relative) const { return card_ / relative; }

    testsupport::TempFolder program_;
    testsupport::TempFolder card_;
    testsupport::ScopedEnv tz_{"TZ", "UTC-8"};  // China Standard Time, no summer time
    RecordingOwner owner_{card_.path()};
    AppEnvironment saved_;
};

}  // namespace settingstest
