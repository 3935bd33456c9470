// Reads and writes of ini-style profile files (Config.ini, language files, card files) with the rules the
// stored files were written under: section and key names are trimmed and compared without regard to case, the
// first matching section and key win, keys above the first section belong to no section, lines starting with ';'
// are comments, and a value's surrounding quotes are dropped. Files may be 8-bit/UTF-8 (with or without BOM) or
// UTF-16LE with BOM; names and values are UTF-8 at this interface. Only regular files of up to 4 MiB are read;
// anything else reads as unreadable: reads give their defaults and writes fail. A file is read once and kept
// until it changes. All calls are safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::profile {

// Room of the callers' usual text buffer; results hold at most bufferChars - 1 characters.
inline constexpr int kDefaultBufferChars = 260;

// The value of section/key, or defaultValue when the file, section or key is missing. A key that is present with
// an empty value gives "". The result is cut to bufferChars - 1 characters (none for bufferChars <= 0).
std::string ReadString(const std::filesystem::path& path, const std::string& section, const std::string& key,
                       const std::string& defaultValue, int bufferChars = kDefaultBufferChars);

// text cut to bufferChars - 1 characters, never inside a UTF-8 sequence ("" for bufferChars <= 0).
std::string CutToBuffer(std::string text, int bufferChars);

// The whole value of section/key, uncut; nullopt when the file, section or key is missing.
std::optional<std::string> ReadValue(const std::filesystem::path& path, const std::string& section,
                                     const std::string& key);

// The key lines of the first matching section as "key=value" (names and values trimmed, quotes kept, comments
// and blank lines left out), in file order, uncut; empty when the file or section is missing.
std::vector<std::string> ReadSectionLines(const std::filesystem::path& path, const std::string& section);

// The leading optionally signed decimal or 0x-hex number of the value ("12abc" gives 12, "abc" gives 0), or
// defaultValue when the file, section or key is missing or the value is empty.
int ReadInt(const std::filesystem::path& path, const std::string& section, const std::string& key, int defaultValue);

// Sets section/key to value, creating the file, section and key as needed. The first occurrence of the key is
// replaced in place; every other line and the file's encoding are kept; lines end in CRLF. The file is replaced
// atomically, so a reader sees either the old or the new contents. False when the file cannot be read or
// written, or when a name or the value holds a line break or NUL (or the key an '=', the section a ']'), which
// would change the file's structure.
bool WriteString(const std::filesystem::path& path, const std::string& section, const std::string& key,
                 const std::string& value);

}  // namespace platform::profile
