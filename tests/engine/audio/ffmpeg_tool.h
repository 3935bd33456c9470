// Runs the ffmpeg command-line tool for independent reference decodes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace enginetest {

// Runs ffmpeg quietly with the given arguments (no shell); true when it exits with 0.
bool RunFfmpeg(const std::vector<std::string>& arguments);

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// 16-bit little-endian PCM bytes as samples.
std::vector<int16_t> ToSamples(const std::vector<uint8_t>& pcm);

}  // namespace enginetest
