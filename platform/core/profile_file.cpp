/*
 * Finds and changes single values in ini-style text while leaving the other lines in place. Every
 * access goes through Load, which decodes a file into lines and shares them, unchangeable, with
 * the cache; Find then locates section and key by scanning those lines, as there is no index. A
 * write edits its own copy of the lines, encodes it as the file was encoded and replaces the file
 * whole. One mutex guards the cache and spans a write from loading to replacing, so the functions
 * that rely on it must be entered with it held.
 */
#include "platform/core/profile_file.h"

#include "platform/core/file_read.h"
#include "platform/core/file_replace.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

namespace platform::profile {
namespace {

// One lock for every profile file and the cache: reads and the read-modify-write of a write never interleave in
// this process.
std::mutex profileMutex;

// Files are kept after their first read, at most this many.
constexpr size_t kCachedFiles = 8;
// A file changed less than this long ago may change again without its time moving (FAT keeps two-second times):
// it is read afresh until it is older.
constexpr time_t kSettleSeconds = 3;

// Bytes covers every file without a known byte order mark; its text is passed through without
// being decoded or checked.
enum class Encoding { Bytes, Utf8Bom, Utf16Le };

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

// The lines of a file as UTF-8 (UTF-16 files) or as stored (8-bit files), without their line ends.
struct ProfileText {
    Encoding encoding = Encoding::Bytes;
    std::vector<std::string> lines;
};

// Missing and Unreadable read alike, but WriteString creates a file for the first and refuses the
// second.
enum class LoadResult { Loaded, Missing, Unreadable };

// What tells one state of a file from another without reading it.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    explicit FileStamp(const struct stat& info)
        : device(info.st_dev), inode(info.st_ino), size(info.st_size), modified(info.st_mtim),
          changed(info.st_ctim) {}

    bool operator==(const FileStamp& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

struct CachedFile {
    FileStamp stamp;
    std::shared_ptr<const ProfileText> text;
};

// Files read before, by path, each as it was when its stamp was taken. Under profileMutex.
std::map<std::string, CachedFile> cache;

// Appends one code point in the shortest form, without checking its range: U+20AC becomes E2 82
// AC.
void AppendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Lone surrogates are kept as three-byte sequences so that a UTF-16 file survives a write unchanged.
std::string Utf16LeToUtf8(std::string_view bytes) {
    std::string out;
    // An odd last byte is half a unit and is dropped.
    const size_t units = bytes.size() / 2;
    auto unitAt = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                     (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    };
    for (size_t i = 0; i < units; ++i) {
        uint32_t unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            uint32_t next = unitAt(i + 1);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // A pair carries ten bits in each half above 0x10000: D83D DE00 gives 0x10000 +
                // 0xF400 + 0x200 = U+1F600.
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendUtf8(out, unit);
    }
    return out;
}

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Decodes one UTF-8 sequence at text[i] and advances i; a malformed byte gives U+FFFD and advances by one.
uint32_t NextCodePoint(std::string_view text, size_t& i) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    int length = 0;
    uint32_t codePoint = 0;
    uint32_t minimum = 0;
    if (lead < 0x80) {
        ++i;
        // A plain ASCII byte stands for itself. The leads C0 and C1 are left out below, as they
        // could only begin an overlong form.
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, codePoint = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, codePoint = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, codePoint = lead & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    // A sequence cut off by the end of the text gives U+FFFD for its lead, and the bytes after it
    // are then looked at one by one.
    if (i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < length; ++k) {
        const uint8_t byte = static_cast<uint8_t>(text[i + k]);
        if (!IsContinuation(byte)) {
            // Only the lead is skipped, so the byte that broke the sequence is decoded afresh and
            // not lost.
            ++i;
            return 0xFFFD;
        }
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 gives 0, below 0x800) and values past Unicode's end.
    // Surrogates pass on purpose: Utf16LeToUtf8 writes lone ones this way, and AppendUtf16Le turns
    // them back into single units.
    if (codePoint < minimum || codePoint > 0x10FFFF) {
        ++i;
        return 0xFFFD;
    }
    i += length;
    return codePoint;
}

void AppendUtf16Le(std::string& out, std::string_view text) {
    auto appendUnit = [&](uint32_t unit) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    };
    for (size_t i = 0; i < text.size();) {
        const uint32_t codePoint = NextCodePoint(text, i);
        if (codePoint >= 0x10000) {
            // The reverse of the joining in Utf16LeToUtf8: U+1F600 less 0x10000 is 0xF600, whose
            // upper bits 0x3D give D83D and lower ten bits 0x200 give DE00.
            appendUnit(0xD800 + ((codePoint - 0x10000) >> 10));
            appendUnit(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        } else {
            appendUnit(codePoint);
        }
    }
}

// Splits at '\n' and drops one '\r' before it, so CRLF and LF files give the same lines. A final
// line end adds no empty line: "a\r\n\r\nb\r\n" gives "a", "" and "b".
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

// A file whose time lies further back than kSettleSeconds.
bool IsSettled(const struct stat& info) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Strictly older: a file changed at second 100 is settled from second 104 on. One dated in the
    // future is not settled until the clock has passed it.
    return info.st_mtim.tv_sec + kSettleSeconds < now.tv_sec;
}

ProfileText Decode(std::string_view bytes) {
    ProfileText text;
    if (bytes.starts_with(kUtf16LeBom)) {
        text.encoding = Encoding::Utf16Le;
        // Converted before splitting, since a 0x0A byte in UTF-16 may be half of another
        // character. The mark is taken off here and put back by Encode, or it would become part of
        // the first line.
        text.lines = SplitLines(Utf16LeToUtf8(bytes.substr(kUtf16LeBom.size())));
    } else if (bytes.starts_with(kUtf8Bom)) {
        text.encoding = Encoding::Utf8Bom;
        text.lines = SplitLines(bytes.substr(kUtf8Bom.size()));
    } else {
        text.encoding = Encoding::Bytes;
        text.lines = SplitLines(bytes);
    }
    return text;
}

// The file's text, from the cache while the file is unchanged. Under profileMutex.
LoadResult Load(const std::filesystem::path& path, std::shared_ptr<const ProfileText>& text) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const bool missing = errno == ENOENT;
        // A file that is gone or out of reach must not leave its old text behind in the cache.
        cache.erase(path.native());
        return missing ? LoadResult::Missing : LoadResult::Unreadable;
    }
    if (const auto cached = cache.find(path.native()); cached != cache.end()) {
        if (cached->second.stamp == FileStamp(info)) {
            text = cached->second.text;
            return LoadResult::Loaded;
        }
        cache.erase(cached);
    }
    const std::optional<std::string> bytes = ReadRegularFile(path, kLargestReadBytes, &info);
    if (!bytes) return LoadResult::Unreadable;
    text = std::make_shared<const ProfileText>(Decode(*bytes));
    // A file changed just now is still returned, but not kept: a second change within the same
    // time stamp would go unnoticed.
    if (IsSettled(info)) {
        // A full cache is emptied whole instead of tracking which file was used last. Texts
        // already handed out live on through their shared pointers.
        if (cache.size() >= kCachedFiles) cache.clear();
        cache.insert_or_assign(path.native(), CachedFile{FileStamp(info), text});
    }
    return LoadResult::Loaded;
}

// Rebuilds the file's bytes, mark first. Each line gets a CRLF, also the last one, whatever line
// ends the file had before.
std::string Encode(const ProfileText& text) {
    std::string out;
    if (text.encoding == Encoding::Utf16Le) {
        out = kUtf16LeBom;
        for (const auto& line : text.lines) AppendUtf16Le(out, line + "\r\n");
        return out;
    }
    if (text.encoding == Encoding::Utf8Bom) out = kUtf8Bom;
    for (const auto& line : text.lines) out += line + "\r\n";
    return out;
}

// The result points into the text passed in, so that must outlive it. '\n' is not trimmed, so a
// name ending in one is still refused by IsWritable.
std::string_view Trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\v\f\r";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Folds only the letters A to Z, independent of the locale; all other bytes, those of accented
// letters included, must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The name of a "[section]" line; a missing ']' takes the rest of the line.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (!line.starts_with('[')) return std::nullopt;
    line.remove_prefix(1);
    // Without a ']', find gives npos and substr takes all that is left: "[Main" and "[ Main ] x"
    // both name "Main". "[]" is a section too, with an empty name.
    return Trim(line.substr(0, line.find(']')));
}

// Both views point into the parsed line and go stale when that line is changed.
struct KeyLine {
    std::string_view name;
    std::optional<std::string_view> value;  // trimmed, quotes not yet stripped; none for a line without '='
};

// A key line is any line that is no section, comment or blank line. A line without '=' is a key without a value:
// reads give the default for it, and a write gives it one.
std::optional<KeyLine> ParseKeyLine(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.starts_with(';') || line.starts_with('[')) return std::nullopt;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return KeyLine{line, std::nullopt};
    // The first '=' divides the line, so a value may hold more of them: "a = b=c" gives "a" and
    // "b=c".
    return KeyLine{Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
}

// Takes off one pair of equal quotes at most. A lone quote or an unequal pair stays, as part of
// the value.
std::string_view StripQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Where a section and a key sit among the lines; only the first section of that name counts.
struct Location {
    std::optional<size_t> sectionLine;
    size_t sectionEnd = 0;  // the next section's line, or the line count
    std::optional<size_t> keyLine;
};

Location Find(const std::vector<std::string>& lines, std::string_view section, std::string_view key) {
    Location location;
    location.sectionEnd = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (auto name = SectionName(lines[i])) {
            if (location.sectionLine) {
                location.sectionEnd = i;
                break;
            }
            if (SameName(*name, section)) location.sectionLine = i;
            continue;
        }
        if (!location.sectionLine || location.keyLine) continue;
        if (auto entry = ParseKeyLine(lines[i]); entry && SameName(entry->name, key)) location.keyLine = i;
    }
    return location;
}

// Reads or writes under profileMutex only.
std::optional<std::string> ReadValueLocked(const std::filesystem::path& path, const std::string& section,
                                           const std::string& key) {
    std::shared_ptr<const ProfileText> text;
    if (Load(path, text) != LoadResult::Loaded) return std::nullopt;
    const Location location = Find(text->lines, Trim(section), Trim(key));
    if (!location.keyLine) return std::nullopt;
    // ParseKeyLine has a result here, because Find picks only lines that it accepted.
    const std::optional<std::string_view> value = ParseKeyLine(text->lines[*location.keyLine])->value;
    if (!value) return std::nullopt;
    // Copied into a string of its own, since the view points into text that may go when `text`
    // does.
    return std::string(StripQuotes(*value));
}

// The length is given because a plain literal would end at its NUL, and NUL would then not be
// looked for.
bool HasLineBreakOrNul(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos; }

// Expects trimmed names. What it refuses would be read back differently: a ']' ends the section
// name early, an '=' cuts the key short, and a leading ';' or '[' makes the key a comment or a
// section.
bool IsWritable(std::string_view section, std::string_view key, std::string_view value) {
    return !section.empty() && !key.empty() && !HasLineBreakOrNul(section) && !HasLineBreakOrNul(key) &&
           !HasLineBreakOrNul(value) && section.find(']') == section.npos && key.find('=') == key.npos &&
           !key.starts_with(';') && !key.starts_with('[');
}

void SetValue(std::vector<std::string>& lines, std::string_view section, std::string_view key,
              std::string_view value) {
    const Location location = Find(lines, section, key);
    if (location.keyLine) {
        // Keeps the key's spelling from the file. It must be a copy, as the view points into the
        // very line that is overwritten next.
        const std::string storedName(ParseKeyLine(lines[*location.keyLine])->name);
        lines[*location.keyLine] = storedName + "=" + std::string(value);
        return;
    }
    const std::string newLine = std::string(key) + "=" + std::string(value);
    if (location.sectionLine) {
        // Steps back over blank lines at the section's end, so that the new key joins the others
        // and the gap before the next section stays. With "[A]", "x=1", "", "[B]" it goes in at 2,
        // not 3; it never goes above the section line.
        size_t insertAt = location.sectionEnd;
        while (insertAt > *location.sectionLine + 1 && Trim(lines[insertAt - 1]).empty()) --insertAt;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), newLine);
        return;
    }
    // One blank line sets the new section apart, unless the file is empty or already ends with
    // one.
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back(std::string("[").append(section).append("]"));  // not "[" + string: GCC 12's -Wrestrict misfires
    lines.push_back(newLine);
}

// The leading optionally signed decimal or 0x-hex number; digits wrap like the 32-bit original.
int ParseLeadingInt(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    uint32_t base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Counted unsigned, where overflow is defined to wrap: "4294967295" ends as -1, and "-0x1F" as
    // -31.
    uint32_t number = 0;
    for (char c : text) {
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            break;
        }
        number = number * base + digit;
    }
    if (negative) number = 0u - number;
    return static_cast<int>(number);
}

}  // namespace

std::string CutToBuffer(std::string text, int bufferChars) {
    if (bufferChars <= 0) return {};
    const size_t limit = static_cast<size_t>(bufferChars - 1);
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Each byte that is no continuation byte begins a character, so code points are counted,
        // not bytes.
        if (IsContinuation(static_cast<uint8_t>(text[i]))) continue;
        // Cuts where the first character too many begins. With bufferChars 3 the limit is 2: "aéb"
        // is cut at byte 3, before the "b", and leaves "aé".
        if (chars++ == limit) {
            text.resize(i);
            break;
        }
    }
    return text;
}

std::optional<std::string> ReadValue(const std::filesystem::path& path, const std::string& section,
                                     const std::string& key) {
    // The mutex is not recursive, so code that already holds it must call ReadValueLocked instead.
    std::lock_guard lock(profileMutex);
    return ReadValueLocked(path, section, key);
}

std::string ReadString(const std::filesystem::path& path, const std::string& section, const std::string& key,
                       const std::string& defaultValue, int bufferChars) {
    // The default is cut to the buffer as well, and is also given for a key line without '='.
    return CutToBuffer(ReadValue(path, section, key).value_or(defaultValue), bufferChars);
}

std::vector<std::string> ReadSectionLines(const std::filesystem::path& path, const std::string& section) {
    std::shared_ptr<const ProfileText> text;
    {
        std::lock_guard lock(profileMutex);
        if (Load(path, text) != LoadResult::Loaded) return {};
    }
    // Runs after the lock is released: the text is const, and the shared pointer keeps it alive
    // even if the cache drops it. The empty key is only a filler, as just the section's bounds are
    // used.
    const Location location = Find(text->lines, Trim(section), {});
    std::vector<std::string> result;
    if (!location.sectionLine) return result;
    for (size_t i = *location.sectionLine + 1; i < location.sectionEnd; ++i) {
        if (auto entry = ParseKeyLine(text->lines[i])) {
            // A line without '=' comes back as its bare name, which tells it from a key with an
            // empty value, "key=".
            result.push_back(entry->value ? std::string(entry->name) + "=" + std::string(*entry->value)
                                          : std::string(entry->name));
        }
    }
    return result;
}

int ReadInt(const std::filesystem::path& path, const std::string& section, const std::string& key,
            int defaultValue) {
    const std::optional<std::string> value = ReadValue(path, section, key);
    // A value of just two quotes counts as empty too, as they were stripped by now. Text that is
    // no number gives 0, not the default.
    if (!value || value->empty()) return defaultValue;
    return ParseLeadingInt(*value);
}

bool WriteString(const std::filesystem::path& path, const std::string& section, const std::string& key,
                 const std::string& value) {
    const std::string_view sectionName = Trim(section);
    const std::string_view keyName = Trim(key);
    if (!IsWritable(sectionName, keyName, value)) return false;

    // Held until the file is replaced; otherwise two writers could start from the same text, and
    // the later would undo the earlier one's key.
    std::lock_guard lock(profileMutex);
    std::shared_ptr<const ProfileText> stored;
    // An existing file that cannot be read (or is no regular file, or too large) must not be replaced by one
    // holding only the new key.
    const LoadResult loaded = Load(path, stored);
    if (loaded == LoadResult::Unreadable) return false;
    // A copy, because the loaded text may be shared with the cache and with readers. A missing
    // file starts without lines and without a byte order mark.
    ProfileText text = loaded == LoadResult::Loaded ? *stored : ProfileText{};
    SetValue(text.lines, sectionName, keyName, value);
    // Forgotten before the file is replaced, so the next Load goes back to the disk whether or not
    // the write succeeds.
    cache.erase(path.native());
    return ReplaceFileAtomically(path, Encode(text));
}

}  // namespace platform::profile
