#include "engine/audio/audio_decode.h"

#include <neaacdec.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/audio/g711.h"
#include "engine/frames/frame_packet.h"

namespace engine {

namespace {

constexpr int kAdtsHeaderBytes = 7;
// Every AAC frame in ADTS codes this many samples per channel at the header's rate.
constexpr unsigned long kSamplesPerAdtsFrame = 1024;
// The filter bank that adds the doubled band delays the sound by this many samples of the doubled rate.
constexpr uint32_t kDoubledBandLagSamples = 962;
constexpr uint32_t kAdtsRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                   16000, 12000, 11025, 8000,  7350};

// The frame length that the ADTS header at frame gives (header included), or 0 when fewer bytes than a whole
// header are present.
int AdtsFrameLength(const uint8_t* frame, int available) {
    if (available < kAdtsHeaderBytes) {
        return 0;
    }
    return ((frame[3] & 0x03) << 11) | (frame[4] << 3) | (frame[5] >> 5);
}

// The profile, sampling-rate index and channel configuration of the ADTS header at frame, as one number.
uint32_t AdtsConfiguration(const uint8_t* frame) {
    return uint32_t(frame[2] & 0xFD) << 8 | (frame[3] & 0xC0);
}

// The rate a configuration codes its samples at; 0 for an index that names none.
uint32_t CodedRate(uint32_t configuration) {
    const size_t index = (configuration >> 10) & 0x0F;
    return index < std::size(kAdtsRates) ? kAdtsRates[index] : 0;
}

// Folds the interleaved samples of `channels` channels into one channel of 16-bit little-endian PCM at out.
void DownmixToMono(const int16_t* interleaved, unsigned long samplesPerChannel, int channels, uint8_t* out) {
    for (unsigned long s = 0; s < samplesPerChannel; ++s) {
        int sum = 0;
        for (int c = 0; c < channels; ++c) sum += interleaved[s * channels + c];
        StorePcmSample(out + 2 * s, static_cast<int16_t>(sum / channels));
    }
}

// Opens a decoder for the frames of the configuration of the header at data.
bool OpenDecoder(AacDecodeState& state, const uint8_t* data, int length) {
    NeAACDecGetCapabilities();
    state.decoder = NeAACDecOpen();
    if (state.decoder == nullptr) {
        return false;
    }
    // The library's defaults (16-bit output) are what the buffer expects.
    NeAACDecConfigurationPtr configuration = NeAACDecGetCurrentConfiguration(state.decoder);
    if (configuration == nullptr) {
        state.CloseDecoder();
        return false;
    }
    NeAACDecSetConfiguration(state.decoder, configuration);
    unsigned long sampleRate = 0;
    unsigned char channels = 0;
    if (NeAACDecInit(state.decoder, const_cast<uint8_t*>(data), static_cast<unsigned long>(length), &sampleRate,
                     &channels) < 0) {
        state.CloseDecoder();
        return false;
    }
    state.configuration = AdtsConfiguration(data);
    return true;
}

// Decodes one frame onto the end of the buffer (appended bytes into it), folded to one channel, and notes the rate
// its samples play at. Returns the bytes it appended, or -1 when the frame fails, which closes the decoder, or its
// samples no longer fit.
int AppendFrame(AacDecodeState& state, const uint8_t* frame, int frameLength, int appended) {
    NeAACDecFrameInfo info{};
    const void* samples = NeAACDecDecode(state.decoder, &info, const_cast<uint8_t*>(frame), frameLength);
    if (samples == nullptr || info.error != 0) {
        state.CloseDecoder();
        return -1;
    }
    const int channels = std::max<int>(info.channels, 1);
    const unsigned long samplesPerChannel = info.samples / channels;
    const unsigned long bytes = samplesPerChannel * sizeof(int16_t);
    if (bytes > static_cast<unsigned long>(AacDecodeState::kCapacity - appended)) {
        return -1;
    }
    if (samplesPerChannel > 0) {
        DownmixToMono(static_cast<const int16_t*>(samples), samplesPerChannel, channels, state.pcm.get() + appended);
        // Decoders differ in the rate they report where they add the doubled band of implicit SBR: some the rate
        // coded in the header, some the rate they decoded to. The samples a frame decodes to tell.
        state.sampleRate =
            static_cast<uint32_t>(CodedRate(state.configuration) * samplesPerChannel / kSamplesPerAdtsFrame);
        state.channels = static_cast<uint8_t>(channels);
        state.lagSamples = samplesPerChannel > kSamplesPerAdtsFrame ? kDoubledBandLagSamples : 0;
    }
    return static_cast<int>(bytes);
}

// Appends the samples of the record's leading whole frames of the decoder's configuration to the buffer. Stops at a
// frame of another configuration and leaves recordBytes there. A frame that fails or whose samples no longer fit
// ends the run and drops the rest of the record with it.
int DecodeRun(AacDecodeState& state, const uint8_t* data, int length) {
    int appended = 0;
    for (int offset = 0;;) {
        const int frameLength = AdtsFrameLength(data + offset, length - offset);
        // A length below the header's own cannot be a frame, and would stall the walk.
        if (frameLength < kAdtsHeaderBytes || frameLength > length - offset) {
            return appended;
        }
        if (AdtsConfiguration(data + offset) != state.configuration) {
            state.recordBytes = offset;
            return appended;
        }
        const int bytes = AppendFrame(state, data + offset, frameLength, appended);
        if (bytes < 0) {
            return appended;
        }
        appended += bytes;
        offset += frameLength;
    }
}

int DecodeG711(uint8_t* out, int room, const uint8_t* data, int available, int16_t (*expand)(uint8_t)) {
    const int count = std::min(available, room / 2);
    for (int i = 0; i < count; ++i) {
        StorePcmSample(out + 2 * i, expand(data[i]));
    }
    return count;
}

// Hands out the decoded run in pieces of at most room bytes; consumes the run's bytes with the last piece.
int HandOutAac(uint8_t* out, int& outBytes, int room, const uint8_t* data, int available, AacDecodeState& state) {
    if (state.pending == 0) {
        DecodeAacRecord(state, data, available);
    }
    if (state.pending > room) {
        std::memcpy(out, state.pcm.get() + state.readPosition, room);
        state.readPosition += room;
        state.pending -= room;
        outBytes = room;
        return 0;
    }
    if (state.pending > 0) {
        std::memcpy(out, state.pcm.get() + state.readPosition, state.pending);
    }
    outBytes = state.pending;
    state.readPosition = 0;
    state.pending = 0;
    return state.recordBytes;
}

}  // namespace

AacDecodeState::AacDecodeState() : pcm(new uint8_t[kCapacity]()) {}

AacDecodeState::~AacDecodeState() {
    CloseDecoder();
}

void AacDecodeState::CloseDecoder() {
    if (decoder != nullptr) {
        NeAACDecClose(decoder);
        decoder = nullptr;
    }
}

int DecodeAacRecord(AacDecodeState& state, const uint8_t* data, int length) {
    if (data == nullptr || length < 0) {
        length = 0;
    }
    state.readPosition = 0;
    state.pending = 0;
    state.recordBytes = length;
    const bool header = length >= kAdtsHeaderBytes;
    if (header && state.decoder != nullptr && AdtsConfiguration(data) != state.configuration) {
        state.CloseDecoder();
    }
    if (state.decoder == nullptr && (!header || !OpenDecoder(state, data, length))) {
        return -1;
    }
    std::memset(state.pcm.get(), 0, AacDecodeState::kCapacity);
    state.pending = DecodeRun(state, data, length);
    return state.pending;
}

int DecodeAudioFrame(uint8_t* out, int& outBytes, const uint8_t* data, int dataBytes, int typeCode, uint8_t fillByte,
                     AacDecodeState& aacState) {
    const int room = std::max(outBytes, 0);
    const int available = data == nullptr ? 0 : std::max(dataBytes, 0);
    switch (typeCode) {
        case kPacketPcm: {
            const int count = std::min(room, available);
            if (count > 0) {
                std::memcpy(out, data, count);
            }
            outBytes = count;
            return count;
        }
        case kPacketMuLaw:
        case kPacketALaw: {
            const int count =
                DecodeG711(out, room, data, available, typeCode == kPacketMuLaw ? ExpandMuLaw : ExpandALaw);
            outBytes = 2 * count;
            return count;
        }
        case kPacketAac:
            return HandOutAac(out, outBytes, room, data, available, aacState);
        default:
            if (room > 0) {
                std::memset(out, fillByte, room);
            }
            return available;
    }
}

}  // namespace engine
