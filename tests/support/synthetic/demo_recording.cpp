#include "tests/support/synthetic/demo_recording.h"

namespace synthetic {
namespace {

constexpr int64_t kDemoStart = 1'709'634'030;  // 2024-03-05 10:20:30 on the recorder's clock
constexpr int kRecordingSeconds = 60;
constexpr int kEventSecond = 32;  // into the second recording: the hard brake

// Off through town: speeding up, a right turn, a stretch that bends left, the hard brake of the event and away
// again, then a long sweep right. The speeds are km/h, the turns degrees.
RouteStart DemoDrive() {
    RouteStart drive;
    drive.speedKmh = 20;
    drive.headingDegrees = 10;
    drive.legs = {
        {12, 55, 0},   {8, 40, 90},  {25, 60, 0},   {20, 65, -60}, {27, 70, 0},   {3, 10, 0},
        {10, 45, 30},  {15, 60, 0},  {30, 80, 120}, {30, 50, 0},
    };
    drive.bumps = {6, 48, 70, 140};
    return drive;
}

}  // namespace

CardRequest DemoRequest() {
    const std::filesystem::path demoMedia = VANTOR2_DEMO_MEDIA_DIR;
    CardRequest request;
    // About 25 KB of each camera and 11 KB of sound a second: a 64 KiB page holds about one second.
    request.pagesPerBlock = 64;
    request.channels = {ChannelMedia{true, VideoCodec::H264, SoundCodec::Aac},
                        ChannelMedia{true, VideoCodec::H264, SoundCodec::MuLaw}};
    request.videoFiles = {demoMedia / "channel1.h264", demoMedia / "channel2.h264"};
    request.videoRunsOn = true;
    request.route = DemoDrive();
    request.gps = GpsSentences::CarInfo;
    request.fixtureFolder = FixtureFolder();
    for (int i = 0; i < 3; ++i) {
        RecordingRequest recording;
        recording.start = kDemoStart + int64_t(i) * kRecordingSeconds;
        recording.seconds = kRecordingSeconds;
        if (i == 1) {
            recording.events = {EventMark{kEventSecond, 1, true}};
            recording.gps = GpsSentences::Rmc;
        }
        request.recordings.push_back(recording);
    }
    return request;
}

}  // namespace synthetic
