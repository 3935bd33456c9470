#include "engine/export/mp4_packer.h"

#include <array>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <new>

#include <unistd.h>

#include "platform/core/new_file.h"

namespace engine {
namespace {

struct FileSlot {
    std::string name;
    std::FILE* file = nullptr;  // null: free
    int track = -1;
};

// Shared by every clip writer; each call holds the lock for its whole run.
struct PackerTables {
    std::mutex mutex;
    std::array<FileSlot, kMp4MaxFiles> slots;
    std::array<Mp4TrackContext, kMp4MaxTracks> tracks;
};

PackerTables& Tables() {
    static PackerTables tables;
    return tables;
}

constexpr size_t kMaxNameChars = 127;
constexpr uint32_t kAacFrameSamples = 1024;
constexpr size_t kMaxAudioConfigBytes = 104;  // keeps the ES descriptor's length within one byte

bool ParamsFit(const Mp4OpenParams& p) {
    for (const std::vector<uint8_t>* unit : {&p.sps, &p.pps, &p.vps, &p.sei})
        if (unit->size() > UINT16_MAX) return false;
    return p.timescale > 0 && p.width >= 0 && p.width <= UINT16_MAX && p.height >= 0 && p.height <= UINT16_MAX &&
           p.audioSampleRate >= 0 && p.audioSampleRate <= UINT16_MAX &&
           p.aacConfig.size() <= kMaxAudioConfigBytes;
}

int CreateTrack(PackerTables& t, const Mp4OpenParams& params) {
    for (int i = 0; i < kMp4MaxTracks; ++i) {
        Mp4TrackContext& track = t.tracks[size_t(i)];
        if (track.inUse) continue;
        track = Mp4TrackContext{};
        track.inUse = true;
        track.index = i;
        track.params = params;
        track.creationTime = params.creationTime ? params.creationTime : std::time(nullptr);
        track.modificationTime = params.modificationTime;
        track.hevc = !params.vps.empty();
        return i;
    }
    return kMp4TracksFull;
}

FileSlot* SlotOf(PackerTables& t, std::FILE* file) {
    if (!file) return nullptr;
    for (FileSlot& slot : t.slots)
        if (slot.file == file) return &slot;
    return nullptr;
}

// The slot's track, or a negative result.
int TrackOf(PackerTables& t, std::FILE* file, Mp4TrackContext*& track) {
    FileSlot* slot = SlotOf(t, file);
    if (!slot) return kMp4UnknownFile;
    if (slot->track < 0 || slot->track >= kMp4MaxTracks) return kMp4BadTrackIndex;
    track = &t.tracks[size_t(slot->track)];
    return track->inUse ? 0 : kMp4FreeTrack;
}

// Flushed, so that a write that succeeded is on the disk: a full disk fails the write it cannot take.
bool WriteAt(std::FILE* file, uint64_t offset, const void* data, size_t bytes) {
    return fseeko(file, off_t(offset), SEEK_SET) == 0 && std::fwrite(data, 1, bytes, file) == bytes &&
           std::fflush(file) == 0;
}

bool WriteFileStart(std::FILE* file, const Mp4TrackContext& track) {
    std::vector<uint8_t> start = BuildMp4FileStart(track.mdatSize);
    return WriteAt(file, 0, start.data(), start.size());
}

// Appends bytes to mdat and keeps the mdat size in the file current, so a clip cut short still reads.
int AppendMedia(std::FILE* file, Mp4TrackContext& track, Mp4SampleTable& table, const uint8_t* data, size_t bytes,
                uint32_t duration) {
    uint64_t offset = track.mdatPosition + track.mdatSize;
    if (!WriteAt(file, offset, data, bytes)) return kMp4WriteFailed;
    table.Add(uint32_t(bytes), offset, duration);
    track.mdatSize += bytes;
    return WriteFileStart(file, track) ? 0 : kMp4WriteFailed;
}

void StoreLength(uint8_t* at, size_t length) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(length >> (24 - 8 * i));
}

bool IsStartCode(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1; }

bool IsParameterSet(uint8_t header, bool hevc) {
    return hevc ? header == 0x40 || header == 0x42 || header == 0x44 || header == 0x4E
                : header == 0x67 || header == 0x68;
}

// Parameter sets (and an HEVC SEI) are units of their own; the picture runs to the end of the frame. Other start
// codes stay inside the unit before them.
void ConvertKeyFrame(uint8_t* data, size_t length, bool hevc) {
    const uint8_t picture = hevc ? 0x26 : 0x65;
    size_t unit = SIZE_MAX;
    for (size_t i = 0; i + 4 < length; ++i) {
        if (!IsStartCode(data + i)) continue;
        uint8_t header = data[i + 4];
        bool isPicture = header == picture;
        if (!isPicture && !IsParameterSet(header, hevc)) continue;
        if (unit != SIZE_MAX) StoreLength(data + unit, i - unit - 4);
        if (isPicture) {
            StoreLength(data + i, length - i - 4);
            return;
        }
        unit = i;
        i += 3;
    }
    if (unit != SIZE_MAX) StoreLength(data + unit, length - unit - 4);
}

// One ADTS frame at data: its header and total length, or false when the bytes do not hold a whole frame.
bool AdtsFrameAt(const uint8_t* data, size_t available, size_t& headerBytes, size_t& frameBytes) {
    if (available < 7 || data[0] != 0xFF || (data[1] & 0xF0) != 0xF0) return false;
    headerBytes = (data[1] & 1) ? 7 : 9;  // with a CRC the header is 9 bytes
    frameBytes = size_t(data[3] & 3) << 11 | size_t(data[4]) << 3 | size_t(data[5]) >> 5;
    return frameBytes > headerBytes && frameBytes <= available;
}

// The track describes the sound it holds: the first ADTS frame gives the rate, channels and object type, which
// AAC recordings need when they were not made at the 8000 Hz mono the clip writer announces.
void DescribeAudioFrom(const uint8_t* header, Mp4OpenParams& params) {
    static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                 22050, 16000, 12000, 11025, 8000,  7350};
    int objectType = (header[2] >> 6) + 1;
    int rateIndex = (header[2] >> 2) & 0xF;
    int channels = (header[2] & 1) << 2 | header[3] >> 6;
    if (rateIndex >= int(std::size(kRates)) || kRates[rateIndex] > UINT16_MAX || channels == 0) return;
    params.audioSampleRate = kRates[rateIndex];
    params.aacConfig = {uint8_t(objectType << 3 | rateIndex >> 1), uint8_t((rateIndex & 1) << 7 | channels << 3)};
}

}  // namespace

std::FILE* Mp4PackerOpen(const std::string& path, const Mp4OpenParams& params, std::filesystem::path* createdPath) {
    PackerTables& t = Tables();
    std::lock_guard lock(t.mutex);
    FileSlot* slot = nullptr;
    for (FileSlot& candidate : t.slots)
        if (!slot && !candidate.file) slot = &candidate;
    if (!slot || !ParamsFit(params)) return nullptr;
    int track = CreateTrack(t, params);
    if (track < 0) return nullptr;
    // An export never replaces a file: one that is there leaves the clip the next free name.
    std::filesystem::path created;
    std::FILE* file = platform::CreateNewFileStream(path, "wb", created);
    if (!file || !WriteFileStart(file, t.tracks[size_t(track)])) {
        if (file) {
            std::fclose(file);
            std::error_code error;
            std::filesystem::remove(created, error);
        }
        t.tracks[size_t(track)] = Mp4TrackContext{};
        return nullptr;
    }
    if (createdPath) *createdPath = created;
    slot->file = file;
    slot->name = created.string().substr(0, kMaxNameChars);
    slot->track = track;
    std::printf("PACK_MP4 (%s): %s opened\n", kMp4PackerVersion, slot->name.c_str());
    return file;
}

int Mp4PackerWriteVideo(std::FILE* file, uint8_t* data, int length, uint32_t duration, bool keyFrame) {
    PackerTables& t = Tables();
    std::lock_guard lock(t.mutex);
    Mp4TrackContext* track = nullptr;
    if (int result = TrackOf(t, file, track); result < 0) return result;
    if (!data || length <= 4) return kMp4BadSample;
    if (keyFrame)
        ConvertKeyFrame(data, size_t(length), track->hevc);
    else
        StoreLength(data, size_t(length) - 4);
    int result = AppendMedia(file, *track, track->video, data, size_t(length), duration);
    if (result == 0 && keyFrame) track->video.syncSamples.push_back(track->video.sampleCount);
    return result;
}

int Mp4PackerWriteAudio(std::FILE* file, const uint8_t* data, int length) {
    PackerTables& t = Tables();
    std::lock_guard lock(t.mutex);
    Mp4TrackContext* track = nullptr;
    if (int result = TrackOf(t, file, track); result < 0) return result;
    if (!data || length < 0) return kMp4BadSample;
    size_t at = 0, headerBytes = 0, frameBytes = 0;
    while (AdtsFrameAt(data + at, size_t(length) - at, headerBytes, frameBytes)) {
        if (track->audio.sampleCount == 0 && track->params.audioSampleRate > 0)
            DescribeAudioFrom(data + at, track->params);
        int result = AppendMedia(file, *track, track->audio, data + at + headerBytes, frameBytes - headerBytes,
                                 kAacFrameSamples);
        if (result < 0) return result;
        at += frameBytes;
    }
    return 0;
}

bool Mp4PackerClose(std::FILE* file) {
    PackerTables& t = Tables();
    std::lock_guard lock(t.mutex);
    FileSlot* slot = SlotOf(t, file);
    if (!slot) return false;
    bool ok = false;
    if (slot->track >= 0 && slot->track < kMp4MaxTracks && t.tracks[size_t(slot->track)].inUse) {
        Mp4TrackContext& track = t.tracks[size_t(slot->track)];
        ok = WriteFileStart(file, track);
        uint64_t moovAt = track.mdatPosition + track.mdatSize;
        try {
            std::vector<uint8_t> moov = BuildMp4Moov(track, std::time(nullptr));
            ok = WriteAt(file, moovAt, moov.data(), moov.size()) && ok;
            ok = std::fflush(file) == 0 && ftruncate(fileno(file), off_t(moovAt + moov.size())) == 0 && ok;
        } catch (const std::bad_alloc&) {
            std::printf("PACK_MP4: memory allocation not successful !!!\n");
            ok = false;
        }
        std::printf("PACK_MP4: %s closed, duration %d seconds\n", slot->name.c_str(),
                    int(track.video.totalDuration / uint64_t(track.params.timescale)));
        track = Mp4TrackContext{};
    }
    ok = std::fclose(file) == 0 && ok;
    *slot = FileSlot{};
    return ok;
}

}  // namespace engine
