/*
 * Builds synthetic recordings in the recorder's form and pushes their frames into the engine's
 * clip writers. Recording loads the media, rewrites every picture with RecorderForm and then lays
 * out frames that point into that media. PrepareExport applies the options and starts the
 * recording before ExportFeed hands over any frames. For each frame the feed derives the queue
 * type from the header and sets the engine's codec fields before the push.
 */
#include "tests/engine/export/clip_export_feed.h"

#include <stdexcept>

#include "engine/export/record_ctx.h"
#include "engine/frames/frame_packet.h"

namespace clipexport {
namespace {

using synthetic::SoundCodec;

// An unlisted subtype counts as PCM, and QueueTypeOf falls back the same way.
SoundCodec SoundOf(uint8_t subtype) {
    switch (subtype) {
        case engine::kAudioSubtypeMuLaw: return SoundCodec::MuLaw;
        case engine::kAudioSubtypeAac: return SoundCodec::Aac;
        case engine::kAudioSubtypeALaw: return SoundCodec::ALaw;
        default: return SoundCodec::Pcm;
    }
}

int32_t QueueTypeOf(SoundCodec sound) {
    switch (sound) {
        case SoundCodec::MuLaw: return engine::kPacketMuLaw;
        case SoundCodec::Aac: return engine::kPacketAac;
        case SoundCodec::ALaw: return engine::kPacketALaw;
        default: return engine::kPacketPcm;
    }
}

// Units of an Annex B frame (3- or 4-byte start codes), without their start codes.
std::vector<synthetic::Bytes> SplitAnnexB(const synthetic::Bytes& frame) {
    std::vector<size_t> starts;
    // Adding on the left keeps the test right for frames shorter than 3 bytes, where size() - 3
    // would wrap around.
    for (size_t i = 0; i + 3 <= frame.size(); ++i) {
        if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    }
    std::vector<synthetic::Bytes> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        // Example: in 00 00 00 01 67 42 00 00 00 01 68 the starts are 4 and 10. The first end is
        // 10 - 3 = 7, and the loop below moves it to 6, leaving 67 42. The last unit runs to the
        // end of the frame.
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : frame.size();
        while (k + 1 < starts.size() && end > starts[k] && frame[end - 1] == 0) --end;  // zero of a 4-byte code
        units.emplace_back(frame.begin() + long(starts[k]), frame.begin() + long(end));
    }
    return units;
}

}  // namespace

synthetic::Bytes RecorderForm(const synthetic::Bytes& frame, bool hevc) {
    constexpr uint8_t kIdrWRadl = 19;
    constexpr uint8_t kH264Sei = 6;
    synthetic::Bytes out;
    for (synthetic::Bytes& unit : SplitAnnexB(frame)) {
        // The empty check comes first because the type is read from the unit's first byte, in
        // H.264 its low five bits.
        if (unit.empty() || (!hevc && (unit[0] & 0x1F) == kH264Sei)) continue;
        const int hevcType = (unit[0] >> 1) & 0x3F;
        // Types 16 to 21 are the HEVC random access pictures. The mask keeps the two bits of this
        // byte outside the type: 0x2A (type 21) becomes 19 << 1 = 0x26.
        if (hevc && hevcType >= 16 && hevcType <= 21) unit[0] = uint8_t((unit[0] & 0x81) | kIdrWRadl << 1);
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

Recording::Recording(synthetic::VideoCodec video, synthetic::SoundCodec sound, int seconds, bool secondChannel) {
    media = synthetic::MediaSet::Load(synthetic::FixtureFolder(),
                                      {synthetic::ChannelMedia{true, video, sound},
                                       synthetic::ChannelMedia{secondChannel, video, SoundCodec::None}});
    for (auto& channel : media.video)
        for (synthetic::VideoAccessUnit& unit : channel)
            unit.data = RecorderForm(unit.data, video == synthetic::VideoCodec::Hevc);
    // Comes after the rewriting, so the frames are laid out from the pictures in their final form.
    frames = synthetic::RecordingFrames(media, kStart, seconds);
}

// The pointers lead into media, so they are valid only while this Recording lives.
std::vector<const synthetic::Bytes*> Recording::Pictures(int channel) const {
    std::vector<const synthetic::Bytes*> pictures;
    for (const synthetic::Frame& frame : frames)
        if (frame.header.type == engine::kFrameTypeVideo && frame.header.channel == channel)
            pictures.push_back(frame.payload);
    return pictures;
}

engine::ClipExportOptions ChannelOneExport(const std::filesystem::path& folder, bool mp4, int splitSeconds,
                                           int64_t exportEnd) {
    engine::ClipExportOptions options;
    // The name has neither channel number nor final extension: an MP4 export of channel 1 ends up
    // as first-Cam1.mp4.
    options.path = (folder / "first-Cam.avi").string();
    options.folder = folder.string();
    options.video = {true, false};
    options.mp4 = mp4;
    options.splitSeconds = splitSeconds;
    options.rangeEnd = int32_t(exportEnd);
    return options;
}

void PrepareExport(engine::CQlpCtrl& engine, const engine::ClipExportOptions& options) {
    engine.ApplyExportOptions(options);
    if (!engine.SetRecording(1, options.path, 0)) throw std::runtime_error("recording refused");
}

void ExportFeed::Push(const std::vector<synthetic::Frame>& frames) {
    for (const synthetic::Frame& frame : frames) PushOne(frame);
}

void ExportFeed::PushOne(const synthetic::Frame& frame) {
    const engine::FrameHeader& header = frame.header;
    const auto length = int32_t(frame.payload->size());
    int32_t queueType = 0;
    if (header.type == engine::kFrameTypeAudio) {
        const SoundCodec sound = SoundOf(header.subtype);
        queueType = QueueTypeOf(sound);
        engine_.lastAudioType = queueType;
        // Checked before the push, so sound counts only when the first recorder is already active.
        if (engine_.recorders[0]->Active()) {
            ++soundFramesGiven;
            soundMicrosecondsGiven += synthetic::SoundFrameMicroseconds(sound, *frame.payload);
        }
    } else if (header.channel < 2) {
        // Subtypes 0 and 1 are H.264 key and other pictures, 2 and 3 the same for HEVC. Frames of
        // a third or later channel skip this and are pushed with queue type 0.
        engine_.channelIsHevc[header.channel] = header.subtype == 2 || header.subtype == 3;
        queueType = header.subtype == 0 || header.subtype == 2 ? engine::kPacketKeyFrame : engine::kPacketFrame;
    }
    engine::PushExportFrame(engine_, header, frame.payload->data(), length, queueType, 0, header.seconds);
}

}  // namespace clipexport
