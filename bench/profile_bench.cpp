// Look-ups in a language file the way the windows make them when they are built: many texts, one after another,
// from a file that does not change meanwhile, side by side with Qt's QSettings doing the same job: the same file
// held open, checked for changes (sync) before each look-up as the profile reader checks it, then the value read.
// Every iteration looks up all 2000 texts of the file (about 150 KiB) once on each side, taking turns at going
// first. Counters (min, median, max over the iterations):
//   ratio                      the profile reader's time / QSettings' time
//   lookups_per_s              ReadValue calls a second
//   reference_lookups_per_s    QSettings look-ups a second
//
//   build/<release>/bench/profile_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QSettings>
#include <QString>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_figures.h"
#include "platform/core/profile_file.h"

namespace {

constexpr int kTexts = 2000;

std::string Key(int i) { return "Text number " + std::to_string(i) + " of the window"; }

std::filesystem::path LanguageFile() {
    static const std::filesystem::path path = [] {
        const auto folder =
            std::filesystem::temp_directory_path() / ("vantor2-profile-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        const auto file = folder / "de_DE.ini";
        std::ofstream out(file, std::ios::binary);
        out << "[Language String]\r\n";
        for (int i = 0; i < kTexts; ++i) out << Key(i) << "=Text Nummer " << i << "\r\n";
        out.close();
        // A file changed a moment ago is read afresh on every look-up; one the user has had for a while is kept.
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) - std::chrono::hours(1));
        return file;
    }();
    return path;
}

// Seconds that the look-up of every text takes; false when one of them gave another text.
template <typename LookUp>
bool TimeAllTexts(const LookUp& lookUp, double& seconds) {
    bool right = true;
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < kTexts; ++i) right = lookUp(i) == "Text Nummer " + std::to_string(i) && right;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return right;
}

void BM_LanguageLookups(benchmark::State& state) {
    const std::filesystem::path file = LanguageFile();
    QSettings settings(QString::fromStdString(file.string()), QSettings::IniFormat);
    const auto reader = [&](int i) { return platform::profile::ReadValue(file, "Language String", Key(i)).value_or(""); };
    const auto reference = [&](int i) {
        settings.sync();
        return settings.value(QStringLiteral("Language String/") + QString::fromStdString(Key(i))).toString().toStdString();
    };
    std::vector<double> ratios, rates, referenceRates;
    bench::Turns turns;
    bool right = true;
    for (auto _ : state) {
        double readerSeconds = 0, referenceSeconds = 0;
        turns.Run({[&] { right = TimeAllTexts(reader, readerSeconds) && right; },
                   [&] { right = TimeAllTexts(reference, referenceSeconds) && right; }});
        state.SetIterationTime(readerSeconds);
        ratios.push_back(readerSeconds / referenceSeconds);
        rates.push_back(kTexts / readerSeconds);
        referenceRates.push_back(kTexts / referenceSeconds);
    }
    if (!right) {
        state.SkipWithError("a look-up gave another text");
        return;
    }
    bench::ReportRatios(state, "ratio", ratios);
    bench::ReportRatios(state, "lookups_per_s", rates);
    bench::ReportRatios(state, "reference_lookups_per_s", referenceRates);
}
BENCHMARK(BM_LanguageLookups)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
