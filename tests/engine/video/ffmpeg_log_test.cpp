// FFmpeg's libraries reach the terminal only with an error.
#include "engine/video/ffmpeg_log.h"

#include <gtest/gtest.h>

#include "engine/export/g7_to_aac.h"
#include "tests/engine/export/export_test_media.h"
#include "tests/engine/video/ffmpeg_log_capture.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

TEST(FfmpegLog, KeepsErrorsAndDropsNotesAndWarnings) {
    // Built before the first av_log call because its constructor installs the handler and the
    // sink; its destructor empties the sink, so no later line reaches a capture that is gone.
    const videotest::FfmpegLogCapture capture;
    av_log(nullptr, AV_LOG_INFO, "Qavg: %.3f\n", 11.5);
    av_log(nullptr, AV_LOG_WARNING, "deprecated pixel format used\n");
    av_log(nullptr, AV_LOG_VERBOSE, "a note\n");
    av_log(nullptr, AV_LOG_ERROR, "non-existing PPS %d referenced\n", 0);
    // Passed without a line break, yet expected with one below: a kept line reaches the sink
    // terminated.
    av_log(nullptr, AV_LOG_FATAL, "out of memory");
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"non-existing PPS 0 referenced\n", "out of memory\n"}));
}

TEST(FfmpegLog, AnErrorGoesToTheStandardErrorMarkedAsFfmpegs) {
    engine::RouteFfmpegLog();
    testing::internal::CaptureStderr();
    av_log(nullptr, AV_LOG_INFO, "a note\n");
    av_log(nullptr, AV_LOG_ERROR, "an error\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "FFmpeg: an error\n");
}

// The AAC encoder reports its statistics when it closes, at the end of every MP4 export.
TEST(FfmpegLog, AnExportsSoundEncoderSaysNothing) {
    // Capturing starts before the inner block and is read after it, so whatever the encoder prints
    // while the transcoder is destroyed counts too.
    testing::internal::CaptureStderr();
    {
        engine::G7ToAac transcoder;
        ASSERT_TRUE(transcoder.Init(engine::G7ToAac::MakeSettings(engine::G7ToAac::kCodecPcm16, 1, 8000, 16)));
        const std::vector<uint8_t> tone = exporttest::AsBytes(exporttest::Tone(2 * 8000, 440, 8000, 8000));
        std::vector<uint8_t> out;
        // Takes whole 4000-byte pieces only, so no call reads past the end: 10000 bytes would give
        // pieces at 0 and 4000, leaving the last 2000 unused.
        for (size_t at = 0; at + 4000 <= tone.size(); at += 4000) {
            ASSERT_GE(transcoder.Transcode(&tone[at], 4000, out), 0);
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
