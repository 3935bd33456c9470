// The small binary and text files in the card's "setting" folder that the recorder reads at start-up, and their
// writers. Every binary file is little-endian words whose first word is its magic and whose last word is the XOR
// of the words before it. A file that cannot be written is skipped without a message.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/settings/video_settings.h"

inline constexpr uint32_t kGsensorFileMagic = 0xD8AA55D9;
inline constexpr uint32_t kGsensorLevelFileMagic = 0xD8AA55F0;
inline constexpr uint32_t kGsensorLevelValueMagic = 0x448812BA;
inline constexpr uint32_t kRearCameraMagic = 0x77BB88CC;
inline constexpr uint32_t kCarDataMagic = 0x45789436;
inline constexpr uint32_t kRecordAudioMagic = 0x115533AA;
inline constexpr uint32_t kVideoNormMagic = 0x21BA54AB;
inline constexpr uint32_t kUserDstMagic = 0xDD4455DD;

// The camera register values of the two channels, five each (Config.ini "Camera-1" and "Camera-2").
using CameraLevels = std::array<std::array<int, 5>, 2>;

// "cardata.cdf": the plate and notes texts the recorder stamps into its pictures.
struct CarDataRecord {
    uint32_t magic = 0;
    uint32_t enableCarInfo = 0;
    uint32_t enableCarNotes = 0;
    std::array<char, 16> carInfo{};
    std::array<char, 48> carNotes{};
    uint32_t checksum = 0;
};

// The G-sensor trigger thresholds, in 1/256 g.
struct GsensorThresholds {
    int16_t x = 0;
    int16_t y = 0;
    int16_t z = 0;
    bool operator==(const GsensorThresholds&) const = default;
};

// The threshold set that Config.ini "Default" "GsensorParameterArray_DfSet" selects, read once per run; a value
// outside 1..3 takes set 1.
int SelectedThresholdSet();

// The bytes of "sensor.gse" for a level (0 off, the recorder's default level with the switch off) and car type
// (below 1 counts as 1) from threshold set `set`; empty when the set holds no entry for them.
std::string GsensorFileBytes(int level, int carType, int set);

// One writer per file layout; each replaces the file at path.
void WriteGsensorFile(const std::filesystem::path& path, int level, int carType);
void WriteGsensorLevelFile(const std::filesystem::path& path, int level, int carMode);
void WriteCameraScript(const std::filesystem::path& path, const std::array<int, 5>& row, int index);
void WriteVideoFile(const std::filesystem::path& path, VideoSettings video);
void WriteRearCameraFile(const std::filesystem::path& path, int value);
void WriteCarDataFile(const std::filesystem::path& path, CarDataRecord record);
void WriteRecordAudioFile(const std::filesystem::path& path, uint8_t value);
void WriteVideoNormFile(const std::filesystem::path& path, uint8_t value);
void WriteUserDstFile(const std::filesystem::path& path, int value);
// "gsensorlv.cfg".
void WriteGsensorLevelValueFile(const std::filesystem::path& path, int value);

// The camera script text: a "carcam02" line and six register writes, the first with the value in hexadecimal.
std::string CameraScript(int value);
