/*
 * Builds the recorder's setting files in memory and writes each one whole. The binary writers fill
 * a zeroed buffer field by field at fixed offsets, seal it with a checksum in the last word and
 * pass it to WriteBytes, which does the replacing. Files with a single value share one layout and
 * differ only in their magic. The camera script is plain text and carries no checksum.
 */
#include "app/settings/card_setting_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "app/app_environment.h"
#include "engine/card/byte_order.h"
#include "engine/card/card_records.h"
#include "platform/core/file_replace.h"

namespace {

// The recorder's default level, taken when the level is 0 (with the switch off).
constexpr int kDefaultGsensorLevel = 3;
constexpr int kDefaultCarType = 1;

// What the recorder's three threshold tables hold for the default car type and level; the player writes no other
// entry.
constexpr GsensorThresholds kDefaultEntryOfSet[] = {{307, 307, 410}, {179, 154, 1022}, {179, 128, 1022}};

// Bytes of a record of 32-bit words after its checksum word was stored: the XOR of the words before it.
std::string SealedBytes(std::vector<uint8_t> bytes) {
    // Each caller leaves the last word zero, so the checksum is taken before anything stands in
    // its place. The buffer needs at least four bytes.
    const uint32_t checksum = engine::SectorChecksum(bytes);
    engine::StoreLe32(&bytes[bytes.size() - 4], checksum);
    return std::string(bytes.begin(), bytes.end());
}

// An empty path or empty content writes nothing, so a file already there stays as it is.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    if (!path.empty() && !bytes.empty()) platform::ReplaceFileAtomically(path, bytes);
}

// magic, one 32-bit value field, checksum.
std::string ValueFileBytes(uint32_t magic, uint32_t value) {
    std::vector<uint8_t> bytes(12);
    engine::StoreLe32(&bytes[0], magic);
    engine::StoreLe32(&bytes[4], value);
    return SealedBytes(std::move(bytes));
}

}  // namespace

int SelectedThresholdSet() {
    // Evaluated on the first call and kept, so a later change to the configuration has no effect
    // until the next start.
    static const int set = [] {
        const int configured = ReadConfigInt("Default", "GsensorParameterArray_DfSet", 1);
        return configured >= 1 && configured <= 3 ? configured : 1;
    }();
    return set;
}

std::string GsensorFileBytes(int level, int carType, int set) {
    if (set < 1 || set > 3) set = 1;
    if (carType < 1) carType = kDefaultCarType;
    // The switch must be read before level 0 is replaced by the default level, or an off setting
    // would be written as on.
    const bool on = level != 0;
    if (level == 0) level = kDefaultGsensorLevel;
    // Only levels 0 and 3 with car type 1 get past this line; the empty result makes
    // WriteGsensorFile leave the card's file alone.
    if (carType != kDefaultCarType || level != kDefaultGsensorLevel) return {};
    const GsensorThresholds& entry = kDefaultEntryOfSet[set - 1];
    std::vector<uint8_t> bytes(20);
    engine::StoreLe32(&bytes[0], kGsensorFileMagic);
    // For set 1, x and y are 307 (0x0133) and z is 410 (0x019A), so bytes 4 to 9 become 33 01 33
    // 01 9A 01. Byte 10 holds the switch and bytes 11 to 15 stay zero.
    engine::StoreLe16(&bytes[4], static_cast<uint16_t>(entry.x));
    engine::StoreLe16(&bytes[6], static_cast<uint16_t>(entry.y));
    engine::StoreLe16(&bytes[8], static_cast<uint16_t>(entry.z));
    bytes[10] = on ? 1 : 0;
    return SealedBytes(std::move(bytes));
}

void WriteGsensorFile(const std::filesystem::path& path, int level, int carType) {
    WriteBytes(path, GsensorFileBytes(level, carType, SelectedThresholdSet()));
}

// Unlike WriteGsensorFile, this stores the level as given, 0 included, and writes for every level
// and car mode. Only the low 16 bits of each are kept.
void WriteGsensorLevelFile(const std::filesystem::path& path, int level, int carMode) {
    std::vector<uint8_t> bytes(12);
    engine::StoreLe32(&bytes[0], kGsensorLevelFileMagic);
    engine::StoreLe16(&bytes[4], static_cast<uint16_t>(level));
    engine::StoreLe16(&bytes[6], static_cast<uint16_t>(carMode));
    WriteBytes(path, SealedBytes(std::move(bytes)));
}

// The value is padded to two hexadecimal digits: 10 gives "w 0x085c 0x0a". A larger value simply
// prints more digits.
std::string CameraScript(int value) {
    char text[512];
    const int length = std::snprintf(text, sizeof text,
                                     "carcam02\nw 0x085c 0x%02x\nw 0x0100 0x01\nw 0x0101 0x01\nw 0x0000 0x01\n"
                                     "w 0x002c 0x00\nw 0x0005 0x01\n",
                                     static_cast<unsigned>(value));
    return std::string(text, static_cast<size_t>(std::min<int>(length, sizeof text - 1)));
}

void WriteCameraScript(const std::filesystem::path& path, const std::array<int, 5>& row, int index) {
    // An index outside the row writes nothing and leaves the earlier script in place.
    if (index < 0 || index >= static_cast<int>(row.size())) return;
    WriteBytes(path, CameraScript(row[static_cast<size_t>(index)]));
}

// The record is passed by value, so setting its magic does not touch the caller's copy.
void WriteVideoFile(const std::filesystem::path& path, VideoSettings video) {
    video.magic = kVideoSettingsMagic;
    const int32_t fields[] = {video.videoFormat,       video.reserved1[0],     video.reserved1[1],
                              video.reserved1[2],      video.frameRateFront,   video.videoFrameRateRear,
                              video.rearCopies[0],     video.rearCopies[1],    video.videoQualityFront,
                              video.reserved2[0],      video.reserved2[1],     video.reserved2[2]};
    std::vector<uint8_t> bytes(56);
    engine::StoreLe32(&bytes[0], video.magic);
    // The order of the fields array is the file layout. Field 8, videoQualityFront, lands at byte
    // 4 + 4 * 8 = 36; the twelve fields end at byte 51 and the checksum takes 52 to 55.
    for (size_t i = 0; i < std::size(fields); ++i) engine::StoreLe32(&bytes[4 + 4 * i], static_cast<uint32_t>(fields[i]));
    WriteBytes(path, SealedBytes(std::move(bytes)));
}

void WriteRearCameraFile(const std::filesystem::path& path, int value) {
    WriteBytes(path, ValueFileBytes(kRearCameraMagic, static_cast<uint32_t>(value)));
}

// The record's own magic and checksum are ignored, as both are produced here.
void WriteCarDataFile(const std::filesystem::path& path, CarDataRecord record) {
    std::vector<uint8_t> bytes(80);
    engine::StoreLe32(&bytes[0], kCarDataMagic);
    engine::StoreLe32(&bytes[4], record.enableCarInfo);
    engine::StoreLe32(&bytes[8], record.enableCarNotes);
    // Both texts are copied at full array size, including whatever follows a terminating zero:
    // carInfo fills bytes 12 to 27, carNotes 28 to 75, and the checksum follows at 76.
    std::memcpy(&bytes[12], record.carInfo.data(), record.carInfo.size());
    std::memcpy(&bytes[28], record.carNotes.data(), record.carNotes.size());
    WriteBytes(path, SealedBytes(std::move(bytes)));
}

void WriteRecordAudioFile(const std::filesystem::path& path, uint8_t value) {
    WriteBytes(path, ValueFileBytes(kRecordAudioMagic, value));
}

void WriteVideoNormFile(const std::filesystem::path& path, uint8_t value) {
    WriteBytes(path, ValueFileBytes(kVideoNormMagic, value));
}

void WriteUserDstFile(const std::filesystem::path& path, int value) {
    WriteBytes(path, ValueFileBytes(kUserDstMagic, static_cast<uint32_t>(value)));
}

// Holds the level as one 32-bit value under its own magic, whereas WriteGsensorLevelFile packs
// level and car mode into 16 bits each.
void WriteGsensorLevelValueFile(const std::filesystem::path& path, int value) {
    WriteBytes(path, ValueFileBytes(kGsensorLevelValueMagic, static_cast<uint32_t>(value)));
}
