#include "engine/video/video_decoder.h"

#include <cstring>

#include "engine/video/ffmpeg_log.h"
#include "platform/core/video_surface.h"

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace engine {
namespace {

constexpr int32_t kBgraBits = 32;
// Slices of one picture (and the wavefront rows of HEVC) are decoded side by side; unlike frame threads this adds
// no delay, so every picture still comes out as soon as its frame went in.
constexpr int kSliceThreads = 2;
// Bands of one picture converted side by side.
constexpr int kConvertThreads = 2;

bool OpenCodec(VideoDecoderState& state, AVCodecID codecId) {
    RouteFfmpegLog();
    if (state.codec == nullptr) state.codec = avcodec_find_decoder(codecId);
    if (state.codec == nullptr) return false;
    if (state.context == nullptr) {
        state.context = avcodec_alloc_context3(state.codec);
        if (state.context == nullptr) return false;
        // No frame may be left out.
        state.context->skip_frame = AVDISCARD_DEFAULT;
        if (state.mode == DecodeMode::Pipelined) {
            state.context->thread_count = PipelineThreads();
            state.context->thread_type = FF_THREAD_FRAME;
        } else {
            // Each picture as soon as its frame is decoded: the low-delay flag also turns frame threads off.
            state.context->flags |= AV_CODEC_FLAG_LOW_DELAY;
            state.context->thread_count = kSliceThreads;
            state.context->thread_type = FF_THREAD_SLICE;
        }
    }
    if (avcodec_is_open(state.context) == 0 && avcodec_open2(state.context, state.codec, nullptr) < 0) return false;
    if (state.frame == nullptr) state.frame = av_frame_alloc();
    if (state.packet == nullptr) state.packet = av_packet_alloc();
    return state.frame != nullptr && state.packet != nullptr;
}

// Copies a frame into the packet. The decoder reads a little beyond the end of its input, so the packet's buffer
// is padded and the padding zeroed. The buffer of the frame before is reused once the decoder let go of it: a
// fresh one for every frame costs an allocation and, for large frames, fresh pages.
bool FillPacket(AVPacket& packet, const uint8_t* data, int32_t length) {
    const size_t needed = size_t(length) + AV_INPUT_BUFFER_PADDING_SIZE;
    AVBufferRef* buffer = packet.buf;
    packet.buf = nullptr;
    av_packet_unref(&packet);
    if (buffer != nullptr && (av_buffer_is_writable(buffer) == 0 || buffer->size < needed)) av_buffer_unref(&buffer);
    // Room for somewhat larger frames, so that the next key frame seldom needs a new buffer.
    if (buffer == nullptr) buffer = av_buffer_alloc(needed + needed / 2);
    if (buffer == nullptr) return false;
    packet.buf = buffer;
    packet.data = buffer->data;
    packet.size = length;
    std::memcpy(packet.data, data, size_t(length));
    std::memset(packet.data + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    return true;
}

bool IsPlain420(int format) { return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P; }

// A colour conversion of pictures of one size and format to BGRA, its bands converted side by side.
SwsContext* MakeScaler(int32_t width, int32_t height, AVPixelFormat sourceFormat) {
    SwsContext* scaler = sws_alloc_context();
    if (scaler == nullptr) return nullptr;
    // Point sampling: the sizes are equal, so this is a plain colour conversion.
    const bool set = av_opt_set_int(scaler, "srcw", width, 0) >= 0 && av_opt_set_int(scaler, "srch", height, 0) >= 0 &&
                     av_opt_set_int(scaler, "src_format", sourceFormat, 0) >= 0 &&
                     av_opt_set_int(scaler, "dstw", width, 0) >= 0 && av_opt_set_int(scaler, "dsth", height, 0) >= 0 &&
                     av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_BGRA, 0) >= 0 &&
                     av_opt_set_int(scaler, "sws_flags", SWS_POINT, 0) >= 0 &&
                     av_opt_set_int(scaler, "threads", kConvertThreads, 0) >= 0;
    if (!set || sws_init_context(scaler, nullptr, nullptr) < 0) {
        sws_freeContext(scaler);
        return nullptr;
    }
    return scaler;
}

void KeepBuffer(void* /*opaque*/, uint8_t* /*data*/) {}

}  // namespace

int PipelineThreads() {
    // Two per channel already play a card several times faster than real time; each further thread holds another
    // picture back and adds its memory (four took a 1080p play from about 150 to 185 MiB).
    return 2;
}

AVCodecID DecoderCodecId(FrameCodec codec) {
    switch (codec) {
    case FrameCodec::H264: return AV_CODEC_ID_H264;
    case FrameCodec::Hevc: return AV_CODEC_ID_HEVC;
    case FrameCodec::None: break;
    }
    return AV_CODEC_ID_NONE;
}

bool OpenDecoder(VideoDecoderState& state, int32_t width, int32_t height, int32_t bitsPerPixel, AVCodecID codec,
                 AVPixelFormat sourceFormat) {
    if (!OpenCodec(state, codec)) return false;
    if (width == 0 || height == 0 || bitsPerPixel == 0) {
        state.width = width;
        state.height = height;
        state.bitsPerPixel = bitsPerPixel;
        return true;
    }
    const bool changed = state.width != width || state.height != height || state.bitsPerPixel != bitsPerPixel ||
                         state.sourceFormat != sourceFormat;
    if (state.scaler != nullptr && !changed) return true;
    if (bitsPerPixel != kBgraBits) return false;
    sws_freeContext(state.scaler);
    state.scaler = MakeScaler(width, height, sourceFormat);
    state.width = width;
    state.height = height;
    state.sourceFormat = sourceFormat;
    state.bitsPerPixel = state.scaler != nullptr ? kBgraBits : 0;
    return true;
}

void CloseDecoder(VideoDecoderState& state) {
    avcodec_free_context(&state.context);
    state.codec = nullptr;
    av_frame_free(&state.frame);
    av_packet_free(&state.packet);
    sws_freeContext(state.scaler);
    state.scaler = nullptr;
}

bool ChangeDecodeMode(VideoDecoderState& state, DecodeMode mode) {
    if (state.mode == mode && state.context != nullptr) return true;
    state.mode = mode;
    const AVCodec* codec = state.codec;
    avcodec_free_context(&state.context);
    return codec != nullptr && OpenCodec(state, codec->id);
}

void DropHeldPictures(VideoDecoderState& state) {
    if (state.context != nullptr) avcodec_flush_buffers(state.context);
}

bool IsIdrFrame(FrameCodec codec, const uint8_t* data, int32_t length) {
    if (data == nullptr || codec == FrameCodec::None) return false;
    for (int32_t i = 0; i + 3 < length; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        const uint8_t header = data[i + 3];
        if (codec == FrameCodec::H264) {
            const int type = header & 0x1F;
            if (type >= 1 && type <= 5) return type == 5;
        } else {
            const int type = (header >> 1) & 0x3F;
            if (type < 32) return type == 19 || type == 20;
        }
        i += 2;
    }
    return false;
}

bool SendToDecoder(VideoDecoderState& state, const uint8_t* data, int32_t length, int64_t tag) {
    if (state.context == nullptr || state.packet == nullptr) return false;
    if (data == nullptr || length <= 0) return avcodec_send_packet(state.context, nullptr) == 0;
    if (!FillPacket(*state.packet, data, length)) return false;
    state.packet->pts = tag;
    return avcodec_send_packet(state.context, state.packet) == 0;
}

bool ReceivePicture(VideoDecoderState& state) {
    if (state.context == nullptr || state.frame == nullptr) return false;
    const int result = avcodec_receive_frame(state.context, state.frame);
    // Drained: ready for the frames after the end (a seek back into the recordings).
    if (result == AVERROR_EOF) avcodec_flush_buffers(state.context);
    return result == 0;
}

int32_t PresentedWidth(const AVFrame& frame) {
    if (IsPlain420(frame.format) && frame.linesize[0] > 0) return frame.linesize[0];
    return frame.width;
}

bool ConvertPicture(VideoDecoderState& state, uint8_t* out, int strideBytes) {
    const AVFrame* frame = state.frame;
    if (state.scaler == nullptr || frame == nullptr || out == nullptr || frame->format != state.sourceFormat)
        return false;
    if (frame->height < state.height || state.width < frame->width || strideBytes < int64_t{state.width} * 4)
        return false;
    // A row length beyond the picture width is read as part of the picture: the chroma rows must cover it too.
    if (state.width > frame->width && (frame->linesize[1] < (state.width + 1) / 2 ||
                                       frame->linesize[2] < (state.width + 1) / 2))
        return false;
    // The scaler converts into frames: the memory at out is lent to one for this picture.
    AVFrame* target = av_frame_alloc();
    if (target == nullptr) return false;
    const size_t bytes = size_t(strideBytes) * size_t(state.height);
    target->buf[0] = av_buffer_create(out, bytes, KeepBuffer, nullptr, 0);
    target->data[0] = out;
    target->linesize[0] = strideBytes;
    target->width = state.width;
    target->height = state.height;
    target->format = AV_PIX_FMT_BGRA;
    bool converted = false;
    if (target->buf[0] != nullptr && sws_frame_start(state.scaler, target, frame) >= 0) {
        converted = sws_send_slice(state.scaler, 0, unsigned(state.height)) >= 0 &&
                    sws_receive_slice(state.scaler, 0, unsigned(state.height)) >= 0;
        sws_frame_end(state.scaler);
    }
    av_frame_free(&target);
    return converted;
}

bool ConvertPicture(VideoDecoderState& state) {
    const size_t stride = size_t(state.width) * 4;
    if (state.width <= 0 || state.height <= 0 || !state.pixels.Resize(stride * size_t(state.height))) return false;
    return ConvertPicture(state, state.pixels.data(), int(stride));
}

bool HasYuv420Planes(const AVFrame& frame) { return frame.format == AV_PIX_FMT_YUV420P; }

bool CopyPlanes(const VideoDecoderState& state, platform::PooledPicture& picture) {
    const AVFrame* frame = state.frame;
    if (frame == nullptr || !HasYuv420Planes(*frame) || frame->height < state.height || !picture) return false;
    picture.layout = platform::PixelLayout::Yuv420;
    picture.width = state.width;
    picture.height = state.height;
    picture.strideBytes = state.width;
    if (!platform::IsValidPicture(picture)) return false;
    for (int plane = 0; plane < 3; ++plane) {
        const int columns = plane == 0 ? state.width : (state.width + 1) / 2;
        const int rows = plane == 0 ? state.height : (state.height + 1) / 2;
        if (frame->linesize[plane] < columns) return false;
        for (int y = 0; y < rows; ++y)
            std::memcpy(picture.Plane(plane) + size_t(y) * size_t(picture.PlaneStride(plane)),
                        frame->data[plane] + size_t(y) * size_t(frame->linesize[plane]), size_t(columns));
    }
    return true;
}

}  // namespace engine
