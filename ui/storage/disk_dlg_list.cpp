/*
 * Builds the dialog's recording list from the source's index and turns clicks on it into a time
 * range, row marks and playback. BuildTripList walks the index and InsertTrip adds each trip that
 * passes the event filter to the listing, the visible list and the trips together, so one row
 * number serves all three. The listing keeps stored start times; RecordShift gives the seconds to
 * add before a time is shown in the pickers or compared with rangeFrom and rangeTo. Click handlers
 * change marks while suppressListNotify is set, then call OnListItemChanged once to bring pickers
 * and checks into line.
 */
#include <QDateTime>
#include <QFontMetrics>
#include <QWidget>
#include <algorithm>

#include "app/app_environment.h"
#include "app/controls/translate.h"
#include "engine/card/card_dates.h"
#include "engine/card/card_geometry.h"
#include "engine/control/qlp_ctrl.h"
#include "platform/core/threads.h"
#include "platform/qt/user_prompts.h"
#include "ui/storage/core/recording_times.h"
#include "ui/storage/disk_dlg.h"

namespace {

constexpr int kDateChars = 10;  // "2023-05-01"
// A copy's progress is scaled to 90, not 100; for an export, EndExport moves the bar the rest of
// the way.
constexpr int kProgressScale = 90;
constexpr uint32_t kSeekSettleMs = 50;
// One more than the number of filters in the cycle, so a click can pass through every filter
// before it gives up.
constexpr int kFilterClickTries = 8;
constexpr int kClickableFilters = 7;  // the column clicks cycle through all and codes 1 to 6

struct ColumnSpec {
    const char* header;
    int width;
    const char* widest;  // the widest text the column usually shows
};
// The position in this table is the column's index in the list, so the order has to agree with
// kIdColumn, kRecordTimeColumn and kEventColumn.
constexpr ColumnSpec kColumns[] = {{"ID", 45, "9999"},
                                   {"RECORD TIME", 115, "2000-00-00 00:00:00"},
                                   {"EVENT TYPE", 80, nullptr},  // the widest event name
                                   {"TIME END", 115, "2000-00-00 00:00:00"},
                                   {"Duration", 65, "000:00:00"},
                                   {"Size", 60, "9999 MB"}};
constexpr int kCellPadding = 12;
constexpr int kLastEventCode = 8;

// The column's width, widened where the list's font would cut its usual texts short.
int ColumnWidth(const ColumnSpec& column, const QWidget* list) {
    // Without a widget there is no font to measure, so the table's width stands.
    if (!list) return column.width;
    QStringList texts;
    if (column.widest) {
        texts << QString::fromUtf8(column.widest);
    } else {
        // The names are measured after translation, since a translated name may be longer than the
        // English one.
        for (int code = 1; code <= kLastEventCode; ++code) texts << TranslateText(EventTypeLabel(code));
    }
    int width = column.width;
    // The table's width is the minimum: with a width of 115, a text of 110 pixels needs 122 and
    // widens the column, while one of 90 leaves it at 115.
    for (const QString& text : texts) width = std::max(width, list->fontMetrics().horizontalAdvance(text) + kCellPadding);
    return width;
}

// The column names the listed event type; codes beyond the ones its clicks choose leave the plain name.
const char* EventColumnHeader(int code) {
    constexpr int kLastNamedCode = 7;
    return code >= 1 && code <= kLastNamedCode ? EventTypeLabel(code) : "EVENT TYPE";
}

// Seconds as the record's date bytes give them, before the time zone and summer time shifts that
// RecordShift adds.
int64_t StoredTime(const engine::DateBytes& date) { return engine::LocalTimeFromDateBytes(date); }

void ShowMessage(QWidget* owner, const char* text) {
    platform::ShowMessageBox(owner, TranslateText(text), {}, platform::mb::kOk);
}

}  // namespace

void CDiskDlg::SetUpRecordingList() {
    for (size_t column = 0; column < std::size(kColumns); ++column) {
        recordingList.InsertColumn(static_cast<int>(column), TranslateText(kColumns[column].header),
                                   ColumnWidth(kColumns[column], recordingList.Widget()));
    }
    recordingList.SetTextColor(QColor(128, 0, 0));
    recordingList.ReportClicksOnly(true);
    recordingList.SetMultipleSelection(true);
    recordingList.SetCheckBoxes(true);
}

// Reads the whole index again and refills the list. A keepFilter of 0 drops the event filter; any
// other value only keeps the current eventFilter and is not itself taken as the filter, which is
// why SetEventFilter stores its code first.
void CDiskDlg::BuildTripList(int keepFilter) {
    if (keepFilter == 0) eventFilter = 0;
    mainDlg.SelectRecord(-1);
    bool listedAny = false;
    {
        // The owner's views follow the listing once, when the list is built.
        RecordListing::Batch build(mainDlg.Listing());
        // The old rows go even when no engine or index can be opened, so a failed open leaves an
        // empty list.
        ClearRecordList();
        indexOffset = 0;  // every index is read from its start
        engine::SourceCalls* engine = mainDlg.EngineCalls();
        engine::IndexRecord* record = engine ? engine->OpenIndex() : nullptr;
        const std::string backupFile = backupFileEdit.Text().toStdString();
        for (int n = 1; record != nullptr; ++n) {
            // The number of trips is not known in advance, so the bar nears its end ever more
            // slowly: trip 2 gives 0, trip 4 gives 50, trip 100 gives 98, and from trip 201 on it
            // stays at 100.
            progressBar.SetPos(100 - 200 / n);
            TripEntry entry =
                BuildTripEntry(*engine, record, recordScratch_, mainDlg.TimeZoneSeconds(), backupFile);
            record = entry.nextRecord;
            entry.indexOffset = indexOffset;
            // The hour is chosen by the trip's start and added to both ends, so a trip that runs
            // across a summer time change keeps its duration.
            const int64_t userDst = int64_t{UserDstOffset(StoredTime(entry.firstRecord->startDate()))} * 3600;
            entry.startTime += userDst;
            entry.endTime += userDst;
            InsertTrip(std::move(entry));
            // Set for each trip read, even one that the filter then keeps out of the list.
            listedAny = true;
        }
    }
    // Enabling after each trip would leave the same state; once is enough for a list of thousands.
    if (listedAny) EnableControls();
    const RecordListing& records = mainDlg.Listing();
    // The filter may have left nothing to follow, and front() needs at least one entry.
    if (!records.empty()) {
        mainDlg.FollowListTime(int64_t{records.front().startTime} + int64_t{mainDlg.DstHours()} * 3600 +
                               mainDlg.TimeZoneSeconds());
    }
    progressBar.SetPos(100);
}

// Adds one trip as the next row. A trip that the filter rejects returns before anything is stored,
// so listed rows are numbered without gaps.
void CDiskDlg::InsertTrip(TripEntry entry) {
    if (!TripIsListed(entry, eventFilter, engine::HeaderModeFlag.load() != 0)) return;
    recordScratch_.record = entry.firstRecord;
    // The listing gets the stored start, not entry.startTime, which already carries the user's
    // summer time hour. RecordShift adds that hour for listing entries, so storing the shifted
    // time would count it twice.
    recordScratch_.startTime = static_cast<int32_t>(StoredTime(entry.firstRecord->startDate()));
    recordScratch_.firstPage = entry.firstRecord->firstPage();
    recordScratch_.startBlock = 0;
    const engine::SourceCalls* engine = mainDlg.EngineCalls();

    // The row count before the insertion is the new row's number, and also its index in the
    // listing and in trips, as ClearRecordList empties them together.
    const int row = recordingList.GetItemCount();
    entry.index = row;
    FormatTripEntry(entry);
    // The blocks of the source the list comes from: a backup file's header sets its own.
    entry.sizeText =
        TripSizeText(entry.recordCount, engine ? engine->SourceBlockBytes() : engine::BlockBytes());
    mainDlg.Listing().Add(recordScratch_, {entry.startText, entry.endText, entry.durationText});
    const QString start = QString::fromStdString(entry.startText);
    recordingList.InsertRow(row,
                            {QString::fromStdString(entry.indexText), start, TranslateText(entry.eventText.c_str()),
                             QString::fromStdString(entry.endText), QString::fromStdString(entry.durationText),
                             QString::fromStdString(entry.sizeText)},
                            reinterpret_cast<uintptr_t>(entry.firstRecord));
    AddListedDay(row, start);
    trips.push_back(std::move(entry));
}

// Adds the row's day to the day box unless it is there already. It has to run after the row's
// entry joined the listing, because a listing of size 1 is how it knows the first row and empties
// the box of the previous list's days.
void CDiskDlg::AddListedDay(int row, const QString& startText) {
    const QString day = TranslateText(startText.left(kDateChars).toUtf8().constData());
    if (mainDlg.Listing().size() == 1) {
        dayCombo.ResetContent();
        dayCombo.AddString(day);
        return;
    }
    // Neighbouring rows often share a day, so comparing with the row above saves a search of the
    // box. The search below is still needed when a day comes back after another one.
    if (recordingList.GetItemText(row - 1, kRecordTimeColumn).left(kDateChars) == day) return;
    for (int item = 0; item < dayCombo.GetCount(); ++item) {
        if (dayCombo.GetLBText(item).startsWith(day, Qt::CaseInsensitive)) return;
    }
    dayCombo.AddString(day);
}

// Empties the three row-aligned stores together, after stopping playback. Clearing only one of
// them would make row numbers point at the wrong trip.
void CDiskDlg::ClearRecordList() {
    mainDlg.StopPlayback();
    recordingList.DeleteAllItems();
    mainDlg.Listing().Clear();
    trips.clear();
}

void CDiskDlg::SetEventFilter(int code) {
    eventFilter = code;
    // The header is changed by replacing the column, so its present width is read before the
    // column is deleted.
    const int width = recordingList.GetColumnWidth(kEventColumn);
    recordingList.DeleteColumn(kEventColumn);
    recordingList.InsertColumn(kEventColumn, TranslateText(EventColumnHeader(code)), width);
    BuildTripList(code);
}

// Gives -1 hour for a record whose start date SummerTimeMovesHour picks out, otherwise 0; a row
// out of range or without a record also gives 0.
int CDiskDlg::SystemDstOffset(int n) const {
    const RecordListing& records = mainDlg.Listing();
    if (n < 0 || static_cast<size_t>(n) >= records.size() || !records[static_cast<size_t>(n)].record) return 0;
    return SummerTimeMovesHour(records[static_cast<size_t>(n)].record->startDate()) ? -1 : 0;
}

// Gives 1 hour when t lies in one of the ten start and end pairs. The start belongs to a range and
// the end does not: with 100 and 200, a time of 100 or 199 counts and 200 does not. A first pair
// of zeros means that no ranges are in use.
int CDiskDlg::UserDstOffset(int64_t t) const {
    const std::array<int32_t, 20>& ranges = mainDlg.DstRanges();
    if (ranges[0] == 0 && ranges[1] == 0) return 0;
    for (size_t i = 0; i < ranges.size(); i += 2) {
        if (ranges[i] <= t && t < ranges[i + 1]) return 1;
    }
    return 0;
}

// Seconds to add to row n's stored times. The user's +1 and the system's -1 cancel out; with +1
// and 0 and a zone of 3600 the result is 7200. The row has to exist, as the listing is indexed
// without a check.
int64_t CDiskDlg::RecordShift(int n) const {
    const RecordListEntry& record = mainDlg.Listing()[static_cast<size_t>(n)];
    return int64_t{UserDstOffset(record.startTime) + SystemDstOffset(n)} * 3600 + mainDlg.TimeZoneSeconds();
}

// Takes the range from the pickers and checks it against the listed recordings. On success the
// backup button is left disabled, so whoever goes on from here has to see that it is enabled
// again, as EnableControls does.
bool CDiskDlg::ValidateTimeRange() {
    ReadPickers();
    if (rangeFrom >= rangeTo) {
        ShowMessage(Widget(), "Please select valid time");
        return false;
    }
    const RecordListing& records = mainDlg.Listing();
    // Fails without a message, and keeps the searches below from dereferencing the end of an empty
    // listing.
    if (records.empty()) return false;
    const auto earliest = std::min_element(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return a.startTime < b.startTime;
    });
    const auto last = std::max_element(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return a.endTime < b.endTime;
    });
    const int64_t lowest = earliest->startTime + RecordShift(0);
    const int64_t highest = last->endTime + RecordShift(static_cast<int>(records.size()) - 1);
    if (rangeFrom < lowest || rangeTo > highest) {
        ShowMessage(Widget(), "Please select valid time");
        return false;
    }
    backupButton.Enable(false);
    return true;
}

// Gives the bar's position for a copy that has reached time t, 0 when nothing runs, or -1 when the
// bar should stay as it is. Playback takes precedence over a running backup.
int CDiskDlg::ProgressFor(int64_t t) const {
    const bool playing = mainDlg.IsPlaying();
    if (!mainDlg.BackupRunning() && !playing) return 0;
    if (playing) return -1;
    if (backupFormat == kRawFormat) {
        const uint32_t first = backupFirstPage.load();
        const uint32_t last = backupLastPage.load();
        // No pages to cover would mean a division by zero.
        if (last == first) return -1;
        // With pages 1000 to 3000 and the sequence at 2000, this is 1000 * 90 / 2000 = 45.
        const uint32_t done = (mainDlg.TelemetrySequence() - first) * kProgressScale / (last - first);
        return static_cast<int>(std::min<uint32_t>(done, 100));
    }
    const int64_t shown = t + mainDlg.TimeZoneSeconds();
    if (shown < rangeFrom || shown > rangeTo) return -1;
    // A range of no length is done as soon as its one second comes.
    if (rangeTo == rangeFrom) return kProgressScale;
    // A range from 1000 to 1200 with 1100 shown gives 45. The arithmetic is done in double and the
    // fraction dropped.
    return static_cast<int>(static_cast<double>(shown - rangeFrom) * kProgressScale / static_cast<double>(rangeTo - rangeFrom));
}

// Leaves the position in progressPosition and posts a message that carries no value, so the bar
// itself is not touched here.
void CDiskDlg::UpdateProgress(int64_t t) {
    const int position = ProgressFor(t);
    if (position < 0) return;
    progressPosition.store(position);
    Post(kProgressMessage, 0, 0);
}

void CDiskDlg::EnableControls() {
    recordingList.Enable(true);
    removableRadio.Enable(true);
    backupFileRadio.Enable(true);
    localDiskRadio.Enable(true);
    backupButton.Enable(true);
    // Only the chooser that belongs to the current source is enabled, while all three source
    // buttons are, so that the source can be changed.
    if (sourceKind == kLocalDisk) localDiskCombo.Enable(true);
    if (sourceKind == kRemovableCard) removableDriveCombo.Enable(true);
    if (sourceKind == kBackupFile) browseButton.Enable(true);
    mainDlg.EnableCommands(ReadConfigInt("Config", "ReadOnly", 0) == 1);
}

void CDiskDlg::SelectRow(int n, int64_t from, int64_t to) {
    selectedRow = n;
    selectionChanged = true;
    SetPickers(from, to);
}

// Sets the range and both pickers together, in seconds that already include the record's shift.
void CDiskDlg::SetPickers(int64_t from, int64_t to) {
    rangeFrom = from;
    rangeTo = to;
    startPicker.SetTime(QDateTime::fromSecsSinceEpoch(from));
    endPicker.SetTime(QDateTime::fromSecsSinceEpoch(to));
}

void CDiskDlg::ReadPickers() {
    // Until both pickers exist, the range keeps the values it had.
    if (!startPicker.IsCreated() || !endPicker.IsCreated()) return;
    rangeFrom = startPicker.GetTime().toSecsSinceEpoch();
    rangeTo = endPicker.GetTime().toSecsSinceEpoch();
}

// Puts the row's shifted times in the pickers. StartExport subtracts the same shift again: a
// stored 1000 with a shift of 3600 shows as 4600 and goes to the engine as 1000. A row outside the
// listing changes nothing.
void CDiskDlg::PickRecordTimes(int n) {
    const RecordListing& records = mainDlg.Listing();
    if (n < 0 || static_cast<size_t>(n) >= records.size()) return;
    const int64_t shift = RecordShift(n);
    SetPickers(records[static_cast<size_t>(n)].startTime + shift, records[static_cast<size_t>(n)].endTime + shift);
}

// ---- Selection and check marks ----
// The dialog's own changes of marks run with the list's notices held back; the handler then runs once, as it
// would after the last of them.

void CDiskDlg::SetRowMarked(int row, bool marked) {
    recordingList.SetCheck(row, marked);
    recordingList.SetSelected(row, marked);
}

void CDiskDlg::ClearMarks() {
    // The earlier state is put back rather than cleared, so a caller that already holds the
    // notices back keeps holding them.
    const bool held = suppressListNotify;
    suppressListNotify = true;
    for (int row = 0; row < recordingList.GetItemCount(); ++row) recordingList.SetCheck(row, false);
    recordingList.SelectOnly(-1);
    suppressListNotify = held;
}

void CDiskDlg::OnListClick(int row) {
    suppressListNotify = true;
    if (mode != 1) {
        recordingList.SelectOnly(row);
        if (recordingList.IsSelected(row)) {
            for (int each = 0; each < recordingList.GetItemCount(); ++each) recordingList.SetCheck(each, false);
        }
    } else {
        if (recordingList.IsSelected(row) && recordingList.GetCheck(row)) {
            recordingList.SetCheck(row, false);
            // toggledRow keeps the last toggle and its direction in one number: 0 for none, row +
            // 1 for unchecked, ~row for checked. Row 4 gives 5 or -5, and row 0 gives 1 or -1,
            // which stay distinct from none.
            toggledRow = row + 1;
            recordingList.SetSelected(row, false);
        } else {
            toggledRow = 0;
            if (recordingList.GetCheck(row)) {
                recordingList.SetCheck(row, false);
            } else {
                recordingList.SetCheck(row, true);
                toggledRow = ~row;
            }
            recordingList.SetSelected(row, true);
        }
        // The other rows are brought into agreement: a selected row gets its check, and a checked
        // row is selected.
        for (int each = 0; each < recordingList.GetItemCount(); ++each) {
            if (each == row) continue;
            if (recordingList.IsSelected(each)) recordingList.SetCheck(each, true);
            else if (recordingList.GetCheck(each)) recordingList.SetSelected(each, true);
        }
        if (row >= 0 && row < recordingList.GetItemCount() && recordingList.GetCheck(row)) PickRecordTimes(row);
    }
    suppressListNotify = false;
    OnListItemChanged();
}

// Brings pickers and checks into line with the selection. It sets the suppress flag for its own
// changes, so notices they cause return at once instead of entering it again.
void CDiskDlg::OnListItemChanged() {
    if (suppressListNotify) return;
    suppressListNotify = true;
    // With several rows selected, the pickers show the times of the first one; with none, they
    // keep their last times.
    if (const int first = recordingList.FirstSelected(); first >= 0) PickRecordTimes(first);
    if (mode == 1) {
        // Applies the last toggle again, so the clicked row ends with the check the click gave it.
        // The value is not reset here, and later notices apply it too until a handler changes it.
        if (toggledRow > 0) recordingList.SetCheck(toggledRow - 1, false);
        if (toggledRow < 0) recordingList.SetCheck(~toggledRow, true);
        // One pair of pickers cannot describe several recordings, so they can be edited only with
        // at most one row selected.
        const bool onePicked = recordingList.GetSelectedCount() <= 1;
        startPicker.Enable(onePicked);
        endPicker.Enable(onePicked);
    }
    suppressListNotify = false;
}

void CDiskDlg::OnListDblClick(int row) {
    // Read before ClearMarks, which takes the selection away.
    const int first = recordingList.FirstSelected();
    if (first < 0) return;
    ClearMarks();
    suppressListNotify = true;
    SetRowMarked(first, true);
    suppressListNotify = false;
    OnListItemChanged();

    const RecordListing& records = mainDlg.Listing();
    // During playback the double click moves the running playback to the record's stored start,
    // without the shift used for the pickers; otherwise the record is opened.
    if (mainDlg.IsPlaying()) {
        platform::SleepMs(kSeekSettleMs);
        engine::SourceCalls* engine = mainDlg.EngineCalls();
        if (engine && row >= 0 && static_cast<size_t>(row) < records.size())
            engine->Seek(records[static_cast<size_t>(row)].startTime);
        if (mainDlg.IsPaused()) mainDlg.TogglePause();
        Show(false);
        return;
    }
    if (mainDlg.OpenRecord(row)) {
        Show(false);
        mainDlg.RedrawGsensorPanel();
    } else {
        Show(true);
    }
}

void CDiskDlg::OnListRClick(int row) {
    if (mode != 1) return;
    suppressListNotify = true;
    // A click outside the rows clears all checks, and forgets the last toggle so that
    // OnListItemChanged does not set it again.
    if (row < 0 || row >= recordingList.GetItemCount()) {
        toggledRow = 0;
        for (int each = 0; each < recordingList.GetItemCount(); ++each) recordingList.SetCheck(each, false);
    } else if (recordingList.GetCheck(row)) {
        recordingList.SetCheck(row, false);
        toggledRow = row + 1;
        recordingList.SetSelected(row, false);
    } else {
        SetRowMarked(row, true);
        toggledRow = ~row;
        for (int each = 0; each < recordingList.GetItemCount(); ++each) {
            if (recordingList.GetCheck(each)) recordingList.SetSelected(each, true);
        }
    }
    suppressListNotify = false;
    OnListItemChanged();
}

// The event column steps to the next filter that lists something; the ID column marks all rows and
// clears them by turns.
int CDiskDlg::OnListColumnClick(int column) {
    if (column == kEventColumn) {
        for (int attempt = 0; attempt < kFilterClickTries; ++attempt) {
            // Each step rebuilds the list. From filter 2, with only events of code 5 recorded, it
            // tries 3 and 4 and stops at 5; after 6 it wraps to 0, which is all events.
            SetEventFilter((eventFilter + 1) % kClickableFilters);
            if (recordingList.GetItemCount() >= 1) break;
        }
    } else if (column == kIdColumn) {
        const bool mark = checkAllState == 0;
        suppressListNotify = true;
        for (int row = 0; row < recordingList.GetItemCount(); ++row) SetRowMarked(row, mark);
        if (recordingList.GetItemCount() > 0) recordingList.EnsureVisible(recordingList.GetItemCount() - 1);
        suppressListNotify = false;
        OnListItemChanged();
        SetPickers(rangeFrom, rangeTo);
        checkAllState = 1 - checkAllState;
    }
    return 0;
}

void CDiskDlg::OnSelectDay() {
    const int item = dayCombo.GetCurSel();
    const QString day = item < 0 ? QString() : dayCombo.GetLBText(item);
    // With nothing chosen the text is empty and the marks stay as they are; only a full
    // ten-character date goes on.
    if (day.size() != kDateChars) return;
    ClearMarks();
    // Forgotten before the rows are marked, or OnListItemChanged would apply an earlier click's
    // check on top of the day's rows.
    toggledRow = 0;
    suppressListNotify = true;
    for (int row = 0; row < recordingList.GetItemCount(); ++row) {
        if (recordingList.GetItemText(row, kRecordTimeColumn).startsWith(day) && !recordingList.GetCheck(row))
            SetRowMarked(row, true);
    }
    suppressListNotify = false;
    OnListItemChanged();
}
