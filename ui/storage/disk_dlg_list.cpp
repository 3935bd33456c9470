#include <QDateTime>

#include "engine/card/card_geometry.h"
#include "engine/control/qlp_ctrl.h"
#include "ui/storage/core/trip_entry.h"
#include "ui/storage/disk_dlg.h"

void CDiskDlg::BuildTripList(int keepFilter) {
    if (keepFilter == 0) eventFilter = 0;
    owner.SelectRecord(-1);
    ClearRecordList();
    if (engine::CQlpCtrl* engine = owner.SourceEngine()) {
        const bool eventsOnlyCard = engine::HeaderModeFlag.load() != 0;
        const std::string backupFile = Item(kBackupFileEdit).Text().toStdString();
        RecordListEntry entry;
        for (engine::IndexRecord* record = engine->source.OpenIndex(); record != nullptr;) {
            const TripEntry trip = BuildTripEntry(engine->source, record, entry, owner.TimeZoneSeconds(), backupFile);
            record = trip.nextRecord;
            if (TripIsListed(trip, eventFilter, eventsOnlyCard)) owner.RecordList().push_back(entry);
        }
    }
    progressBar.SetPos(100);
}

void CDiskDlg::ClearRecordList() {
    owner.StopPlayback();
    owner.RecordList().clear();
}

void CDiskDlg::SelectRow(int n, int64_t from, int64_t to) {
    selectedRow = n;
    selectionChanged = 1;
    rangeFrom = from;
    rangeTo = to;
    startPicker.SetTime(QDateTime::fromSecsSinceEpoch(from));
    endPicker.SetTime(QDateTime::fromSecsSinceEpoch(to));
}

// Not written yet: the controls enabled again, and the copy progress. They do nothing, so that their callers
// build and run.
void CDiskDlg::EnableControls() {}
void CDiskDlg::UpdateProgress(int64_t) {}
