/*
 * Settles what a raw backup copies and how its files are named, and finds dated backups that have
 * grown old. For a copy, ChooseBackupWindow picks the range, then RecordsInWindow walks the rows
 * through RowRecords, shifts stored times to shown ones and gathers the overlapping records in a
 * BackupRecords. For old files, CollectOldBackups reads dates back out of names shaped like those
 * of FolderBackupFileName. Nothing here writes or deletes a file.
 */
#include "ui/storage/core/backup_plan.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "engine/card/card_dates.h"
#include "engine/source/source_box_ctx.h"
#include "ui/storage/core/recording_times.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFirstYear = 1970;

// Appending piece by piece: "/" + a temporary string trips a false overlap warning of the optimiser.
std::string Joined(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts) text += part;
    return text;
}

}  // namespace

std::string BackupTimeText(int64_t time) { return LocalTimeText(time, "%Y-%m-%d_%H-%M-%S"); }

std::string RangeBackupName(int64_t start, int64_t end, int64_t clipSeconds) {
    // The cap moves the end in the name and nothing else: start 1000, end 2000 and 600 clip
    // seconds name the end 1600.
    if (clipSeconds > 0 && end - start > clipSeconds) end = start + clipSeconds;
    return Joined({"/", BackupTimeText(start), "__", BackupTimeText(end), ".sd"});
}

std::string SpanBackupName(int64_t start, int32_t spanSeconds) {
    return Joined({"/", BackupTimeText(start), "_", std::to_string(spanSeconds), ".sd"});
}

std::string BackupTimeName(int64_t now) { return Joined({"/", BackupTimeText(now), ".sd"}); }

std::string BackupFilePath(std::string folder, const std::string& name) {
    while (folder.ends_with('/')) folder.pop_back();
    return folder + name;
}

std::string FolderBackupFileName(const std::string& prefix, int64_t start) {
    return Joined({prefix, "_", BackupTimeText(start), ".sd"});
}

std::string ClipPathOf(const std::string& sdPath) {
    const std::string stem = sdPath.size() >= 3 ? sdPath.substr(0, sdPath.size() - 3) : std::string();
    return stem + "-Cam.avi";
}

void BackupRecords::Add(engine::IndexRecord* record) {
    // Zero means no page yet, so the first record sets both bounds; pages 40 to 50 and then 20 to
    // 30 leave 20 and 50.
    if (firstPage == 0 || firstPage > record->firstPage()) firstPage = record->firstPage();
    if (lastPage == 0 || lastPage < record->lastPage()) lastPage = record->lastPage();
    records.push_back(record);
}

bool BackupRecords::TooMany() const { return records.size() > size_t(engine::kBackupIndexRecords); }

std::vector<engine::IndexRecord*> RowRecords(const std::vector<engine::IndexRecord*>& rowFirsts, size_t row,
                                             const NextRecord& next) {
    std::vector<engine::IndexRecord*> records;
    if (row >= rowFirsts.size()) return records;
    // The stop is compared by address, so next has to hand out the same pointers that rowFirsts
    // holds, or the row runs on to the end of the index.
    const engine::IndexRecord* stop = row + 1 < rowFirsts.size() ? rowFirsts[row + 1] : nullptr;
    // The index is a list, so a record seen twice would mean a broken chain: it ends the row.
    std::unordered_set<const engine::IndexRecord*> seen;
    for (engine::IndexRecord* record = rowFirsts[row]; record != nullptr && record != stop; record = next(record)) {
        if (!seen.insert(record).second) break;
        records.push_back(record);
    }
    return records;
}

BackupWindow ChooseBackupWindow(int64_t markFrom, int64_t markTo, int64_t pickedFrom, int64_t pickedTo) {
    // The comparisons are strict: with pickers 100 to 500, marks 200 to 300 win, but marks 100 to
    // 300 share an edge and the pickers' range is taken.
    if (pickedFrom < markFrom && pickedFrom < markTo && markTo < pickedTo) return {markFrom, markTo};
    return {pickedFrom, pickedTo};
}

bool OverlapsWindow(const BackupWindow& window, int64_t start, int64_t end) {
    // For a window with some length this means that it ends after the record's start and begins
    // before its end. The >= and <= serve a window of no length: 100 to 100 takes a record 100 to
    // 160 and also one 40 to 100.
    return (window.from >= start || window.to > start) && (window.from < end || window.to <= end);
}

BackupRecords RecordsInWindow(const std::vector<engine::IndexRecord*>& rowFirsts, const NextRecord& next,
                              const BackupWindow& window,
                              const std::function<int64_t(size_t row, int64_t storedStart)>& shownShift) {
    BackupRecords taken;
    for (size_t row = 0; row < rowFirsts.size(); ++row) {
        for (engine::IndexRecord* record : RowRecords(rowFirsts, row, next)) {
            const int64_t storedStart = engine::LocalTimeFromDateBytes(record->startDate());
            // One shift, found from the stored start, moves both ends, so the record keeps its
            // length.
            const int64_t shift = shownShift(row, storedStart);
            const int64_t end = engine::LocalTimeFromDateBytes(record->endDate()) + shift;
            if (OverlapsWindow(window, storedStart + shift, end)) taken.Add(record);
        }
    }
    return taken;
}

std::time_t StartOfLocalDay(std::time_t time) {
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) return 0;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // Midnight can lie on the other side of a clock change from the given time, so mktime has to
    // work out daylight saving anew.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

std::time_t ParseBackupFileDate(const fs::path& path) {
    const std::string name = path.filename().string();
    size_t start = name.find_first_not_of('_');
    if (start == std::string::npos) return 0;
    // The second field: after the first run of "_" that follows the first field.
    const size_t firstEnd = name.find('_', start);
    if (firstEnd == std::string::npos) return 0;
    start = name.find_first_not_of('_', firstEnd);
    if (start == std::string::npos) return 0;
    const std::string field = name.substr(start, name.find('_', start) - start);
    int year = 0;
    int month = 0;
    int day = 0;
    if (std::sscanf(field.c_str(), "%d-%d-%d", &year, &month, &day) != 3) return 0;
    // The year check also turns away times of day: in 2024-03-05_10-11-12.sd the second field
    // reads as year 10, so a name that begins with its date gives 0.
    if (year < kFirstYear || month < 1 || month > 12 || day < 1 || day > 31) return 0;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;  // a day past the month's end rolls over into the next month
    local.tm_isdst = -1;
    const std::time_t midnight = std::mktime(&local);
    return midnight == -1 ? 0 : midnight;
}

std::vector<fs::path> CollectOldBackups(const fs::path& folder, std::time_t cutoff) {
    std::vector<fs::path> folders{folder};
    std::error_code error;
    // Subfolders are listed before the search begins, which keeps it to one level; linked folders
    // are left out.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error)) folders.push_back(it->path());
    }
    std::vector<fs::path> old;
    for (const fs::path& searched : folders) {
        std::error_code listError;
        for (fs::directory_iterator it(searched, listError), end; !listError && it != end; it.increment(listError)) {
            if (!it->is_regular_file(listError) || it->path().extension() != ".sd") continue;
            const std::time_t date = ParseBackupFileDate(it->path());
            // Without the test for 0, a name that carries no date would pass as older than a
            // present-day cut-off. A date equal to the cut-off is kept.
            if (date != 0 && date < cutoff) old.push_back(it->path());
        }
    }
    std::sort(old.begin(), old.end());
    return old;
}
