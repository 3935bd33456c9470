#include "engine/video/snapshot.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include "platform/core/new_file.h"

namespace engine {
namespace {

constexpr size_t kCutCharacters = 3;

void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string SnapshotFileName(const std::string& snapshotPath, int32_t channel) {
    const size_t kept = snapshotPath.size() < kCutCharacters ? 0 : snapshotPath.size() - kCutCharacters;
    return snapshotPath.substr(0, kept) + "_Cam" + std::to_string(channel + 1) + ".bmp";
}

bool WriteSnapshot(const std::string& fileName, const uint8_t* bgra, int32_t width, int32_t height) {
    if (bgra == nullptr || width <= 0 || height <= 0 || int64_t{width} * 4 > INT32_MAX) return false;
    const size_t bytes = size_t(width) * 4 * size_t(height);
    std::vector<uint8_t> rgba(bgra, bgra + bytes);
    for (size_t i = 0; i < bytes; i += 4) std::swap(rgba[i], rgba[i + 2]);
    std::vector<uint8_t> png;
    if (stbi_write_png_to_func(AppendBytes, &png, width, height, 4, rgba.data(), width * 4) == 0 || png.empty())
        return false;
    // A snapshot never replaces a file: one that is there leaves it the next free name.
    std::filesystem::path created;
    std::unique_ptr<std::FILE, FileCloser> file(platform::CreateNewFileStream(fileName, "wb", created));
    if (!file) return false;
    bool written = std::fwrite(png.data(), 1, png.size(), file.get()) == png.size();
    written = std::fclose(file.release()) == 0 && written;
    // Half a picture is no snapshot.
    std::error_code error;
    if (!written) std::filesystem::remove(created, error);
    return written;
}

}  // namespace engine
