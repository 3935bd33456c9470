// The player on a screen, as a user meets it, side by side with `ffplay` showing the same streams. Both run on one
// virtual X server that the benchmark starts (Xvfb, 1920x1080, Mesa's software OpenGL), each in a fresh process,
// one after the other in every iteration and taking turns at going first, so that both meet the same state of this
// shared machine. Counters give the ratio player / ffplay (min, median and max over the iterations) and
// load_min/load_max the machine's one-minute load average met by the iterations.
//
//   CpuAtNormalSpeed   the processor time of the player and all its processes (the web engine's too) over 30 s of
//                      the demo playing at normal speed in both channels, after it settled, against two ffplay
//                      windows of 1280x720 showing the demo's two camera streams at their 10 pictures a second
//                      (ratio, goal 1.5 or less; player_cores and ffplay_cores, and the X server's cores beside
//                      each). Then the player again beside a busy loop on every core: busy_ratio is its processor
//                      time there over its time on the quieter machine (goal 0.9 to 1.1: its drawing must follow
//                      its pictures, not the cores it finds free).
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
#include <atomic>
#include <chrono>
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
#include "ui/main/main_dlg.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSettleSeconds = 8;
constexpr int kMeasuredSeconds = 30;
constexpr int kStreamFps = 10;
constexpr int kStartTimeoutSeconds = 60;
const QSize kFfplaySize(1280, 720);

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

// A process started with its own environment additions, ended (with what it started) when the object goes.
class Child {
public:
    Child(std::vector<std::string> command, const std::vector<std::string>& environment) {
        for (const std::string& setting : environment) {
            const size_t equals = setting.find('=');
            setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
        }
        pid_ = bench::Spawn(std::move(command));
    }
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
            std::vector<std::string>{"Xvfb", made.display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
            std::vector<std::string>{});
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

std::unique_ptr<Child> StartPlayer() {
    const Scene& scene = TheScene();
    return std::make_unique<Child>(
        std::vector<std::string>{PLAYER_PATH, "-f", scene.demo.string()},
        std::vector<std::string>{"VANTOR2_HOME=" + scene.home.string(), "VANTOR2_NO_DEVICES=1",
                                 "QT_QPA_PLATFORM=xcb", "TZ=UTC0"});
}

std::vector<std::unique_ptr<Child>> StartFfplay(int windows) {
    std::vector<std::unique_ptr<Child>> players;
    for (int c = 0; c < windows; ++c) {
        players.push_back(std::make_unique<Child>(
            std::vector<std::string>{"ffplay", "-hide_banner", "-loglevel", "error", "-nostats", "-an", "-loop", "0",
                                     "-framerate", std::to_string(kStreamFps), "-x",
                                     std::to_string(kFfplaySize.width()), "-y", std::to_string(kFfplaySize.height()),
                                     "-left", std::to_string(c * 640), "-top", std::to_string(c * 360),
                                     TheScene().streams[c].string()},
            std::vector<std::string>{}));
    }
    return players;
}

void Sleep(int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

// ----- processor time at normal speed

struct Cores {
    double program = 0;
    double server = 0;
};

// The cores the processes use (with all they started) and the X server beside them over the measured time, after
// they settled.
Cores MeasureCores(const std::vector<const Child*>& processes) {
    const auto total = [&] {
        double seconds = 0;
        for (const Child* process : processes) seconds += TreeCpuSeconds(process->Pid());
        return seconds;
    };
    Sleep(kSettleSeconds);
    const double before = total();
    const double serverBefore = TreeCpuSeconds(TheScene().server->Pid());
    Sleep(kMeasuredSeconds);
    return {(total() - before) / kMeasuredSeconds,
            (TreeCpuSeconds(TheScene().server->Pid()) - serverBefore) / kMeasuredSeconds};
}

Cores PlayerCores() {
    const std::unique_ptr<Child> player = StartPlayer();
    return MeasureCores({player.get()});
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
    TheScene();
    bench::LoadWatch load;
    std::vector<double> ratios, busyRatios;
    Cores player, tool, busy;
    bench::Turns turns;
    for (auto _ : state) {
        load.Sample();
        turns.Run({[&] { player = PlayerCores(); },
                   [&] {
                       const std::vector<std::unique_ptr<Child>> ffplay = StartFfplay(2);
                       tool = MeasureCores({ffplay[0].get(), ffplay[1].get()});
                   }});
        {
            BusyCores loops;
            busy = PlayerCores();
        }
        load.Sample();
        ratios.push_back(player.program / tool.program);
        busyRatios.push_back(busy.program / player.program);
        state.SetIterationTime(3.0 * (kSettleSeconds + kMeasuredSeconds));
    }
    bench::ReportRatios(state, "ratio", ratios);
    bench::ReportRatios(state, "busy_ratio", busyRatios);
    state.counters["player_cores"] = player.program;
    state.counters["player_xserver_cores"] = player.server;
    state.counters["ffplay_cores"] = tool.program;
    state.counters["ffplay_xserver_cores"] = tool.server;
    state.counters["player_busy_cores"] = busy.program;
    load.Report(state);
}
BENCHMARK(CpuAtNormalSpeed)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

// ----- start to first picture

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

// Whether a part of the screen shows a picture: a blank window or one colour of a view has a handful of colours.
bool ShowsPicture(const QRect& area) {
    const QImage image = ScreenApp().primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 64; y += 4) {
        for (int x = 0; x < image.width() && colours.size() < 64; x += 4) colours.insert(image.pixel(x, y));
    }
    return colours.size() >= 64;
}

// Seconds from now until the area shows a picture.
double SecondsToPicture(const Clock::time_point started, const std::function<QRect()>& area) {
    while (Clock::now() - started < std::chrono::seconds(kStartTimeoutSeconds)) {
        if (const QRect where = area(); !where.isEmpty() && ShowsPicture(where))
            return std::chrono::duration<double>(Clock::now() - started).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    throw std::runtime_error("no picture within the time allowed");
}

// Where channel 1 shows on the screen: found once, from the main window's place (xdotool) and the layout of two
// channels. The window always opens centred at its skin's size, so the place holds for every start.
std::optional<QRect> FindChannelOne(pid_t player) {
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
    // Inside the channel's place, clear of its edges.
    return ChannelWindowGeometry(main.size(), 2).first.translated(main.topLeft()).adjusted(20, 20, -20, -20);
}

QRect ChannelOneOnScreen() {
    static const QRect place = [] {
        const std::unique_ptr<Child> player = StartPlayer();
        std::optional<QRect> found;
        const Clock::time_point started = Clock::now();
        while (!found && Clock::now() - started < std::chrono::seconds(kStartTimeoutSeconds)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            found = FindChannelOne(player->Pid());
        }
        if (!found) throw std::runtime_error("the player's main window never showed");
        SecondsToPicture(Clock::now(), [&] { return *found; });
        return *found;
    }();
    return place;
}

void StartToFirstPicture(benchmark::State& state) {
    ScreenApp();
    const QRect channelOne = ChannelOneOnScreen();
    const QRect ffplayWindow = QRect(QPoint(0, 0), kFfplaySize).adjusted(20, 20, -20, -20);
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
                       const std::unique_ptr<Child> process = StartPlayer();
                       player = SecondsToPicture(started, [&] { return channelOne; });
                   },
                   [&] {
                       Sleep(1);
                       const Clock::time_point started = Clock::now();
                       const std::vector<std::unique_ptr<Child>> process = StartFfplay(1);
                       tool = SecondsToPicture(started, [&] { return ffplayWindow; });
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
