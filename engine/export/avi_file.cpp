/*
 * Writes or reads one AVI file with a video stream and a mono 16-bit PCM sound stream. Create and
 * OpenRead each refuse while a file is open, so Close must come between two files. When writing,
 * the video stream is added by Create but the sound stream only with the first sound. The two
 * counters tally what was written, and when reading they are the position of the next frame or
 * sample.
 */
#include "engine/export/avi_file.h"

#include "platform/core/threads.h"

namespace engine {
namespace {

constexpr int kAacAudioType = 0x45;
constexpr uint32_t kPcmSampleBytes = 2;

// Appends the lowest byte first, so 40 in 4 bytes becomes 28 00 00 00 in hex. bytes must not
// exceed 4, the width of the value.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// The fields add up to the 40 bytes that the first one states.
std::vector<uint8_t> BitmapInfoHeader(int width, int height, bool hevc) {
    std::vector<uint8_t> format;
    PutLe(format, 40, 4);
    PutLe(format, uint32_t(width), 4);
    PutLe(format, uint32_t(height), 4);
    PutLe(format, 1, 2);   // planes
    PutLe(format, 24, 2);  // bits per pixel
    // 'HEVC' is the tag players know HEVC in AVI by.
    PutLe(format, hevc ? avi::FourCC("HEVC") : avi::FourCC("X264"), 4);
    // Size of an uncompressed 24-bit picture, whose rows are padded to a multiple of 4 bytes: a
    // width of 101 needs 303 bytes and takes 304.
    PutLe(format, uint32_t(((3 * width + 3) & ~3) * height), 4);
    for (int i = 0; i < 4; ++i) PutLe(format, 0, 4);  // resolutions and colour counts
    return format;
}

std::vector<uint8_t> PcmWaveFormat(uint32_t samplesPerSecond) {
    std::vector<uint8_t> format;
    PutLe(format, 1, 2);  // PCM
    PutLe(format, 1, 2);  // mono
    PutLe(format, samplesPerSecond, 4);
    PutLe(format, samplesPerSecond * kPcmSampleBytes, 4);
    PutLe(format, kPcmSampleBytes, 2);
    PutLe(format, 16, 2);
    PutLe(format, 0, 2);  // no extra bytes
    return format;
}

}  // namespace

// The result of Close is lost here; a caller who must know whether the file was finished has to
// call Close itself.
CAviFile::~CAviFile() { Close(); }

bool CAviFile::Create(const std::filesystem::path& path, int width, int height, int framesPerSecond, bool hevc) {
    if (IsOpen()) return false;
    writer = std::make_unique<avi::Writer>();
    if (!writer->Create(path)) {
        writer.reset();
        return false;
    }
    filePath = writer->path();
    avi::StreamHeader video;
    video.type = avi::FourCC("vids");
    video.handler = hevc ? avi::FourCC("HEVC") : avi::FourCC("AVC1");
    video.scale = 1000;
    // Frames per second are rate divided by scale, so 25 is stored as 25000 / 1000.
    video.rate = uint32_t(framesPerSecond) * 1000;
    video.quality = -1;
    // Elements 2 and 3 are the right and bottom edges of the stream's rectangle.
    video.frame[2] = int16_t(width);
    video.frame[3] = int16_t(height);
    videoStream = writer->AddStream(video, BitmapInfoHeader(width, height, hevc));
    videoFrameCounter = audioSampleCounter = 0;
    if (videoStream >= 0) return true;
    // Without its video stream the new file is of no use, so it is discarded rather than closed.
    writer->Discard();
    writer.reset();
    return false;
}

bool CAviFile::OpenRead(const std::filesystem::path& path) {
    if (IsOpen()) return false;
    reader = std::make_unique<avi::Reader>();
    videoFrameCounter = audioSampleCounter = 0;
    if (!reader->Open(path)) {
        reader.reset();
        return false;
    }
    fileInfo = reader->mainHeader();
    videoStream = reader->FindStream(avi::FourCC("vids"));
    audioStream = reader->FindStream(avi::FourCC("auds"));
    return videoStream >= 0;
}

bool CAviFile::Close() {
    bool finished = true;
    // An open file costs the caller at least 100 ms. A repeated Close, or the destructor after
    // one, skips the wait and returns true.
    if (IsOpen()) {
        platform::SleepMs(100);
        if (writer) finished = writer->Close();
    }
    writer.reset();
    reader.reset();
    videoStream = audioStream = -1;
    videoFrameCounter = audioSampleCounter = 0;
    // The sound rate holds for one file only; the next one starts again from the defaults.
    audioSamplesPerSecond = 0;
    return finished;
}

bool CAviFile::IsOpen() const { return writer || reader; }

bool CAviFile::WriteVideoFrame(const void* data, int bytes) {
    // Zero bytes are allowed, even with null data; the empty chunk still counts as a frame.
    if (!writer || videoStream < 0 || bytes < 0 || (!data && bytes > 0)) return false;
    if (!writer->WriteChunk(videoStream, data, uint32_t(bytes), true)) return false;
    ++videoFrameCounter;
    return true;
}

bool CAviFile::WriteAudioFrame(const void* data, int bytes, int audioType) {
    if (!writer || bytes < 0 || (!data && bytes > 0)) return false;
    if (audioStream < 0) {
        // A rate already set wins over the defaults of 32000 for kAacAudioType and 8000 for other
        // types.
        uint32_t samplesPerSecond = audioSamplesPerSecond ? audioSamplesPerSecond
                                    : audioType == kAacAudioType ? 32000
                                                                 : 8000;
        avi::StreamHeader audio;
        audio.type = avi::FourCC("auds");
        audio.scale = kPcmSampleBytes;
        audio.rate = samplesPerSecond * kPcmSampleBytes;
        audio.sampleSize = kPcmSampleBytes;
        audioStream = writer->AddStream(audio, PcmWaveFormat(samplesPerSecond));
        if (audioStream < 0) return false;
        audioSamplesPerSecond = samplesPerSecond;
    }
    // An odd last byte is dropped: 5 bytes make 2 samples and 4 bytes are written. With 0 or 1
    // byte nothing is written, though the stream has been added by now.
    int samples = bytes / int(kPcmSampleBytes);
    if (samples == 0) return true;
    if (!writer->WriteChunk(audioStream, data, uint32_t(samples) * kPcmSampleBytes, true)) return false;
    audioSampleCounter += samples;
    return true;
}

bool CAviFile::ReadVideoFrame(void* buffer, int& bytes) {
    if (!reader || videoStream < 0 || bytes < 0 || !buffer) return false;
    // bytes carries the buffer size in and the frame size out. Working on a copy leaves it
    // unchanged on failure, and the counter then still points at the same frame.
    uint32_t room = uint32_t(bytes);
    if (!reader->ReadChunk(videoStream, uint32_t(videoFrameCounter), buffer, room)) return false;
    bytes = int(room);
    ++videoFrameCounter;
    return true;
}

bool CAviFile::ReadAudioFrame(void* buffer, int& bytes) {
    if (!reader || audioStream < 0 || bytes < 0 || !buffer) return false;
    // Rounded down to whole samples so that the counter can describe the position exactly: room
    // for 1001 bytes asks for 1000.
    uint32_t wanted = uint32_t(bytes) / kPcmSampleBytes * kPcmSampleBytes;
    uint32_t read = reader->ReadBytes(audioStream, uint64_t(audioSampleCounter) * kPcmSampleBytes, buffer, wanted);
    // Nothing read although something was wanted is a failure; a buffer too small for one sample
    // succeeds with 0 bytes.
    if (read == 0 && wanted > 0) return false;
    bytes = int(read);
    // Advances by what was read, not by what was wanted, so a short read keeps the position right.
    audioSampleCounter += int(read / kPcmSampleBytes);
    return true;
}

}  // namespace engine
