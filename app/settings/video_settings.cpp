/*
 * Turns the program's configuration into the frame-rate lists on offer and the initial video
 * record. The "_DfSet" values pick the lists, and the frame-rate "_DtValue" entries are then
 * positions in them, so the lists are built before the defaults are filled in. A value of -1
 * stands for a missing entry. The remaining functions turn list texts and brightness values into
 * numbers and positions.
 */
#include "app/settings/video_settings.h"

#include <algorithm>
#include <cctype>

#include "app/app_environment.h"

namespace {

constexpr const char* kPalNtsc = "25(PAL) / 30(NTSC)";

std::vector<std::string> FrontList(int choice) {
    switch (choice) {
        case 1:
            return {"15", "30"};
        case 2:
            return {"5", "10", "15", "20", "30"};
        case 3:
            return {"5", "10", "15"};
        case 4:
            return {"10", "15", kPalNtsc};
        case 5:
            return {"5", "10", "15", "20", kPalNtsc};
        case 6:
            return {"5", "10", "15", "20", "25", "30"};
        // An unknown choice, including the -1 of a missing entry, gives an empty list, for which
        // RateAt uses its fallback.
        default:
            return {};
    }
}

std::vector<std::string> RearList(int choice) {
    switch (choice) {
        case 1:
            return {"5", "10", "15"};
        case 2:
            return {"5", "10", "15", "20", "25", "30"};
        case 3:
            return {"5", "10", "15", "20", kPalNtsc};
        default:
            return {};
    }
}

// The rate of the list entry at index (clamped), or of the fallback when the list is empty.
int RateAt(const std::vector<std::string>& list, int index, const char* fallback) {
    // The empty case must leave first, since size() - 1 would wrap around. With front choice 2,
    // index 9 is clamped to 4 and gives 30.
    if (list.empty()) return LeadingNumber(fallback);
    return LeadingNumber(list[std::clamp<size_t>(index < 0 ? 0 : index, 0, list.size() - 1)]);
}

}  // namespace

const std::vector<int> kMonitorTimes = {10, 30, 60, 120, 180, 240, 300};
const std::vector<int> kMonitorSpeeds = {20, 30, 40, 50, 60, 70, 80, 90, 100};

VideoOptionTables SelectOptionTables() {
    VideoOptionTables tables;
    const int format = ReadConfigInt("Default", "VideoFormat_DfSet", -1);
    tables.formatCount = format >= 1 && format <= 4 ? 2 : 0;
    tables.frontRates = FrontList(ReadConfigInt("Default", "VideoFrameRateFront_DfSet", -1));
    tables.rearRates = RearList(ReadConfigInt("Default", "VideoFrameRateRear_DfSet", -1));
    return tables;
}

void InitVideoDefaults(VideoSettings& video) {
    const VideoOptionTables tables = SelectOptionTables();
    video = VideoSettings{};
    video.magic = kVideoSettingsMagic;
    video.frameRateFront = 30;
    video.SetRearRate(15);

    if (const int format = ReadConfigInt("Default", "VideoFormat_DtValue", -1); format != -1) {
        // With no formats the upper bound would be -1, below the lower one, which std::clamp does
        // not allow.
        video.videoFormat = tables.formatCount == 0 ? 0 : std::clamp(format, 0, tables.formatCount - 1);
    }
    if (const int quality = ReadConfigInt("Default", "VideoQualityFront_DtValue", -1); quality != -1) {
        video.videoQualityFront = std::clamp(quality, 0, 2);
    }
    if (const int front = ReadConfigInt("Default", "VideoFrameRateFront_DtValue", -1); front != -1) {
        video.frameRateFront = RateAt(tables.frontRates, front, "15");
        // The rear follows the front's rate here, so the rear's own entry has to come afterwards
        // to win.
        video.SetRearRate(video.frameRateFront);
    }
    if (const int rear = ReadConfigInt("Default", "VideoFrameRateRear_DtValue", -1); rear != -1) {
        video.SetRearRate(RateAt(tables.rearRates, rear, "5"));
    }
}

int LeadingNumber(const std::string& text) {
    int value = 0;
    for (const char c : text) {
        // Testing before multiplying keeps the result at 1000000009 at most, which fits an int.
        if (!std::isdigit(static_cast<unsigned char>(c)) || value > 100000000) break;
        value = value * 10 + (c - '0');
    }
    return value;
}

int FrameRateOfItem(const std::string& item) { return item == kPalNtsc ? 30 : LeadingNumber(item); }

int BrightnessIndex(int value) {
    for (int i = 0; i <= 8; ++i) {
        // 48 gives 3, while 50 is no multiple of 16 and ends up as 0.
        if (value == 16 * i) return i;
    }
    return 0;
}
