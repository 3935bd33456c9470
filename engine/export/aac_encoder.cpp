/*
 * Turns interleaved 16-bit samples into AAC-LC frames through FFmpeg, with an ADTS header before
 * each when configured. Open only checks the format and reports buffer sizes; SetConfiguration
 * then creates the codec context, frame and packet, and Encode refuses to work until that has
 * succeeded. Each Encode call takes exactly one frame of samples, and the one frame and packet are
 * reused from call to call.
 */
#include "engine/export/aac_encoder.h"

#include <algorithm>
#include <cstring>

#include "engine/video/ffmpeg_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace engine::aac {
namespace {

// The position in this table is written into the ADTS header as the sampling frequency index
// (44100 is 4), so the order must not change.
constexpr unsigned long kSampleRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                          22050, 16000, 12000, 11025, 8000,  7350};
// Up to 6 the ADTS channel configuration equals the channel count; 7 would stand for eight
// channels.
constexpr unsigned kMaxChannels = 6;

int SampleRateIndex(unsigned long sampleRate) {
    for (int i = 0; i < int(std::size(kSampleRates)); ++i)
        if (kSampleRates[i] == sampleRate) return i;
    return -1;
}

}  // namespace

std::unique_ptr<Encoder> Encoder::Open(unsigned long sampleRate, unsigned channels, unsigned long& inputSamples,
                                       unsigned long& maxOutputBytes) {
    int index = SampleRateIndex(sampleRate);
    if (index < 0 || channels == 0 || channels > kMaxChannels) return nullptr;
    // For stereo this gives 2048 samples in and at most 2 * 768 + 7 = 1543 bytes out.
    inputSamples = kSamplesPerFrame * channels;
    maxOutputBytes = kMaxFrameBytesPerChannel * channels + kAdtsHeaderBytes;
    // The constructor is private, so std::make_unique cannot be used here.
    return std::unique_ptr<Encoder>(new Encoder(sampleRate, channels, index));
}

Encoder::Encoder(unsigned long sampleRate, unsigned channels, int sampleRateIndex)
    : sampleRate_(sampleRate), channels_(channels), sampleRateIndex_(sampleRateIndex) {}

Encoder::~Encoder() {
    // These calls accept null pointers, so an encoder that was never configured can be destroyed
    // too.
    avcodec_free_context(&context_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}

bool Encoder::SetConfiguration(const EncoderConfiguration& configuration) {
    // An existing context means the encoder is already set up, and a second configuration is
    // refused.
    if (context_ || configuration.inputFormat != kInput16Bit || configuration.aacObjectType != kObjectTypeLow ||
        (configuration.outputFormat != kOutputRaw && configuration.outputFormat != kOutputAdts) ||
        configuration.mpegVersion > kMpeg2)
        return false;
    RouteFfmpegLog();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) return false;
    context_ = avcodec_alloc_context3(codec);
    // The frame and packet may remain from an earlier failed attempt and are then used again.
    if (!frame_) frame_ = av_frame_alloc();
    if (!packet_) packet_ = av_packet_alloc();
    if (!context_ || !frame_ || !packet_) return false;

    // FFmpeg's AAC encoder takes planar float, which is why Encode converts and separates the
    // channels.
    context_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context_->sample_rate = int(sampleRate_);
    av_channel_layout_default(&context_->ch_layout, int(channels_));
    context_->profile = FF_PROFILE_AAC_LOW;
    // The highest rate per channel whose frames stay within 768 bytes. At 8000 Hz it is 8 * 768 *
    // 8000 / 1024 = 48000, so the default 64000 is cut to 48000, and stereo gets 96000 in all.
    unsigned long frameLimit = 8ul * kMaxFrameBytesPerChannel * sampleRate_ / kSamplesPerFrame;
    context_->bit_rate = int64_t(std::min(configuration.bitRate, frameLimit)) * channels_;
    av_opt_set_int(context_->priv_data, "aac_tns", configuration.useTns ? 1 : 0, 0);
    if (avcodec_open2(context_, codec, nullptr) < 0 || context_->frame_size != int(kSamplesPerFrame)) {
        // Also sets context_ to null, so Encode keeps refusing and SetConfiguration can be tried
        // again.
        avcodec_free_context(&context_);
        return false;
    }
    frame_->format = AV_SAMPLE_FMT_FLTP;
    frame_->nb_samples = int(kSamplesPerFrame);
    frame_->sample_rate = int(sampleRate_);
    frame_->pts = 0;
    // av_frame_get_buffer sizes the planes from the format, sample count and layout, so these must
    // be set before it.
    if (av_channel_layout_copy(&frame_->ch_layout, &context_->ch_layout) < 0 || av_frame_get_buffer(frame_, 0) < 0) {
        avcodec_free_context(&context_);
        return false;
    }
    configuration_ = configuration;
    return true;
}

int Encoder::Encode(const int16_t* samples, unsigned sampleCount, uint8_t* out, unsigned outRoom) {
    unsigned long maxOutputBytes = kMaxFrameBytesPerChannel * channels_ + kAdtsHeaderBytes;
    // The writable check comes last because it needs a configured frame. The encoder may still
    // hold the previous buffer, and writing into a shared one would alter samples it has yet to
    // use.
    if (!context_ || !samples || sampleCount != kSamplesPerFrame * channels_ || outRoom < maxOutputBytes ||
        av_frame_make_writable(frame_) < 0)
        return -1;
    for (unsigned c = 0; c < channels_; ++c) {
        float* plane = reinterpret_cast<float*>(frame_->extended_data[c]);
        // Dividing by 32768 maps -32768 to -1.0 and 16384 to 0.5. In stereo, sample 3 of channel 1
        // comes from samples[7].
        for (unsigned i = 0; i < kSamplesPerFrame; ++i) plane[i] = float(samples[i * channels_ + c]) / 32768.0f;
    }
    if (avcodec_send_frame(context_, frame_) < 0) return -1;
    frame_->pts += kSamplesPerFrame;

    unsigned written = 0;
    int header = configuration_.outputFormat == kOutputAdts ? kAdtsHeaderBytes : 0;
    for (;;) {
        int result = avcodec_receive_packet(context_, packet_);
        // The encoder wants more input, which is the normal way out; written is still 0 if no
        // packet came.
        if (result == AVERROR(EAGAIN)) return int(written);
        if (result < 0) return -1;
        bool fits = unsigned(header + packet_->size) <= outRoom - written &&
                    packet_->size + header <= 0x1FFF;  // the ADTS length field has 13 bits
        if (fits) {
            if (header) WriteAdtsHeader(out + written, header + packet_->size);
            std::memcpy(out + written + header, packet_->data, size_t(packet_->size));
            written += unsigned(header + packet_->size);
        }
        // Released before the size check returns, so a packet that does not fit is not kept.
        av_packet_unref(packet_);
        if (!fits) return -1;
    }
}

// frameBytes includes the header's own 7 bytes. Its 13 bits are spread over out[3] to out[5]: 300
// gives 0, 0x25 and the top three bits of 0x9F.
void Encoder::WriteAdtsHeader(uint8_t* out, int frameBytes) const {
    // ADTS stores the object type less one, so LC (2) becomes 1.
    unsigned profile = configuration_.aacObjectType - 1;
    out[0] = 0xFF;
    out[1] = uint8_t(0xF0 | (configuration_.mpegVersion == kMpeg2 ? 0x08 : 0) | 0x01);  // no CRC
    // The channel count is split, its high bit here and its low two in out[3]: 44100 Hz stereo
    // gives 0x50, then 0x80 in the top bits.
    out[2] = uint8_t((profile & 3) << 6 | (sampleRateIndex_ & 0xF) << 2 | (channels_ >> 2 & 1));
    out[3] = uint8_t((channels_ & 3) << 6 | (frameBytes >> 11 & 3));
    out[4] = uint8_t(frameBytes >> 3 & 0xFF);
    out[5] = uint8_t((frameBytes & 7) << 5 | 0x1F);  // buffer fullness 0x7FF: variable rate
    out[6] = 0xFC;                                   // one raw data block
}

}  // namespace engine::aac
