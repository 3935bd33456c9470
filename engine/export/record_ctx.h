// The clip writer of one channel: during an export the reader hands it every video and audio frame of its
// channel, and it writes them into AVI clips (pictures passed through, 16-bit PCM sound) or MP4 clips (AAC
// sound), starting each file on a key frame and cutting the export into files of a set length.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/audio_decode.h"
#include "engine/export/avi_file.h"
#include "engine/export/g7_to_aac.h"
#include "engine/audio/sound_resampler.h"
#include "engine/frames/frame_header.h"
#include "engine/thread/crit_secs.h"

namespace engine {

class CQlpCtrl;

inline constexpr uint32_t kExportFrameMarker = 0xA5010000;
inline constexpr uint32_t kExportFlagVideo = 0x4000;
inline constexpr uint32_t kExportFlagNotKey = 0x2000;
// Frames per second when the recorder wrote none.
inline constexpr int kExportDefaultFps = 30;

// What the reader passes with each frame it hands to a clip writer; little-endian words.
struct ExportFrameInfo {
    uint32_t marker = kExportFrameMarker;
    uint32_t lengthWord = 0;  // payload bytes x 256
    uint32_t flags = 0;       // video: 0x4000, 0x2000 for a non-key frame, frames per second in bits 2-7; audio: 0
    uint32_t time = 0;        // seconds since 1970

    static ExportFrameInfo Video(int32_t payloadBytes, bool keyFrame, int framesPerSecond, uint32_t time);
    static ExportFrameInfo Audio(int32_t payloadBytes, uint32_t time);

    int32_t PayloadBytes() const { return int32_t(lengthWord >> 8); }
    bool IsKeyFrame() const { return (flags & kExportFlagVideo) != 0 && (flags & kExportFlagNotKey) == 0; }
    // Bits 2-7 of the flags; a frame without a rate counts as kExportDefaultFps.
    int FramesPerSecond() const;
};
static_assert(sizeof(ExportFrameInfo) == 16);

// A sound frame of the recording as the reader hands it to a clip writer.
struct ExportSoundFrame {
    ExportFrameInfo info;
    const uint8_t* payload = nullptr;
    int32_t type = 0;            // its queue type
    uint64_t microseconds = 0;   // its recording time
};

// Which channel's sound a clip carries. Each carries its own; a recorder with one microphone stores the sound on
// one channel only, and then the other channel's clip carries that too.
enum class ExportSoundSource { Undecided, Own, OtherChannel };

class CRecordCtx : public CCritSecs, public CAviFile {
public:
    static constexpr size_t kWorkBufferBytes = 0x1200000;
    // Decoded PCM for AVI clips goes here in the work buffer; the video frames of MP4 clips below it.
    static constexpr size_t kPcmOffset = 0x1000000;
    static constexpr size_t kPcmRoom = kWorkBufferBytes - kPcmOffset;
    static constexpr int kDefaultSplitSeconds = 600;

    explicit CRecordCtx(CQlpCtrl* owner);
    ~CRecordCtx() override;

    // A video frame of the channel, with its recorded time (0 when it has none). Frames before the first key frame
    // are dropped.
    void WriteVideo(const ExportFrameInfo& info, const uint8_t* payload, uint64_t microseconds = 0);
    // A sound frame of the recording: own is true for one of this writer's channel, false for one of the other
    // channel. The other channel's sound is held back until the writer knows whether its own channel has sound (see
    // ExportSoundSource).
    void TakeSound(const ExportSoundFrame& frame, bool own);
    // An audio frame, given while the recorder is active; true when it was written. The caller closes the clip on
    // false.
    bool WriteAudio(const ExportFrameInfo& info, const uint8_t* payload);
    // Finishes the open clip, if any, and forgets its counters.
    void CloseClip();
    // Whether a clip could not be created, written or finished since the last call; clears it.
    bool TakeWriteFailure();
    // Whether a write failed during this export: the writer then writes nothing more until the next export.
    bool Stopped() const { return stopped.load(); }
    // Readies the writer for a new export: no failure, no sound source chosen.
    void BeginExport();
    bool Active() const { return active; }

    // Width and height of a key frame's picture, 0 and 0 when it does not decode; false only when no decoder can
    // be set up.
    bool ProbeFrameSize(const uint8_t* keyFrame, int32_t bytes, int& width, int& height) const;
    bool OpenClip(const ExportFrameInfo& info, int width, int height, const uint8_t* keyFrame);
    bool OpenMp4(const std::string& path, int width, int height, bool hevc, const uint8_t* keyFrame, int32_t bytes);
    bool PutVideoSample(const ExportFrameInfo& info, const uint8_t* payload);
    // Ends the file at the split point: the next key frame closes it and opens the next.
    void SplitClip(const ExportFrameInfo& info);

    // 1 or 2: the recorder's place in the engine's recorders.
    int ChannelNumber() const;

    CQlpCtrl* const owner;
    // Export set-up, before the reader starts: the folder of the files after a split and the length of a file.
    std::string exportFolder;
    int32_t splitSeconds = kDefaultSplitSeconds;
    // Reader, while no file is open: the recorder's resolution code of the channel (0 to 12), for key frames whose
    // picture size cannot be measured.
    int32_t resolutionIndex = 0;

    // All below under `lock`.
    bool restartPending = false;  // the next key frame closes the file and opens the next
    int32_t splitCount = 0;
    int32_t gopCounter = 1;  // frames since the last key frame
    int32_t gopLength = 1;
    bool mp4Mode = false;
    bool transcoderReady = false;
    std::FILE* mp4File = nullptr;  // the packer's open clip
    std::string splitPrefix;
    std::string splitBase;
    std::time_t fileStartTime = 0;
    std::string baseName;  // the open file's name without extension
    int32_t frameCount = 0;  // frames counted for the AVI rate
    std::time_t firstTime = 0;
    std::time_t lastTime = 0;
    std::unique_ptr<uint8_t[]> workBuffer;
    bool active = false;
    bool writeFailed = false;      // see TakeWriteFailure
    bool clipWriteFailed = false;  // a write into an open clip failed: the export of the channel ends
    int32_t audioType = 0;  // queue type code of the sound being written
    uint64_t firstTimeUs = UINT64_MAX;  // reader: the export's first and last frame times
    uint64_t lastTimeUs = 0;
    AacDecodeState aacState;
    // Converts decoded sound of another rate to the rate of the AVI clip's sound stream, once that is added.
    std::unique_ptr<SoundResampler> soundConverter;
    G7ToAac transcoder;  // set up on the first sound frame of an MP4 clip (transcoderReady)
    std::vector<uint8_t> aac;
    ExportSoundSource soundSource = ExportSoundSource::Undecided;
    // Sound of the other channel taken while the source is undecided, with copies of their payloads.
    std::vector<std::pair<ExportSoundFrame, std::vector<uint8_t>>> heldSound;
    std::filesystem::path clipPath;  // the open clip's file
    int32_t picturesWritten = 0;     // pictures of the open clip that reached the disk
    uint64_t firstPictureUs = UINT64_MAX;  // recorded times of the open clip's first and last picture
    uint64_t lastPictureUs = 0;

private:
    std::atomic<bool> stopped{false};  // written under `lock`, read by the reader between pages

    void WriteSound(const ExportSoundFrame& frame);
    // Writes the held sound into the open clip and forgets it.
    void ReleaseHeldSound();
    // After a failed write: ends the export of this channel and removes a file that holds no whole picture.
    void StopAfterFailure();
    bool OpenFile(const ExportFrameInfo& info, const uint8_t* payload);
    void PrepareSplitNames(std::time_t t);
    void EndRefusedFile(const ExportFrameInfo& info);
    // Closes the open clip's files; true when it was an AVI file.
    bool FinishFiles();
    // The packer's result of a write; false unless it is 0, and a failed write is remembered.
    bool Mp4Written(int result);
    // The same for the AVI file's writes: a frame the file refuses for its size is no failed write.
    bool AviWritten(bool written);
    bool WriteMp4Audio(const uint8_t* payload, int32_t bytes);
    bool WriteAviAudio(const uint8_t* payload, int32_t bytes);
    // Decoded sound at rate into the AVI clip, whose stream takes the rate of the first sound written: sound of
    // another rate is converted to it.
    bool WriteAviPcm(const uint8_t* pcm, int bytes, uint32_t rate);
    bool WriteAviSamples(const std::vector<int16_t>& samples);
    void FixAviRate() const;
};

// The export half of the reader's frame pusher, for a frame of a copy run: sound goes to the clip writers of the
// channels whose sound is exported, its own channel's and the other's (see ExportSoundSource); video of an exported
// channel to its own clip writer. queueType: the frame's queue type (key frame,
// other frame or a sound type, 0 for none); modeCode: the page trailer's mode code; time: the page's time.
void PushExportFrame(CQlpCtrl& engine, const FrameHeader& header, const uint8_t* payload, int32_t length,
                     int32_t queueType, uint8_t modeCode, uint32_t time);

}  // namespace engine
