// Look-ups in a language file the way the windows make them when they are built: many texts, one after another,
// from a file that does not change meanwhile. Counters:
//   lookups_per_s  ReadValue calls a second on a file of 2000 texts (about 150 KiB)
//
//   build/<release>/bench/profile_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/profile_file.h"

namespace {

constexpr int kTexts = 2000;

std::filesystem::path LanguageFile() {
    static const std::filesystem::path path = [] {
        const auto folder =
            std::filesystem::temp_directory_path() / ("vantor2-profile-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        const auto file = folder / "de_DE.ini";
        std::ofstream out(file, std::ios::binary);
        out << "[Language String]\r\n";
        for (int i = 0; i < kTexts; ++i) out << "Text number " << i << " of the window=Text Nummer " << i << "\r\n";
        out.close();
        // A file changed a moment ago is read afresh on every look-up; one the user has had for a while is kept.
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) - std::chrono::hours(1));
        return file;
    }();
    return path;
}

void BM_LanguageLookups(benchmark::State& state) {
    const std::filesystem::path file = LanguageFile();
    int i = 0;
    for (auto _ : state) {
        const std::string key = "Text number " + std::to_string(i++ % kTexts) + " of the window";
        benchmark::DoNotOptimize(platform::profile::ReadValue(file, "Language String", key));
    }
    state.counters["lookups_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LanguageLookups);

}  // namespace
