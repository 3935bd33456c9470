// FFmpeg decoding of one channel's H.264 or HEVC frames and the conversion of each picture to 32-bit BGRA.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixfmt.h>
}

#include "engine/frames/frame_packet.h"
#include "platform/core/picture_pool.h"

struct SwsContext;

namespace engine {

// How the decoder hands out pictures. Immediate: each picture as soon as its frame went in (low delay, the slices
// of one picture decoded side by side), for single pictures, key frames alone and backward runs. Pipelined: frames
// decoded side by side on frame threads, each picture coming out a few frames after its own, for forward play.
enum class DecodeMode { Immediate, Pipelined };

struct VideoDecoderState {
    // What the scaler was made for; bitsPerPixel is 32 once it exists, 0 when making it failed.
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    AVPixelFormat sourceFormat = AV_PIX_FMT_NONE;

    AVCodecContext* context = nullptr;
    const AVCodec* codec = nullptr;
    AVFrame* frame = nullptr;  // the picture last received
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    DecodeMode mode = DecodeMode::Immediate;  // how the codec was (or will be) opened
    // Where a picture is converted when the window lends no memory for it (no window, or one that cannot draw).
    platform::PictureMemory pixels;
};

// Frame threads of a pipelined decoder. The recorder's streams have one slice per picture: frames are what can be
// decoded side by side.
int PipelineThreads();

// FFmpeg's decoder of a frame's codec; AV_CODEC_ID_NONE for none.
AVCodecID DecoderCodecId(FrameCodec codec);

// Finds, allocates and opens whatever of the decoder is missing. With a size and 32 bits per pixel it also
// (re)makes the scaler from sourceFormat to BGRA when the size or format changed; a size with 0 in it is only
// stored. False when the decoder cannot be opened or the bits per pixel are not 32.
bool OpenDecoder(VideoDecoderState& state, int32_t width, int32_t height, int32_t bitsPerPixel, AVCodecID codec,
                 AVPixelFormat sourceFormat = AV_PIX_FMT_YUV420P);
// Frees the decoder, its frame and packet and the scaler.
void CloseDecoder(VideoDecoderState& state);
// Reopens the codec in another mode (the scaler stays); what the decoder held is dropped, so the next frame it is
// given must be a key frame. False when the codec does not open again.
bool ChangeDecodeMode(VideoDecoderState& state, DecodeMode mode);
// Drops the pictures the decoder holds and the references it decodes against.
void DropHeldPictures(VideoDecoderState& state);
// Whether a frame (Annex B) is an IDR picture, whose decoding needs nothing from before it and lets nothing after it
// refer to what came before: its first picture slice is H.264 type 5, or HEVC type 19 or 20.
bool IsIdrFrame(FrameCodec codec, const uint8_t* data, int32_t length);

// Hands one frame's bytes to the decoder, tagged so that its picture can be told when it comes out (a pipelined
// decoder gives it out later); no bytes drain it, after which it accepts new frames again once ReceivePicture has
// given out what it held. False when the decoder refused the bytes.
bool SendToDecoder(VideoDecoderState& state, const uint8_t* data, int32_t length, int64_t tag = 0);
// Takes the next decoded picture into state.frame; false when the decoder has none ready. The tag of the frame it
// was decoded from is in state.frame->pts.
bool ReceivePicture(VideoDecoderState& state);

// The width a picture is presented with: the row length of its luma plane for 8-bit 4:2:0 pictures (a decoder
// may pad rows beyond the picture), else the picture width.
int32_t PresentedWidth(const AVFrame& frame);
// Converts state.frame (rows 0 to state.height, state.width pixels each) into BGRA rows strideBytes apart, which
// the memory at out must hold; false without a scaler for its size.
bool ConvertPicture(VideoDecoderState& state, uint8_t* out, int strideBytes);
// The same into state.pixels, rows state.width * 4 bytes apart.
bool ConvertPicture(VideoDecoderState& state);

// Whether a picture's planes can be shown as they are, converted where they are drawn: 8-bit 4:2:0 of limited
// range, which the conversion above reads as BT.601.
bool HasYuv420Planes(const AVFrame& frame);
// Copies the planes of state.frame (rows 0 to state.height, state.width luma columns) into a Yuv420 picture lent
// for that size; false when the frame has no such planes or they do not cover that size.
bool CopyPlanes(const VideoDecoderState& state, platform::PooledPicture& picture);

}  // namespace engine
