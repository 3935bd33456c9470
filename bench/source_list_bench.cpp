// The source dialog's recording list of a card whose index holds 16384 recordings, each a trip of its own, built
// offscreen, side by side with the engine's own opening of the same index. Every iteration opens the index once
// and builds the list once (the build opens the index itself too). Counters:
//   open_ms   the engine's OpenIndex of the card, the card just opened
//   list_ms   the dialog's BuildTripList of the card
//   ratio     list_ms / open_ms of each iteration (the goal is 10 or less)
// each as the median with its min and max, and the machine's load while it ran.
//
//   build/<release>/bench/source_list_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/app_environment.h"
#include "bench/bench_figures.h"
#include "tests/support/synthetic/index_copies.h"
#include "engine/control/qlp_ctrl.h"
#include "platform/core/raw_disk.h"
#include "tests/support/synthetic/synthetic_card.h"
#include "tests/ui/storage/fake_source_owner.h"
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

double Milliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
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
    const std::string source = "vtr2://" + std::to_string(kListDisk);
    std::vector<double> openMs;
    std::vector<double> listMs;
    std::vector<double> ratios;
    bench::LoadWatch load;
    for (auto _ : state) {
        load.Sample();
        owner.engine->OpenSource(source.c_str());
        auto started = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(owner.engine->source.OpenIndex());
        openMs.push_back(Milliseconds(std::chrono::steady_clock::now() - started));

        started = std::chrono::steady_clock::now();
        dialog.BuildTripList(0);
        listMs.push_back(Milliseconds(std::chrono::steady_clock::now() - started));
        ratios.push_back(listMs.back() / openMs.back());
    }
    if (dialog.recordingList.GetItemCount() != int(kRecords)) {
        state.SkipWithError("the list does not hold one trip per record");
        return;
    }
    bench::ReportRatios(state, "open_ms", openMs);
    bench::ReportRatios(state, "list_ms", listMs);
    bench::ReportRatios(state, "ratio", ratios);
    load.Report(state);
    dialog.DestroyWindow();
}
BENCHMARK(BM_ListOfAFullIndex)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
