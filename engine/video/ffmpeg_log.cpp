/*
 * Filters FFmpeg's process-wide log down to errors and hands each kept message, under one mutex,
 * to the current sink or to stderr.
 */
#include "engine/video/ffmpeg_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace engine {
namespace {

std::mutex sinkMutex;
FfmpegLogSink sink;  // under sinkMutex; empty: the standard error

void HandleFfmpegMessage(void* context, int level, const char* format, va_list arguments) {
    // FFmpeg's levels grow with verbosity, so warnings (24) are dropped while errors (16) and
    // worse pass.
    if (level > AV_LOG_ERROR) return;
    char line[1024];
    int printPrefix = 1;
    av_log_format_line(context, level, format, arguments, line, sizeof line, &printPrefix);
    std::string text = line;
    if (text.empty()) return;
    if (text.back() != '\n') text += '\n';
    std::lock_guard lock(sinkMutex);
    if (sink) {
        // Called with sinkMutex held: a sink that calls SetFfmpegLogSink would deadlock.
        sink(text);
    } else {
        std::fputs(("FFmpeg: " + text).c_str(), stderr);
    }
}

}  // namespace

void RouteFfmpegLog() {
    static std::once_flag routed;
    std::call_once(routed, [] { av_log_set_callback(HandleFfmpegMessage); });
}

void SetFfmpegLogSink(FfmpegLogSink newSink) {
    std::lock_guard lock(sinkMutex);
    sink = std::move(newSink);
}

}  // namespace engine
