/*
 * Cuts the byte stream of consecutive pages into frames, holding whatever a page end cuts off
 * until the neighbouring page arrives. Forwards, ReadPageForward repeats ParseForward, where
 * state_ tells what the next byte is: 0 a header to look for, 1 the rest of a cut header, 2 the
 * rest of a payload; Finish stores the state after each step. Backwards, ReadPageBackward indexes
 * a page, and StepBackward then delivers its entries from last to first and carries the bytes in
 * front of them to the page before. Both directions share gathered_, headerBuffer_ and payload_,
 * so page reading must reset them when it turns round.
 */
#include "engine/frames/frame_parser.h"

#include <algorithm>
#include <cstring>

#include "engine/frames/legacy_fields.h"

namespace engine {
namespace {

// Reads 4 bytes, so the caller must have at least that many left.
bool HasLegacyLeadMark(const uint8_t* bytes) {
    return bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 2;
}

// Reads up to byte 31, so it may run only once a whole 32-byte header is known to be there.
bool HasLegacyEndMark(const uint8_t* bytes) {
    return bytes[28] == 0xFF && bytes[29] == 0xFF && bytes[30] == 0xFF && bytes[31] == 0xFF;
}

}  // namespace

// The buffer is left uninitialised: readers go by assembled_ and payloadLength_ and never look
// past them. payload_ is declared before the two pointers, so it is already set when they copy its
// address.
FrameParser::FrameParser()
    : payload_(new uint8_t[kMaxFramePayloadBytes]), gatherTarget_(payload_.get()), framePayload_(payload_.get()) {}

void FrameParser::SetLegacyLayout(bool legacy) {
    legacy_ = legacy;
    Reset();
}

// Leaves gatherBuffer_ for reuse and gatherTarget_ as it is, because StartGathering sets the
// target again before the next copy. The layout and the direction also stay.
void FrameParser::Reset() {
    state_ = 0;
    gathered_ = 0;
    partial_ = 0;
    resumeOffset_ = 0;
    backwardMode_ = 0;
    payloadLength_ = 0;
    assembled_ = 0;
    framePayload_ = payload_.get();
    gatheredFrameReady_ = false;
    inPlaceStart_ = nullptr;
}

// Only the two page readers come through here; a caller that mixes single steps of both directions
// has to call Reset between them.
void FrameParser::EnterDirection(Direction direction) {
    // Bytes gathered in one direction mean something else in the other.
    if (direction_ != direction) Reset();
    direction_ = direction;
}

// ---- forwards ----

void FrameParser::ReadPageForward(const uint8_t* page, int32_t size, uint32_t firstHeaderOffset,
                                  const FrameSink& onFrame, bool keepPage) {
    EnterDirection(Direction::kForward);
    if (page == nullptr || size <= 0) return;
    int64_t offset = 0;
    // In states 1 and 2 the page begins with the rest of the carried frame, so reading starts at
    // byte 0 and the offset is ignored. The legacy form searches for its header marks instead.
    if (state_ == 0 && !legacy_) {
        if (firstHeaderOffset >= uint32_t(size)) return;
        offset = firstHeaderOffset;
    }
    // Only the steps over a kept page may leave a frame in it; a step made on its own copies at once.
    keepPages_ = keepPage;
    while (offset < size) {
        ForwardStep step = ParseForward(page + offset, int32_t(size - offset));
        // With any other result the rest of the page is either held for the next page or given up;
        // Finish has already stored which. A complete frame always consumes at least one byte, so
        // the loop moves on.
        if (step.result != kFrameComplete) break;
        onFrame(header_, framePayload_, payloadLength_);
        offset += step.consumed;
    }
    keepPages_ = false;
}

ForwardStep FrameParser::ParseForward(const uint8_t* data, int32_t count) {
    // Each step withdraws the offer of the last gathered buffer. If nobody took it, StartGathering
    // may fill it again.
    gatheredFrameReady_ = false;
    // An empty step leaves a carried payload waiting in state 2, but makes CompleteHeader drop a
    // half-read header in state 1.
    if (data == nullptr || count < 0) count = 0;
    if (state_ == 2) return Finish(ParsePayloadRest(data, count));
    int32_t used = 0;
    if (state_ == 1) {
        if (!CompleteHeader(data, count, used)) return Finish({});
    } else {
        const HeaderSearch search = legacy_ ? FindLegacyHeader(data, count, used) : FindHeader(data, count, used);
        if (search == HeaderSearch::kNone) return Finish({});
        if (search == HeaderSearch::kCut) return Finish({kHeaderCut, 0, count});
    }
    if (!TakeHeader()) return Finish({});
    return Finish(TakePayload(data, count, used));
}

// The one place where a forward step changes state_, so the parse methods just return a result.
// For a cut header partial_ must survive, as CompleteHeader appends behind it.
ForwardStep FrameParser::Finish(ForwardStep step) {
    switch (step.result) {
    case kFrameComplete:
        state_ = 0;
        gathered_ = 0;
        assembled_ = payloadLength_;
        break;
    case kBytesCarried:
        state_ = 2;
        gathered_ += step.copied;
        break;
    case kHeaderCut:
        state_ = 1;
        break;
    case kNoFrame:
        state_ = 0;
        gathered_ = 0;
        partial_ = 0;
        inPlaceStart_ = nullptr;
        break;
    }
    return step;
}

ForwardStep FrameParser::ParsePayloadRest(const uint8_t* data, int32_t count) {
    const int32_t need = payloadLength_ - gathered_;
    if (need < 0) return {};
    if (inPlaceStart_ != nullptr) {
        // The frame can stay in place only if this page continues it without a gap. With 3000
        // bytes lying at inPlaceStart_, the data must begin exactly at inPlaceStart_ + 3000.
        if (keepPages_ && data == inPlaceStart_ + gathered_) {
            if (count < need) return {kBytesCarried, count, count};
            framePayload_ = inPlaceStart_;
            inPlaceStart_ = nullptr;
            return {kFrameComplete, need, LegacyRounded(need)};
        }
        // The frame goes on elsewhere in memory: what of it lies in the kept pages is gathered after all.
        StartGathering();
        // Finish advanced gathered_ while the frame lay in place, so it counts exactly the bytes
        // to fetch, and the new data goes in right behind them.
        std::memcpy(gatherTarget_, inPlaceStart_, size_t(gathered_));
        inPlaceStart_ = nullptr;
    }
    if (count < need) {
        if (count > 0) std::memcpy(gatherTarget_ + gathered_, data, size_t(count));
        return {kBytesCarried, count, count};
    }
    std::memcpy(gatherTarget_ + gathered_, data, size_t(need));
    framePayload_ = gatherTarget_;
    // False when the frame was gathered in payload_, which the parser keeps; TakeGatheredPayload
    // then returns an empty buffer.
    gatheredFrameReady_ = gatherBuffer_ && gatherTarget_ == gatherBuffer_.get();
    return {kFrameComplete, need, LegacyRounded(need)};
}

FrameParser::HeaderSearch FrameParser::FindHeader(const uint8_t* data, int32_t count, int32_t& used) {
    if (count < 1 || data[0] != kFrameHeaderMark) return HeaderSearch::kNone;
    if (count < kFrameHeaderBytes) {
        std::memcpy(headerBuffer_.data(), data, size_t(count));
        partial_ = count;
        return HeaderSearch::kCut;
    }
    std::memcpy(headerBuffer_.data(), data, kFrameHeaderBytes);
    used = kFrameHeaderBytes;
    return HeaderSearch::kFound;
}

// Headers start on 4-byte boundaries; bytes in front of the first one found are skipped.
FrameParser::HeaderSearch FrameParser::FindLegacyHeader(const uint8_t* data, int32_t count, int32_t& used) {
    // Rounding down keeps the 4-byte lead mark inside the data: with 30 bytes the limit is 28 and
    // the last position tried is 24.
    const int32_t limit = count / 4 * 4;
    for (int32_t p = 0; p < limit; p += 4) {
        if (!HasLegacyLeadMark(data + p)) continue;
        const int32_t remaining = count - p;
        // The end mark is out of reach here, so the lead mark alone decides; CompleteHeader checks
        // the end mark when the rest arrives.
        if (remaining < kLegacyFrameHeaderBytes) {
            std::memcpy(headerBuffer_.data(), data + p, size_t(remaining));
            partial_ = remaining;
            return HeaderSearch::kCut;
        }
        if (HasLegacyEndMark(data + p)) {
            std::memcpy(headerBuffer_.data(), data + p, kLegacyFrameHeaderBytes);
            used = p + kLegacyFrameHeaderBytes;
            return HeaderSearch::kFound;
        }
    }
    return HeaderSearch::kNone;
}

bool FrameParser::CompleteHeader(const uint8_t* data, int32_t count, int32_t& used) {
    const int32_t headerBytes = legacy_ ? kLegacyFrameHeaderBytes : kFrameHeaderBytes;
    // With 10 bytes of a 24-byte header held, the next page must supply 14.
    const int32_t need = headerBytes - partial_;
    // A header needs the rest of its bytes from this one page; a header cut twice is dropped.
    if (partial_ <= 0 || need <= 0 || count < need) return false;
    std::memcpy(headerBuffer_.data() + partial_, data, size_t(need));
    partial_ = 0;
    used = need;
    return !legacy_ || HasLegacyEndMark(headerBuffer_.data());
}

bool FrameParser::TakeHeader() {
    uint32_t payloadLength = 0;
    if (legacy_) {
        // Both reads must come before the conversion below, which overwrites headerBuffer_ with
        // the 24-byte form.
        payloadLength = LegacyPayloadLength(headerBuffer_.data());
        DecodeLegacyFrameHeader(headerBuffer_.data(), header_);
    } else {
        header_ = DecodeFrameHeader(headerBuffer_.data());
        // The total length includes the header, so a smaller value would wrap round in the
        // subtraction below.
        if (header_.totalLength < uint32_t(kFrameHeaderBytes)) return false;
        payloadLength = header_.totalLength - kFrameHeaderBytes;
    }
    // Compared unsigned, before the narrowing to int32_t, so a huge length cannot turn negative.
    // This limit is also what lets payload_ hold any accepted frame.
    if (!IsFrameType(header_.type) || payloadLength > uint32_t(kMaxFramePayloadBytes)) return false;
    payloadLength_ = int32_t(payloadLength);
    gathered_ = 0;
    if (legacy_) {
        header_.totalLength = payloadLength + kFrameHeaderBytes;
        const FrameHeaderBytes converted = EncodeFrameHeader(header_);
        std::copy(converted.begin(), converted.end(), headerBuffer_.begin());
    }
    return true;
}

ForwardStep FrameParser::TakePayload(const uint8_t* data, int32_t count, int32_t used) {
    const int32_t rest = count - used;
    // An exact fit and an empty payload both complete here, so a frame that goes on to state 2
    // always still needs at least one byte.
    if (payloadLength_ <= rest) {
        // A frame wholly inside the data is handed on from there; only frames cut by a page end are gathered.
        framePayload_ = data + used;
        return {kFrameComplete, payloadLength_, LegacyRounded(used + payloadLength_)};
    }
    if (keepPages_) {
        inPlaceStart_ = data + used;  // gathered once the frame leaves the kept pages
    } else {
        StartGathering();
        std::memcpy(gatherTarget_, data + used, size_t(rest));
    }
    return {kBytesCarried, rest, count};
}

void FrameParser::StartGathering() {
    const size_t length = size_t(payloadLength_);
    // The buffer of an earlier frame is used again when it is large enough. If the pool gives
    // none, payload_ serves instead.
    if (!gatherBuffer_ || gatherBuffer_.get_deleter().capacity < length) gatherBuffer_ = gatherPool_->Take(length);
    gatherTarget_ = gatherBuffer_ ? gatherBuffer_.get() : payload_.get();
}

PayloadBuffer FrameParser::TakeGatheredPayload() {
    if (!gatheredFrameReady_) return PayloadBuffer();
    gatheredFrameReady_ = false;
    // The buffer now belongs to the caller, so no later copy may go through the old target.
    // framePayload_ still points into it.
    gatherTarget_ = payload_.get();
    return std::move(gatherBuffer_);
}

// Legacy frames are padded to 4 bytes: 45 becomes 48, and 48 stays. The result may pass the end of
// the data by up to 3 bytes, which simply ends the loop in ReadPageForward.
int32_t FrameParser::LegacyRounded(int32_t bytes) const { return legacy_ ? (bytes + 3) / 4 * 4 : bytes; }

// ---- backwards ----

void FrameParser::ReadPageBackward(const uint8_t* page, int32_t size, uint32_t firstHeaderOffset,
                                   const FrameSink& onFrame) {
    EnterDirection(Direction::kBackward);
    if (page == nullptr || size <= 0) return;
    firstHeaderOffset_ = firstHeaderOffset;
    IndexBackward(page, size, index_);
    // Marks the page as fresh, so that StepBackward starts at its last entry and not at the
    // cursor.
    resumeOffset_ = 0;
    int32_t mode = backwardMode_;
    for (;;) {
        BackwardStep step = StepBackward(mode, page, size, index_);
        if (step.result != kFrameComplete) {
            backwardMode_ = step.result == kBytesCarried ? 2 : 0;
            return;
        }
        // Skips a frame whose end was not read, for example one still cut off at the end of the
        // page where backward reading began.
        if (payloadLength_ <= assembled_) onFrame(header_, framePayload_, payloadLength_);
        // In the 24-byte form, 0 means the delivered frame began at the page's first byte, so
        // there is nothing in front of it to carry.
        if (resumeOffset_ == 0) {
            backwardMode_ = 0;
            return;
        }
        mode = 2;
    }
}

void FrameParser::IndexBackward(const uint8_t* page, int32_t size, BackwardFrameIndex& index) const {
    index.count = 0;
    if (page != nullptr && size > 0) {
        if (legacy_) {
            IndexLegacy(page, size, index);
        } else {
            IndexKeyFrames(page, size, index);
        }
    }
    index.cursor = index.count - 1;
}

// Tries every 4-byte position, also after a match, so no length field steers the scan. Lengths are
// stored as in the 24-byte form, payload plus 24, which lets Deliver treat both layouts alike.
void FrameParser::IndexLegacy(const uint8_t* page, int32_t size, BackwardFrameIndex& index) const {
    for (int32_t p = 0; p + kLegacyFrameHeaderBytes <= size && index.count < kMaxBackwardFrames; p += 4) {
        if (!HasLegacyLeadMark(page + p) || !HasLegacyEndMark(page + p)) continue;
        FrameHeader fields;
        ReadLegacyFields(page + p, fields);
        const uint32_t payloadLength = LegacyPayloadLength(page + p);
        if (fields.type != kFrameTypeVideo || fields.subtype > 1) continue;
        if (payloadLength > uint32_t(kMaxFramePayloadBytes)) continue;
        index.entries[size_t(index.count++)] = {payloadLength + kFrameHeaderBytes,
                                                fields.type,
                                                fields.channel,
                                                fields.subtype,
                                                fields.seconds,
                                                fields.microseconds,
                                                fields.extra,
                                                fields.frameRate,
                                                p};
    }
}

// Hops from header to header by total length: a frame at 100 with length 500 leads to 600. Frames
// that are not key frames are passed over without an entry. The 64-bit position cannot overflow
// when a large length is added.
void FrameParser::IndexKeyFrames(const uint8_t* page, int32_t size, BackwardFrameIndex& index) const {
    int64_t position = firstHeaderOffset_;
    while (position + kFrameHeaderBytes <= size && index.count < kMaxBackwardFrames) {
        const FrameHeader header = DecodeFrameHeader(page + position);
        // A length of 0 would keep the walk on the same header forever.
        if (header.totalLength < uint32_t(kFrameHeaderBytes)) break;
        const bool video = header.type == kFrameTypeVideo || header.type == kFrameTypeSecondaryVideo;
        if (video && IsKeyFrameSubtype(header.subtype)) {
            index.entries[size_t(index.count++)] = {header.totalLength, header.type,    header.channel,
                                                    header.subtype,     header.seconds, header.microseconds,
                                                    header.extra,       header.frameRate, int32_t(position)};
        }
        position += header.totalLength;
    }
}

BackwardStep FrameParser::StepBackward(int32_t mode, const uint8_t* page, int32_t size, BackwardFrameIndex& index) {
    if (page == nullptr || size < 0) size = 0;
    const int32_t count = std::clamp(index.count, 0, kMaxBackwardFrames);
    if (mode == 0) {
        gathered_ = 0;
        resumeOffset_ = 0;
        // With at most one entry this mode delivers nothing and only starts the carry for the page
        // before.
        if (count <= 1) return CarryFront(page, BytesInFrontOfFirstHeader(size, index));
        return Deliver(page, size, index, count - 1);
    }
    if (mode != 2) return {};
    // A resume offset above 0 means this page has already delivered a frame, so the cursor names
    // the next older one.
    const int32_t entry = resumeOffset_ == 0 ? count - 1 : std::min(index.cursor, count - 1);
    if (entry < 0) {
        // Deliver zeroes gathered_, so a count above 0 means that no frame of this page was
        // delivered: the whole page is the middle of an older frame. Otherwise only the bytes in
        // front of the last delivered frame are carried.
        if (gathered_ > 0) return CarryFront(page, size);
        if (resumeOffset_ > 0) return CarryFront(page, std::min(resumeOffset_, size));
        return {kBytesCarried, 0};
    }
    return Deliver(page, size, index, entry);
}

// An offset of 9000 in a 4096-byte page gives 4096. The legacy form has no such offset and goes by
// its single entry, or takes the whole page when there is none.
int32_t FrameParser::BytesInFrontOfFirstHeader(int32_t size, const BackwardFrameIndex& index) const {
    // An offset at or past the page end means the whole page belongs to a frame that started earlier.
    if (!legacy_ && firstHeaderOffset_ > 0) return int32_t(std::min<uint32_t>(firstHeaderOffset_, uint32_t(size)));
    if (index.count == 1) return std::clamp(index.entries[0].offset, 0, size);
    return size;
}

// Puts `bytes` page bytes in front of the carried ones. Whatever would pass the end of the payload buffer is
// dropped from the far end: those bytes lie beyond any frame that fits the buffer.
BackwardStep FrameParser::CarryFront(const uint8_t* page, int32_t bytes) {
    bytes = std::clamp(bytes, 0, kMaxFramePayloadBytes);
    const int32_t kept = std::min(gathered_, kMaxFramePayloadBytes - bytes);
    // The ranges overlap, hence memmove, and it must run before the page bytes overwrite the
    // front.
    std::memmove(payload_.get() + bytes, payload_.get(), size_t(kept));
    if (bytes > 0) std::memcpy(payload_.get(), page, size_t(bytes));
    // The net growth, which is less than `bytes` when the far end was cut. With 8388000 bytes
    // carried and 1000 new ones, 8387608 are kept, the buffer is full at 8388608 and the result is
    // 608.
    const int32_t copied = bytes + kept - gathered_;
    gathered_ = bytes + kept;
    resumeOffset_ = 0;
    return {kBytesCarried, copied};
}

BackwardStep FrameParser::Deliver(const uint8_t* page, int32_t size, BackwardFrameIndex& index, int32_t entry) {
    const BackwardFrameEntry& found = index.entries[size_t(entry)];
    const int32_t headerBytes = legacy_ ? kLegacyFrameHeaderBytes : kFrameHeaderBytes;
    if (found.offset < 0 || size - found.offset < headerBytes) {
        gathered_ = 0;
        resumeOffset_ = 0;
        return {};
    }
    if (legacy_) {
        header_ = MakeFrameHeader(found);
        const FrameHeaderBytes bytes = EncodeFrameHeader(header_);
        std::copy(bytes.begin(), bytes.end(), headerBuffer_.begin());
    } else {
        header_ = DecodeFrameHeader(page + found.offset);
        std::memcpy(headerBuffer_.data(), page + found.offset, kFrameHeaderBytes);
    }
    const int32_t payloadStart = found.offset + headerBytes;
    // Joins the payload's start in this page to what later pages supplied. Only the page's last
    // frame can reach into those carried bytes; for older entries gathered_ is already 0.
    CarryFront(page + payloadStart, size - payloadStart);
    framePayload_ = payload_.get();
    gatheredFrameReady_ = false;
    assembled_ = gathered_;
    // Capped so that the cast cannot turn negative. A length beyond the buffer stays larger than
    // assembled_, and ReadPageBackward does not hand the frame on.
    payloadLength_ = int32_t(std::min<uint32_t>(header_.totalLength - kFrameHeaderBytes, uint32_t(INT32_MAX)));
    gathered_ = 0;
    index.cursor = entry - 1;
    // Must follow CarryFront, which sets the resume offset to 0.
    resumeOffset_ = payloadStart - kFrameHeaderBytes;
    return {kFrameComplete, 0};
}

}  // namespace engine
