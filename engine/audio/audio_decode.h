// Turns audio queue payloads into one channel of 16-bit signed little-endian PCM, dispatching on the record's type
// code.
#pragma once

#include <cstdint>
#include <memory>

namespace engine {

// AAC decoding state of one audio stream. Each channel's audio thread and each clip writer owns one; it is used
// by one thread at a time.
class AacDecodeState {
public:
    static constexpr int kCapacity = 38400;  // bytes of pcm
    static constexpr int kBitsPerSample = 16;

    AacDecodeState();
    ~AacDecodeState();
    AacDecodeState(const AacDecodeState&) = delete;
    AacDecodeState& operator=(const AacDecodeState&) = delete;

    // Closes the decoder; the next AAC record opens and initialises a new one on itself.
    void CloseDecoder();

    void* decoder = nullptr;  // FAAD2 handle
    // The profile, rate index and channel configuration of the ADTS frames the decoder was opened for: a frame of
    // another needs a decoder of its own.
    uint32_t configuration = 0;
    // Of the last frame that decoded to samples, and so of the PCM pending: the rate its samples play at (0 before
    // any) and the channels it held, which pcm holds folded to one.
    uint32_t sampleRate = 0;
    uint8_t channels = 0;
    // How many samples, at sampleRate, the decoder's output lags the frames it was given: the sound of a record
    // starts this far into what it decodes to.
    uint32_t lagSamples = 0;
    const std::unique_ptr<uint8_t[]> pcm;  // mono
    int readPosition = 0;  // bytes of pcm already handed out
    int pending = 0;       // bytes decoded and not yet handed out; 0 = decode the next record
    int recordBytes = 0;   // bytes of the record that the pending PCM was decoded from
};

// Decodes data into out by its record type code (kPacketPcm, kPacketMuLaw, kPacketALaw, kPacketAac; any
// other code, 0 included, asks for filler). outBytes: on entry the room in out, on return the bytes written. Returns the input
// bytes consumed; callers offer the unconsumed rest again while they want more output. AAC is decoded a run of
// frames of one configuration at a time (see DecodeAacRecord), so that one call never hands out PCM of two rates: a
// run that decodes to more than the room is handed out over several calls that consume 0 until the last, which
// consumes the run's bytes, the whole record unless a frame of another configuration follows it. Unknown codes fill
// the whole room with fillByte and consume the whole record.
int DecodeAudioFrame(uint8_t* out, int& outBytes, const uint8_t* data, int dataBytes, int typeCode, uint8_t fillByte,
                     AacDecodeState& aacState);

// Decodes the record's leading run of ADTS frames of one configuration into aacState's buffer from its start, on a
// decoder opened anew when the run's configuration is not the open decoder's. Returns the PCM bytes decoded (also
// left pending), or -1 when no decoder could be opened or initialised. Sets recordBytes to the bytes of the run: up
// to the first frame of another configuration, else the whole record (also when the run ends in damage, in a frame
// that fails or in frames beyond the buffer, which are dropped, or when no decoder could be opened).
int DecodeAacRecord(AacDecodeState& state, const uint8_t* data, int length);

}  // namespace engine
