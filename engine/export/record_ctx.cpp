#include "engine/export/record_ctx.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "engine/card/byte_order.h"
#include "engine/control/qlp_ctrl.h"
#include "engine/export/avi_riff.h"
#include "engine/export/mp4_packer.h"
#include "engine/frames/frame_packet.h"
#include "engine/video/ffmpeg_log.h"
#include "platform/core/threads.h"

namespace engine {
namespace {

constexpr uint32_t kOpenSettleMs = 10;
// Key frames this small carry no picture worth counting toward the frame rate.
constexpr int32_t kCountedKeyFrameBytes = 128;
constexpr int32_t kParameterSetSearchBytes = 128;
constexpr int kMp4Timescale = 90000;
constexpr int kSoundRate = 8000;
// How long a channel's writer waits for sound of its own channel before it takes the other channel's: the recorder
// interleaves both channels' sound within a page, about a second. A stream without frame times is judged by the
// frames held.
constexpr uint64_t kOwnSoundWaitUs = 2'000'000;
constexpr size_t kMostHeldSoundFrames = 64;

struct FrameSize {
    int width;
    int height;
};
// By the recorder's resolution code.
constexpr FrameSize kResolutions[] = {{176, 144},   {352, 240},  {320, 240},   {640, 480},  {960, 480},
                                      {960, 576},   {1280, 720}, {1920, 1080}, {2560, 1440}, {2560, 1920},
                                      {960, 360},   {2560, 1944}, {960, 1080}};

// Resolution code of the recorder's mode codes 0 to 19; a higher mode code counts as 9.
constexpr int32_t kModeResolution[] = {7, 5, 4, 3, 6, 2, 1, 0, 6, 7, 8, 7, 7, 8, 7, 9, 9, 11, 12, 1};
constexpr uint8_t kFallbackModeCode = 9;

bool IsStartCode(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1; }

// The unit whose start code lies in the first 128 bytes of the frame and whose first byte is `header`, from
// `from` on; it runs to the next start code or the end of the frame. `end` receives where it ends.
std::vector<uint8_t> FindUnit(const uint8_t* frame, int32_t bytes, uint8_t header, int32_t from, int32_t& end) {
    const int32_t searchEnd = std::min(bytes, kParameterSetSearchBytes);
    for (int32_t i = from; i + 4 < bytes && i + 4 <= searchEnd; ++i) {
        if (!IsStartCode(frame + i) || frame[i + 4] != header) continue;
        int32_t next = i + 4;
        while (next + 4 <= bytes && !IsStartCode(frame + next)) ++next;
        end = next + 4 <= bytes ? next : bytes;
        return {frame + i + 4, frame + end};
    }
    end = from;
    return {};
}

std::vector<uint8_t> FindUnit(const uint8_t* frame, int32_t bytes, uint8_t header) {
    int32_t end = 0;
    return FindUnit(frame, bytes, header, 0, end);
}

// Transcoder codec of a sound type; -1 for a type the transcoder cannot take.
int TranscoderCodec(int32_t audioType) {
    switch (audioType) {
        case kPacketMuLaw: return G7ToAac::kCodecMuLaw;
        case kPacketALaw: return G7ToAac::kCodecALaw;
        case kPacketPcm: return G7ToAac::kCodecPcm16;
        default: return -1;
    }
}

std::string LocalTimeText(std::time_t t) {
    std::tm parts{};
    char text[32] = "";
    if (localtime_r(&t, &parts)) std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &parts);
    return text;
}

void PatchLe32(std::FILE* file, long offset, uint32_t value) {
    uint8_t bytes[4];
    StoreLe32(bytes, value);
    if (std::fseek(file, offset, SEEK_SET) == 0) std::fwrite(bytes, 1, sizeof bytes, file);
}

}  // namespace

ExportFrameInfo ExportFrameInfo::Video(int32_t payloadBytes, bool keyFrame, int framesPerSecond, uint32_t time) {
    const uint32_t kind = keyFrame ? 0x3000 : 0x3800;
    return {kExportFrameMarker, uint32_t(payloadBytes) << 8, (kind | (uint32_t(framesPerSecond) & 0x3F)) << 2, time};
}

ExportFrameInfo ExportFrameInfo::Audio(int32_t payloadBytes, uint32_t time) {
    return {kExportFrameMarker, uint32_t(payloadBytes) << 8, 0, time};
}

int ExportFrameInfo::FramesPerSecond() const {
    const int fps = int(flags >> 2 & 0x3F);
    return fps ? fps : kExportDefaultFps;
}

CRecordCtx::CRecordCtx(CQlpCtrl* owner) : owner(owner) {}

// The engine's own fields may already be gone: only the files are finished here.
CRecordCtx::~CRecordCtx() {
    std::lock_guard guard(lock);
    FinishFiles();
    workBuffer.reset();
}

int CRecordCtx::ChannelNumber() const { return owner && owner->recorders[1].get() == this ? 2 : 1; }

void CRecordCtx::WriteVideo(const ExportFrameInfo& info, const uint8_t* payload, uint64_t microseconds) {
    std::lock_guard guard(lock);
    const int32_t bytes = info.PayloadBytes();
    if (!payload || bytes <= 0 || stopped.load()) return;
    const bool key = info.IsKeyFrame();
    if (key && restartPending) {
        CloseClip();
        restartPending = false;
        active = true;
        if (!OpenFile(info, payload)) return;  // still active: the next key frame retries the open
    } else if (!active) {
        if (!key) return;
        active = true;
    }
    // A file starts only on a key frame, also when the open at the last one failed.
    if (!mp4File && !CAviFile::IsOpen() && (!key || !OpenFile(info, payload))) return;

    if (!PutVideoSample(info, payload)) {
        if (clipWriteFailed)
            StopAfterFailure();
        else
            EndRefusedFile(info);
        return;
    }
    ++picturesWritten;
    if (microseconds != 0) {
        firstPictureUs = std::min(firstPictureUs, microseconds);
        lastPictureUs = microseconds;
    }
    if (!key || bytes > kCountedKeyFrameBytes) ++frameCount;
    if (!restartPending && splitSeconds > 0 && std::time_t(info.time) == fileStartTime + splitSeconds) SplitClip(info);
}

bool CRecordCtx::OpenFile(const ExportFrameInfo& info, const uint8_t* payload) {
    int width = 0, height = 0;
    if (!ProbeFrameSize(payload, info.PayloadBytes(), width, height) || !OpenClip(info, width, height, payload))
        return false;
    platform::SleepMs(kOpenSettleMs);
    return true;
}

// A file that refused a frame (one it cannot hold, not a failed write) is left as it is; the next key frame starts a
// new one, named like the files after a split so that it does not replace this one.
void CRecordCtx::EndRefusedFile(const ExportFrameInfo& info) {
    active = false;
    restartPending = true;
    owner->recordingOpen.store(0);
    owner->recordingPath.clear();
    PrepareSplitNames(std::time_t(info.time));
}

// A disk that failed a write (full, or gone) would fail the next file too, leaving a stub at every key frame.
void CRecordCtx::StopAfterFailure() {
    stopped.store(true);
    restartPending = false;
    const std::filesystem::path written = clipPath;
    const bool noPicture = picturesWritten == 0;
    heldSound.clear();
    CloseClip();
    owner->recordingOpen.store(0);
    std::error_code error;
    if (noPicture && !written.empty()) std::filesystem::remove(written, error);
}

void CRecordCtx::BeginExport() {
    std::lock_guard guard(lock);
    stopped.store(false);
    writeFailed = clipWriteFailed = false;
    soundSource = ExportSoundSource::Undecided;
    heldSound.clear();
}

bool CRecordCtx::ProbeFrameSize(const uint8_t* keyFrame, int32_t bytes, int& width, int& height) const {
    width = height = 0;
    const bool hevc = !owner->source.geometry.legacyPages && owner->channelIsHevc[size_t(ChannelNumber() - 1)] != 0;
    RouteFfmpegLog();
    const AVCodec* codec = avcodec_find_decoder(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    if (!codec) return false;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVFrame* picture = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool ready = context && picture && packet;
    if (ready) {
        context->thread_count = 1;  // the picture comes out of the first call
        ready = avcodec_open2(context, codec, nullptr) == 0;
    }
    if (ready && keyFrame && bytes > 0) {
        // The decoder reads a little past the end of its input.
        std::vector<uint8_t> input(keyFrame, keyFrame + bytes);
        input.resize(size_t(bytes) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = input.data();
        packet->size = bytes;
        if (avcodec_send_packet(context, packet) == 0 && avcodec_send_packet(context, nullptr) == 0 &&
            avcodec_receive_frame(context, picture) == 0) {
            width = picture->width;
            height = picture->height;
        } else if (context->width > 0 && context->height > 0) {
            width = context->width;
            height = context->height;
        }
    }
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&context);
    return ready;
}

bool CRecordCtx::OpenClip(const ExportFrameInfo& info, int width, int height, const uint8_t* keyFrame) {
    std::lock_guard guard(lock);
    if (!workBuffer) {
        workBuffer.reset(new (std::nothrow) uint8_t[kWorkBufferBytes]);
        if (!workBuffer) return false;
    }
    const int channel = ChannelNumber();
    mp4Mode = owner->exportMp4 != 0;
    // Only the export's first files take the chosen name; a channel that starts later is named by its time.
    if (owner->recordingPath.empty() && splitBase.empty()) PrepareSplitNames(std::time_t(info.time));
    const std::string& prefix = owner->recordingPath.empty() ? splitBase : owner->recordingPath;
    baseName = prefix + std::to_string(channel);

    const bool hevc = owner->channelIsHevc[size_t(channel - 1)] != 0;
    if (width == 0 && resolutionIndex >= 0 && resolutionIndex < int32_t(std::size(kResolutions))) {
        width = kResolutions[resolutionIndex].width;
        height = kResolutions[resolutionIndex].height;
    }
    if (mp4Mode) gopCounter = gopLength = 1;
    const bool created = mp4Mode ? OpenMp4(baseName + ".mp4", width, height, hevc, keyFrame, info.PayloadBytes())
                                 : Create(baseName + ".avi", width, height, info.FramesPerSecond(), hevc);
    if (!created) {
        writeFailed = true;
        return false;
    }
    if (!mp4Mode) clipPath = filePath;
    picturesWritten = 0;
    firstPictureUs = UINT64_MAX;
    lastPictureUs = 0;
    frameCount = 0;
    fileStartTime = firstTime = lastTime = std::time_t(info.time);
    return true;
}

bool CRecordCtx::OpenMp4(const std::string& path, int width, int height, bool hevc, const uint8_t* keyFrame,
                         int32_t bytes) {
    Mp4OpenParams params;
    params.timescale = kMp4Timescale;
    params.width = width;
    params.height = height;
    if (keyFrame && bytes > 0) {
        if (hevc) {
            params.vps = FindUnit(keyFrame, bytes, 0x40);
            params.sps = FindUnit(keyFrame, bytes, 0x42);
            params.pps = FindUnit(keyFrame, bytes, 0x44);
            params.sei = FindUnit(keyFrame, bytes, 0x4E);
        } else {
            int32_t spsEnd = 0;
            params.sps = FindUnit(keyFrame, bytes, 0x67, 0, spsEnd);
            int32_t ppsEnd = 0;
            params.pps = FindUnit(keyFrame, bytes, 0x68, spsEnd, ppsEnd);
        }
    }
    params.audioSampleRate = kSoundRate;
    params.aacConfig = {0x15, 0x88};  // AAC LC, 8000 Hz, mono
    mp4File = Mp4PackerOpen(path, params, &clipPath);
    return mp4File != nullptr;
}

bool CRecordCtx::PutVideoSample(const ExportFrameInfo& info, const uint8_t* payload) {
    lastTime = std::time_t(info.time);
    const bool key = info.IsKeyFrame();
    if (!key) {
        ++gopCounter;
    } else {
        if (gopLength == 1)
            gopLength = info.FramesPerSecond();
        else if (gopCounter != gopLength && gopCounter != 1)
            gopLength = gopCounter;
        gopCounter = 1;
    }
    const int32_t bytes = info.PayloadBytes();
    if (mp4File) {
        // The packer rewrites the start codes in place; the reader's bytes stay as they are.
        if (size_t(bytes) > kPcmOffset || !workBuffer) return false;
        std::memcpy(workBuffer.get(), payload, size_t(bytes));
        const auto duration = uint32_t(double(kMp4Timescale) / gopLength);
        return Mp4Written(Mp4PackerWriteVideo(mp4File, workBuffer.get(), bytes, duration, key));
    }
    return AviWritten(WriteVideoFrame(payload, bytes));
}

void CRecordCtx::TakeSound(const ExportSoundFrame& frame, bool own) {
    std::lock_guard guard(lock);
    if (stopped.load()) return;
    if (own) {
        if (soundSource != ExportSoundSource::Own) heldSound.clear();
        soundSource = ExportSoundSource::Own;
        WriteSound(frame);
        return;
    }
    if (soundSource == ExportSoundSource::OtherChannel) WriteSound(frame);
    if (soundSource != ExportSoundSource::Undecided || !active) return;
    const int32_t bytes = frame.info.PayloadBytes();
    if (!frame.payload || bytes <= 0) return;
    heldSound.emplace_back(frame, std::vector<uint8_t>(frame.payload, frame.payload + bytes));
    const uint64_t firstUs = heldSound.front().first.microseconds;
    if (heldSound.size() < kMostHeldSoundFrames && frame.microseconds < firstUs + kOwnSoundWaitUs) return;
    soundSource = ExportSoundSource::OtherChannel;
    ReleaseHeldSound();
}

void CRecordCtx::ReleaseHeldSound() {
    std::vector<std::pair<ExportSoundFrame, std::vector<uint8_t>>> held = std::move(heldSound);
    heldSound.clear();
    for (auto& [frame, payload] : held) {
        frame.payload = payload.data();
        WriteSound(frame);
    }
}

void CRecordCtx::WriteSound(const ExportSoundFrame& frame) {
    audioType = frame.type;
    if (!active || WriteAudio(frame.info, frame.payload)) return;
    if (clipWriteFailed) {
        StopAfterFailure();
        return;
    }
    CloseClip();
    owner->recordingOpen.store(0);
}

bool CRecordCtx::WriteAudio(const ExportFrameInfo& info, const uint8_t* payload) {
    std::lock_guard guard(lock);
    const int32_t bytes = info.PayloadBytes();
    if (!payload || bytes <= 0) return active;
    if (audioType != kPacketPcm) lastTime = std::time_t(info.time);
    return mp4Mode ? WriteMp4Audio(payload, bytes) : WriteAviAudio(payload, bytes);
}

bool CRecordCtx::WriteMp4Audio(const uint8_t* payload, int32_t bytes) {
    if (audioType == kPacketAac) return Mp4Written(Mp4PackerWriteAudio(mp4File, payload, bytes)) && active;
    const int codec = TranscoderCodec(audioType);
    if (codec < 0) return active;  // sound of no known kind is left out
    if (!transcoderReady) {
        if (!transcoder.Init(G7ToAac::MakeSettings(codec, 1, kSoundRate, 16))) return false;
        transcoderReady = true;
    }
    const int result = transcoder.Transcode(payload, bytes, aac);
    if (result > 0 && !Mp4Written(Mp4PackerWriteAudio(mp4File, aac.data(), result))) return false;
    return active;
}

bool CRecordCtx::Mp4Written(int result) {
    if (result == kMp4WriteFailed) writeFailed = clipWriteFailed = true;
    return result == 0;
}

bool CRecordCtx::AviWritten(bool written) {
    if (!written && writer && writer->WriteFailed()) writeFailed = clipWriteFailed = true;
    return written;
}

bool CRecordCtx::WriteAviAudio(const uint8_t* payload, int32_t bytes) {
    if (!active || !workBuffer || !CAviFile::IsOpen()) return false;
    if (audioType == kPacketPcm) return WriteAviPcm(payload, bytes, kSoundRate);
    if (audioType != kPacketMuLaw && audioType != kPacketALaw && audioType != kPacketAac) return true;

    uint8_t* pcm = workBuffer.get() + kPcmOffset;
    // AAC is decoded a run of one configuration at a time: the record, or as much of it as comes before a change.
    for (int32_t consumed = 0; consumed < bytes;) {
        int pcmBytes = int(kPcmRoom);
        const int used = DecodeAudioFrame(pcm, pcmBytes, payload + consumed, bytes - consumed, audioType, 0, aacState);
        const uint32_t rate = audioType == kPacketAac ? aacState.sampleRate : kSoundRate;
        if (pcmBytes > 0 && !WriteAviPcm(pcm, pcmBytes, rate)) return false;
        if (used <= 0 && aacState.pending == 0) break;
        consumed += std::max(used, 0);
    }
    return true;
}

bool CRecordCtx::WriteAviPcm(const uint8_t* pcm, int bytes, uint32_t rate) {
    if (audioStream < 0 || !soundConverter) {
        audioSamplesPerSecond = rate;
        soundConverter = std::make_unique<SoundResampler>(rate);
    }
    std::vector<int16_t> samples(size_t(std::max(bytes, 0)) / 2);
    std::memcpy(samples.data(), pcm, samples.size() * 2);
    std::vector<int16_t> converted;
    if (!soundConverter->Convert(samples.data(), samples.size(), rate, converted)) return true;
    return WriteAviSamples(converted);
}

bool CRecordCtx::WriteAviSamples(const std::vector<int16_t>& samples) {
    return AviWritten(WriteAudioFrame(reinterpret_cast<const uint8_t*>(samples.data()), int(samples.size() * 2),
                                      audioType));
}

void CRecordCtx::PrepareSplitNames(std::time_t t) {
    const int32_t zone = owner->timeZoneSeconds;
    const std::time_t exportEnd = owner->exportEnd;
    const std::time_t start = t + zone;
    const std::time_t end = exportEnd - t >= splitSeconds ? t + splitSeconds + zone : exportEnd + zone;
    const std::string name = LocalTimeText(start) + "__" + LocalTimeText(end);
    splitPrefix = (std::filesystem::path(exportFolder) / name).string();
    splitBase = splitPrefix + "-Cam";
}

void CRecordCtx::SplitClip(const ExportFrameInfo& info) {
    std::lock_guard guard(lock);
    owner->recordingPath.clear();
    splitBase.clear();
    ++splitCount;
    // The file goes on to the frame before the next key frame, so nothing between the two is lost.
    restartPending = true;
    PrepareSplitNames(std::time_t(info.time));
}

void CRecordCtx::CloseClip() {
    std::lock_guard guard(lock);
    // Sound held while the clip ran belongs in it: no sound of the channel's own came that long.
    if (soundSource == ExportSoundSource::Undecided) ReleaseHeldSound();
    if (FinishFiles() && !owner->recordingPending) {
        owner->recordingPath.clear();
        owner->recordingOpen.store(0);
    }
}

bool CRecordCtx::TakeWriteFailure() {
    std::lock_guard guard(lock);
    return std::exchange(writeFailed, false);
}

bool CRecordCtx::FinishFiles() {
    bool aviClosed = false;
    if (mp4Mode || mp4File) {
        mp4Mode = false;
        if (transcoderReady) transcoder.Release();
        transcoderReady = false;
        if (mp4File && !Mp4PackerClose(mp4File)) writeFailed = true;  // prints the closing line
        mp4File = nullptr;
        gopCounter = gopLength = 1;
    }
    if (CAviFile::IsOpen()) {
        // The end of the sound that the conversion still holds belongs in the file.
        if (soundConverter) {
            std::vector<int16_t> tail;
            soundConverter->Drain(tail);
            if (!tail.empty()) WriteAviSamples(tail);
        }
        soundConverter.reset();
        // Closed also after a failed write, which the file's writer remembers.
        const bool failedBefore = writer && writer->WriteFailed();
        if (!Close() || failedBefore) writeFailed = true;
        FixAviRate();
        aviClosed = true;
    }
    firstTime = lastTime = 0;
    frameCount = 0;
    active = false;
    clipPath.clear();
    return aviClosed;
}

// The header's rate becomes the rate measured between the first and the last picture: by their recorded times, the
// span holding one period fewer than the pictures, or, for pictures without them, by the times of the pages they
// came in, whole seconds taken anywhere within a second, each picture counted as a period. A clip within one such
// second keeps the rate it was created with.
void CRecordCtx::FixAviRate() const {
    uint64_t spanUs = uint64_t(std::max<int64_t>(int64_t(lastTime) - int64_t(firstTime), 0)) * 1'000'000;
    int64_t periods = frameCount;
    if (lastPictureUs > firstPictureUs) {
        spanUs = lastPictureUs - firstPictureUs;
        periods = int64_t(frameCount) - 1;
    }
    if (periods <= 0 || spanUs == 0) return;
    const auto microSecPerFrame = uint32_t(spanUs / uint64_t(periods));
    const auto rate = uint32_t(uint64_t(periods) * 1'000'000'000 / spanUs);
    std::FILE* file = std::fopen(filePath.c_str(), "r+b");
    if (!file) return;
    PatchLe32(file, long(avi::kMicroSecPerFrameOffset), microSecPerFrame);
    PatchLe32(file, long(avi::kFirstStreamRateOffset), rate);
    std::fclose(file);
}

void PushExportFrame(CQlpCtrl& engine, const FrameHeader& header, const uint8_t* payload, int32_t length,
                     int32_t queueType, uint8_t modeCode, uint32_t time) {
    if (header.type == kFrameTypeAudio) {
        // Sound of a channel past the second counts as the first's, as in playback.
        const size_t own = header.channel < engine.recorders.size() ? header.channel : 0;
        const ExportSoundFrame sound{ExportFrameInfo::Audio(length, time), payload, queueType, header.microseconds};
        for (size_t k = 0; k < engine.recorders.size(); ++k) {
            if (engine.exportAudio[k]) engine.recorders[k]->TakeSound(sound, k == own);
        }
        return;
    }
    const size_t c = header.channel;
    if (c >= engine.recorders.size() || engine.exportVideo[c] != 1) return;
    CRecordCtx& recorder = *engine.recorders[c];
    std::lock_guard guard(recorder.lock);
    if (recorder.firstTimeUs == UINT64_MAX) recorder.firstTimeUs = header.microseconds;
    recorder.lastTimeUs = header.microseconds;
    if (!recorder.CAviFile::IsOpen()) {
        const uint8_t mode = modeCode < std::size(kModeResolution) ? modeCode : kFallbackModeCode;
        recorder.resolutionIndex = kModeResolution[mode];
    }
    if (queueType != kPacketKeyFrame && queueType != kPacketFrame) return;
    const int fps = header.frameRate ? header.frameRate : kExportDefaultFps;
    recorder.WriteVideo(ExportFrameInfo::Video(length, queueType == kPacketKeyFrame, fps, time), payload,
                        header.microseconds);
}

}  // namespace engine
