/*
 * Keeps the shared pieces behind the 3G settings: resetting the record, one process-wide writer
 * for its file, and the key for the system password. SystemPasswordKey takes the configured text,
 * has ParseKey turn it into 24 bytes, and falls back to the built-in key when that fails.
 */
#include "app/settings/net3g_settings.h"

#include <optional>
#include <utility>

#include "app/app_environment.h"

namespace {

// The key the recorder reads its password files with; Config.ini can name another one.
constexpr const char* kBuiltInSystemPasswordKey = "9b63329a2138271b1a176b00c6feb638dbd7ed063976ba45";

std::optional<int> HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

std::optional<std::array<uint8_t, 24>> ParseKey(const std::string& text) {
    std::array<uint8_t, 24> key;
    if (text.size() != 2 * key.size()) return std::nullopt;
    for (size_t i = 0; i < key.size(); ++i) {
        const std::optional<int> high = HexDigit(text[2 * i]);
        const std::optional<int> low = HexDigit(text[2 * i + 1]);
        if (!high || !low) return std::nullopt;
        // The first digit of a pair is the high half: "4f" gives 4 << 4 | 15, which is 79.
        key[i] = uint8_t(*high << 4 | *low);
    }
    return key;
}

Net3GFileWriter& Writer() {
    static Net3GFileWriter writer;
    return writer;
}
}  // namespace

void ResetNet3GSettings(Net3GSettings& settings) {
    // Taken out first because the assignment below replaces the whole record, status included.
    std::string status = std::move(settings.status);
    settings = Net3GSettings{};
    settings.status = std::move(status);
}

void SetNet3GFileWriter(Net3GFileWriter writer) { Writer() = std::move(writer); }

const Net3GFileWriter& GetNet3GFileWriter() { return Writer(); }

std::array<uint8_t, 24> SystemPasswordKey(bool* malformed) {
    const std::string configured = GetConfigString("Config", "SystemPasswordKey", kBuiltInSystemPasswordKey);
    const std::optional<std::array<uint8_t, 24>> key = ParseKey(configured);
    if (malformed) *malformed = !key;
    // The second parse is dereferenced unchecked, so the built-in text must stay exactly 48
    // hexadecimal digits.
    return key ? *key : *ParseKey(kBuiltInSystemPasswordKey);
}
