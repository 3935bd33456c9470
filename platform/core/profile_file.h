// Reads and writes of ini-style profile files (Config.ini, language files, card files) with the rules the
// stored files were written under: section and key names are trimmed and compared without regard to case, the
// first matching section and key win, keys above the first section belong to no section, lines starting with ';'
// are comments, and a value's surrounding quotes are dropped. Files may be 8-bit/UTF-8 (with or without BOM) or
// UTF-16LE with BOM; names and values are UTF-8 at this interface. All calls are safe from any thread.
#pragma once

#include <filesystem>
#include <string>

namespace platform::profile {

// Room of the callers' usual text buffer; results hold at most bufferChars - 1 characters.
inline constexpr int kDefaultBufferChars = 260;

// The value of section/key, or defaultValue when the file, section or key is missing. A key that is present with
// an empty value gives "". The result is cut to bufferChars - 1 characters (none for bufferChars <= 0).
std::string ReadString(const std::filesystem::path& path, const std::string& section, const std::string& key,
                       const std::string& defaultValue, int bufferChars = kDefaultBufferChars);

// The leading optionally signed decimal or 0x-hex number of the value ("12abc" gives 12, "abc" gives 0), or
// defaultValue when the file, section or key is missing or the value is empty.
int ReadInt(const std::filesystem::path& path, const std::string& section, const std::string& key, int defaultValue);

// Sets section/key to value, creating the file, section and key as needed. The first occurrence of the key is
// replaced in place; every other line and the file's encoding are kept; lines end in CRLF. The file is replaced
// atomically, so a reader sees either the old or the new contents. False when the file cannot be written.
bool WriteString(const std::filesystem::path& path, const std::string& section, const std::string& key,
                 const std::string& value);

}  // namespace platform::profile
