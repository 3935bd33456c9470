// The boxes of an MP4 clip: the file start (ftyp and the mdat header) and the moov box with the sample tables
// of the video track and the optional AAC track. All values are big-endian.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

namespace engine {

struct Mp4OpenParams {
    int timescale = 90000;
    int width = 0;
    int height = 0;
    // Parameter sets without start codes; VPS and SEI for HEVC only (a VPS makes the track HEVC).
    std::vector<uint8_t> sps;
    std::vector<uint8_t> pps;
    std::vector<uint8_t> vps;
    std::vector<uint8_t> sei;
    int audioSampleRate = 8000;  // 0: no audio track
    std::vector<uint8_t> aacConfig{0x15, 0x88};  // AAC LC, 8000 Hz, mono
    std::time_t creationTime = 0;      // 0: now
    std::time_t modificationTime = 0;  // 0: the time the moov is built
};

struct Mp4TimeToSample {
    uint32_t count;
    uint32_t delta;
};

// Sample tables of one kind of media; every sample is a chunk of its own.
struct Mp4SampleTable {
    uint32_t sampleCount = 0;
    uint64_t totalDuration = 0;
    uint32_t lastDelta = 0;
    std::vector<Mp4TimeToSample> timeToSample;
    std::vector<uint32_t> sizes;
    std::vector<uint64_t> chunkOffsets;
    std::vector<uint32_t> syncSamples;  // video only

    void Add(uint32_t size, uint64_t offset, uint32_t duration);
};

struct Mp4TrackContext {
    bool inUse = false;
    int index = 0;
    Mp4OpenParams params;
    std::time_t creationTime = 0;
    std::time_t modificationTime = 0;
    bool hevc = false;
    uint64_t mdatPosition = 28;
    uint64_t mdatSize = 8;  // including the 8-byte header
    Mp4SampleTable video;
    Mp4SampleTable audio;
};

inline constexpr uint64_t kMp4MdatPosition = 28;
inline constexpr size_t kMp4FileStartBytes = 36;

// The first 36 bytes of the file for an mdat of the given size. Up to 4 GiB: a 28-byte ftyp and an 8-byte mdat
// header. Beyond: a 20-byte ftyp and a 16-byte mdat header with a 64-bit size, so the media stays where it is.
std::vector<uint8_t> BuildMp4FileStart(uint64_t mdatSize);

// The moov box; chunk offsets beyond 4 GiB are written as 'co64'. Throws std::bad_alloc.
std::vector<uint8_t> BuildMp4Moov(const Mp4TrackContext& track, std::time_t now);

}  // namespace engine
