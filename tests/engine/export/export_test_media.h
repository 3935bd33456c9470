// Media for the export tests, made at test time with the ffmpeg tool, and independent checks of the files the
// writers produce (ffprobe, ffmpeg decoding).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace exporttest {

// Output of a command line built from fixed options and test-folder paths; status gets the exit code.
std::string Run(const std::string& command, int* status = nullptr);
std::string Quoted(const std::filesystem::path& path);

std::vector<uint8_t> ReadAll(const std::filesystem::path& path);
void WriteAll(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

struct VideoFrame {
    std::vector<uint8_t> bytes;  // as the recorder stores it: every unit behind 00 00 00 01
    bool key = false;
};

// Frames of a test pattern, one access unit each, parameter sets on every key frame, no B-frames and no access
// unit delimiters. H.264 frames carry no SEI; HEVC key frames keep theirs and are marked IDR_W_RADL, the picture
// type the recorder writes.
std::vector<VideoFrame> MakeVideoFrames(const std::filesystem::path& folder, bool hevc, int frames, int fps,
                                        int framesPerKey);

// The units of one frame, each without its start code.
std::vector<std::vector<uint8_t>> SplitUnits(const std::vector<uint8_t>& frame);

std::vector<int16_t> Tone(int samples, double hertz, int sampleRate, double amplitude);
// G.711 coding of samples, done by the ffmpeg tool ("mulaw" or "alaw").
std::vector<uint8_t> EncodeG711(const std::filesystem::path& folder, const std::vector<int16_t>& samples,
                                const std::string& format);
std::vector<uint8_t> AsBytes(const std::vector<int16_t>& samples);
// A tone of 1/8 of full scale in every channel, AAC-LC in ADTS frames, made with the ffmpeg tool.
std::vector<uint8_t> EncodeAacTone(const std::filesystem::path& folder, int hertz, int sampleRate, int channels,
                                   double seconds);

// ffprobe's values for one stream ("v:0", "a:0"), with the packets counted (nb_read_packets).
std::map<std::string, std::string> ProbeStream(const std::filesystem::path& file, const std::string& stream);
// ffprobe's flags ("K_", "__") of every packet of one stream.
std::vector<std::string> PacketFlags(const std::filesystem::path& file, const std::string& stream);
// True when ffmpeg decodes every stream without a message; inputOptions go before the input (e.g. a decoder).
bool DecodesCleanly(const std::filesystem::path& file, const std::string& inputOptions = "");
// Pictures ffprobe decodes from the first video stream.
int DecodedPictures(const std::filesystem::path& file);
// The first audio stream decoded by ffmpeg to mono 16-bit samples at the given rate.
std::vector<int16_t> DecodeAudio(const std::filesystem::path& file, int sampleRate);

// Signal-to-noise ratio of decoded against reference in dB, at the delay (up to maxDelay samples) that fits best,
// over `span` samples.
double BestSnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded, int maxDelay, int span);

}  // namespace exporttest
