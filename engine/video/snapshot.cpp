/*
 * Turns a BGRA picture into PNG data on disk. Rows are packed and reordered to RGBA, then the
 * encoder appends its output to a memory buffer through AppendBytes. The file is created only once
 * encoding succeeded, so a failed encode leaves nothing behind, and a failed write removes it
 * again.
 */
#include "engine/video/snapshot.h"

#include <algorithm>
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
    // The size test keeps the unsigned subtraction from wrapping. With "shot001" and channel 0, 4
    // characters stay and the name becomes "shot_Cam1.bmp".
    const size_t kept = snapshotPath.size() < kCutCharacters ? 0 : snapshotPath.size() - kCutCharacters;
    return snapshotPath.substr(0, kept) + "_Cam" + std::to_string(channel + 1) + ".bmp";
}

bool WriteSnapshot(const std::string& fileName, const platform::BgraPicture& picture) {
    if (!platform::IsValidPicture(picture)) return false;
    const size_t rowBytes = size_t(picture.width) * 4;
    std::vector<uint8_t> rgba(rowBytes * size_t(picture.height));
    for (size_t y = 0; y < size_t(picture.height); ++y) {
        // Source rows lie strideBytes apart, which may exceed rowBytes; the copy drops that
        // padding.
        const uint8_t* row = picture.pixels + y * size_t(picture.strideBytes);
        std::copy(row, row + rowBytes, rgba.begin() + std::ptrdiff_t(y * rowBytes));
    }
    for (size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
    std::vector<uint8_t> png;
    if (stbi_write_png_to_func(AppendBytes, &png, picture.width, picture.height, 4, rgba.data(), int(rowBytes)) == 0 ||
        png.empty())
        return false;
    // A snapshot never replaces a file: one that is there leaves it the next free name.
    std::filesystem::path created;
    std::unique_ptr<std::FILE, FileCloser> file(platform::CreateNewFileStream(fileName, "wb", created));
    if (!file) return false;
    bool written = std::fwrite(png.data(), 1, png.size(), file.get()) == png.size();
    // fclose flushes buffered bytes and can itself fail, so it runs even after a short write;
    // release() keeps FileCloser from closing twice.
    written = std::fclose(file.release()) == 0 && written;
    // Half a picture is no snapshot.
    std::error_code error;
    if (!written) std::filesystem::remove(created, error);
    return written;
}

}  // namespace engine
