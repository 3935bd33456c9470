// The recording reader against the disk: reading and parsing a card's recordings into the queues, measured side
// by side with a plain sequential read of the same pages, and opening a card whose index is full.
//
// Both read the card from the disk (its pages are evicted from the page cache before each pass). Every iteration
// makes one plain pass and one reader pass, so that both meet the same state of the machine. Counters:
//   plain_ms   a plain sequential read of the recordings' pages, one page after another (min, median, max)
//   ratio      the reader's time / the plain pass's time of the same iteration; the two passes take turns at going
//              first
//   reader_cpu_ms_per_mb   processor time of the reader per MB of the card (goal: 0.5 ms or less), and
//   plain_cpu_ms_per_mb    that of the plain read, the share the system's reading takes
// BM_ReaderReadsAndParses reads the image file; this machine's disk may read at memory speed, where the ratio says
// little. BM_ReaderFromThrottledCard reads it held to 25 and 90 MB/s, as card readers are (goal: a ratio of 1.05 or
// less); it runs as root only.
//
// Opening a card whose index is full, each open in a fresh process: open_ms, open_cpu_ms and open_faults of the
// open alone (goals: 150 ms or less and 2000 page faults or less, also with 8 busy threads beside it),
// process_faults of the whole process. BM_OpenFullIndexCold opens it with the image's pages dropped from the page
// cache, side by side with a plain read of both index copies from a cold cache in 1 MiB reads, as a plain copy
// reads them, each timed inside its process around the reading alone: cold_ratio, cold_open_ms / plain_read_ms
// (goal: 1.5 or less), and warm_open_ms of an open right after it (goal: 150 ms or less).
//
//   build/<release>/bench/reader_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/bench_figures.h"
#include "bench/bench_processes.h"
#include "engine/audio/audio_ctx.h"
#include "engine/card/byte_order.h"
#include "engine/card/card_dates.h"
#include "engine/card/card_geometry.h"
#include "engine/control/qlp_ctrl.h"
#include "tests/support/synthetic/index_copies.h"
#include "platform/core/raw_disk.h"
#include "tests/support/synthetic/synthetic_card.h"

namespace {

synthetic::RecordingRequest Recording(int64_t start, int seconds) {
    synthetic::RecordingRequest recording;
    recording.start = start;
    recording.seconds = seconds;
    return recording;
}

constexpr int kPlayDisk = 8;
constexpr int kIndexDisk = 9;
constexpr uint16_t kFullIndexRecords = 65535;  // all a card's index can hold

std::filesystem::path BenchFolder() {
    static const std::filesystem::path folder = [] {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        auto path = std::filesystem::temp_directory_path() / ("vantor2-reader-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                            ("vantor2-reader-bench-" + std::to_string(getpid())),
                                        ignored);
        });
        return path;
    }();
    return folder;
}

std::filesystem::path PlayImage() { return BenchFolder() / "play.img"; }

// Both sides read from the disk, not from the page cache: a player meets a card it has not read before.
void EvictFromCache(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// Six recordings of 20 s, one block each, with frames of about 4 Mbit/s per channel.
const synthetic::SyntheticCard& PlayCard() {
    static const synthetic::SyntheticCard card = [] {
        synthetic::CardRequest request;
        request.pagesPerBlock = 512;
        request.videoPadding = 50'000;
        request.channels = {synthetic::ChannelMedia{true, synthetic::VideoCodec::H264, synthetic::SoundCodec::MuLaw},
                            synthetic::ChannelMedia{true, synthetic::VideoCodec::H264, synthetic::SoundCodec::None}};
        for (int i = 0; i < 6; ++i) request.recordings.push_back(Recording(1'709'634'030 + i * 21, 20));
        const auto image = PlayImage();
        synthetic::SyntheticCard written = synthetic::WriteCardImage(request, image);
        platform::RegisterDiskImage(kPlayDisk, image);
        return written;
    }();
    return card;
}

uint64_t RecordingBytes(const synthetic::SyntheticCard& card) {
    uint64_t bytes = 0;
    for (const auto& r : card.recordings) bytes += uint64_t(r.lastPage - r.firstPage + 1) * card.geometry.pageBytes;
    return bytes;
}

// Takes every record like the video and audio threads would, until both channels reached the end: whatever a
// queue holds at a time, then a short rest.
void Consume(engine::CQlpCtrl& engine) {
    int ends = 0;
    engine::OwnedFramePacket packet;
    while (ends < 2) {
        for (int c = 0; c < 2; ++c) {
            while (engine.videoQueue[size_t(c)]->Pop(packet)) {
                if (packet.record.type == engine::kPacketEndOfStream) ++ends;
                if (packet.record.type == engine::kPacketKeyFrame || packet.record.type == engine::kPacketFrame)
                    engine.playTime[size_t(c)].store(int32_t(packet.record.time));
            }
        }
        while (engine.audioQueue[0]->Pop(packet)) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The same pages read one after another, nothing else done with them.
double PlainReadSeconds(const synthetic::SyntheticCard& card, const platform::RawDisk& disk, double& cpuSeconds) {
    std::vector<uint8_t> page(card.geometry.pageBytes);
    EvictFromCache(PlayImage());
    const double cpuBefore = ThreadCpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    for (const auto& r : card.recordings) {
        for (uint32_t p = 0; p <= r.lastPage - r.firstPage; ++p)
            benchmark::DoNotOptimize(disk.ReadAt(r.dataOffset + p * page.size(), page.data(), page.size()));
    }
    benchmark::ClobberMemory();
    cpuSeconds = ThreadCpuSeconds() - cpuBefore;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// One pass of the reader over the whole card, from its start until both channels' ends were taken; its wall time,
// and in cpuSeconds the processor time of the process apart from this (consuming) thread.
double ReaderSeconds(engine::CQlpCtrl& engine, double rate, double& cpuSeconds) {
    engine.running.store(1);
    engine.activeSource.store(&engine.source);
    engine.audioCtx[0]->running.store(1);  // sound is queued only for a running audio thread
    engine.source.curRecord = nullptr;
    engine.source.curBlock = 0;
    engine.playRate.store(rate);
    // What a video thread shows once playback runs; the reader brakes while it is far from it.
    const engine::IndexRecord& first = *engine.source.recordList.front();
    engine.playTime[0].store(int32_t(engine::LocalTimeFromDateBytes(first.startDate())));
    EvictFromCache(PlayImage());
    const double processBefore = ProcessCpuSeconds();
    const double consumerBefore = ThreadCpuSeconds();
    if (!engine.source.Start()) return -1;
    const auto started = std::chrono::steady_clock::now();
    Consume(engine);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    engine.StopEngine();
    cpuSeconds = ProcessCpuSeconds() - processBefore - (ThreadCpuSeconds() - consumerBefore);
    return seconds;
}

// Every iteration makes one plain pass and one reader pass at the rate, taking turns at going first.
void CompareWithPlainRead(benchmark::State& state, double rate) {
    const synthetic::SyntheticCard& card = PlayCard();
    platform::RawDisk disk;
    if (!disk.OpenDisk(kPlayDisk, platform::DiskAccess::ReadOnly)) {
        state.SkipWithError("the card does not open");
        return;
    }
    engine::CQlpCtrl engine;
    engine.OpenSource(("vtr2://" + std::to_string(kPlayDisk)).c_str());
    if (engine.source.OpenIndex() == nullptr || !engine.CreateChannels()) {
        state.SkipWithError("the card does not open");
        return;
    }
    const double megabytes = double(RecordingBytes(card)) / 1e6;
    std::vector<double> ratios, plainMs, cpuMsPerMb, plainCpuMsPerMb;
    bench::LoadWatch load;
    bench::Turns turns;
    for (auto _ : state) {
        load.Sample();
        double plainSeconds = 0;
        double readerSeconds = 0;
        double cpuSeconds = 0;
        double plainCpuSeconds = 0;
        turns.Run({[&] { readerSeconds = ReaderSeconds(engine, rate, cpuSeconds); },
                   [&] { plainSeconds = PlainReadSeconds(card, disk, plainCpuSeconds); }});
        if (readerSeconds <= 0) {
            state.SkipWithError("the reader does not start");
            return;
        }
        state.SetIterationTime(readerSeconds);
        ratios.push_back(readerSeconds / plainSeconds);
        plainMs.push_back(1000 * plainSeconds);
        cpuMsPerMb.push_back(1000 * cpuSeconds / megabytes);
        plainCpuMsPerMb.push_back(1000 * plainCpuSeconds / megabytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * RecordingBytes(card)));
    bench::ReportRatios(state, "ratio", ratios);
    bench::ReportRatios(state, "plain_ms", plainMs);
    bench::ReportRatios(state, "reader_cpu_ms_per_mb", cpuMsPerMb);
    bench::ReportRatios(state, "plain_cpu_ms_per_mb", plainCpuMsPerMb);
    load.Report(state);
}

void BM_ReaderReadsAndParses(benchmark::State& state) {
    CompareWithPlainRead(state, double(state.range(0)));
}
BENCHMARK(BM_ReaderReadsAndParses)->Arg(1)->Arg(8)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

// The card's reads held to a rate: this process moves into a block-I/O control group of its own whose reads from
// the disk holding the image are throttled, as a card reader of that speed would. Needs root and control groups of
// the first version with block-I/O throttling; the image must lie on a whole disk, not a partition.
class ThrottledCard {
public:
    explicit ThrottledCard(const std::filesystem::path& image) {
        struct stat file {};
        if (geteuid() != 0 || !std::filesystem::exists(kBlkio) || ::stat(image.c_str(), &file) != 0) return;
        number_ = std::to_string(major(file.st_dev)) + ":" + std::to_string(minor(file.st_dev));
        group_ = kBlkio / ("vantor2-reader-bench-" + std::to_string(getpid()));
        std::error_code error;
        if (!std::filesystem::create_directory(group_, error)) return;
        std::ofstream(group_ / "cgroup.procs") << getpid();
    }
    ~ThrottledCard() {
        if (group_.empty()) return;
        std::ofstream(kBlkio / "cgroup.procs") << getpid();
        std::error_code ignored;
        std::filesystem::remove(group_, ignored);
    }
    // False when the limit cannot be set.
    bool Limit(int64_t bytesPerSecond) const {
        if (group_.empty()) return false;
        std::ofstream limit(group_ / "blkio.throttle.read_bps_device");
        limit << number_ << " " << bytesPerSecond << std::flush;
        return limit.good();
    }

private:
    static inline const std::filesystem::path kBlkio = "/sys/fs/cgroup/blkio";
    std::string number_;  // major:minor of the disk holding the image
    std::filesystem::path group_;
};

void BM_ReaderFromThrottledCard(benchmark::State& state) {
    PlayCard();
    static ThrottledCard card(PlayImage());
    if (!card.Limit(state.range(0) * 1'000'000)) {
        state.SkipWithError("no throttled card: needs root and cgroup v1 block-I/O throttling of a whole disk");
        return;
    }
    CompareWithPlainRead(state, 1.0);
    card.Limit(0);
}
BENCHMARK(BM_ReaderFromThrottledCard)->Arg(25)->Arg(90)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// A card whose 65535 index records are all valid recordings (one real one, the others copies of it).
void MakeFullIndexCard() {
    static const bool made = [] {
        synthetic::CardRequest request;
        request.pagesPerBlock = 2;
        request.blockCount = kFullIndexRecords;
        request.recordings.push_back(Recording(1'709'634'030, 3));
        const auto image = BenchFolder() / "full-index.img";
        const synthetic::SyntheticCard card = synthetic::WriteCardImage(request, image);
        synthetic::WriteIndexCopies(image, *card.recordings[0].indexRecord, kFullIndexRecords, 1'709'634'030, 10);
        platform::RegisterDiskImage(kIndexDisk, image);
        return true;
    }();
    (void)made;
}

// The open's own figures, printed by vantor2-bench-task, and the page faults of its whole process.
struct OpenFigures {
    double ms = 0;
    double faults = 0;
    size_t listed = 0;
    double cpuMs = 0;
    double processFaults = 0;
};

OpenFigures OpenInFreshProcess(const std::string& image) {
    const std::string report = (BenchFolder() / "open-report.txt").string();
    // Without TZ, as on a desktop that leaves the zone to /etc/localtime.
    const bench::ProcessTimes process =
        bench::RunTogether({{"env", "-u", "TZ", BENCH_TASK_PATH, "open", image}}, report);
    std::ifstream figures(report);
    OpenFigures open;
    figures >> open.ms >> open.faults >> open.listed >> open.cpuMs;
    open.processFaults = double(process.pageFaults);
    return open;
}

// Each open is a player's first: a process of its own (vantor2-bench-task), whose memory the index is the first to
// touch, timed inside it around the open alone. With busy threads, as many threads as the argument spin beside it
// (a machine busy with other work; goal: the same figures).
void BM_OpenFullIndex(benchmark::State& state) {
    MakeFullIndexCard();
    const std::string image = (BenchFolder() / "full-index.img").string();
    std::atomic<bool> busy{true};
    std::vector<std::thread> spinners;
    for (int64_t i = 0; i < state.range(0); ++i)
        spinners.emplace_back([&busy] {
            uint64_t spins = 0;
            while (busy.load(std::memory_order_relaxed)) benchmark::DoNotOptimize(++spins);
        });
    std::vector<double> openMs, openCpuMs, faults, processFaults;
    size_t listed = 0;
    bench::LoadWatch load;
    for (auto _ : state) {
        load.Sample();
        const OpenFigures open = OpenInFreshProcess(image);
        state.SetIterationTime(open.ms / 1000);
        openMs.push_back(open.ms);
        openCpuMs.push_back(open.cpuMs);
        faults.push_back(open.faults);
        processFaults.push_back(open.processFaults);
        listed = open.listed;
    }
    busy.store(false);
    for (std::thread& spinner : spinners) spinner.join();
    state.counters["records"] = double(listed);
    bench::ReportRatios(state, "open_ms", openMs);
    bench::ReportRatios(state, "open_cpu_ms", openCpuMs);
    bench::ReportRatios(state, "open_faults", faults);
    bench::ReportRatios(state, "process_faults", processFaults);
    load.Report(state);
}
BENCHMARK(BM_OpenFullIndex)->Arg(0)->Arg(8)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// Both copies of the full index, read in one go from the first one's start to the second one's end, 1 MiB at a
// time into one buffer.
double ColdCopiesReadSeconds(const std::filesystem::path& image) {
    const uint64_t bytes = engine::kSecondIndexOffset - engine::kFirstIndexOffset + kFullIndexRecords * 512ull;
    platform::RawDisk disk;
    if (!disk.OpenFile(image, platform::DiskAccess::ReadOnly)) throw std::runtime_error("the image does not open");
    std::vector<uint8_t> buffer(size_t{1} << 20);
    EvictFromCache(image);
    const auto started = std::chrono::steady_clock::now();
    for (uint64_t at = 0; at < bytes; at += buffer.size()) {
        const size_t length = size_t(std::min<uint64_t>(buffer.size(), bytes - at));
        if (!disk.ReadAt(engine::kFirstIndexOffset + at, buffer.data(), length))
            throw std::runtime_error("the index copies do not read");
    }
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void BM_OpenFullIndexCold(benchmark::State& state) {
    MakeFullIndexCard();
    const std::filesystem::path image = BenchFolder() / "full-index.img";
    std::vector<double> ratios, coldMs, plainMs, warmMs;
    size_t listed = 0;
    bench::LoadWatch load;
    bench::Turns turns;
    for (auto _ : state) {
        load.Sample();
        double plainSeconds = 0;
        OpenFigures cold, warm;
        turns.Run({[&] {
                       EvictFromCache(image);
                       cold = OpenInFreshProcess(image.string());
                       warm = OpenInFreshProcess(image.string());
                   },
                   [&] { plainSeconds = ColdCopiesReadSeconds(image); }});
        state.SetIterationTime(cold.ms / 1000);
        ratios.push_back(cold.ms / 1000 / plainSeconds);
        coldMs.push_back(cold.ms);
        plainMs.push_back(1000 * plainSeconds);
        warmMs.push_back(warm.ms);
        listed = cold.listed;
    }
    state.counters["records"] = double(listed);
    bench::ReportRatios(state, "cold_ratio", ratios);
    bench::ReportRatios(state, "cold_open_ms", coldMs);
    bench::ReportRatios(state, "plain_read_ms", plainMs);
    bench::ReportRatios(state, "warm_open_ms", warmMs);
    load.Report(state);
}
BENCHMARK(BM_OpenFullIndexCold)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
