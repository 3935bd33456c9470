// The AVI clip file of exports: one video stream carrying the recorded H.264 or HEVC frames unchanged and a
// 16-bit PCM mono stream added at the first audio write; can also open such a file for reading.
#pragma once

#include "engine/export/avi_riff.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace engine {

class CAviFile {
public:
    CAviFile() = default;
    virtual ~CAviFile();
    CAviFile(const CAviFile&) = delete;
    CAviFile& operator=(const CAviFile&) = delete;

    // A new file at path, or at its next free name when a file is there: see filePath.
    virtual bool Create(const std::filesystem::path& path, int width, int height, int framesPerSecond, bool hevc);
    virtual bool OpenRead(const std::filesystem::path& path);
    // False when the file could not be finished (its index or headers were not written).
    virtual bool Close();
    virtual bool IsOpen() const;
    // Every video frame is marked as a key frame in the index.
    virtual bool WriteVideoFrame(const void* data, int bytes);
    // The first call adds the audio stream: at audioSamplesPerSecond when set, else 8000 samples per second, or
    // 32000 for AAC recordings (0x45).
    virtual bool WriteAudioFrame(const void* data, int bytes, int audioType);
    // bytes: the room on entry, the bytes read on return.
    virtual bool ReadVideoFrame(void* buffer, int& bytes);
    virtual bool ReadAudioFrame(void* buffer, int& bytes);

protected:
    std::unique_ptr<avi::Writer> writer;  // set while a file is being written
    std::unique_ptr<avi::Reader> reader;  // set while a file is open for reading
    int videoStream = -1;
    int audioStream = -1;
    avi::MainHeader fileInfo;  // filled by OpenRead
    int videoFrameCounter = 0;
    int audioSampleCounter = 0;
    std::filesystem::path filePath;  // the file Create made last, kept after Close
    // Rate of the audio stream the first audio write adds, 0 = by the audio type; once it is added, its rate.
    // Decoded AAC comes at the rate its decoder reports, which need not be the usual one.
    uint32_t audioSamplesPerSecond = 0;
};

}  // namespace engine
