// Pictures that tell their number, and the counting of those that reach the screen: a stream whose every picture
// writes its number in bands, and a watch that grabs the same narrow strip of the screen many times a second and
// reads the number each window shows, so that the pictures shown, skipped and held can be counted. The tests and the
// benchmarks judge the player and ffplay by it the same way.
#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QString>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/synthetic/synthetic_card.h"

namespace numbered {

using Clock = std::chrono::steady_clock;

// A picture's number, modulo 2^kBits, is written top to bottom in kBits bands of white (1) or black (0).
constexpr int kBits = 8;
constexpr int kNumbers = 1 << kBits;
// A picture shown this long was held over at least one of its successors' turns (at 30 pictures a second).
constexpr double kHeldSeconds = 0.050;
constexpr int kMakeMs = 60'000;

// The numbered stream, `seconds` long: 640x360 H.264 at `fps` pictures a second with a key frame each second and no
// B frames, as the recorder writes its streams.
inline std::filesystem::path WriteNumberedStream(const std::filesystem::path& folder, int fps, int seconds) {
    const std::filesystem::path stream = folder / "numbered.h264";
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("color=c=black:s=640x360:r=%1:d=%2,format=yuv420p,"
                                 "geq=lum='if(mod(trunc(N/pow(2,trunc(Y*%3/H))),2),235,16)':cb=128:cr=128")
                      .arg(fps)
                      .arg(seconds)
                      .arg(kBits),
                  "-c:v", "libx264", "-preset", "ultrafast", "-bf", "0", "-x264-params",
                  QStringLiteral("keyint=%1:min-keyint=%1:scenecut=0:repeat-headers=1").arg(fps), "-f", "h264",
                  QString::fromStdString(stream.string())});
    if (!ffmpeg.waitForFinished(kMakeMs) || ffmpeg.exitCode() != 0)
        throw std::runtime_error("ffmpeg: " + ffmpeg.readAllStandardError().toStdString());
    return stream;
}

// A raw backup of one recording of 60 s whose two channels both show the numbered stream, with the recorder's sound
// in the first.
inline std::filesystem::path WriteNumberedCard(const std::filesystem::path& folder, const std::filesystem::path& stream,
                                               int fps) {
    synthetic::CardRequest request;
    request.videoFps = fps;
    request.videoFiles = {stream, stream};
    request.pagesPerBlock = 64;
    synthetic::RecordingRequest recording;
    recording.seconds = 60;
    request.recordings.push_back(recording);
    const std::filesystem::path card = folder / "numbered.sd";
    synthetic::WriteRawBackup(request, card);
    return card;
}

// One grab of a window: when, and the number its picture told (none while it showed no clear number).
struct Look {
    double time;
    std::optional<int> number;
};

// The number a picture shown over `area` of the grabbed column tells: one sample in the middle of each band, each
// clearly black or white.
inline std::optional<int> NumberShown(const QImage& column, int columnTop, const QRect& area) {
    int number = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        const int y = area.top() + (2 * bit + 1) * area.height() / (2 * kBits) - columnTop;
        const int grey = qGray(column.pixel(0, y));
        if (grey > 64 && grey < 192) return std::nullopt;
        if (grey >= 192) number |= 1 << bit;
    }
    return number;
}

struct Figures {
    double picturesPerSecond = 0;
    double heldShare = 0;  // of the pictures shown, those held longer than kHeldSeconds
    double longestHeld = 0;
    int skipped = 0;  // pictures that never showed between two that did
};

// From the looks at one window: each change of the number shown starts a picture, which lasts until the next.
inline Figures Judge(const std::vector<Look>& looks) {
    std::vector<Look> starts;
    for (const Look& look : looks) {
        if (look.number && (starts.empty() || *look.number != *starts.back().number)) starts.push_back(look);
    }
    Figures figures;
    if (starts.size() < 3) return figures;
    int held = 0;
    for (size_t i = 1; i < starts.size(); ++i) {
        const double shown = starts[i].time - starts[i - 1].time;
        held += shown > kHeldSeconds ? 1 : 0;
        figures.longestHeld = std::max(figures.longestHeld, shown);
        figures.skipped += (*starts[i].number - *starts[i - 1].number - 1 + kNumbers) % kNumbers;
    }
    const size_t pictures = starts.size() - 1;
    figures.picturesPerSecond = double(pictures) / (starts.back().time - starts.front().time);
    figures.heldShare = double(held) / double(pictures);
    return figures;
}

// Grabs a column one pixel wide through the middle of the areas (one above the other), as often as it can for
// `seconds`, and reads the number each area shows; each grab is timed at its middle, in seconds from `origin`.
inline std::vector<std::vector<Look>> Watch(const std::vector<QRect>& areas, double seconds, Clock::time_point origin) {
    const auto now = [&] { return std::chrono::duration<double>(Clock::now() - origin).count(); };
    QRect column;
    for (const QRect& area : areas) column |= QRect(area.center().x(), area.top(), 1, area.height());
    QScreen* screen = QGuiApplication::primaryScreen();
    std::vector<std::vector<Look>> looks(areas.size());
    const double until = now() + seconds;
    while (now() < until) {
        const double before = now();
        const QImage grabbed = screen->grabWindow(0, column.x(), column.y(), column.width(), column.height()).toImage();
        const double time = (before + now()) / 2;
        for (size_t i = 0; i < areas.size(); ++i) looks[i].push_back({time, NumberShown(grabbed, column.top(), areas[i])});
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return looks;
}

// Waits (up to `timeoutSeconds`) until every area shows pictures that change, lets the program settle, then judges
// every area over `measuredSeconds`; none when the pictures never changed. A window not yet there shows what is
// under it, which tells no number that changes.
inline std::optional<std::vector<Figures>> Measure(const std::vector<QRect>& areas, double settleSeconds,
                                                   double measuredSeconds, double timeoutSeconds) {
    const Clock::time_point origin = Clock::now();
    const auto playing = [&] {
        const std::vector<std::vector<Look>> looks = Watch(areas, 0.5, origin);
        return std::all_of(looks.begin(), looks.end(),
                           [](const std::vector<Look>& area) { return Judge(area).picturesPerSecond > 0; });
    };
    while (!playing()) {
        if (Clock::now() - origin > std::chrono::duration<double>(timeoutSeconds)) return std::nullopt;
    }
    Watch(areas, settleSeconds, origin);
    std::vector<Figures> figures;
    for (const std::vector<Look>& looks : Watch(areas, measuredSeconds, origin)) figures.push_back(Judge(looks));
    return figures;
}

}  // namespace numbered
