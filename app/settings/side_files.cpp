/*
 * Turns the side-file settings into their bytes on the card and, except for Wi-Fi, back again. The
 * binary files share one path: a fixed array of words is filled, sealed with a checksum in its
 * last word and written by WriteWords, and ReadSealedWords accepts a file only if size, magic and
 * checksum all fit. The camera values go key by key through a profile file, and the Wi-Fi settings
 * are written as plain text lines.
 */
#include "app/settings/side_files.h"

#include <iterator>
#include <vector>

#include "app/settings/card_files.h"
#include "platform/core/card_entry.h"
#include "engine/card/byte_order.h"
#include "engine/card/card_records.h"
#include "platform/core/file_read.h"
#include "platform/core/file_replace.h"
#include "platform/core/profile_file.h"

namespace {

// Two ids per event. A list shorter than the array would still compile and leave zero ids at its
// end, so it must grow along with kBeepVoiceEvents.
constexpr int kCheckBoxIds[kBeepVoiceEvents * 2] = {
    1036, 1037, 1038, 1039, 1040, 1041, 1042, 1043, 1044, 1045, 1046, 1047, 1048, 1049, 1050, 1051, 1052,
    1053, 1054, 1055, 1315, 1316, 1056, 1057, 1067, 1068, 1058, 1059, 1060, 1061, 1062, 1063, 1064, 1065};
constexpr int kValueControlIds[kBeepVoiceValues] = {1216, 1222, 1217, 1218, 1219, 1220, 1221};
constexpr int kDefaultValues[kBeepVoiceValues] = {5, 5, 0, 40, 60, 0, 50};
// 172 / 4 = 43 words: 1 magic, 17 * 2 = 34 switches, 7 values and 1 checksum. A change to the
// number of events or values must change kBeepVoiceFileBytes too.
constexpr size_t kBeepVoiceWords = kBeepVoiceFileBytes / 4;

// The span only points into the string, which must outlive it.
std::span<const uint8_t> AsBytes(const std::string& bytes) {
    return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

// Stores the XOR of the words before the last one into the last one.
template <size_t N>
void SealWords(std::array<uint32_t, N>& words) {
    words[N - 1] = engine::SectorChecksum(AsBytes(cardfiles::WordsToBytes(words)));
}

// Writes the words as they stand, so the caller must have sealed them first.
template <size_t N>
bool WriteWords(const std::filesystem::path& folder, const std::string& name, const std::array<uint32_t, N>& words) {
    const std::optional<std::filesystem::path> path = platform::CardEntry(folder, name);
    return path && platform::ReplaceFileAtomically(*path, cardfiles::WordsToBytes(words));
}

// Reads folder/name into words: true when the file holds exactly their bytes, starting with the magic and ending
// with the checksum of the words before it.
template <size_t N>
bool ReadSealedWords(const std::filesystem::path& folder, const std::string& name, uint32_t magic,
                     std::array<uint32_t, N>& words) {
    const std::optional<std::filesystem::path> path = platform::CardEntry(folder, name);
    const std::optional<std::string> bytes = path ? platform::ReadRegularFile(*path, 4 * N) : std::nullopt;
    // A shorter file must be refused here, or the loop below would read past its end.
    if (!bytes || bytes->size() != 4 * N) return false;
    const std::span<const uint8_t> data = AsBytes(*bytes);
    // From here on words is overwritten even if the final check fails, so the callers pass a local
    // array and copy from it only on success.
    for (size_t i = 0; i < N; ++i) words[i] = engine::LoadLe32(&data[4 * i]);
    std::array<uint32_t, N> sealed = words;
    // The checksum does not depend on the old last word, so resealing a copy changes nothing when
    // the stored checksum was right, and the comparison then holds.
    SealWords(sealed);
    return words[0] == magic && sealed == words;
}

}  // namespace

// The constructor relies on this to give every field a value, as none has an initializer of its
// own.
void BeepVoiceSettings::Reset() {
    for (int event = 0; event < kBeepVoiceEvents; ++event) {
        flags[event][0] = flags[event][1] = 1;
        editFlags[event][0] = editFlags[event][1] = 1;
    }
    std::copy(std::begin(kCheckBoxIds), std::end(kCheckBoxIds), checkBoxIds);
    std::copy(std::begin(kDefaultValues), std::end(kDefaultValues), values);
    std::copy(std::begin(kValueControlIds), std::end(kValueControlIds), valueControlIds);
    count = kBeepVoiceEvents;
}

// Saves flags, not editFlags: switches edited on the page reach the file only after
// CommitBeepVoiceFlags.
bool BeepVoiceSettings::WriteBeepVoiceFile(const std::filesystem::path& folder) const {
    std::array<uint32_t, kBeepVoiceWords> words{};
    size_t at = 0;
    words[at++] = kBeepVoiceMagic;
    for (int event = 0; event < kBeepVoiceEvents; ++event) {
        words[at++] = static_cast<uint32_t>(flags[event][0]);
        words[at++] = static_cast<uint32_t>(flags[event][1]);
    }
    // Afterwards at is 1 + 34 + 7 = 42, the index of the last word, which is left for the
    // checksum.
    for (const int value : values) words[at++] = static_cast<uint32_t>(value);
    SealWords(words);
    return WriteWords(folder, kBeepVoiceFileName, words);
}

bool BeepVoiceSettings::ReadBeepVoiceFile(const std::filesystem::path& folder) {
    std::array<uint32_t, kBeepVoiceWords> words{};
    if (!ReadSealedWords(folder, kBeepVoiceFileName, kBeepVoiceMagic, words)) {
        Reset();
        return false;
    }
    // Starts behind the magic and must take the words in the order WriteBeepVoiceFile stores them.
    size_t at = 1;
    for (int event = 0; event < kBeepVoiceEvents; ++event) {
        flags[event][0] = static_cast<int>(words[at++]);
        flags[event][1] = static_cast<int>(words[at++]);
    }
    for (int& value : values) value = static_cast<int>(words[at++]);
    return true;
}

void BeepVoiceSettings::CommitBeepVoiceFlags() {
    for (int event = 0; event < kBeepVoiceEvents; ++event) {
        flags[event][0] = editFlags[event][0];
        flags[event][1] = editFlags[event][1];
    }
}

// The magic is not set here: the image must already hold it, as it does after ReadMobileyeFile, or
// a later read will refuse the file.
bool WriteMobileyeFile(MobileyeImage& image, const std::filesystem::path& folder) {
    SealWords(image);
    return WriteWords(folder, kMobileyeFileName, image);
}

bool ReadMobileyeFile(MobileyeImage& image, const std::filesystem::path& folder) {
    MobileyeImage read{};
    if (ReadSealedWords(folder, kMobileyeFileName, kMobileyeMagic, read)) {
        image = read;
        return true;
    }
    // Saved first, because the assignment below replaces all seven words.
    const uint32_t checksum = image[kMobileyeChecksum];
    image = {kMobileyeMagic, 0, 0, 0, 1, 0, checksum};
    return false;
}

bool WriteLeanAngleFile(LeanAngleSettings& leanAngle, const std::filesystem::path& folder) {
    // The image is rebuilt from the three edited values on each write, with 0 holding the place of
    // the checksum. Enable 1, angle 30 and time 2 give the checksum 0x1EA7A78C.
    leanAngle.image = {kLeanAngleMagic, static_cast<uint32_t>(leanAngle.enable), static_cast<uint32_t>(leanAngle.angle),
                       static_cast<uint32_t>(leanAngle.time), 0};
    SealWords(leanAngle.image);
    return WriteWords(folder, kLeanAngleFileName, leanAngle.image);
}

namespace {

// The camera values with their keys in section "CameraSetting".
std::array<std::pair<const char*, int*>, 4> CameraKeys(CameraSettings& camera) {
    // One table serves reading and writing, so the keys cannot drift apart. The pointers lead into
    // the caller's struct, which must outlive the table.
    return {{{"brightness", &camera.brightness},
             {"contrast", &camera.contrast},
             {"saturation", &camera.saturation},
             {"sharpness", &camera.sharpness}}};
}

constexpr const char* kCameraSection = "CameraSetting";

}  // namespace

bool WriteCameraFile(const CameraSettings& camera, const std::filesystem::path& path) {
    // CameraKeys needs pointers to non-const values, hence the copy.
    CameraSettings values = camera;
    bool ok = true;
    for (const auto& [key, value] : CameraKeys(values)) {
        // After the first failure no further key is written, but the keys before it already are;
        // undoing them is left to the caller.
        ok = ok && platform::profile::WriteString(path, kCameraSection, key, std::to_string(*value));
    }
    return ok;
}

void ReadCameraFile(CameraSettings& camera, const std::filesystem::path& path) {
    // The current value is passed as the default, so a missing key leaves it unchanged.
    for (const auto& [key, value] : CameraKeys(camera)) {
        *value = platform::profile::ReadInt(path, kCameraSection, key, *value);
    }
}

std::string WifiFileText(const WifiSettings& wifi) {
    // All eleven lines are written even when their values are empty, and the static addresses even
    // when useStaticIp is off. Any useStaticIp other than 1 is written as 0.
    const std::string lines[] = {
        "[]",
        "server=" + wifi.serverIp,
        "ssid=" + wifi.ssid,
        "password=" + wifi.password,
        "authmode=" + wifi.authMode,
        "encrypt=" + wifi.encrypt,
        wifi.useStaticIp == 1 ? "UsesStaticIp=1" : "UsesStaticIp=0",
        "IP=" + wifi.staticIp,
        "SubnetMask =" + wifi.subnetMask,
        "Gateway=" + wifi.gateway,
        "DNS=" + wifi.dns,
    };
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// SaveAllToCard calls this for the "setting" folder and again for the card's root, so both copies
// get the same text.
bool WriteWifiFile(const WifiSettings& wifi, const std::filesystem::path& folder) {
    const std::optional<std::filesystem::path> path = platform::CardEntry(folder, kWifiFileName);
    return path && platform::ReplaceFileAtomically(*path, WifiFileText(wifi));
}
