// The source dialog's recording list of a card whose index holds 16384 recordings, each a trip of its own, built
// offscreen, side by side with plain code putting the same rows (the recordings the index lists, each with the same
// texts in the same columns) into a plain Qt list widget. Both open the index themselves, the same way; each
// iteration runs them one after the other, taking turns at going first, and then opens the index alone. Counters:
//   list_ms        the dialog's BuildTripList of the card
//   reference_ms   the plain list of the same rows
//   ratio          list_ms / reference_ms of each iteration
//   open_ms        the engine's OpenIndex of the card, the card just opened: what both build on
// each as the median with its min and max, and the machine's load while it ran. The run fails when the two lists'
// texts differ.
//
//   build/<release>/bench/source_list_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QTreeWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/app_environment.h"
#include "bench/bench_figures.h"
#include "tests/support/synthetic/index_copies.h"
#include "engine/card/card_dates.h"
#include "engine/control/qlp_ctrl.h"
#include "platform/core/raw_disk.h"
#include "tests/support/synthetic/synthetic_card.h"
#include "tests/ui/storage/fake_source_owner.h"
#include "ui/storage/core/trip_entry.h"
#include "ui/storage/disk_dlg.h"

namespace {

constexpr int kListDisk = 9;
constexpr uint32_t kRecords = 16384;
constexpr uint32_t kFirstStart = 1'709'634'030;
// G-sensor events ten seconds apart: never continuous, so each one is a trip.
constexpr uint32_t kRecordSpacing = 10;

std::filesystem::path BenchFolder() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("vantor2-list-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        setenv("VANTOR2_HOME", path.c_str(), 1);
        setenv("TZ", "UTC0", 1);
        tzset();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                            ("vantor2-list-bench-" + std::to_string(getpid())),
                                        ignored);
        });
        return path;
    }();
    return folder;
}

// Offscreen windows for the dialog, made once for the whole run.
void StartWindowing() {
    static int argc = 1;
    static char name[] = "source_list_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication application(argc, argv);
}

// A card whose first 16384 index records are event recordings (one real one, the others copies of it).
void MakeCard() {
    static const bool made = [] {
        synthetic::CardRequest request;
        request.pagesPerBlock = 2;
        request.blockCount = kRecords;
        synthetic::RecordingRequest recording;
        recording.start = kFirstStart;
        recording.seconds = 3;
        recording.events = {synthetic::EventMark{0, 1, false}};
        request.recordings.push_back(recording);
        const auto image = BenchFolder() / "list.img";
        const synthetic::SyntheticCard card = synthetic::WriteCardImage(request, image);
        synthetic::WriteIndexCopies(image, *card.recordings[0].indexRecord, kRecords, kFirstStart, kRecordSpacing);
        platform::RegisterDiskImage(kListDisk, image);
        return true;
    }();
    (void)made;
}

QString TimeText(int64_t time) {
    return QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The recordings the index lists, one row each with the dialog's columns, put straight into a plain list.
void BuildPlainList(engine::SourceCalls& engine, QTreeWidget& list) {
    list.clear();
    const QString size = QString::number(engine.SourceBlockBytes() >> 20) + QStringLiteral(" MB");
    QList<QTreeWidgetItem*> rows;
    int n = 0;
    for (engine::IndexRecord* record = engine.OpenIndex(); record != nullptr;
         record = engine.NextIndexRecord(record)) {
        int eventCode = 0;
        const char* event = GetEventTypeText(record->eventClass(), record->event(0).type, eventCode);
        const int64_t start = engine::LocalTimeFromDateBytes(record->startDate());
        const int64_t end = engine::LocalTimeFromDateBytes(record->endDate());
        const int64_t duration = end - start;
        const QString durationText = QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(duration / 3600),
                                                       static_cast<long long>(duration / 60 % 60),
                                                       static_cast<long long>(duration % 60));
        rows.append(new QTreeWidgetItem(
            {QString::number(++n), TimeText(start), QString::fromUtf8(event), TimeText(end), durationText, size}));
    }
    list.addTopLevelItems(rows);
}

bool SameTexts(const platform::ListCtrl& dialogList, const QTreeWidget& plainList) {
    if (dialogList.GetItemCount() != plainList.topLevelItemCount()) return false;
    for (int row = 0; row < plainList.topLevelItemCount(); ++row) {
        for (int column = 0; column < plainList.columnCount(); ++column) {
            if (dialogList.GetItemText(row, column) != plainList.topLevelItem(row)->text(column)) return false;
        }
    }
    return true;
}

double MsOf(const std::function<void()>& work) {
    const auto started = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

void BM_ListOfAFullIndex(benchmark::State& state) {
    BenchFolder();
    StartWindowing();
    MakeCard();
    ProgramFolder = AppEnvironment();
    storagetest::FakeSourceOwner owner;
    CDiskDlg dialog(nullptr, owner);
    if (!dialog.Create()) {
        state.SkipWithError("the dialog's template is missing");
        return;
    }
    QTreeWidget plainList;
    plainList.setHeaderLabels({"ID", "RECORD TIME", "EVENT TYPE", "TIME END", "Duration", "Size"});
    plainList.setVisible(dialog.recordingList.Widget()->isVisible());
    const std::string source = "vtr2://" + std::to_string(kListDisk);
    owner.engine->OpenSource(source.c_str());
    std::vector<double> listMs, referenceMs, ratios, openMs;
    bench::LoadWatch load;
    bench::Turns turns;
    for (auto _ : state) {
        load.Sample();
        turns.Run({[&] { listMs.push_back(MsOf([&] { dialog.BuildTripList(0); })); },
                   [&] { referenceMs.push_back(MsOf([&] { BuildPlainList(*owner.engine, plainList); })); }});
        ratios.push_back(listMs.back() / referenceMs.back());
        owner.engine->OpenSource(source.c_str());
        openMs.push_back(MsOf([&] { benchmark::DoNotOptimize(owner.engine->source.OpenIndex()); }));
    }
    if (dialog.recordingList.GetItemCount() != int(kRecords)) {
        state.SkipWithError("the list does not hold one trip per record");
        return;
    }
    if (!SameTexts(dialog.recordingList, plainList)) {
        state.SkipWithError("the plain list's texts differ from the dialog's");
        return;
    }
    bench::ReportRatios(state, "list_ms", listMs);
    bench::ReportRatios(state, "reference_ms", referenceMs);
    bench::ReportRatios(state, "ratio", ratios);
    bench::ReportRatios(state, "open_ms", openMs);
    load.Report(state);
    dialog.DestroyWindow();
}
BENCHMARK(BM_ListOfAFullIndex)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
