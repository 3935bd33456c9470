// Keeps the lines the program's FFmpeg log handler keeps (a decoder fed frames of another codec, or a P frame
// without its key frame, complains) while it lives.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/video/ffmpeg_log.h"

namespace videotest {

class FfmpegLogCapture {
public:
    FfmpegLogCapture() {
        engine::RouteFfmpegLog();
        engine::SetFfmpegLogSink([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~FfmpegLogCapture() { engine::SetFfmpegLogSink({}); }
    FfmpegLogCapture(const FfmpegLogCapture&) = delete;
    FfmpegLogCapture& operator=(const FfmpegLogCapture&) = delete;

    std::vector<std::string> Messages() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;  // under mutex_
};

}  // namespace videotest
