/*
 * Serializes the MP4 structures around the media data: the file start with 'ftyp' and the 'mdat'
 * header, and the 'moov' box that describes the samples. While recording, Mp4SampleTable::Add
 * collects size, offset and duration per sample; BuildMp4Moov later turns these tables into one
 * video track and, with an audio sample rate set, one audio track. The box functions append to a
 * shared BigEndian buffer in file order, nesting by calling each other between Begin and End.
 * Nothing here touches a file; the callers get byte vectors.
 */
#include "engine/export/mp4_boxes.h"

#include <algorithm>
#include <cstring>

namespace engine {
namespace {

constexpr uint32_t kSecondsFrom1904To1970 = 2082844800u;
// Three letters of 5 bits, each counted from 'a' = 1: "und" is 21, 14, 4, and 21 << 10 | 14 << 5 |
// 4 = 0x55C4.
constexpr uint16_t kLanguageUndetermined = 0x55C4;
// Entries are 16.16 fixed point, except the last column, which is 2.30; so 1.0 appears as
// 0x00010000 and, in the corner, as 0x40000000.
constexpr uint32_t kUnityMatrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};

// Buffer for nested boxes. Begin leaves the size as 0 and returns the start of the box, which the
// matching End needs to fill it in.
class BigEndian {
public:
    void U8(uint32_t v) { data_.push_back(uint8_t(v)); }
    void U16(uint32_t v) { Bytes(v, 2); }
    void U24(uint32_t v) { Bytes(v, 3); }
    void U32(uint32_t v) { Bytes(v, 4); }
    void U64(uint64_t v) {
        U32(uint32_t(v >> 32));
        U32(uint32_t(v));
    }
    void Zeros(size_t count) { data_.insert(data_.end(), count, 0); }
    void Raw(const std::vector<uint8_t>& bytes) { data_.insert(data_.end(), bytes.begin(), bytes.end()); }
    // Byte by byte: GCC 12 misjudges a range insert behind the growing buffer for an overflow.
    void Text(const char* text) {
        for (; *text != '\0'; ++text) data_.push_back(uint8_t(*text));
    }
    size_t Begin(const char* type) {
        size_t start = data_.size();
        U32(0);
        Text(type);
        return start;
    }
    // A full box carries a version byte and 24 bits of flags ahead of its content.
    size_t BeginFull(const char* type, uint8_t version, uint32_t flags) {
        size_t start = Begin(type);
        U8(version);
        U24(flags);
        return start;
    }
    void End(size_t start) {
        // Counts from the size field itself, as box sizes include their header: the 'url ' box
        // without content gets 4 + 4 + 4 = 12.
        uint32_t size = uint32_t(data_.size() - start);
        for (int i = 0; i < 4; ++i) data_[start + size_t(i)] = uint8_t(size >> (24 - 8 * i));
    }
    std::vector<uint8_t>& data() { return data_; }

private:
    void Bytes(uint32_t v, int count) {
        for (int i = count - 1; i >= 0; --i) data_.push_back(uint8_t(v >> (8 * i)));
    }
    std::vector<uint8_t> data_;
};

struct Times {
    uint32_t creation;
    uint32_t modification;
};

void Matrix(BigEndian& out) {
    for (uint32_t v : kUnityMatrix) out.U32(v);
}

void MovieHeader(BigEndian& out, const Mp4TrackContext& track, Times times) {
    size_t box = out.BeginFull("mvhd", 0, 0);
    out.U32(times.creation);
    out.U32(times.modification);
    out.U32(uint32_t(track.params.timescale));
    // The length of the movie is that of the video track, in units of the movie timescale.
    out.U32(uint32_t(track.video.totalDuration));
    out.U32(0x00010000);  // rate
    out.U16(0x0100);      // volume
    out.Zeros(10);
    Matrix(out);
    out.Zeros(24);
    out.U32(track.params.audioSampleRate ? 3 : 2);  // next track ID
    out.End(box);
}

// duration is in movie timescale units here, whereas 'mdhd' takes the timescale of the track
// itself. Flag 1 marks the track as enabled.
void TrackHeader(BigEndian& out, Times times, uint32_t trackId, uint32_t duration, int width, int height) {
    size_t box = out.BeginFull("tkhd", 0, 1);
    out.U32(times.creation);
    out.U32(times.modification);
    out.U32(trackId);
    out.U32(0);
    out.U32(duration);
    out.Zeros(8);
    out.U16(0);  // layer
    out.U16(0);  // alternate group
    out.U16(0x0100);
    out.U16(0);
    Matrix(out);
    // 16.16 fixed point: a width of 1920 becomes 0x07800000.
    out.U32(uint32_t(width) << 16);
    out.U32(uint32_t(height) << 16);
    out.End(box);
}

void MediaHeaderAndHandler(BigEndian& out, Times times, uint32_t timescale, uint32_t duration, const char* handler) {
    size_t mdhd = out.BeginFull("mdhd", 0, 0);
    out.U32(times.creation);
    out.U32(times.modification);
    out.U32(timescale);
    out.U32(duration);
    out.U16(kLanguageUndetermined);
    out.U16(0);
    out.End(mdhd);
    size_t hdlr = out.BeginFull("hdlr", 0, 0);
    out.U32(0);
    out.Text(handler);
    out.Zeros(12);
    out.U8(0);  // empty name
    out.End(hdlr);
}

void DataInformation(BigEndian& out) {
    size_t dinf = out.Begin("dinf");
    size_t dref = out.BeginFull("dref", 0, 0);
    out.U32(1);
    size_t url = out.BeginFull("url ", 0, 1);  // media in this file
    out.End(url);
    out.End(dref);
    out.End(dinf);
}

// Writes the tables by which a player finds sample n: its time, its chunk, its size and the offset
// of the chunk.
void SampleTables(BigEndian& out, const Mp4SampleTable& table, bool withSyncSamples) {
    size_t stts = out.BeginFull("stts", 0, 0);
    out.U32(uint32_t(table.timeToSample.size()));
    for (const Mp4TimeToSample& entry : table.timeToSample) {
        out.U32(entry.count);
        out.U32(entry.delta);
    }
    out.End(stts);

    size_t stsc = out.BeginFull("stsc", 0, 0);
    out.U32(table.sampleCount ? 1 : 0);
    // This single entry applies to all chunks: each holds one sample. It therefore depends on Add
    // storing one offset per sample.
    if (table.sampleCount) {
        out.U32(1);  // first chunk
        out.U32(1);  // samples per chunk
        out.U32(1);  // sample description
    }
    out.End(stsc);

    size_t stsz = out.BeginFull("stsz", 0, 0);
    // A common size of 0 says that the samples differ and a size for each follows.
    out.U32(0);
    out.U32(uint32_t(table.sizes.size()));
    for (uint32_t size : table.sizes) out.U32(size);
    out.End(stsz);

    // One offset beyond 32 bits switches the whole table to 64-bit entries, since a track has
    // either 'stco' or 'co64'.
    bool wide = std::any_of(table.chunkOffsets.begin(), table.chunkOffsets.end(),
                            [](uint64_t offset) { return offset > UINT32_MAX; });
    size_t offsets = out.BeginFull(wide ? "co64" : "stco", 0, 0);
    out.U32(uint32_t(table.chunkOffsets.size()));
    for (uint64_t offset : table.chunkOffsets) {
        if (wide)
            out.U64(offset);
        else
            out.U32(uint32_t(offset));
    }
    out.End(offsets);

    // Sample numbers in 'stss' count from 1. A track without this box, as the audio track here,
    // has only sync samples by definition.
    if (withSyncSamples) {
        size_t stss = out.BeginFull("stss", 0, 0);
        out.U32(uint32_t(table.syncSamples.size()));
        for (uint32_t number : table.syncSamples) out.U32(number);
        out.End(stss);
    }
}

// Expects SPS and PPS without start codes: sps[0] is then the NAL header and bytes 1 to 3 are the
// profile fields copied below. Missing bytes become 0. The lengths are 16-bit, so neither set may
// exceed 65535 bytes.
void AvcConfiguration(BigEndian& out, const Mp4OpenParams& p) {
    size_t box = out.Begin("avcC");
    out.U8(1);
    for (size_t i = 1; i <= 3; ++i) out.U8(i < p.sps.size() ? p.sps[i] : 0);  // profile, compatibility, level
    // Six reserved one-bits and the length size minus one, 3. The frames in 'mdat' must carry
    // matching 4-byte lengths in place of start codes.
    out.U8(0xFF);  // 4-byte lengths
    out.U8(0xE1);  // one SPS
    out.U16(uint32_t(p.sps.size()));
    out.Raw(p.sps);
    out.U8(1);
    out.U16(uint32_t(p.pps.size()));
    out.Raw(p.pps);
    out.End(box);
}

void HevcConfiguration(BigEndian& out, const Mp4OpenParams& p) {
    size_t box = out.Begin("hvcC");
    out.U8(1);
    out.U8(0);  // profile space, tier, profile
    out.U32(0x80000000);
    out.Zeros(6);  // constraint flags
    out.U8(0);     // level
    out.U16(0xF000);
    out.U8(0xFC);
    out.U8(0xFD);
    out.U8(0xF8);
    out.U8(0xF8);
    out.U16(0);  // average frame rate
    // Bits 00 001 1 11: no constant frame rate stated, one temporal layer, temporal nesting,
    // 4-byte NAL lengths.
    out.U8(0x0F);
    struct Array {
        uint8_t type;
        const std::vector<uint8_t>* unit;
    };
    // The numbers are the HEVC NAL unit types. VPS, SPS and PPS are written even when empty, the
    // SEI only when there is one. The top bit of the type byte stays clear, which under 'hev1'
    // allows further parameter sets within the stream.
    Array arrays[] = {{32, &p.vps}, {33, &p.sps}, {34, &p.pps}, {39, &p.sei}};
    size_t count = p.sei.empty() ? 3 : 4;
    out.U8(uint32_t(count));
    for (size_t i = 0; i < count; ++i) {
        out.U8(arrays[i].type);
        out.U16(1);
        out.U16(uint32_t(arrays[i].unit->size()));
        out.Raw(*arrays[i].unit);
    }
    out.End(box);
}

void VideoSampleDescription(BigEndian& out, const Mp4TrackContext& track) {
    const Mp4OpenParams& p = track.params;
    size_t stsd = out.BeginFull("stsd", 0, 0);
    out.U32(1);
    size_t entry = out.Begin(track.hevc ? "hev1" : "avc1");
    out.Zeros(6);
    out.U16(1);  // data reference index
    out.Zeros(16);
    out.U16(uint32_t(p.width));
    out.U16(uint32_t(p.height));
    // Horizontal and vertical resolution, 72 dpi in 16.16 fixed point.
    out.U32(0x00480000);
    out.U32(0x00480000);
    out.U32(0);
    out.U16(1);  // frames per sample
    // A fixed 32-byte field: one length byte, here 14, then the name, then zeros. For HEVC it
    // stays all zero.
    std::vector<uint8_t> compressor(32, 0);
    if (!track.hevc) {
        static const char kName[] = "JVT/AVC Coding";
        compressor[0] = uint8_t(sizeof kName - 1);
        std::memcpy(&compressor[1], kName, sizeof kName - 1);
    }
    out.Raw(compressor);
    out.U16(0x0018);
    out.U16(0);
    if (track.hevc)
        HevcConfiguration(out, p);
    else
        AvcConfiguration(out, p);
    out.End(entry);
    out.End(stsd);
}

void AudioSampleDescription(BigEndian& out, const Mp4OpenParams& p) {
    const uint32_t asc = uint32_t(p.aacConfig.size());
    size_t stsd = out.BeginFull("stsd", 0, 0);
    out.U32(1);
    size_t entry = out.Begin("mp4a");
    out.Zeros(6);
    out.U16(1);
    out.Zeros(8);
    out.U16(2);   // as the player has always written it; readers take the channels from the configuration
    out.U16(16);  // sample size
    out.U32(0);
    // 16.16 fixed point, so only rates up to 65535 fit; 8000 becomes 0x1F400000.
    out.U32(uint32_t(p.audioSampleRate) << 16);
    size_t esds = out.BeginFull("esds", 0, 0);
    out.U8(3);  // ES descriptor
    // Each descriptor is a tag, a length and a body, so the lengths must be known in advance. With
    // a 2-byte AAC configuration the decoder part is 13 + 2 + 2 = 17 and the whole 25. Lengths are
    // written as one byte, which holds 7 bits: the configuration may have at most 104 bytes.
    out.U8(3 + 2 + 13 + 2 + asc + 2 + 1);
    out.U16(0);
    out.U8(0);
    out.U8(4);  // decoder configuration
    out.U8(13 + 2 + asc);
    out.U8(0x40);  // AAC
    out.U8(0x15);  // audio stream
    out.U24(1536);
    // Maximum and average bit rate are both put at 8 bits per sample, 64000 for 8000 Hz.
    out.U32(uint32_t(p.audioSampleRate) * 8);
    out.U32(uint32_t(p.audioSampleRate) * 8);
    out.U8(5);  // the AAC configuration bytes
    out.U8(asc);
    out.Raw(p.aacConfig);
    out.U8(6);  // SL configuration
    out.U8(1);
    out.U8(2);
    out.End(esds);
    out.End(entry);
    out.End(stsd);
}

void VideoTrack(BigEndian& out, const Mp4TrackContext& track, Times times) {
    const uint32_t duration = uint32_t(track.video.totalDuration);
    size_t trak = out.Begin("trak");
    TrackHeader(out, times, 1, duration, track.params.width, track.params.height);
    size_t mdia = out.Begin("mdia");
    MediaHeaderAndHandler(out, times, uint32_t(track.params.timescale), duration, "vide");
    size_t minf = out.Begin("minf");
    size_t vmhd = out.BeginFull("vmhd", 0, 1);
    out.Zeros(8);
    out.End(vmhd);
    DataInformation(out);
    size_t stbl = out.Begin("stbl");
    VideoSampleDescription(out, track);
    SampleTables(out, track.video, true);
    out.End(stbl);
    out.End(minf);
    out.End(mdia);
    out.End(trak);
}

void AudioTrack(BigEndian& out, const Mp4TrackContext& track, Times times) {
    const Mp4OpenParams& p = track.params;
    // Converts samples to movie units: 16000 samples at 8000 Hz with a timescale of 90000 give
    // 180000. Multiplying first, in 64 bits, keeps the precision. The rate cannot be 0 here, as
    // BuildMp4Moov adds this track only for rates above 0.
    uint64_t movieDuration = uint64_t(p.timescale) * track.audio.totalDuration / uint64_t(p.audioSampleRate);
    size_t trak = out.Begin("trak");
    TrackHeader(out, times, 2, uint32_t(movieDuration), 0, 0);
    size_t mdia = out.Begin("mdia");
    MediaHeaderAndHandler(out, times, uint32_t(p.audioSampleRate), uint32_t(track.audio.totalDuration), "soun");
    size_t minf = out.Begin("minf");
    size_t smhd = out.BeginFull("smhd", 0, 0);
    out.U32(0);  // balance, reserved
    out.End(smhd);
    DataInformation(out);
    size_t stbl = out.Begin("stbl");
    AudioSampleDescription(out, p);
    SampleTables(out, track.audio, false);
    out.End(stbl);
    out.End(minf);
    out.End(mdia);
    out.End(trak);
}

}  // namespace

// Durations are run-length coded: 40, 40, 40, 80 become the entries (3, 40) and (1, 80). Samples
// must be added in playing order. Sync samples are not recorded here.
void Mp4SampleTable::Add(uint32_t size, uint64_t offset, uint32_t duration) {
    sampleCount += 1;
    totalDuration += duration;
    if (timeToSample.empty() || timeToSample.back().delta != duration) timeToSample.push_back({0, duration});
    timeToSample.back().count += 1;
    lastDelta = duration;
    sizes.push_back(size);
    chunkOffsets.push_back(offset);
}

// mdatSize includes the 8-byte short header. Both forms come to 36 bytes, 28 + 8 or 20 + 16,
// because the wide one leaves out two brands. The start can thus be written again once the final
// size is known, without moving the media data behind it.
std::vector<uint8_t> BuildMp4FileStart(uint64_t mdatSize) {
    BigEndian out;
    bool wide = mdatSize > UINT32_MAX;
    size_t ftyp = out.Begin("ftyp");
    out.Text("isom");
    out.U32(512);
    out.Text("isom");
    if (!wide) {
        out.Text("iso2");
        out.Text("mp41");
    }
    out.End(ftyp);
    if (wide) {
        // Size 1 announces that the real size follows the type as a 64-bit value.
        out.U32(1);
        out.Text("mdat");
        out.U64(mdatSize + 8);  // the header is 8 bytes longer, the box starts 8 bytes earlier
    } else {
        out.U32(uint32_t(mdatSize));
        out.Text("mdat");
    }
    return out.data();
}

std::vector<uint8_t> BuildMp4Moov(const Mp4TrackContext& track, std::time_t now) {
    // Box times count from 1904, so Unix time 0 is stored as 2082844800. Only the modification
    // time falls back to now when it is 0.
    Times times{uint32_t(track.creationTime) + kSecondsFrom1904To1970,
                uint32_t(track.modificationTime ? track.modificationTime : now) + kSecondsFrom1904To1970};
    BigEndian out;
    size_t moov = out.Begin("moov");
    MovieHeader(out, track, times);
    VideoTrack(out, track, times);
    if (track.params.audioSampleRate > 0) AudioTrack(out, track, times);
    out.End(moov);
    return out.data();
}

}  // namespace engine
