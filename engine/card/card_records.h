// The 512-byte records of the card layout and the sector checksum.
//
// Each record holds its 512 bytes. On the card most multi-byte fields are big-endian; a record "in host order"
// holds every field little-endian at the same offset, and the accessors read and write host order only.
// FromCardBytes/ToCardBytes (and the Swap routines) convert between the two.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/card/byte_order.h"
#include "engine/card/card_dates.h"

namespace engine {

inline constexpr size_t kSectorBytes = 512;
using SectorBytes = std::array<uint8_t, kSectorBytes>;

// XOR of the first lengthInBytes/4 - 1 little-endian words (the last word holds the checksum itself);
// 0 when the buffer holds fewer than two words.
uint32_t SectorChecksum(std::span<const uint8_t> buffer);

// Host-order access to the fields of a 512-byte record.
class SectorRecord {
public:
    SectorBytes bytes{};

    uint32_t magic() const { return LoadLe32(&bytes[0]); }
    void setMagic(uint32_t value) { StoreLe32(&bytes[0], value); }
    uint32_t formatStamp() const { return LoadLe32(&bytes[0x1F8]); }
    void setFormatStamp(uint32_t value) { StoreLe32(&bytes[0x1F8], value); }
    uint32_t checksumWord() const { return LoadLe32(&bytes[0x1FC]); }
    void setChecksumWord(uint32_t value) { StoreLe32(&bytes[0x1FC], value); }

protected:
    uint16_t u16(size_t offset) const { return LoadLe16(&bytes[offset]); }
    uint32_t u32(size_t offset) const { return LoadLe32(&bytes[offset]); }
    uint64_t u64(size_t offset) const { return LoadLe64(&bytes[offset]); }
    void setU16(size_t offset, uint16_t value) { StoreLe16(&bytes[offset], value); }
    void setU32(size_t offset, uint32_t value) { StoreLe32(&bytes[offset], value); }
    void setU64(size_t offset, uint64_t value) { StoreLe64(&bytes[offset], value); }
    DateBytes date(size_t offset) const;
    void setDate(size_t offset, const DateBytes& value);
};

// Card header sector (primary and backup copy). The header readers and writer convert its byte order.
class CardHeader : public SectorRecord {
public:
    uint32_t word004() const { return u32(0x004); }   // 0x10000000 in headers the player creates
    void setWord004(uint32_t value) { setU32(0x004, value); }
    uint16_t blockCount() const { return u16(0x00C); }
    void setBlockCount(uint16_t value) { setU16(0x00C, value); }
    DateBytes createdDate() const { return date(0x00E); }
    void setCreatedDate(const DateBytes& value) { setDate(0x00E, value); }
    uint8_t modeFlag() const { return bytes[0x016]; }
    void setModeFlag(uint8_t value) { bytes[0x016] = value; }
    uint16_t pagesPerBlock() const { return u16(0x01A); }   // little-endian on the card too
    void setPagesPerBlock(uint16_t value) { setU16(0x01A, value); }

    // Card bytes -> host order and back (the magic, mode flag and pages per block are never converted).
    static CardHeader FromCardBytes(std::span<const uint8_t, kSectorBytes> card);
    SectorBytes ToCardBytes() const;
};

// One of the 16 event entries of an index record.
struct IndexEvent {
    uint32_t pageSequence = 0;
    uint16_t type = 0;
};

inline constexpr size_t kIndexEventSlots = 16;

class CSourceBoxCtx;

// Index record of one data block, with the bookkeeping of the reader that parsed it beside the card bytes
// (the card's bytes 0x132 to 0x1EF stay zero).
class IndexRecord : public SectorRecord {
public:
    const CSourceBoxCtx* reader = nullptr;
    uint64_t recordPos = 0;   // disk or file offset of the record
    uint64_t dataOffset = 0;  // disk or file offset of its data block

    uint32_t blockSeq() const { return u32(0x004); }
    void setBlockSeq(uint32_t value) { setU32(0x004, value); }
    // slot must be below kIndexEventSlots; other slots read as an empty entry and are not written.
    IndexEvent event(size_t slot) const;
    void setEvent(size_t slot, const IndexEvent& value);
    uint32_t firstPage() const { return u32(0x0C8); }
    void setFirstPage(uint32_t value) { setU32(0x0C8, value); }
    DateBytes startDate() const { return date(0x0CC); }
    void setStartDate(const DateBytes& value) { setDate(0x0CC, value); }
    uint8_t pageFlag() const { return bytes[0x0D2]; }
    void setPageFlag(uint8_t value) { bytes[0x0D2] = value; }
    uint8_t rebuilt() const { return bytes[0x0D3]; }
    void setRebuilt(uint8_t value) { bytes[0x0D3] = value; }
    uint8_t eventClass() const { return bytes[0x0D4]; }
    void setEventClass(uint8_t value) { bytes[0x0D4] = value; }
    // As stored; usableEventCount() is the count limited to the 16 slots.
    uint8_t eventCount() const { return bytes[0x0D5]; }
    void setEventCount(uint8_t value) { bytes[0x0D5] = value; }
    size_t usableEventCount() const;
    uint32_t lastPage() const { return u32(0x0D8); }
    void setLastPage(uint32_t value) { setU32(0x0D8, value); }
    DateBytes endDate() const { return date(0x0DC); }
    void setEndDate(const DateBytes& value) { setDate(0x0DC, value); }
    uint64_t value0E4() const { return u64(0x0E4); }
    void setValue0E4(uint64_t value) { setU64(0x0E4, value); }
    uint16_t deviceCode() const { return u16(0x0EC); }
    void setDeviceCode(uint16_t value) { setU16(0x0EC, value); }
    uint32_t word0EE() const { return u32(0x0EE); }
    void setWord0EE(uint32_t value) { setU32(0x0EE, value); }
    uint64_t value1F0() const { return u64(0x1F0); }
    void setValue1F0(uint64_t value) { setU64(0x1F0, value); }

    static IndexRecord FromCardBytes(std::span<const uint8_t, kSectorBytes> card);
    // Makes this record what FromCardBytes makes of the card's bytes, in place: a full index reads 65 535 of them.
    void AssignCardBytes(std::span<const uint8_t, kSectorBytes> card);
    SectorBytes ToCardBytes() const;
};

struct GsensorSample {
    int16_t x = 0;
    int16_t y = 0;
    int16_t z = 0;
};

inline constexpr size_t kTrailerSampleSlots = 50;
inline constexpr size_t kGpsAreaBytes = 80;

// The 512-byte trailer at the end of every page.
class PageTrailer : public SectorRecord {
public:
    uint32_t sequence() const { return u32(0x004); }
    void setSequence(uint32_t value) { setU32(0x004, value); }
    DateBytes date() const { return SectorRecord::date(0x008); }
    void setDate(const DateBytes& value) { SectorRecord::setDate(0x008, value); }
    uint8_t channel() const { return bytes[0x00E]; }
    void setChannel(uint8_t value) { bytes[0x00E] = value; }
    uint8_t pageFlag() const { return bytes[0x00F]; }
    void setPageFlag(uint8_t value) { bytes[0x00F] = value; }
    uint8_t keepFlag() const { return bytes[0x010]; }
    void setKeepFlag(uint8_t value) { bytes[0x010] = value; }
    // As stored; usableSampleCount() is the count limited to the 50 slots.
    uint8_t sampleCount() const { return bytes[0x011]; }
    void setSampleCount(uint8_t value) { bytes[0x011] = value; }
    size_t usableSampleCount() const;
    uint8_t modeCode() const { return bytes[0x013]; }
    void setModeCode(uint8_t value) { bytes[0x013] = value; }
    uint16_t eventType() const { return u16(0x016); }
    void setEventType(uint16_t value) { setU16(0x016, value); }
    uint32_t firstFrameOffset() const { return u32(0x018); }  // little-endian on the card too
    void setFirstFrameOffset(uint32_t value) { setU32(0x018, value); }
    DateBytes secondDate() const { return SectorRecord::date(0x01C); }
    void setSecondDate(const DateBytes& value) { SectorRecord::setDate(0x01C, value); }
    // slot must be below kTrailerSampleSlots; other slots read as zero and are not written.
    GsensorSample sample(size_t slot) const;
    void setSample(size_t slot, const GsensorSample& value);
    // GPS text starting in area 0 or 1: up to the first zero, running on from area 0 into area 1 when area 0 has
    // no zero, and never past the end of area 1. Other areas give an empty text.
    std::string_view gpsText(int area) const;
    // Stores text in an area, zero-padded and cut to the area.
    void setGpsText(int area, std::string_view text);

    static PageTrailer FromCardBytes(std::span<const uint8_t, kSectorBytes> card);
    SectorBytes ToCardBytes() const;
};

// Converts between card and host order in place: the big-endian fields are reversed, the bytes 0x132 to 0x1EF
// cleared, the 8-byte fields at 0x0E4 and 0x1F0 replaced by the value of their first two bytes (big-endian).
// The reader bookkeeping beside the bytes is left alone.
void SwapIndexRecord(IndexRecord& record);
// Converts the sequence, event type, format stamp and the 150 sample values in place.
void SwapPageTrailer(PageTrailer& trailer);

struct UserInfoTexts {
    std::string name;
    std::string surName;
    std::string plateId;
    std::string email;
    std::string note;
    std::string description;
};

// The user-info sector; it carries no checksum and has no byte-order conversion.
class UserInfoSector : public SectorRecord {
public:
    uint32_t writtenFlag() const { return u32(0x004); }
    void setWrittenFlag(uint32_t value) { setU32(0x004, value); }

    // 'oooo', written flag 1 and the texts, each converted to the locale's character set, cut to whole
    // characters that fit its field and zero-terminated.
    static UserInfoSector Make(const UserInfoTexts& texts);
};

}  // namespace engine
