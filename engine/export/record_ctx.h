// The clip writer of one channel: during an export the reader hands it every video and audio frame of its
// channel, and it writes them into AVI clips (pictures passed through, 16-bit PCM sound) or MP4 clips (AAC
// sound), starting each file on a key frame and cutting the export into files of a set length.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_decode.h"
#include "engine/export/avi_file.h"
#include "engine/export/g7_to_aac.h"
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

// The AAC encoder of an MP4 clip's sound, with the frames of the sound record it took last. The two channels' clips
// share one when both set theirs up on the same record: they take the same records from then on, so the record is
// encoded once and both clips get the same frames (a shared encoder is left only by closing the clip).
struct ExportSoundEncoder {
    G7ToAac transcoder;
    int codec = -1;
    uint64_t firstRecord = 0;  // the sound record it was set up on
    uint64_t lastRecord = 0;   // the sound record `aac` and `result` belong to
    int result = 0;            // the transcoder's result for it
    std::vector<uint8_t> aac;
};

class CRecordCtx : public CCritSecs, public CAviFile {
public:
    static constexpr size_t kWorkBufferBytes = 0x1200000;
    // Decoded PCM for AVI clips goes here in the work buffer; the video frames of MP4 clips below it.
    static constexpr size_t kPcmOffset = 0x1000000;
    static constexpr size_t kPcmRoom = kWorkBufferBytes - kPcmOffset;
    static constexpr int kDefaultSplitSeconds = 600;

    explicit CRecordCtx(CQlpCtrl* owner);
    ~CRecordCtx() override;

    // A video frame of the channel. Frames before the first key frame are dropped.
    void WriteVideo(const ExportFrameInfo& info, const uint8_t* payload);
    // An audio frame, given while the recorder is active; true when it was written. The caller closes the clip on
    // false. record: the frame's number among the sound records handed to the clip writers (0: a number of its
    // own); partner: the other channel's writer, locked by the caller, whose encoder may be shared.
    bool WriteAudio(const ExportFrameInfo& info, const uint8_t* payload, uint64_t record = 0,
                    CRecordCtx* partner = nullptr);
    // Finishes the open clip, if any, and forgets its counters.
    void CloseClip();
    // Whether a clip could not be created, written or finished since the last call; clears it.
    bool TakeWriteFailure();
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
    bool writeFailed = false;  // see TakeWriteFailure
    int32_t audioType = 0;  // queue type code of the channel's sound
    uint64_t firstTimeUs = UINT64_MAX;  // reader: the export's first and last frame times
    uint64_t lastTimeUs = 0;
    AacDecodeState aacState;
    std::shared_ptr<ExportSoundEncoder> soundEncoder;  // set up on the first sound record of an MP4 clip

private:
    bool OpenFile(const ExportFrameInfo& info, const uint8_t* payload);
    void PrepareSplitNames(std::time_t t);
    void EndFailedFile(const ExportFrameInfo& info);
    // Closes the open clip's files; true when it was an AVI file.
    bool FinishFiles();
    // The packer's result of a write; false unless it is 0, and a failed write is remembered.
    bool Mp4Written(int result);
    bool WriteMp4Audio(const uint8_t* payload, int32_t bytes, uint64_t record, CRecordCtx* partner);
    // The encoder for a sound record: this clip's, the partner's when both start on this record, or a new one.
    ExportSoundEncoder* SoundEncoderFor(int codec, uint64_t record, CRecordCtx* partner);
    bool WriteAviAudio(const uint8_t* payload, int32_t bytes);
    void FixAviRate() const;
};

// The export half of the reader's frame pusher, for a frame of a copy run: sound goes to every channel whose sound
// is exported, video of an exported channel to its own clip writer. queueType: the frame's queue type (key frame,
// other frame or a sound type, 0 for none); modeCode: the page trailer's mode code; time: the page's time.
void PushExportFrame(CQlpCtrl& engine, const FrameHeader& header, const uint8_t* payload, int32_t length,
                     int32_t queueType, uint8_t modeCode, uint32_t time);

}  // namespace engine
