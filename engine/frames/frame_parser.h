// Splits the payloads of the card's data pages into frames: forwards with a state machine that carries a frame
// cut by the page end over to the next page, and backwards, newest frame first, through an index of the frame
// starts of each page.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/frames/frame_header.h"
#include "engine/frames/payload_pool.h"

namespace engine {

// Room for one frame's payload. Far above the largest frame a recorder writes; a frame that claims more is
// dropped rather than read, since its length comes from the card.
inline constexpr int32_t kMaxFramePayloadBytes = 8 * 1024 * 1024;
inline constexpr int32_t kMaxBackwardFrames = 128;

enum FrameParseResult : int32_t {
    kNoFrame = 0,        // forward: no frame here; backward: nothing delivered
    kHeaderCut = 1,      // forward only: the header runs on into the next page
    kBytesCarried = 2,   // forward: the payload runs on into the next page; backward: bytes carried to the page before
    kFrameComplete = 3,  // header and payload are in the parser's buffers
};

struct ForwardStep {
    FrameParseResult result = kNoFrame;
    int32_t copied = 0;    // payload bytes taken from the data
    int32_t consumed = 0;  // bytes of the data used up
};

struct BackwardStep {
    FrameParseResult result = kNoFrame;
    int32_t copied = 0;  // bytes added to the carried bytes
};

struct BackwardFrameIndex {
    int32_t count = 0;
    int32_t cursor = -1;
    std::array<BackwardFrameEntry, kMaxBackwardFrames> entries{};
};

class FrameParser {
public:
    // Called for each complete frame; the payload stays valid until the next call into the parser, and may point
    // into the page handed in (or, with keepPage, into the kept pages before it).
    using FrameSink = std::function<void(const FrameHeader& header, const uint8_t* payload, int32_t payloadLength)>;

    FrameParser();

    // Chooses the 32-byte header form of the 16 KiB-page cards (or the 24-byte form) and forgets any frame
    // in progress.
    void SetLegacyLayout(bool legacy);
    // Forgets the frame in progress and anything carried between pages.
    void Reset();

    // Page by page, in page order: hands every complete frame to onFrame. firstHeaderOffset is the page
    // trailer's offset of the first frame header that starts in the page (24-byte form only); an offset at or
    // past the page size means that no header starts in the page.
    // keepPage: the caller leaves this page's bytes unchanged until the next call into the parser. A frame cut by
    // the page end is then not copied at once: when the next kept page lies right behind this one in memory, the
    // frame is handed on from where it lies; otherwise it is gathered from the kept page then.
    void ReadPageForward(const uint8_t* page, int32_t size, uint32_t firstHeaderOffset, const FrameSink& onFrame,
                         bool keepPage = false);
    // Page by page, from the last page to the first: hands the indexed frames to onFrame, newest first (24-byte
    // form: key frames of both videos; legacy form: key and other frames of the main video). A frame whose end
    // was never read is not handed on.
    void ReadPageBackward(const uint8_t* page, int32_t size, uint32_t firstHeaderOffset, const FrameSink& onFrame);

    // One forward step over `count` bytes in the present state. Updates the state (a complete frame returns it
    // to 0) and the gathered count.
    ForwardStep ParseForward(const uint8_t* data, int32_t count);

    // The index of the frame starts of one page, with the cursor on the last entry.
    void IndexBackward(const uint8_t* page, int32_t size, BackwardFrameIndex& index) const;
    // One backward step: mode 0 for a page entered with nothing carried, 2 to continue. Updates the carried
    // count and the resume position.
    BackwardStep StepBackward(int32_t mode, const uint8_t* page, int32_t size, BackwardFrameIndex& index);
    void SetFirstHeaderOffset(uint32_t offset) { firstHeaderOffset_ = offset; }

    int32_t State() const { return state_; }
    // Forward: payload bytes gathered of the frame in progress. Backward: bytes carried from later pages.
    int32_t Gathered() const { return gathered_; }
    int32_t Partial() const { return partial_; }
    // Backward: where the last delivered frame starts in its page, 0 when the page is done.
    int32_t ResumeOffset() const { return resumeOffset_; }

    // After kFrameComplete: the frame's header (also as its 24 stored bytes) and payload. A forward frame that lay
    // wholly inside the data of its last step, or inside kept pages that follow one another in memory, is not
    // copied: Payload() then points into that data. One that was gathered from several steps lies in a buffer of
    // its own, which the caller may take over.
    const FrameHeader& Header() const { return header_; }
    const uint8_t* HeaderBytes() const { return headerBuffer_.data(); }
    const uint8_t* Payload() const { return framePayload_; }
    // After a forward frame gathered from several steps: the buffer that holds its payload (Payload() is its start),
    // now the caller's. Empty for any other frame, and when taken once already.
    PayloadBuffer TakeGatheredPayload();
    int32_t PayloadLength() const { return payloadLength_; }
    // Bytes of the payload buffer that hold data read from the card (backward: may fall short of the frame).
    int32_t AssembledBytes() const { return assembled_; }

private:
    enum class Direction { kNone, kForward, kBackward };
    // kFound: a whole header is in the header buffer and `used` counts the bytes up to its end.
    enum class HeaderSearch { kFound, kCut, kNone };

    ForwardStep ParsePayloadRest(const uint8_t* data, int32_t count);
    HeaderSearch FindHeader(const uint8_t* data, int32_t count, int32_t& used);
    HeaderSearch FindLegacyHeader(const uint8_t* data, int32_t count, int32_t& used);
    bool CompleteHeader(const uint8_t* data, int32_t count, int32_t& used);
    bool TakeHeader();
    ForwardStep TakePayload(const uint8_t* data, int32_t count, int32_t used);
    void StartGathering();
    int32_t LegacyRounded(int32_t bytes) const;
    void IndexLegacy(const uint8_t* page, int32_t size, BackwardFrameIndex& index) const;
    void IndexKeyFrames(const uint8_t* page, int32_t size, BackwardFrameIndex& index) const;
    int32_t BytesInFrontOfFirstHeader(int32_t size, const BackwardFrameIndex& index) const;
    BackwardStep CarryFront(const uint8_t* page, int32_t bytes);
    BackwardStep Deliver(const uint8_t* page, int32_t size, BackwardFrameIndex& index, int32_t entry);
    void EnterDirection(Direction direction);
    ForwardStep Finish(ForwardStep step);

    bool legacy_ = false;
    Direction direction_ = Direction::kNone;
    int32_t state_ = 0;
    int32_t gathered_ = 0;
    int32_t resumeOffset_ = 0;
    int32_t backwardMode_ = 0;
    uint32_t firstHeaderOffset_ = 0;
    int32_t partial_ = 0;
    FrameHeader header_;
    int32_t payloadLength_ = 0;
    int32_t assembled_ = 0;
    std::array<uint8_t, kLegacyFrameHeaderBytes> headerBuffer_{};
    std::unique_ptr<uint8_t[]> payload_;
    // Forwards, a frame cut by a page end is gathered in a buffer of its own (in payload_ when none can be had).
    const std::shared_ptr<PayloadPool> gatherPool_ = PayloadPool::Create();
    PayloadBuffer gatherBuffer_;
    uint8_t* gatherTarget_ = nullptr;
    bool gatheredFrameReady_ = false;        // the complete frame lies in gatherBuffer_
    bool keepPages_ = false;                 // the pages handed in now stay the caller's until the next call
    const uint8_t* inPlaceStart_ = nullptr;  // the frame in progress, not gathered: it starts here in a kept page
    const uint8_t* framePayload_ = nullptr;  // the complete frame's payload: in the caller's data or gathered
    BackwardFrameIndex index_;
};

}  // namespace engine
