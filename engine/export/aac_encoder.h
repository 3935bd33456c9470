// AAC encoding for MP4 exports, in the shape of the FAAC calls the transcoder was written against (open, current
// configuration, set configuration, encode one frame, close), built on FFmpeg's own AAC encoder. Output frames
// carry ADTS headers when asked to.
#pragma once

#include <cstdint>
#include <memory>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace engine::aac {

inline constexpr unsigned kMpeg4 = 0;
inline constexpr unsigned kMpeg2 = 1;
inline constexpr unsigned kObjectTypeLow = 2;
inline constexpr unsigned kOutputRaw = 0;
inline constexpr unsigned kOutputAdts = 1;
inline constexpr unsigned kInput16Bit = 1;
inline constexpr int kAdtsHeaderBytes = 7;

struct EncoderConfiguration {
    unsigned mpegVersion = kMpeg4;
    unsigned aacObjectType = kObjectTypeLow;
    unsigned useTns = 0;
    unsigned long bitRate = 64000;  // per channel; clamped to what one AAC frame can hold
    unsigned outputFormat = kOutputAdts;
    unsigned inputFormat = kInput16Bit;
};

class Encoder {
public:
    // Null when the sample rate or channel count cannot be encoded. inputSamples: the 16-bit samples (all
    // channels) that make one frame; maxOutputBytes: the most one Encode call writes.
    static std::unique_ptr<Encoder> Open(unsigned long sampleRate, unsigned channels, unsigned long& inputSamples,
                                         unsigned long& maxOutputBytes);
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    EncoderConfiguration& CurrentConfiguration() { return configuration_; }
    // True when the encoder accepts the configuration (16-bit input, LC, raw or ADTS output).
    bool SetConfiguration(const EncoderConfiguration& configuration);
    // Encodes one frame of interleaved samples. Returns the bytes written to out (0 while the encoder is still
    // filling its delay), or -1 on an error or when out has less than maxOutputBytes of room.
    int Encode(const int16_t* samples, unsigned sampleCount, uint8_t* out, unsigned outRoom);

private:
    Encoder(unsigned long sampleRate, unsigned channels, int sampleRateIndex);
    void WriteAdtsHeader(uint8_t* out, int frameBytes) const;

    EncoderConfiguration configuration_;
    unsigned long sampleRate_;
    unsigned channels_;
    int sampleRateIndex_;
    AVCodecContext* context_ = nullptr;  // opened by SetConfiguration
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
};

// Frame size of the AAC frames the encoder makes, per channel.
inline constexpr unsigned kSamplesPerFrame = 1024;
// The most bytes of one channel's frame (6144 bits), as the AAC format bounds it.
inline constexpr unsigned kMaxFrameBytesPerChannel = 6144 / 8;

}  // namespace engine::aac
