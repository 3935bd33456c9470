/*
 * Turns the lines of the mount table into entries and answers which mount holds a path. Each line
 * is split at blanks first and its fields are unescaped only afterwards, because an escaped blank
 * must not split a field. The source then goes through the link-following function, which yields
 * the kernel's device name. The search for a holder relies on entries keeping the table's order.
 */
#include "platform/core/mount_table.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace platform {

namespace fs = std::filesystem;

namespace {

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

std::optional<MountEntry> ParseMountLine(const std::string& line, const fs::path& root) {
    std::istringstream fields(line);
    MountEntry entry;
    std::string parentId, devNumber, fsRoot, mountPoint, field;
    if (!(fields >> entry.id >> parentId >> devNumber >> fsRoot >> mountPoint)) return std::nullopt;
    if (std::sscanf(devNumber.c_str(), "%u:%u", &entry.devMajor, &entry.devMinor) != 2) return std::nullopt;
    while (fields >> field && field != "-") {}  // optional fields up to the separator
    std::string source;
    // A line without the separator leaves some other text in field and is refused here.
    if (field != "-" || !(fields >> entry.fsType >> source)) return std::nullopt;
    entry.fsRoot = UnescapeMountField(fsRoot);
    entry.mountPoint = UnescapeMountField(mountPoint);
    entry.source = UnescapeMountField(source);
    entry.sourceDevice = DeviceNameOfPath(entry.source, root);
    return entry;
}

}  // namespace

std::optional<std::vector<MountEntry>> ReadMountTable(const fs::path& root) {
    std::ifstream text(root / "proc/self/mountinfo");
    if (!text) return std::nullopt;
    return ParseMountTable(text, root);
}

std::vector<MountEntry> ParseMountTable(std::istream& text, const fs::path& root) {
    std::vector<MountEntry> mounts;
    std::string line;
    while (std::getline(text, line)) {
        if (auto entry = ParseMountLine(line, root)) mounts.push_back(std::move(*entry));
    }
    return mounts;
}

std::string DeviceNameOfPath(const std::string& devicePath, const fs::path& root) {
    if (!devicePath.starts_with("/dev/") || devicePath.size() <= 5) return {};
    // Links in /dev are followed by hand, so that a fake tree needs no device files behind them.
    fs::path path = root / devicePath.substr(1);
    std::error_code error;
    // The limit of eight links ends a chain that leads back to itself.
    for (int depth = 0; depth < 8 && fs::is_symlink(path, error); ++depth) {
        const fs::path target = fs::read_symlink(path, error);
        if (error) break;
        // An absolute target is placed below root again; a relative one starts at the link's
        // folder, so "../../sdb1" in dev/disk/by-label leads to dev/sdb1.
        path = (target.is_absolute() ? root / target.relative_path() : path.parent_path() / target).lexically_normal();
    }
    return path.filename().string();
}

const MountEntry* MountHolding(const std::vector<MountEntry>& mounts, const fs::path& path) {
    const std::string text = path.lexically_normal().string();
    const MountEntry* holder = nullptr;
    for (const MountEntry& mount : mounts) {
        const std::string& point = mount.mountPoint;
        // The character after the prefix must be a slash, so "/mnt/card" does not hold
        // "/mnt/cards/x".
        bool above = point == "/" || text == point || (text.starts_with(point) && text[point.size()] == '/');
        // With >= instead of >, a later mount on the same point takes over from the earlier one.
        if (above && (!holder || point.size() >= holder->mountPoint.size())) holder = &mount;
    }
    return holder;
}

std::string UnescapeMountField(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && IsOctalDigit(field[i + 1]) && IsOctalDigit(field[i + 2]) &&
            IsOctalDigit(field[i + 3])) {
            // Three octal digits make one byte: "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. A
            // backslash without three such digits after it is kept as it stands.
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

}  // namespace platform
