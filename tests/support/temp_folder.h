// A fresh folder for one test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>

namespace testsupport {

class TempFolder {
public:
    TempFolder();
    // A folder below base instead of the system's temporary folder.
    explicit TempFolder(const std::filesystem::path& base);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace testsupport
