// The player on a screen, as a user meets it, side by side with `ffplay` showing the same streams. Both run on one
// virtual X server that the benchmark starts (Xvfb, 1920x1080, Mesa's software OpenGL), each in a fresh process,
// one after the other in every iteration and taking turns at going first, so that both meet the same state of this
// shared machine. ffplay's windows take the places and sizes of the player's channel windows (one above the other,
// never overlapping), and the same parts of the screen are grabbed on both sides. Counters give the ratio player /
// ffplay (min, median and max over the iterations) and load_min/load_max the machine's one-minute load average met
// by the iterations.
//
//   CpuAtNormalSpeed   the processor time of the player and all its processes (the web engine's too) over 30 s of
//                      the demo playing at normal speed in both channels, after it settled, against two ffplay
//                      windows showing the demo's two camera streams at their 10 pictures a second (ratio, goal 1.5
//                      or less; player_cores and ffplay_cores, and the X server's cores beside each), with the work
//                      delivered meanwhile: the pictures a second that reached the screen in the two windows
//                      together, counted as the changes of what each shows in grabs every few milliseconds
//                      (player_pictures_per_s and ffplay_pictures_per_s, goal 20 each; pictures_ratio) and the
//                      processor time per picture shown (cost_per_picture_ratio). A player that dropped pictures
//                      would show a low pictures_ratio beside its low ratio. Then the player again beside a busy loop
//                      on every core: busy_ratio is its processor time there over its time on the quieter machine
//                      (goal 0.9 to 1.1: its drawing must follow its pictures, not the cores it finds free), with
//                      busy_pictures_per_s.
//   PicturesAtNormalSpeed   every picture of a 30-fps stream whose pictures tell their number in bands, in both
//                      channels of the player and in two ffplay windows of the same stream: the pictures a second
//                      each window showed, read from a one-pixel column grabbed as often as the screen allows, over
//                      15 s after a settling of 2 s (ratio, the player's mean over its channels / ffplay's, goal 0.95
//                      or more; player_pictures_per_s and ffplay_pictures_per_s, goal 30), the pictures that never
//                      showed between two that did (player_skipped, ffplay_skipped, both windows together) and the
//                      share of pictures held over 50 ms (player_held_share, ffplay_held_share).
//   FirstSound         on a PulseAudio server of the benchmark's own with a null sink, whose monitor is recorded: the
//                      player on a one-minute recording (8 kHz sound: a tone for its first 5 s, silence until 30 s,
//                      a tone to its end) against ffplay on the same pictures and sound in a Matroska file. From the
//                      moment each is started until its tone is first heard (start_ratio; player_start_s,
//                      ffplay_start_s); once the opening tone is over, from the moment of a seek to 80% of the
//                      recording (a click on the player's position slider, ffplay's right click at 80% of its
//                      window's width) until the tone there is heard (seek_ratio; player_seek_ms, ffplay_seek_ms);
//                      paused there until silent, from the moment of the command to play on (the player's Play
//                      button, ffplay's `p`) until it is heard (resume_ratio; player_resume_ms, ffplay_resume_ms).
//                      Each command counts from the moment xdotool is started to give it, on both sides.
//   StartToFirstPicture  from the start of the process until the screen shows channel 1's first picture: the
//                      player started as run.sh starts it on the demo, against ffplay on channel 1's stream
//                      (ratio, goal 2.0 or less; player_s and ffplay_s).
//
//   build/<release>/bench/screen_bench
#include <benchmark/benchmark.h>

#include <signal.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_figures.h"
#include "bench/bench_processes.h"
#include "tests/support/synthetic/synthetic_card.h"
#include "tests/xvfb/numbered_pictures.h"
#include "tests/xvfb/player_controls.h"
#include "tests/xvfb/sound/sound_server.h"
#include "ui/main/main_dlg.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSettleSeconds = 8;
constexpr int kMeasuredSeconds = 30;
constexpr int kDemoFps = 10;
constexpr int kStartTimeoutSeconds = 60;
// Grabs that tell the pictures apart: a few milliseconds apart, far more often than pictures change.
constexpr auto kGrabPause = std::chrono::milliseconds(4);
constexpr int kAreaMargin = 20;
const QRect kStartFfplayPlace(0, 0, 1280, 720);

constexpr int kNumberedFps = 30;
constexpr int kNumberedSeconds = 40;
constexpr double kNumberedSettleSeconds = 2;
constexpr double kNumberedMeasuredSeconds = 15;

constexpr int kSoundSeconds = 60;
constexpr int kSoundRate = 8000;
constexpr int kOpeningToneSeconds = 5;
constexpr int kLaterToneFrom = 30;
constexpr double kSeekShare = 0.8;
constexpr int kLoud = 1000;
constexpr double kQuietSeconds = 0.5;
const QRect kSoundFfplayPlace(0, 0, 640, 360);

// ----- processes and their processor time

// User and system time of a process and of all processes below it, in seconds, from /proc.
double TreeCpuSeconds(pid_t root) {
    std::map<pid_t, std::vector<pid_t>> children;
    std::map<pid_t, long long> ticks;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t end = stat.rfind(')');
        if (end == std::string::npos) continue;
        std::istringstream fields(stat.substr(end + 2));
        std::string field;
        std::vector<std::string> values;
        while (fields >> field && values.size() < 13) values.push_back(field);
        if (values.size() < 13) continue;
        const pid_t pid = pid_t(std::stoi(name));
        children[pid_t(std::stoi(values[1]))].push_back(pid);
        ticks[pid] = std::stoll(values[11]) + std::stoll(values[12]);
    }
    long long total = 0;
    std::vector<pid_t> todo{root};
    while (!todo.empty()) {
        const pid_t pid = todo.back();
        todo.pop_back();
        total += ticks[pid];
        for (pid_t child : children[pid]) todo.push_back(child);
    }
    return double(total) / double(sysconf(_SC_CLK_TCK));
}

// A process started with settings put in its environment, ended (with what it started) when the object goes.
class Child {
public:
    explicit Child(std::vector<std::string> command, const std::vector<std::string>& environment = {})
        : pid_(bench::Spawn(std::move(command), "/dev/null", environment)) {}
    ~Child() {
        // Its own processes first (the web engine's), which would outlive it.
        for (pid_t pid : Descendants()) kill(pid, SIGKILL);
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t Pid() const { return pid_; }

private:
    std::vector<pid_t> Descendants() const {
        std::vector<pid_t> found;
        std::vector<pid_t> todo{pid_};
        while (!todo.empty()) {
            const pid_t parent = todo.back();
            todo.pop_back();
            std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
            pid_t child = 0;
            while (in >> child) {
                found.push_back(child);
                todo.push_back(child);
            }
        }
        return found;
    }

    pid_t pid_ = 0;
};

// ----- the X server, the demo and the commands

struct Scene {
    std::string display;
    std::unique_ptr<Child> server;
    fs::path home;  // the player's program folder: Config.ini, the map page, the demo
    fs::path demo;
    fs::path streams[2];
};

fs::path BuildFolder() { return fs::path(PLAYER_PATH).parent_path(); }

Scene& TheScene() {
    static Scene scene = [] {
        Scene made;
        int number = 100 + int(getpid() % 800);
        while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
        made.display = ":" + std::to_string(number);
        made.server = std::make_unique<Child>(
            std::vector<std::string>{"Xvfb", made.display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
        const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(number);
        for (int k = 0; k < 500 && !fs::exists(socket); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!fs::exists(socket)) throw std::runtime_error("Xvfb did not start");
        setenv("DISPLAY", made.display.c_str(), 1);

        made.home = fs::temp_directory_path() / ("vantor2-screen-bench-" + std::to_string(getpid()));
        fs::create_directories(made.home);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(fs::temp_directory_path() / ("vantor2-screen-bench-" + std::to_string(getpid())), ignored);
        });
        made.demo = made.home / "demo.sd";
        bench::RunTogether({{DEMO_CARD_PATH, made.demo.string()}});
        std::ofstream(made.home / "Config.ini", std::ios::binary) << "[Config]\r\nAutoPlayFirstRecord=1\r\n";
        for (const char* name : {"mapdlg_osm.htm", "map_route.js"}) fs::copy_file(BuildFolder() / name, made.home / name);
        for (int c = 0; c < 2; ++c) made.streams[c] = BuildFolder() / "demo_media" / ("channel" + std::to_string(c + 1) + ".h264");
        return made;
    }();
    return scene;
}

// The player on a card, playing its first recording at once.
std::unique_ptr<Child> StartPlayer(const fs::path& card, std::vector<std::string> environment = {}) {
    const Scene& scene = TheScene();
    environment.insert(environment.end(), {"VANTOR2_HOME=" + scene.home.string(), "VANTOR2_NO_DEVICES=1",
                                           "QT_QPA_PLATFORM=xcb", "TZ=UTC0"});
    return std::make_unique<Child>(std::vector<std::string>{PLAYER_PATH, "-f", card.string()}, environment);
}

// ffplay showing a file in a window of that place; `options` come before the file.
std::unique_ptr<Child> StartFfplay(const fs::path& file, const QRect& place, const std::vector<std::string>& options,
                                   const std::vector<std::string>& environment = {}) {
    std::vector<std::string> command{"ffplay", "-hide_banner", "-loglevel", "error", "-nostats"};
    command.insert(command.end(), options.begin(), options.end());
    command.insert(command.end(), {"-x", std::to_string(place.width()), "-y", std::to_string(place.height()), "-left",
                                   std::to_string(place.left()), "-top", std::to_string(place.top()), file.string()});
    return std::make_unique<Child>(command, environment);
}

void Sleep(int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

void Xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    bench::RunTogether({command});
}

// The server takes the move and the click in turn; xdotool's --sync would wait for a move to a point the pointer is
// already at until it gives up, some 15 s later.
void ClickAt(QPoint point, int button = 1) {
    Xdotool({"mousemove", std::to_string(point.x()), std::to_string(point.y()), "click", std::to_string(button)});
}

// ----- the screen

// The screen's application, on the benchmark's X server.
QGuiApplication& ScreenApp() {
    static int argc = 1;
    static char name[] = "screen_bench";
    static char* argv[] = {name, nullptr};
    TheScene();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    static QGuiApplication app(argc, argv);
    return app;
}

QImage Grab(const QRect& area) {
    return ScreenApp()
        .primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Whether a part of the screen shows a picture: a blank window or one colour of a view has a handful of colours.
bool ShowsPicture(const QRect& area) {
    const QImage image = Grab(area);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 64; y += 4) {
        for (int x = 0; x < image.width() && colours.size() < 64; x += 4) colours.insert(image.pixel(x, y));
    }
    return colours.size() >= 64;
}

// Seconds from `started` until the area shows a picture.
double SecondsToPicture(const Clock::time_point started, const QRect& area) {
    while (Clock::now() - started < std::chrono::seconds(kStartTimeoutSeconds)) {
        if (ShowsPicture(area)) return std::chrono::duration<double>(Clock::now() - started).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    throw std::runtime_error("no picture within the time allowed");
}

// What part of a grab shows, in one figure: equal for equal pictures.
size_t Fingerprint(const QImage& grab, const QRect& area) {
    size_t hash = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        hash = qHashBits(grab.constScanLine(y) + area.left() * 4, size_t(area.width()) * 4, hash);
    return hash;
}

// The pictures a second that reached the areas of the screen together over `seconds`: each change of what an area
// shows between two grabs is a picture of its own.
double PicturesPerSecond(const std::vector<QRect>& areas, int seconds) {
    QRect all;
    for (const QRect& area : areas) all |= area;
    std::vector<size_t> last(areas.size());
    int changes = 0;
    bool first = true;
    const Clock::time_point until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
        const QImage grab = Grab(all);
        for (size_t i = 0; i < areas.size(); ++i) {
            const size_t seen = Fingerprint(grab, areas[i].translated(-all.topLeft()));
            changes += !first && seen != last[i] ? 1 : 0;
            last[i] = seen;
        }
        first = false;
        std::this_thread::sleep_for(kGrabPause);
    }
    return double(changes) / seconds;
}

// Clear of a window's edges.
QRect Inside(const QRect& window) {
    return window.adjusted(kAreaMargin, kAreaMargin, -kAreaMargin, -kAreaMargin);
}

// Where the player's windows show on the screen, found once from the demo. Its main window always opens centred at
// its skin's size, so the places hold for every start.
struct Places {
    QRect main;
    std::array<QRect, 2> channels;
};

std::optional<QRect> MainWindowOf(pid_t player) {
    QProcess search;
    search.start("xdotool", {"search", "--all", "--onlyvisible", "--pid", QString::number(player), "--name",
                             "^Vantor2 Player$", "getwindowgeometry", "--shell"});
    search.waitForFinished();
    QRect main;
    for (const QString& line : QString::fromLocal8Bit(search.readAllStandardOutput()).split('\n')) {
        const int value = line.section('=', 1).toInt();
        if (line.startsWith("X=")) main.moveLeft(value);
        if (line.startsWith("Y=")) main.moveTop(value);
        if (line.startsWith("WIDTH=")) main.setWidth(value);
        if (line.startsWith("HEIGHT=")) main.setHeight(value);
    }
    if (main.isEmpty()) return std::nullopt;
    return main;
}

const Places& PlayerPlaces() {
    static const Places places = [] {
        ScreenApp();
        const std::unique_ptr<Child> player = StartPlayer(TheScene().demo);
        std::optional<QRect> main;
        const Clock::time_point started = Clock::now();
        while (!main && Clock::now() - started < std::chrono::seconds(kStartTimeoutSeconds)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            main = MainWindowOf(player->Pid());
        }
        if (!main) throw std::runtime_error("the player's main window never showed");
        const ChannelRects channels = ChannelWindowGeometry(main->size(), 2);
        Places found{*main, {channels.first.translated(main->topLeft()), channels.second.translated(main->topLeft())}};
        SecondsToPicture(Clock::now(), Inside(found.channels[0]));
        return found;
    }();
    return places;
}

// ----- processor time at normal speed, beside the pictures shown

struct Work {
    double cores = 0;
    double serverCores = 0;
    double pictures = 0;  // a second, in all the windows together
};

// The cores the processes use (with all they started) and the X server beside them, and the pictures a second the
// areas showed, over the measured time after they settled.
Work MeasureWork(const std::vector<const Child*>& processes, const std::vector<QRect>& areas) {
    const auto total = [&] {
        double seconds = 0;
        for (const Child* process : processes) seconds += TreeCpuSeconds(process->Pid());
        return seconds;
    };
    Sleep(kSettleSeconds);
    const double before = total();
    const double serverBefore = TreeCpuSeconds(TheScene().server->Pid());
    Work work;
    work.pictures = PicturesPerSecond(areas, kMeasuredSeconds);
    work.cores = (total() - before) / kMeasuredSeconds;
    work.serverCores = (TreeCpuSeconds(TheScene().server->Pid()) - serverBefore) / kMeasuredSeconds;
    return work;
}

std::vector<QRect> ChannelAreas() {
    const Places& places = PlayerPlaces();
    return {Inside(places.channels[0]), Inside(places.channels[1])};
}

Work PlayerWork() {
    const std::unique_ptr<Child> player = StartPlayer(TheScene().demo);
    return MeasureWork({player.get()}, ChannelAreas());
}

// ffplay's two windows take the places and sizes of the player's two channel windows.
Work FfplayWork() {
    std::vector<std::unique_ptr<Child>> windows;
    for (int c = 0; c < 2; ++c) {
        windows.push_back(StartFfplay(TheScene().streams[c], PlayerPlaces().channels[size_t(c)],
                                      {"-an", "-loop", "0", "-framerate", std::to_string(kDemoFps)}));
    }
    return MeasureWork({windows[0].get(), windows[1].get()}, ChannelAreas());
}

// A busy loop on every core while it lives.
class BusyCores {
public:
    BusyCores() {
        const unsigned cores = std::thread::hardware_concurrency();
        for (unsigned k = 0; k < cores; ++k) {
            loops_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyCores() {
        stop_.store(true);
        for (std::thread& loop : loops_) loop.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> loops_;
};

void CpuAtNormalSpeed(benchmark::State& state) {
    PlayerPlaces();
    bench::LoadWatch load;
    std::vector<double> ratios, pictureRatios, costRatios, busyRatios, playerPictures, ffplayPictures, busyPictures;
    Work player, tool, busy;
    bench::Turns turns;
    for (auto _ : state) {
        load.Sample();
        turns.Run({[&] { player = PlayerWork(); }, [&] { tool = FfplayWork(); }});
        {
            BusyCores loops;
            busy = PlayerWork();
        }
        load.Sample();
        ratios.push_back(player.cores / tool.cores);
        pictureRatios.push_back(player.pictures / tool.pictures);
        costRatios.push_back((player.cores / player.pictures) / (tool.cores / tool.pictures));
        busyRatios.push_back(busy.cores / player.cores);
        playerPictures.push_back(player.pictures);
        ffplayPictures.push_back(tool.pictures);
        busyPictures.push_back(busy.pictures);
        state.SetIterationTime(3.0 * (kSettleSeconds + kMeasuredSeconds));
    }
    bench::ReportRatios(state, "ratio", ratios);
    bench::ReportRatios(state, "pictures_ratio", pictureRatios);
    bench::ReportRatios(state, "cost_per_picture_ratio", costRatios);
    bench::ReportRatios(state, "busy_ratio", busyRatios);
    bench::ReportRatios(state, "player_pictures_per_s", playerPictures);
    bench::ReportRatios(state, "ffplay_pictures_per_s", ffplayPictures);
    bench::ReportRatios(state, "busy_pictures_per_s", busyPictures);
    state.counters["player_cores"] = player.cores;
    state.counters["player_xserver_cores"] = player.serverCores;
    state.counters["ffplay_cores"] = tool.cores;
    state.counters["ffplay_xserver_cores"] = tool.serverCores;
    state.counters["player_busy_cores"] = busy.cores;
    load.Report(state);
}
BENCHMARK(CpuAtNormalSpeed)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

// ----- every picture at normal speed

struct NumberedMedia {
    fs::path stream;
    fs::path card;
};

const NumberedMedia& Numbered() {
    static const NumberedMedia media = [] {
        ScreenApp();
        const fs::path folder = TheScene().home / "numbered";
        fs::create_directories(folder);
        const fs::path stream = numbered::WriteNumberedStream(folder, kNumberedFps, kNumberedSeconds);
        return NumberedMedia{stream, numbered::WriteNumberedCard(folder, stream, kNumberedFps)};
    }();
    return media;
}

std::vector<numbered::Figures> MeasureNumbered(const std::vector<QRect>& areas) {
    const std::optional<std::vector<numbered::Figures>> figures =
        numbered::Measure(areas, kNumberedSettleSeconds, kNumberedMeasuredSeconds, kStartTimeoutSeconds);
    if (!figures) throw std::runtime_error("no numbered picture that changed showed");
    return *figures;
}

// The player's channels show the stream stretched over their windows.
std::vector<numbered::Figures> PlayerNumbered() {
    const std::unique_ptr<Child> player = StartPlayer(Numbered().card);
    const Places& places = PlayerPlaces();
    return MeasureNumbered({places.channels[0], places.channels[1]});
}

// ffplay's windows take the channel windows' places and sizes; it keeps the stream's proportions, and the channel
// windows are wider than those, so its pictures fill their windows' height, which the numbers are read down.
std::vector<numbered::Figures> FfplayNumbered() {
    std::vector<std::unique_ptr<Child>> windows;
    const Places& places = PlayerPlaces();
    for (const QRect& channel : places.channels)
        windows.push_back(StartFfplay(Numbered().stream, channel, {"-an", "-framerate", std::to_string(kNumberedFps)}));
    return MeasureNumbered({places.channels[0], places.channels[1]});
}

double MeanPicturesPerSecond(const std::vector<numbered::Figures>& windows) {
    double sum = 0;
    for (const numbered::Figures& figures : windows) sum += figures.picturesPerSecond;
    return sum / double(windows.size());
}

double MeanHeldShare(const std::vector<numbered::Figures>& windows) {
    double sum = 0;
    for (const numbered::Figures& figures : windows) sum += figures.heldShare;
    return sum / double(windows.size());
}

int Skipped(const std::vector<numbered::Figures>& windows) {
    int sum = 0;
    for (const numbered::Figures& figures : windows) sum += figures.skipped;
    return sum;
}

void PicturesAtNormalSpeed(benchmark::State& state) {
    Numbered();
    PlayerPlaces();
    bench::LoadWatch load;
    std::vector<double> ratios, playerPictures, ffplayPictures, playerSkipped, ffplaySkipped, playerHeld, ffplayHeld;
    bench::Turns turns;
    for (auto _ : state) {
        load.Sample();
        std::vector<numbered::Figures> player, tool;
        turns.Run({[&] { player = PlayerNumbered(); }, [&] { tool = FfplayNumbered(); }});
        load.Sample();
        ratios.push_back(MeanPicturesPerSecond(player) / MeanPicturesPerSecond(tool));
        playerPictures.push_back(MeanPicturesPerSecond(player));
        ffplayPictures.push_back(MeanPicturesPerSecond(tool));
        playerSkipped.push_back(Skipped(player));
        ffplaySkipped.push_back(Skipped(tool));
        playerHeld.push_back(MeanHeldShare(player));
        ffplayHeld.push_back(MeanHeldShare(tool));
        state.SetIterationTime(2 * (kNumberedSettleSeconds + kNumberedMeasuredSeconds));
    }
    bench::ReportRatios(state, "ratio", ratios);
    bench::ReportRatios(state, "player_pictures_per_s", playerPictures);
    bench::ReportRatios(state, "ffplay_pictures_per_s", ffplayPictures);
    bench::ReportRatios(state, "player_skipped", playerSkipped);
    bench::ReportRatios(state, "ffplay_skipped", ffplaySkipped);
    bench::ReportRatios(state, "player_held_share", playerHeld);
    bench::ReportRatios(state, "ffplay_held_share", ffplayHeld);
    load.Report(state);
}
BENCHMARK(PicturesAtNormalSpeed)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

// ----- the first sound after start, seek and resume

// A minute of pictures and sound, as a raw backup for the player and a Matroska file for ffplay.
struct SoundMedia {
    fs::path card;
    fs::path file;
};

// 8 kHz sound: a 440 Hz tone for the opening seconds and again from kLaterToneFrom to the end, silence between.
std::vector<int16_t> ToneAndSilence() {
    std::vector<int16_t> samples(size_t(kSoundSeconds) * kSoundRate);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double second = double(i) / kSoundRate;
        if (second >= kOpeningToneSeconds && second < kLaterToneFrom) continue;
        samples[i] = int16_t(std::lround(8000 * std::sin(2 * M_PI * 440 * second)));
    }
    return samples;
}

const SoundMedia& Sound() {
    static const SoundMedia media = [] {
        const fs::path folder = TheScene().home / "sound";
        fs::create_directories(folder);
        const std::vector<int16_t> samples = ToneAndSilence();
        std::ofstream(folder / "sound.pcm", std::ios::binary)
            .write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
        bench::RunTogether({bench::Ffmpeg(
            {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=" + std::to_string(kSoundSeconds),
             "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-bf", "0", "-x264-params",
             "keyint=30:min-keyint=30:scenecut=0:repeat-headers=1", "-f", "h264", (folder / "video.h264").string()})});
        synthetic::CardRequest request;
        request.fixtureFolder = folder;
        request.videoFps = 30;
        request.pagesPerBlock = 1024;  // the whole minute in one block
        request.channels = {synthetic::ChannelMedia{true, synthetic::VideoCodec::H264, synthetic::SoundCodec::Pcm},
                            synthetic::ChannelMedia{false, synthetic::VideoCodec::H264, synthetic::SoundCodec::None}};
        synthetic::RecordingRequest recording;
        recording.seconds = kSoundSeconds;
        request.recordings.push_back(recording);
        SoundMedia made{folder / "sound.sd", folder / "sound.mkv"};
        synthetic::WriteRawBackup(request, made.card);
        bench::RunTogether({bench::Ffmpeg({"-framerate", "30", "-f", "h264", "-i", (folder / "video.h264").string(),
                                           "-f", "s16le", "-ar", std::to_string(kSoundRate), "-ac", "1", "-i",
                                           (folder / "sound.pcm").string(), "-c:v", "copy", "-c:a", "pcm_s16le",
                                           made.file.string()})});
        return made;
    }();
    return media;
}

// The benchmark's own sound server, started once.
const soundtest::SoundServer& TheSoundServer() {
    static soundtest::SoundServer server(TheScene().home / "pulse");
    static const std::string failure = [] {
        fs::create_directories(TheScene().home / "pulse");
        return server.Start();
    }();
    if (!failure.empty()) throw std::runtime_error(failure);
    return server;
}

// Seconds from `since` until the monitor first heard a loud sample.
double SecondsToSound(const soundtest::MonitorRecording& monitor, Clock::time_point since) {
    const Clock::time_point limit = since + std::chrono::seconds(kStartTimeoutSeconds);
    do {
        Clock::time_point first;
        const std::vector<int16_t> samples = monitor.Samples(first);
        const double offset = std::chrono::duration<double>(since - first).count();
        for (size_t i = size_t(std::max(0.0, offset * soundtest::kMonitorRate)); i < samples.size(); ++i) {
            if (std::abs(int(samples[i])) >= kLoud) return double(i) / soundtest::kMonitorRate - offset;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < limit);
    throw std::runtime_error("no sound within the time allowed");
}

// Waits until the monitor heard nothing loud for `seconds`.
void WaitForQuiet(const soundtest::MonitorRecording& monitor, double seconds) {
    const size_t quiet = size_t(seconds * soundtest::kMonitorRate);
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(kStartTimeoutSeconds);
    while (Clock::now() < limit) {
        Clock::time_point first;
        const std::vector<int16_t> samples = monitor.Samples(first);
        if (samples.size() >= quiet &&
            std::all_of(samples.end() - long(quiet), samples.end(), [](int16_t s) { return std::abs(int(s)) < kLoud; }))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("the sound never stopped");
}

// One side of the comparison: how it starts on the media and takes its commands.
struct SoundSide {
    std::function<std::unique_ptr<Child>(const std::vector<std::string>& environment)> start;
    std::function<void()> seek;
    std::function<void()> pause;
    std::function<void()> resume;
};

struct SoundTimes {
    double start = 0;
    double seek = 0;
    double resume = 0;
};

// Seconds from each command until its sound is heard, the side started afresh on the benchmark's sound server.
SoundTimes TimeSounds(const SoundSide& side) {
    soundtest::MonitorRecording monitor;
    if (const std::string failure = monitor.Start(TheSoundServer().Address()); !failure.empty())
        throw std::runtime_error(failure);
    SoundTimes times;
    const auto timed = [&](const std::function<void()>& command) {
        const Clock::time_point since = Clock::now();
        command();
        return SecondsToSound(monitor, since);
    };
    std::unique_ptr<Child> process;
    times.start = timed([&] { process = side.start({"PULSE_SERVER=" + TheSoundServer().Address()}); });
    WaitForQuiet(monitor, 1);  // the opening tone is over
    times.seek = timed(side.seek);
    Sleep(1);
    side.pause();
    WaitForQuiet(monitor, kQuietSeconds);
    times.resume = timed(side.resume);
    return times;
}

SoundSide PlayerSound() {
    const QPoint main = PlayerPlaces().main.topLeft();
    const QRect slider = xtest::controls::kPositionSlider.translated(main);
    return {[](const std::vector<std::string>& environment) { return StartPlayer(Sound().card, environment); },
            [=] { ClickAt({slider.left() + int(kSeekShare * slider.width()), slider.center().y()}); },
            [=] { ClickAt(main + xtest::controls::kPauseButton); }, [=] { ClickAt(main + xtest::controls::kPlayButton); }};
}

// ffplay seeks where its window is right-clicked, as a share of its width, and pauses and plays on at `p` (its
// window has the keyboard from its start).
SoundSide FfplaySound() {
    const auto press = [] { Xdotool({"key", "p"}); };
    return {[](const std::vector<std::string>& environment) {
                std::vector<std::string> settings(environment);
                settings.push_back("SDL_AUDIODRIVER=pulseaudio");
                return StartFfplay(Sound().file, kSoundFfplayPlace, {}, settings);
            },
            [=] {
                ClickAt({kSoundFfplayPlace.left() + int(kSeekShare * kSoundFfplayPlace.width()),
                         kSoundFfplayPlace.center().y()},
                        3);
            },
            press, press};
}

void FirstSound(benchmark::State& state) {
    try {
        TheSoundServer();
    } catch (const std::runtime_error& failure) {
        state.SkipWithError(failure.what());
        return;
    }
    Sound();
    PlayerPlaces();
    const SoundSide playerSide = PlayerSound();
    const SoundSide ffplaySide = FfplaySound();
    bench::LoadWatch load;
    std::vector<double> startRatios, seekRatios, resumeRatios, playerStart, ffplayStart, playerSeek, ffplaySeek,
        playerResume, ffplayResume;
    bench::Turns turns;
    for (auto _ : state) {
        load.Sample();
        SoundTimes player, tool;
        turns.Run({[&] { player = TimeSounds(playerSide); }, [&] { tool = TimeSounds(ffplaySide); }});
        load.Sample();
        startRatios.push_back(player.start / tool.start);
        seekRatios.push_back(player.seek / tool.seek);
        resumeRatios.push_back(player.resume / tool.resume);
        playerStart.push_back(player.start);
        ffplayStart.push_back(tool.start);
        playerSeek.push_back(1000 * player.seek);
        ffplaySeek.push_back(1000 * tool.seek);
        playerResume.push_back(1000 * player.resume);
        ffplayResume.push_back(1000 * tool.resume);
        state.SetIterationTime(player.start + player.seek + player.resume + tool.start + tool.seek + tool.resume);
    }
    bench::ReportRatios(state, "start_ratio", startRatios);
    bench::ReportRatios(state, "seek_ratio", seekRatios);
    bench::ReportRatios(state, "resume_ratio", resumeRatios);
    bench::ReportRatios(state, "player_start_s", playerStart);
    bench::ReportRatios(state, "ffplay_start_s", ffplayStart);
    bench::ReportRatios(state, "player_seek_ms", playerSeek);
    bench::ReportRatios(state, "ffplay_seek_ms", ffplaySeek);
    bench::ReportRatios(state, "player_resume_ms", playerResume);
    bench::ReportRatios(state, "ffplay_resume_ms", ffplayResume);
    load.Report(state);
}
BENCHMARK(FirstSound)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);

// ----- start to first picture

void StartToFirstPicture(benchmark::State& state) {
    const QRect channelOne = Inside(PlayerPlaces().channels[0]);
    const QRect ffplayWindow = Inside(kStartFfplayPlace);
    bench::LoadWatch load;
    std::vector<double> ratios;
    double player = 0, tool = 0;
    bench::Turns turns;
    for (auto _ : state) {
        load.Sample();
        // Each starts once the windows of the one before are gone from the screen.
        turns.Run({[&] {
                       Sleep(1);
                       const Clock::time_point started = Clock::now();
                       const std::unique_ptr<Child> process = StartPlayer(TheScene().demo);
                       player = SecondsToPicture(started, channelOne);
                   },
                   [&] {
                       Sleep(1);
                       const Clock::time_point started = Clock::now();
                       const std::unique_ptr<Child> process =
                           StartFfplay(TheScene().streams[0], kStartFfplayPlace,
                                       {"-an", "-loop", "0", "-framerate", std::to_string(kDemoFps)});
                       tool = SecondsToPicture(started, ffplayWindow);
                   }});
        load.Sample();
        ratios.push_back(player / tool);
        state.SetIterationTime(player + tool);
    }
    bench::ReportRatios(state, "ratio", ratios);
    state.counters["player_s"] = player;
    state.counters["ffplay_s"] = tool;
    load.Report(state);
}
BENCHMARK(StartToFirstPicture)->Iterations(7)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
