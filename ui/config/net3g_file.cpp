/*
 * Builds and reads the fixed-size binary image of the recorder's network file, and prepares the
 * two files of a password change. Each image starts as zeros, takes its fields at fixed offsets
 * and is sealed last with a magic word and a checksum. Loading accepts an image only if both
 * match, at the current length or an older one, and otherwise falls back to the configured
 * defaults. Network saves write the file directly, whereas a password change returns write
 * callbacks for the caller to run.
 */
#include "ui/config/net3g_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <span>

#include "app/app_environment.h"
#include "app/settings/card_files.h"
#include "engine/card/card_records.h"
#include "platform/core/card_entry.h"
#include "platform/core/file_read.h"
#include "platform/core/file_replace.h"
#include "platform/core/locale_text.h"
#include "ui/config/aes_cipher.h"

namespace {

constexpr const char* kCodeFileName = "code.dat";

// Values of the word at kModeOffset, which tells the two forms of the file apart.
constexpr uint32_t kNetworkMode = 0;
constexpr uint32_t kPasswordMode = 1;

// Where each field lies and how many bytes of it are written.
struct Field {
    // Where written is smaller than size, the bytes left over stay zero and end the text. The two
    // system passwords may fill all their 20 bytes and then have no ending zero.
    size_t offset;
    size_t size;
    size_t written;
};
// The fields lie end to end, for example 4 + 32 = 36 and 36 + 20 = 56, with the switch and mode
// words at 220 and 224 before the system passwords. Moving one offset breaks files already on
// cards.
constexpr Field kUserName{4, 32, 30};
constexpr Field kPassword{36, 20, 16};
constexpr Field kApn{56, 68, 64};
constexpr Field kServerPort{124, 8, 7};
constexpr Field kServerAddress{132, 68, 64};
constexpr Field kDialUpNumber{200, 20, 16};
constexpr size_t kSwitchOffset = 220;
constexpr size_t kModeOffset = 224;
constexpr Field kSystemPassword{228, 20, 20};
constexpr Field kNewSystemPassword{248, 20, 20};
constexpr size_t kCipherOffset = 268;

std::span<const uint8_t> AsBytes(std::string_view bytes) {
    return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

// Low byte first: the bytes 01 02 00 00 give 513. The cast to uint8_t keeps a byte above 127 from
// being sign-extended. The offset is not checked, so the caller has to know that four bytes are
// there.
uint32_t LoadWord(std::string_view bytes, size_t offset) {
    uint32_t word = 0;
    for (int i = 3; i >= 0; --i) word = word << 8 | uint8_t(bytes[offset + size_t(i)]);
    return word;
}

void StoreWord(std::string& bytes, size_t offset, uint32_t word) {
    for (int i = 0; i < 4; ++i) bytes[offset + size_t(i)] = char(word >> (8 * i));
}

// The longest start of a UTF-8 text within maxBytes that ends on a character boundary.
std::string_view CutUtf8(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[length] is the first byte dropped; while it is a continuation byte, the cut would split
    // a character and moves back. With a limit of 16, fifteen ASCII letters and a two-byte letter
    // make 17 bytes, and the cut falls back to 15.
    size_t length = maxBytes;
    while (length > 0 && (uint8_t(text[length]) & 0xC0) == 0x80) --length;
    return text.substr(0, length);
}

// Writes no ending zero, so it relies on the image having been filled with zeros.
void StoreText(std::string& image, const Field& field, std::string_view text) {
    const std::string_view cut = CutUtf8(text, field.written);
    std::copy(cut.begin(), cut.end(), image.begin() + long(field.offset));
}

// Reads up to the first zero, or the whole field when it has none.
std::string LoadText(std::string_view image, const Field& field) {
    const std::string_view bytes = image.substr(field.offset, field.size);
    return std::string(bytes.substr(0, bytes.find('\0')));
}

// The decimal value of the port text, 1 for "0", an empty text or one that is no number.
int LoadPort(std::string_view image) {
    const std::string field = LoadText(image, kServerPort);
    std::string_view text = field;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    int port = 0;
    // Parsing stops at the first character that is no digit, so "80x" gives 80. The upper range is
    // not checked here; SaveNet3GFile refuses a port above 65535.
    std::from_chars(text.data(), text.data() + text.size(), port);
    return port == 0 ? 1 : port;
}

// The magic and the checksum that the word at checksumOffset holds over the words before it.
bool PassesChecks(std::string_view image, size_t checksumOffset) {
    // The length is tested first because LoadWord does not check its offset.
    return image.size() >= checksumOffset + 4 && LoadWord(image, 0) == kNet3GMagic &&
           LoadWord(image, checksumOffset) == engine::SectorChecksum(AsBytes(image.substr(0, checksumOffset + 4)));
}

// Has to come after the last field is stored, since a later change would no longer match the
// checksum. The magic goes in first because the checksum covers it.
void Seal(std::string& image) {
    StoreWord(image, 0, kNet3GMagic);
    StoreWord(image, kNet3GFileBytes - 4, engine::SectorChecksum(AsBytes(image)));
}

// The first bytes of a card file; empty for a file that is not there or cannot be read (platform::ReadRegularFile).
std::string ReadStart(const std::filesystem::path& path, size_t bytes) {
    return platform::ReadRegularFile(path).value_or(std::string()).substr(0, bytes);
}

// Expects an image that has passed PassesChecks. The system passwords and the status are not
// touched.
void TakeNetworkFields(Net3GSettings& settings, std::string_view image) {
    settings.userName = LoadText(image, kUserName);
    settings.password = LoadText(image, kPassword);
    settings.serverAddress = LoadText(image, kServerAddress);
    settings.apn = LoadText(image, kApn);
    settings.dialUpNumber = LoadText(image, kDialUpNumber);
    settings.serverPort = LoadPort(image);
    settings.enable3G = int(LoadWord(image, kSwitchOffset));
}

// Whether a new file can be made in the folder: a file of its own name is made and removed again, so that a file
// already there is never touched.
bool FolderTakesFiles(const std::filesystem::path& folder) {
    std::string pattern = (folder / ".net3g-XXXXXX").string();
    // mkstemp puts the name it made into pattern, which is why the same string is used for the
    // removal.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return false;
    close(fd);
    unlink(pattern.c_str());
    return true;
}

bool WriteCardFile(const std::filesystem::path& folder, const char* name, std::string_view bytes) {
    const std::optional<std::filesystem::path> path = platform::CardEntry(folder, name);
    return path && platform::ReplaceFileAtomically(*path, bytes);
}

}  // namespace

std::string Net3GStatus(const char* stateWord) {
    return ProgramFolder.TranslateText("3G Net Configuration - ") + ProgramFolder.TranslateText(stateWord);
}

// Leaves the status alone, so LoadNet3GFile can set it first and fill in the defaults afterwards.
void LoadNet3GDefaults(Net3GSettings& settings) {
    const char* section = "3G_Default";
    settings.userName = GetConfigString(section, "UserName");
    settings.password = GetConfigString(section, "Password");
    settings.serverAddress = GetConfigString(section, "ServerAddress");
    settings.apn = GetConfigString(section, "APN");
    settings.dialUpNumber = GetConfigString(section, "DialUpNumber");
    settings.serverPort = ReadConfigInt(section, "ServerPort", kDefaultServerPort);
    settings.enable3G = ReadConfigInt(section, "Enable3G", 1);
}

// The result tells whether the folder can be used, not whether a file was read: a missing or
// damaged file in a writable folder gives the defaults, the status "Load fail!" and true.
bool LoadNet3GFile(Net3GSettings& settings, const std::filesystem::path& folder) {
    const std::optional<std::filesystem::path> path = platform::CardEntry(folder, kNet3GFileName);
    const std::string image = path ? ReadStart(*path, kNet3GFileBytes) : std::string();
    const bool current = image.size() == kNet3GFileBytes && PassesChecks(image, kNet3GFileBytes - 4);
    // An image that fails at the current length is tried again with the checksum at the end of the
    // older, shorter one.
    if (current || (image.size() >= kNet3GOldFileBytes && PassesChecks(image, kNet3GOldFileBytes - 4))) {
        TakeNetworkFields(settings, image);
        settings.status = Net3GStatus("Loaded!");
        return true;
    }
    ResetNet3GSettings(settings);
    const bool writable = FolderTakesFiles(folder);
    settings.status = Net3GStatus(writable ? "Load fail!" : "No device!");
    LoadNet3GDefaults(settings);
    return writable;
}

bool SaveNet3GFile(Net3GSettings& settings, const std::filesystem::path& folder) {
    // The port field holds at most seven digits and its zero: a port out of range is refused, never cut.
    const bool portInRange = settings.serverPort >= 1 && settings.serverPort <= 65535;
    std::string image(kNet3GFileBytes, '\0');
    StoreText(image, kUserName, settings.userName);
    StoreText(image, kPassword, settings.password);
    StoreText(image, kApn, settings.apn);
    StoreText(image, kServerPort, std::to_string(settings.serverPort));
    StoreText(image, kServerAddress, settings.serverAddress);
    StoreText(image, kDialUpNumber, settings.dialUpNumber);
    StoreWord(image, kSwitchOffset, uint32_t(settings.enable3G));
    StoreWord(image, kModeOffset, kNetworkMode);
    StoreText(image, kSystemPassword, settings.systemPassword);
    Seal(image);
    // The range test stands first, so a bad port leaves the file on the card as it was and only
    // the status reports the failure.
    const bool written = portInRange && WriteCardFile(folder, kNet3GFileName, image);
    settings.status = Net3GStatus(written ? "Saved!" : "Create Failed!");
    return written;
}

std::array<uint8_t, kSystemPasswordCipherBytes> SystemPasswordCipherText(const std::string& newPassword,
                                                                         const std::array<uint8_t, 24>& key) {
    std::array<uint8_t, kSystemPasswordCipherBytes> plain{};
    const std::string bytes = platform::Utf8ToLocaleText(newPassword);
    // A short password is padded with zeros and a long one cut to the buffer. The cipher works on
    // locale bytes, while the file's text fields hold UTF-8.
    std::copy_n(bytes.begin(), std::min(bytes.size(), plain.size()), plain.begin());
    AesCipher cipher;
    cipher.SetKey(key);
    // The recorder reads the first two blocks' cipher text twice over, not that of the last two blocks.
    std::array<uint8_t, kSystemPasswordCipherBytes> cipherText{};
    for (size_t block = 0; block < 4; ++block) {
        // With 16-byte blocks the sources are 0, 16, 0 and 16, so only the first 32 bytes of plain
        // reach the result.
        const size_t from = (block % 2) * kAesBlockBytes;
        EncryptBlock(cipher, std::span<const uint8_t, kAesBlockBytes>(plain.data() + from, kAesBlockBytes),
                     std::span<uint8_t, kAesBlockBytes>(cipherText.data() + block * kAesBlockBytes, kAesBlockBytes));
    }
    return cipherText;
}

std::vector<cardfiles::FileWrite> SystemPasswordFiles(const Net3GSettings& settings,
                                                      const std::filesystem::path& folder,
                                                      const std::array<uint8_t, 24>& key) {
    const std::array<uint8_t, kSystemPasswordCipherBytes> cipherText =
        SystemPasswordCipherText(settings.newSystemPassword, key);
    const std::string cipherBytes(reinterpret_cast<const char*>(cipherText.data()), cipherText.size());
    // The network fields stay zero in this form, so writing it replaces the network settings
    // stored in that file.
    std::string image(kNet3GFileBytes, '\0');
    StoreWord(image, kModeOffset, kPasswordMode);
    StoreText(image, kSystemPassword, settings.oldSystemPassword);
    StoreText(image, kNewSystemPassword, settings.newSystemPassword);
    std::copy(cipherBytes.begin(), cipherBytes.end(), image.begin() + long(kCipherOffset));
    Seal(image);
    // The callbacks run after this function has returned, so they hold copies of the bytes. Both
    // files carry the same cipher text.
    return {{platform::CardEntry(folder, kNet3GFileName),
             [image](const std::filesystem::path& path) { return platform::ReplaceFileAtomically(path, image); }},
            {platform::CardEntry(folder, kCodeFileName), [cipherBytes](const std::filesystem::path& path) {
                 return platform::ReplaceFileAtomically(path, cipherBytes);
             }}};
}
