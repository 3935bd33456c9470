// What a backup of recordings writes, before anything is written: the names of raw backup files and clips, and
// the index records a raw backup copies. Times are seconds since 1970; a file name shows a time as local calendar
// time.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/card/card_records.h"

// A row's own file name shows at most this much of it.
inline constexpr int64_t kRowNameSeconds = 600;

// A time as a file name shows it: "%Y-%m-%d_%H-%M-%S" of local calendar time.
std::string BackupTimeText(int64_t time);

// File names, each after the folder's "/":
// "/<start>__<end>.sd"; a clip's name ends at most clipSeconds after its start (no cap when clipSeconds is 0).
std::string RangeBackupName(int64_t start, int64_t end, int64_t clipSeconds);
// "/<start>_<span>.sd": several rows in one raw file, named by the first row's start and the seconds to the last
// row's end.
std::string SpanBackupName(int64_t start, int32_t spanSeconds);
// "/<now>.sd": named by the time of the backup.
std::string BackupTimeName(int64_t now);
// A name above within a folder as the user typed it: one "/" between them, however many the folder ends with.
std::string BackupFilePath(std::string folder, const std::string& name);
// The folder backup's file of a recording: the prefix, "_" and its start.
std::string FolderBackupFileName(const std::string& prefix, int64_t start);
// A clip's path as the engine takes it: the ".sd" name without its extension, and "-Cam.avi".
std::string ClipPathOf(const std::string& sdPath);

// The index records a raw backup copies, with the lowest first page and the highest last page among them (the
// progress scale of the copy; 0 while empty).
struct BackupRecords {
    std::vector<engine::IndexRecord*> records;
    uint32_t firstPage = 0;
    uint32_t lastPage = 0;

    void Add(engine::IndexRecord* record);
    // More records than one ".sd" file can index.
    bool TooMany() const;
};

// The record after a record in the open source's index; null after the last.
using NextRecord = std::function<engine::IndexRecord*(const engine::IndexRecord*)>;

// The records of list row `row`: its first record and those after it in the index, up to the first record of the
// next row (or the end of the index after the last row). Records of recordings the list hides thus count with the
// row shown before them.
std::vector<engine::IndexRecord*> RowRecords(const std::vector<engine::IndexRecord*>& rowFirsts, size_t row,
                                             const NextRecord& next);

// The window of shown times a raw backup of a range copies: the main window's marked range when it lies within the
// pickers' range, else the pickers' range.
struct BackupWindow {
    int64_t from = 0;
    int64_t to = 0;
};
BackupWindow ChooseBackupWindow(int64_t markFrom, int64_t markTo, int64_t pickedFrom, int64_t pickedTo);
// A record of shown times start to end overlaps the window; one that ends where it starts, or starts where it
// ends, does not.
bool OverlapsWindow(const BackupWindow& window, int64_t start, int64_t end);

// The records of every row that overlap the window, in list and index order. shownShift gives the shift from a
// record's stored times to its shown times, by its row and its stored start.
BackupRecords RecordsInWindow(const std::vector<engine::IndexRecord*>& rowFirsts, const NextRecord& next,
                              const BackupWindow& window,
                              const std::function<int64_t(size_t row, int64_t storedStart)>& shownShift);

// The date in a backup file's name: the field after its first "_" (runs of "_" count as one, leading ones are
// skipped) read as year-month-day; local midnight of that day, or 0 when the name carries no such date. Only the
// file name is read, never its folders.
std::time_t ParseBackupFileDate(const std::filesystem::path& path);
// Local midnight at the start of the day of `time`.
std::time_t StartOfLocalDay(std::time_t time);
// The ".sd" files in the folder and in its subfolders one level down whose names carry a date before the cut-off.
std::vector<std::filesystem::path> CollectOldBackups(const std::filesystem::path& folder, std::time_t cutoff);
