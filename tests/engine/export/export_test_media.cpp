/*
 * Runs ffmpeg and ffprobe through the shell to make test media and to read exported files back.
 * The encoders write a file into the caller's folder and load it with ReadAll; the checks turn
 * printed text or decoded samples into values a test can compare. Processes start in Run, and the
 * encoders throw with ffmpeg's message when its exit code is not zero. MakeVideoFrames uses the
 * bit tests at the top to cut an encoded stream into frames.
 */
#include "tests/engine/export/export_test_media.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace exporttest {
namespace {

const char* const kFfmpeg = "ffmpeg -hide_banner -loglevel error -y";

bool IsVcl(uint8_t header, bool hevc) {
    return hevc ? ((header >> 1) & 0x3F) < 32 : (header & 0x1F) >= 1 && (header & 0x1F) <= 5;
}
bool IsKeyPicture(uint8_t header, bool hevc) {
    if (hevc) {
        int type = (header >> 1) & 0x3F;
        return type >= 16 && type <= 21;
    }
    return (header & 0x1F) == 5;
}
bool IsDropped(uint8_t header, bool hevc) {
    if (hevc) return ((header >> 1) & 0x3F) == 35;  // access unit delimiter
    int type = header & 0x1F;
    return type == 6 || type == 9;  // SEI, access unit delimiter
}

// Units of an Annex-B stream (3- or 4-byte start codes), without start codes.
std::vector<std::vector<uint8_t>> SplitAnnexB(const std::vector<uint8_t>& data, size_t startCodeBytes) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + startCodeBytes <= data.size(); ++i) {
        bool code = data[i] == 0 && data[i + 1] == 0 &&
                    (startCodeBytes == 3 ? data[i + 2] == 1 : data[i + 2] == 0 && data[i + 3] == 1);
        if (code) {
            starts.push_back(i + startCodeBytes);
            i += startCodeBytes - 1;
        }
    }
    std::vector<std::vector<uint8_t>> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        // A unit ends where the next code begins, the last one at the end of the data. For 00 00
        // 00 01 67 00 00 00 01 68 the three-byte search gives starts 4 and 9, so the first unit is
        // 67 00 until the trim below leaves 67.
        size_t end = k + 1 < starts.size() ? starts[k + 1] - startCodeBytes : data.size();
        while (startCodeBytes == 3 && end > starts[k] && data[end - 1] == 0) --end;  // zero byte of a 4-byte code
        units.emplace_back(data.begin() + long(starts[k]), data.begin() + long(end));
    }
    return units;
}

}  // namespace

// Only standard output is captured, so callers that need error messages add 2>&1 to the command. A
// failing command does not throw; it shows in status alone, where -1 means the shell did not exit
// normally.
std::string Run(const std::string& command, int* status) {
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::string output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    int result = pclose(pipe);
    if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

// Not "'" + string: GCC 12's -Wrestrict misfires on it.
std::string Quoted(const std::filesystem::path& path) { return std::string("'").append(path.string()).append("'"); }

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<VideoFrame> MakeVideoFrames(const std::filesystem::path& folder, bool hevc, int frames, int fps,
                                        int framesPerKey) {
    std::filesystem::path stream = folder / (hevc ? "pattern.hevc" : "pattern.h264");
    std::ostringstream command;
    // Equal upper and lower key intervals without scene cuts put key frames at exact multiples:
    // framesPerKey 10 makes frames 0, 10 and 20 keys.
    std::string gop = std::to_string(framesPerKey);
    command << kFfmpeg << " -f lavfi -i testsrc=size=64x64:rate=" << fps << " -frames:v " << frames
            << " -pix_fmt yuv420p ";
    if (hevc)
        command << "-c:v libx265 -x265-params keyint=" << gop << ":min-keyint=" << gop
                << ":scenecut=0:bframes=0:open-gop=0:repeat-headers=1:log-level=error -f hevc ";
    else
        command << "-c:v libx264 -bf 0 -x264-params keyint=" << gop << ":min-keyint=" << gop
                << ":scenecut=0:repeat-headers=1 -f h264 ";
    command << Quoted(stream) << " 2>&1";
    int status = 0;
    std::string log = Run(command.str(), &status);
    if (status != 0) throw std::runtime_error("ffmpeg failed: " + log);

    std::vector<VideoFrame> result;
    // Collects parameter sets and other leading units until a picture unit completes the frame.
    // This relies on one slice per picture, since each slice unit closes a frame.
    VideoFrame pending;
    for (std::vector<uint8_t>& unit : SplitAnnexB(ReadAll(stream), 3)) {
        if (unit.empty() || IsDropped(unit[0], hevc)) continue;
        bool vcl = IsVcl(unit[0], hevc);
        if (vcl && IsKeyPicture(unit[0], hevc)) {
            pending.key = true;
            // The mask keeps the top bit and the lowest bit, which belongs to the layer ID, and
            // replaces the six type bits: a CRA header 0x2A becomes 0x26.
            if (hevc) unit[0] = uint8_t((unit[0] & 0x81) | (19 << 1));  // IDR_W_RADL
        }
        pending.bytes.insert(pending.bytes.end(), {0, 0, 0, 1});
        pending.bytes.insert(pending.bytes.end(), unit.begin(), unit.end());
        if (vcl) {
            result.push_back(std::move(pending));
            // The move leaves the key flag as it was, so without this reset every frame after the
            // first key frame would count as key.
            pending = {};
        }
    }
    return result;
}

std::vector<std::vector<uint8_t>> SplitUnits(const std::vector<uint8_t>& frame) { return SplitAnnexB(frame, 4); }

// The rounded value is narrowed to 16 bits, so amplitude must not exceed 32767.
std::vector<int16_t> Tone(int samples, double hertz, int sampleRate, double amplitude) {
    std::vector<int16_t> tone(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        tone[size_t(i)] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hertz * i / sampleRate)));
    return tone;
}

std::vector<uint8_t> EncodeAacTone(const std::filesystem::path& folder, int hertz, int sampleRate, int channels,
                                   double seconds) {
    const std::filesystem::path out = folder / "tone.aac";
    std::ostringstream command;
    // The quotes keep the shell from taking the bars between channel expressions as pipes.
    command << kFfmpeg << " -f lavfi -i 'aevalsrc=";
    for (int channel = 0; channel < channels; ++channel)
        command << (channel == 0 ? "" : "|") << "0.125*sin(" << hertz << "*2*PI*t)";
    command << ":s=" << sampleRate << ":d=" << seconds << "' -c:a aac -f adts " << Quoted(out) << " 2>&1";
    int status = 0;
    const std::string log = Run(command.str(), &status);
    if (status != 0) throw std::runtime_error("ffmpeg failed: " + log);
    return ReadAll(out);
}

// Low byte first on any host, as ffmpeg's s16le expects: -2 is 0xFFFE and becomes FE FF.
std::vector<uint8_t> AsBytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        bytes[2 * i] = uint8_t(uint16_t(samples[i]) & 0xFF);
        bytes[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
    }
    return bytes;
}

// format names the codec, the container and the file extension at once, so it must be a name
// ffmpeg knows for both. Each sample becomes one byte.
std::vector<uint8_t> EncodeG711(const std::filesystem::path& folder, const std::vector<int16_t>& samples,
                                const std::string& format) {
    std::filesystem::path in = folder / "g711-input.pcm", out = folder / ("g711." + format);
    WriteAll(in, AsBytes(samples));
    int status = 0;
    std::string log = Run(std::string(kFfmpeg) + " -f s16le -ar 8000 -ac 1 -i " + Quoted(in) + " -c:a pcm_" + format +
                              " -f " + format + " " + Quoted(out) + " 2>&1",
                          &status);
    if (status != 0) throw std::runtime_error("ffmpeg failed: " + log);
    return ReadAll(out);
}

std::map<std::string, std::string> ProbeStream(const std::filesystem::path& file, const std::string& stream) {
    std::string output = Run("ffprobe -v error -count_packets -select_streams " + stream +
                             " -show_entries stream -of default=noprint_wrappers=1 " + Quoted(file));
    std::map<std::string, std::string> values;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first equals sign, so a value may contain more of them. emplace keeps the
        // first value of a repeated key, and a stream that does not exist leaves the map empty.
        size_t equals = line.find('=');
        if (equals != std::string::npos) values.emplace(line.substr(0, equals), line.substr(equals + 1));
    }
    return values;
}

std::vector<std::string> PacketFlags(const std::filesystem::path& file, const std::string& stream) {
    std::string output = Run("ffprobe -v error -select_streams " + stream +
                             " -show_entries packet=flags -of csv=print_section=0 " + Quoted(file));
    std::vector<std::string> flags;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) flags.push_back(line);
    return flags;
}

bool DecodesCleanly(const std::filesystem::path& file, const std::string& inputOptions) {
    int status = 0;
    std::string messages = Run("ffmpeg -v error " + inputOptions + " -i " + Quoted(file) + " -f null - 2>&1", &status);
    // ffmpeg can exit with zero after skipping damaged data, so silence is required as well.
    return status == 0 && messages.empty();
}

int DecodedPictures(const std::filesystem::path& file) {
    return std::atoi(Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                         "-of csv=p=0 " + Quoted(file)).c_str());
}

std::vector<int16_t> DecodeAudio(const std::filesystem::path& file, int sampleRate) {
    std::filesystem::path out = file.string() + ".decoded.pcm";
    Run(std::string(kFfmpeg) + " -i " + Quoted(file) + " -map 0:a:0 -ac 1 -ar " + std::to_string(sampleRate) +
        " -f s16le " + Quoted(out));
    std::vector<uint8_t> bytes = ReadAll(out);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

// Tries each shift of decoded against reference, because audio codecs put extra samples in front.
// Returns minus infinity when not even delay 0 leaves span samples in both.
double BestSnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded, int maxDelay, int span) {
    double best = -std::numeric_limits<double>::infinity();
    for (int delay = 0; delay <= maxDelay; ++delay) {
        if (size_t(delay + span) > decoded.size() || size_t(span) > reference.size()) break;
        double signal = 0, noise = 0;
        for (int i = 0; i < span; ++i) {
            double r = reference[size_t(i)], d = decoded[size_t(i + delay)];
            signal += r * r;
            noise += (r - d) * (r - d);
        }
        // The floor of 1 keeps an exact match from dividing by zero. A signal sum of 1e9 with a
        // noise sum of 1e6 gives 10 * log10(1000), or 30 dB.
        best = std::max(best, 10 * std::log10(signal / std::max(noise, 1.0)));
    }
    return best;
}

}  // namespace exporttest
