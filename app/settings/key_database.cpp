/*
 * Keeps typed, named keys in one binary file and reads or writes single elements in place through
 * an open handle. Opening loads the header and descriptors, compares them with the template and,
 * when they differ, rebuilds the file with the stored values that still fit. Creating and
 * migrating both build a whole image in memory, replace the file and read the layout back from it.
 * Element calls find their place through the descriptors and value offsets, so they work only
 * between a successful open and the close. They hold the handle's mutex, but opening, creating and
 * closing do not, so those must not overlap with other use of the handle.
 */
#include "app/settings/key_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "app/settings/card_files.h"
#include "platform/core/file_replace.h"

namespace {

constexpr char kMagic[2] = {'O', 'T'};
constexpr char kCreatorName[8] = {'G', 'a', 't', 'e', 'w', 'a', 'y', '\0'};

void PutLe32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t GetLe32(const unsigned char* bytes) {
    // The top byte is widened to unsigned before the shift, as a value of 0x80 or more shifted by
    // 24 would not fit in an int.
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

bool IsIntType(int type) { return type == kKeyInt || type == kKeyBool; }
bool IsTextType(int type) { return type == kKeyText || type == kKeyBytes; }

// Goes on after short reads and interrupted calls until the full size is there; reaching the end
// of the file first counts as failure. The offset is passed with each call, so the descriptor's
// own file position plays no part.
bool ReadAt(int fd, void* buffer, size_t size, int64_t offset) {
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t got = ::pread(fd, out, size, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        size -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

bool WriteAt(int fd, const void* buffer, size_t size, int64_t offset) {
    const auto* in = static_cast<const char*>(buffer);
    while (size > 0) {
        const ssize_t done = ::pwrite(fd, in, size, offset);
        if (done < 0 && errno == EINTR) continue;
        // A failure may come after some bytes have reached the file, so false does not mean that
        // the old element is intact.
        if (done <= 0) return false;
        in += done;
        size -= static_cast<size_t>(done);
        offset += done;
    }
    return true;
}

uint32_t DataStartFor(size_t keyCount) {
    // Rounds up to the next multiple of 16: 54 keys need 28 + 432 = 460 bytes, and (460 + 15) / 16
    // * 16 gives 464.
    return static_cast<uint32_t>((kKeyHeaderBytes + 8 * keyCount + 15) / 16 * 16);
}

// The element image of a text as WriteKeyText stores it: up to the first zero, cut, zero-padded.
void StoreText(char* element, size_t elementSize, const std::string& text) {
    std::memset(element, 0, elementSize);
    // A text of exactly the element size fills it without a closing zero, so readers must bound
    // their search by the element size, as TextUpToZero does.
    const size_t length = std::min(::strnlen(text.c_str(), text.size()), elementSize);
    std::memcpy(element, text.data(), length);
}

// The values of one row with every element at the row's default.
std::string DefaultValues(const KeyTemplateRow& row) {
    // Needs the sizes that PrepareKeyTemplate fills in. Rows of type kKeyBytes match none of the
    // cases below and stay all zeros.
    std::string values(static_cast<size_t>(row.totalSize), '\0');
    for (int e = 0; e < row.count; ++e) {
        const size_t at = static_cast<size_t>(e) * row.elementSize;
        if (row.type == kKeyInt) PutLe32(values, at, static_cast<uint32_t>(row.defaultInt));
        if (row.type == kKeyBool) PutLe32(values, at, row.defaultInt != 0 ? 1 : 0);
        if (row.type == kKeyText) StoreText(&values[at], row.elementSize, row.defaultText);
    }
    return values;
}

// A whole file: header, index, and each key's descriptor followed by its values.
std::string BuildFileImage(const std::vector<KeyTemplateRow>& rows, const std::vector<std::string>& values) {
    const uint32_t dataStart = DataStartFor(rows.size());
    size_t size = dataStart;
    for (const KeyTemplateRow& row : rows) size += kKeyDescriptorBytes + row.totalSize;
    std::string image(size, '\0');

    std::memcpy(&image[0], kMagic, 2);
    image[2] = 1;
    std::memcpy(&image[4], kCreatorName, 8);
    PutLe32(image, 16, dataStart);
    PutLe32(image, 20, static_cast<uint32_t>(rows.size()));
    const std::time_t now = std::time(nullptr);
    PutLe32(image, 24, now < 0 ? 0 : static_cast<uint32_t>(now));

    size_t position = dataStart;
    for (size_t i = 0; i < rows.size(); ++i) {
        const KeyTemplateRow& row = rows[i];
        PutLe32(image, kKeyHeaderBytes + 8 * i, static_cast<uint32_t>(row.index));
        // Offsets count from the data start, not from the start of the file. The first key has 0;
        // if it holds one 4-byte int, it takes 44 + 4 bytes and the second key's offset is 48.
        PutLe32(image, kKeyHeaderBytes + 8 * i + 4, static_cast<uint32_t>(position - dataStart));
        PutLe32(image, position, static_cast<uint32_t>(row.index));
        // The name field has 28 bytes and at most 25 are copied into the zeroed image, so the
        // stored name stays zero-terminated.
        std::strncpy(&image[position + 4], row.name, kKeyNameMaxChars);
        PutLe32(image, position + 32, static_cast<uint32_t>(row.type));
        PutLe32(image, position + 36, static_cast<uint32_t>(row.elementSize));
        PutLe32(image, position + 40, static_cast<uint32_t>(row.count));
        std::memcpy(&image[position + kKeyDescriptorBytes], values[i].data(), values[i].size());
        position += kKeyDescriptorBytes + row.totalSize;
    }
    return image;
}

void ReleaseTables(KeyDatabase& db) {
    db.descriptors.clear();
    db.descriptors.shrink_to_fit();
    db.valueOffsets.clear();
    db.valueOffsets.shrink_to_fit();
}

// Unlike CloseKeyDatabase, this neither flushes nor clears the written flag. Setting the handle to
// -1 makes a repeated call do nothing and makes ElementPosition refuse every key.
void CloseFile(KeyDatabase& db) {
    if (db.file >= 0) ::close(db.file);
    db.file = -1;
}

void BindTemplate(KeyDatabase& db, const std::vector<KeyTemplateRow>& rows) {
    // The handle works on its own copy, so the sizes and offsets are computed without changing the
    // caller's rows.
    db.keyTemplate = rows;
    db.templateValid = PrepareKeyTemplate(db.keyTemplate) ? 1 : 0;
}

// Opens path and reads its header and descriptors, checking every count and offset against the file's size.
// A write-protected card is opened for reading only; writes to it then fail.
bool OpenAndReadLayout(KeyDatabase& db, const std::filesystem::path& path) {
    // Never waits on what the path leads to (a FIFO): anything but a regular file is refused below.
    constexpr int kFlags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    db.file = ::open(path.c_str(), O_RDWR | kFlags);
    if (db.file < 0 && (errno == EROFS || errno == EACCES)) db.file = ::open(path.c_str(), O_RDONLY | kFlags);
    if (db.file < 0) return false;
    struct stat info {};
    unsigned char header[kKeyHeaderBytes];
    // The file type is checked before the first read. Reading the full header also rejects files
    // shorter than 28 bytes, which keeps the subtraction in the key count check from going
    // negative.
    if (::fstat(db.file, &info) != 0 || !S_ISREG(info.st_mode) || !ReadAt(db.file, header, sizeof header, 0) ||
        std::memcmp(header, kMagic, 2) != 0) {
        CloseFile(db);
        return false;
    }
    const int64_t fileSize = info.st_size;
    KeyDatabaseHeader& h = db.header;
    std::memcpy(h.magic.data(), header, 2);
    h.version = static_cast<uint16_t>(header[2] | (header[3] << 8));
    std::memcpy(h.name.data(), header + 4, 8);
    h.reserved = GetLe32(header + 12);
    h.dataStart = GetLe32(header + 16);
    h.keyCount = GetLe32(header + 20);
    h.createdAt = GetLe32(header + 24);

    const bool ok = [&] {
        // Bounds the count by the index entries the file has room for before anything is allocated
        // from it: a file of 460 bytes allows (460 - 28) / 8 = 54 keys.
        if (h.keyCount > static_cast<uint64_t>(fileSize - static_cast<int64_t>(kKeyHeaderBytes)) / 8) return false;
        std::vector<unsigned char> index(static_cast<size_t>(h.keyCount) * 8);
        if (!index.empty() && !ReadAt(db.file, index.data(), index.size(), kKeyHeaderBytes)) return false;
        db.descriptors.resize(h.keyCount);
        db.valueOffsets.resize(h.keyCount);
        for (uint32_t i = 0; i < h.keyCount; ++i) {
            // The stored offset is signed and may point before the data start. Adding in 64 bits
            // keeps the sum from wrapping, so the range check below sees the real position.
            const int64_t position =
                static_cast<int64_t>(h.dataStart) + static_cast<int32_t>(GetLe32(&index[8 * i + 4]));
            unsigned char raw[kKeyDescriptorBytes];
            if (position < 0 || position + static_cast<int64_t>(kKeyDescriptorBytes) > fileSize ||
                !ReadAt(db.file, raw, sizeof raw, position)) {
                return false;
            }
            KeyDescriptor& d = db.descriptors[i];
            d.index = static_cast<int32_t>(GetLe32(raw));
            std::memcpy(d.name.data(), raw + 4, kKeyNameBytes);
            // The name comes from the file and may lack a zero; the strcmp calls on it depend on
            // this one.
            d.name.back() = '\0';
            d.type = static_cast<int32_t>(GetLe32(raw + 32));
            d.elementSize = static_cast<int32_t>(GetLe32(raw + 36));
            d.elementCount = static_cast<int32_t>(GetLe32(raw + 40));
            db.valueOffsets[i] = position + static_cast<int64_t>(kKeyDescriptorBytes);
            // Negative sizes are refused first, then the 64-bit product of two 32-bit values
            // cannot overflow. Later reads rely on all of a key's elements lying inside the file
            // as it was at opening.
            if (d.elementSize < 0 || d.elementCount < 0 ||
                db.valueOffsets[i] + static_cast<int64_t>(d.elementSize) * d.elementCount > fileSize) {
                return false;
            }
        }
        return true;
    }();
    // A refused layout leaves the handle closed and without descriptors, so no key of a half-read
    // file can be reached.
    if (!ok) {
        CloseFile(db);
        ReleaseTables(db);
    }
    return ok;
}

// Prints the first difference between the stored layout and the template; true when they are the same.
bool MatchKeyTemplate(const KeyDatabase& db) {
    // Keys are compared by position, so the same keys in another order count as a different
    // layout. A different number of keys returns before anything is printed.
    if (db.descriptors.size() != db.keyTemplate.size()) return false;
    for (size_t i = 0; i < db.descriptors.size(); ++i) {
        const KeyDescriptor& stored = db.descriptors[i];
        const KeyTemplateRow& row = db.keyTemplate[i];
        if (stored.type != row.type || stored.elementSize != row.elementSize || stored.elementCount != row.count ||
            std::strcmp(stored.name.data(), row.name) != 0) {
            std::printf("Key # %d [%s] not matched, Type [%d, %d], Size [%d, %d]\n", static_cast<int>(i),
                        stored.name.data(), row.type, stored.type, row.elementSize, stored.elementSize);
            std::fflush(stdout);
            return false;
        }
    }
    return true;
}

// Reads element e of a stored key as raw bytes of its element size; false on a short read.
bool ReadElementBytes(KeyDatabase& db, size_t key, int element, std::string& bytes) {
    const KeyDescriptor& d = db.descriptors[key];
    bytes.assign(static_cast<size_t>(d.elementSize), '\0');
    return bytes.empty() ||
           ReadAt(db.file, bytes.data(), bytes.size(), db.valueOffsets[key] + int64_t{element} * d.elementSize);
}

// Takes the stored values of the keys that row names into its value image; later keys of that name win.
void CarryStoredValues(KeyDatabase& db, const KeyTemplateRow& row, std::string& image) {
    for (size_t k = 0; k < db.descriptors.size(); ++k) {
        const KeyDescriptor& stored = db.descriptors[k];
        if (std::strcmp(stored.name.data(), row.name) != 0) continue;
        // A single stored value spreads over all elements of a row that now has several: stored
        // count 1 and row count 4 fill four elements from element 0. Otherwise the smaller count
        // decides, so stored 2 and row 4 carry two and leave two at their default.
        const bool spread = stored.elementCount == 1 && row.count > 1;
        const int carried = spread ? row.count : std::min(stored.elementCount, row.count);
        if (IsIntType(row.type) && IsIntType(stored.type)) {
            for (int e = 0; e < carried; ++e) {
                int value = 0;
                // A value that cannot be read or fails the row's check leaves the default in
                // place. ReadKeyInt takes the handle's mutex, which is not recursive, so the
                // migration must not run with it held.
                if (!ReadKeyInt(db, static_cast<int>(k), spread ? 0 : e, value) || !PassesKeyCheck(row, value)) {
                    continue;
                }
                PutLe32(image, static_cast<size_t>(e) * row.elementSize,
                        row.type == kKeyBool ? (value != 0 ? 1 : 0) : static_cast<uint32_t>(value));
            }
        } else if (IsTextType(row.type) && (IsTextType(stored.type) || stored.type == 0)) {
            std::string bytes;
            for (int e = 0; e < carried; ++e) {
                if (!ReadElementBytes(db, k, spread ? 0 : e, bytes)) continue;
                char* element = &image[static_cast<size_t>(e) * row.elementSize];
                // Clears the default first, or its tail would show behind a shorter stored
                // element: 8 stored bytes in a 16-byte element are followed by 8 zeros. Longer
                // ones are cut.
                std::memset(element, 0, row.elementSize);
                std::memcpy(element, bytes.data(), std::min<size_t>(bytes.size(), row.elementSize));
            }
        }
    }
}

// Rewrites the open file in the template's layout, keeping the values of the keys it names that pass their
// checks. The new file replaces the old one only once it is complete.
bool MigrateKeyDatabase(KeyDatabase& db, const std::filesystem::path& path) {
    try {
        std::vector<std::string> values;
        // All old values must be collected before CloseFile and ReleaseTables below, because they
        // are read through the open file and its descriptors.
        for (const KeyTemplateRow& row : db.keyTemplate) {
            values.push_back(DefaultValues(row));
            CarryStoredValues(db, row, values.back());
        }
        const std::string image = BuildFileImage(db.keyTemplate, values);
        CloseFile(db);
        ReleaseTables(db);
        return platform::ReplaceFileAtomically(path, image) && OpenAndReadLayout(db, path);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The byte offset of an element, or -1 when the handle has no such key or the key is of the other kind.
int64_t ElementPosition(const KeyDatabase& db, int key, int element, bool wantInt) {
    if (db.file < 0 || key < 0 || static_cast<size_t>(key) >= db.descriptors.size()) return -1;
    const KeyDescriptor& d = db.descriptors[key];
    if (wantInt ? !IsIntType(d.type) : !IsTextType(d.type)) return -1;
    // An element out of range falls back to element 0, which suits reading but not writing, so the
    // writers must also ask ElementInRange. With 4-byte elements, element 3 of a five-element key
    // lies 12 bytes after the key's first value.
    if (element < 0 || element >= d.elementCount || d.elementCount == 1) element = 0;
    return db.valueOffsets[key] + int64_t{element} * d.elementSize;
}

// Does not check the key itself; call it only after ElementPosition has accepted that key.
bool ElementInRange(const KeyDatabase& db, int key, int element) {
    return element >= 0 && element < db.descriptors[key].elementCount;
}

}  // namespace

// The result of the close is lost here, so a caller that must know whether its writes reached the
// device has to call CloseKeyDatabase itself.
KeyDatabase::~KeyDatabase() { CloseKeyDatabase(*this); }

int CreateKeyDatabase(KeyDatabase& db, const std::filesystem::path& path, const std::vector<KeyTemplateRow>& rows) {
    std::string image;
    try {
        BindTemplate(db, rows);
        std::vector<std::string> values;
        for (const KeyTemplateRow& row : db.keyTemplate) values.push_back(DefaultValues(row));
        image = BuildFileImage(db.keyTemplate, values);
    } catch (const std::bad_alloc&) {
        db.lastError = kKeyErrorNoMemory;
        return 0;
    }
    // The image is complete before the handle gives up its earlier file, so running out of memory
    // above leaves that file open.
    CloseFile(db);
    ReleaseTables(db);
    // The order matters: an invalid template stops before the file at path is replaced, and the
    // layout is read back only from a file that was replaced.
    if (!db.templateValid || !platform::ReplaceFileAtomically(path, image) || !OpenAndReadLayout(db, path)) {
        db.lastError = kKeyErrorCannotCreate;
        return 0;
    }
    return 1;
}

int OpenKeyDatabase(KeyDatabase& db, const std::filesystem::path& path) {
    CloseFile(db);
    ReleaseTables(db);
    db.lastError = 0;
    try {
        BindTemplate(db, KeyTemplate());
        // Leaves lastError at 0, so a file that cannot be opened or read can be told from a failed
        // migration, which sets -10.
        if (!OpenAndReadLayout(db, path)) return 0;
    } catch (const std::bad_alloc&) {
        CloseFile(db);
        ReleaseTables(db);
        return 0;
    }
    if (MatchKeyTemplate(db)) return kKeyOpenMatched;
    // Success has two values, 1 and 1999, so callers must test for nonzero rather than for 1.
    if (MigrateKeyDatabase(db, path)) return kKeyOpenMigrated;
    db.lastError = kKeyErrorMigration;
    CloseKeyDatabase(db);
    return 0;
}

int OpenOrCreateKeyDatabase(KeyDatabase& db, const std::filesystem::path& path) {
    std::error_code error;
    // Looks at the entry itself without following a symbolic link, so a link whose target is gone
    // counts as present: opening it fails, and no new file is made in its place.
    const bool present = std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
    // A missing file may also set the error, so the error counts only together with a type other
    // than not_found, as when the folder may not be searched.
    if (error && present) return 0;
    if (present) return OpenKeyDatabase(db, path);
    return CreateKeyDatabase(db, path, KeyTemplate());
}

int CloseKeyDatabase(KeyDatabase& db) {
    bool ok = true;
    if (db.file >= 0) {
        if (db.written) ok = ::fsync(db.file) == 0;
        // The close stands first in the expression so that it runs even after a failed flush,
        // whose failure still reaches the result.
        ok = ::close(db.file) == 0 && ok;
        db.file = -1;
    }
    db.written = false;
    ReleaseTables(db);
    return ok ? 1 : 0;
}

int ReadKeyInt(KeyDatabase& db, int key, int element, int& value) {
    std::lock_guard lock(db.mutex);
    value = 0;
    const int64_t position = ElementPosition(db, key, element, true);
    unsigned char bytes[4];
    if (position < 0 || !ReadAt(db.file, bytes, 4, position)) return 0;
    value = static_cast<int>(GetLe32(bytes));
    return 1;
}

int ReadKeyText(KeyDatabase& db, int key, int element, std::string& bytes) {
    std::lock_guard lock(db.mutex);
    // Emptied first and filled only after a complete read, so a failed call leaves neither an old
    // value nor part of a new one.
    bytes.clear();
    const int64_t position = ElementPosition(db, key, element, false);
    if (position < 0) return 0;
    std::string elementBytes(static_cast<size_t>(db.descriptors[key].elementSize), '\0');
    if (!ReadAt(db.file, elementBytes.data(), elementBytes.size(), position)) return 0;
    bytes = std::move(elementBytes);
    return 1;
}

int WriteKeyInt(KeyDatabase& db, int key, int element, int value) {
    std::lock_guard lock(db.mutex);
    const int64_t position = ElementPosition(db, key, element, true);
    if (position < 0) return 0;
    // Must come before the write, because position already points at element 0 for an element out
    // of range: writing element 5 of a three-element key would otherwise overwrite the first. The
    // value is stored as given, without the template's range check and without reducing a bool to
    // 0 or 1.
    if (!ElementInRange(db, key, element)) return 1;
    std::string bytes(4, '\0');
    PutLe32(bytes, 0, static_cast<uint32_t>(value));
    // Set before the write, so that a write that fails halfway is still flushed on close.
    db.written = true;
    return WriteAt(db.file, bytes.data(), 4, position) ? 1 : 0;
}

bool WriteKeyText(KeyDatabase& db, int key, int element, const std::string& text) {
    std::lock_guard lock(db.mutex);
    const int64_t position = ElementPosition(db, key, element, false);
    if (position < 0) return false;
    if (!ElementInRange(db, key, element)) return true;
    // The whole element is rewritten, zeros included, so nothing of a longer earlier text remains
    // behind a shorter one.
    std::string bytes(static_cast<size_t>(db.descriptors[key].elementSize), '\0');
    StoreText(bytes.data(), bytes.size(), text);
    db.written = true;
    return WriteAt(db.file, bytes.data(), bytes.size(), position);
}

std::string TextUpToZero(const std::string& bytes) {
    // The search is bounded by the size, so an element filled to its last byte comes back whole.
    return std::string(bytes.c_str(), ::strnlen(bytes.c_str(), bytes.size()));
}
