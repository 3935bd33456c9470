// The video part of the settings record (the image of "video.vcf") and the option lists the settings pages
// offer, both chosen by Config.ini section "Default".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr uint32_t kVideoSettingsMagic = 0x115533AB;

struct VideoSettings {
    uint32_t magic = 0;
    int32_t videoFormat = 0;
    int32_t reserved1[3] = {0, 0, 0};
    int32_t frameRateFront = 0;
    int32_t videoFrameRateRear = 0;
    int32_t rearCopies[2] = {0, 0};  // the recorder keeps the rear rate three times
    int32_t videoQualityFront = 0;
    int32_t reserved2[4] = {0, 0, 0, 0};

    void SetRearRate(int rate) { videoFrameRateRear = rearCopies[0] = rearCopies[1] = rate; }
};

struct VideoOptionTables {
    int formatCount = 0;  // entries of the video-format list (its texts belong to the settings page)
    std::vector<std::string> frontRates;
    std::vector<std::string> rearRates;
};

// The lists chosen by "VideoFormat_DfSet", "VideoFrameRateFront_DfSet" and "VideoFrameRateRear_DfSet".
VideoOptionTables SelectOptionTables();

// Magic, format 0, front 30, rear 15, quality 0, then the "..._DtValue" overrides of section "Default".
void InitVideoDefaults(VideoSettings& video);

// The leading decimal number of a list text ("25(PAL) / 30(NTSC)" gives 25), 0 when there is none.
int LeadingNumber(const std::string& text);

// A frame-rate list item as the pages store it: its leading number, except that "25(PAL) / 30(NTSC)" is 30.
int FrameRateOfItem(const std::string& item);

// The position of value in the brightness list "0", "16", ... "128"; 0 when absent.
int BrightnessIndex(int value);

// The monitoring option lists: times in seconds, speeds in the unit of the settings pages.
extern const std::vector<int> kMonitorTimes;
extern const std::vector<int> kMonitorSpeeds;
