#include "tests/support/synthetic/demo_recording.h"

namespace synthetic {
namespace {

constexpr int64_t kDemoStart = 1'709'634'030;  // 2024-03-05 10:20:30 on the recorder's clock
constexpr int kRecordingSeconds = 60;

}  // namespace

CardRequest DemoRequest(const std::filesystem::path& fixtureFolder) {
    CardRequest request;
    request.pagesPerBlock = 32;
    request.channels = {ChannelMedia{true, VideoCodec::H264, SoundCodec::Aac},
                        ChannelMedia{true, VideoCodec::Hevc, SoundCodec::None}};
    request.gps = GpsSentences::CarInfo;
    request.fixtureFolder = fixtureFolder;
    for (int i = 0; i < 3; ++i) {
        RecordingRequest recording;
        recording.start = kDemoStart + int64_t(i) * kRecordingSeconds;
        recording.seconds = kRecordingSeconds;
        if (i == 1) recording.events = {EventMark{20, 1, true}};
        request.recordings.push_back(recording);
    }
    return request;
}

}  // namespace synthetic
