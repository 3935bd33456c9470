/*
 * Converts 512-byte card sectors to host-order records and back, and reads and writes their
 * slotted fields. Each conversion copies the sector and swaps its fields in place; the same swap
 * serves both directions, so a field added to a swap routine is covered both ways. The checksum
 * word is left out of the swaps, so a checksum belongs to the byte order it was computed in.
 * User-info texts take another path: they are converted character by character to the locale's
 * character set and stored without any swap.
 */
#include "engine/card/card_records.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cstring>

#include "engine/card/card_geometry.h"

namespace engine {

namespace {

void ReverseFields(SectorBytes& bytes, std::initializer_list<size_t> offsets, size_t width) {
    for (size_t offset : offsets) ReverseBytes(&bytes[offset], width);
}

void SwapHeaderFields(SectorBytes& bytes) {
    ReverseFields(bytes, {0x004, 0x1F8}, 4);
    ReverseFields(bytes, {0x008, 0x00A, 0x00C, 0x014}, 2);
}

// The 8-byte fields keep a big-endian u16 in their first two bytes on the card and its value in memory.
void SwapWideField(SectorBytes& bytes, size_t offset) {
    // Bytes 12 34 (hex) become the value 0x1234, stored as 34 12 and six zeros; a second pass
    // restores 12 34. Only 16 bits survive, so a larger host value loses its upper part.
    uint64_t value = uint64_t{bytes[offset]} * 256 + bytes[offset + 1];
    StoreLe64(&bytes[offset], value);
}

constexpr size_t kEventsOffset = 0x008;
constexpr size_t kEventBytes = 12;
constexpr size_t kBookkeepingOffset = 0x132;
constexpr size_t kBookkeepingEnd = 0x1F0;
constexpr size_t kSamplesOffset = 0x02C;
constexpr size_t kGpsOffset = 0x158;

// Length in bytes of the UTF-8 sequence starting with lead, 0 for a byte that cannot start one.
size_t Utf8SequenceLength(uint8_t lead) {
    // The top bits of the lead give the length: 0xC3 gives 2, while a continuation byte such as
    // 0xA9 matches no case and gives 0.
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

class LocaleConverter {
public:
    // The target character set is that of the locale in force at construction; a later locale
    // change does not reach this object.
    LocaleConverter() : cd_(iconv_open(nl_langinfo(CODESET), "UTF-8")) {}
    ~LocaleConverter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    // A copy would close the same descriptor a second time.
    LocaleConverter(const LocaleConverter&) = delete;
    LocaleConverter& operator=(const LocaleConverter&) = delete;

    // One character in the locale's character set; "?" when it has no form there or is not valid UTF-8.
    std::string Convert(std::string_view utf8Char) {
        // With no converter, single bytes pass unchanged and longer sequences become "?".
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return utf8Char.size() == 1 ? std::string(utf8Char) : "?";
        // Returns to the initial shift state, since a failed character before this one may have
        // left another.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char out[16];
        char* in = const_cast<char*>(utf8Char.data());
        size_t inLeft = utf8Char.size();
        char* outPtr = out;
        size_t outLeft = sizeof(out);
        if (iconv(cd_, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return "?";
        iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);  // closing shift sequence, if any
        return std::string(out, outPtr);
    }

private:
    iconv_t cd_;
};

// Stores text in a zero-terminated field of fieldBytes, cut before the first character that would not fit.
void StoreLocaleText(uint8_t* field, size_t fieldBytes, std::string_view utf8, LocaleConverter& converter) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        size_t length = Utf8SequenceLength(static_cast<uint8_t>(utf8[i]));
        // A bad lead byte or a sequence cut off by the end of the text is taken as one byte, so
        // the loop moves on and stays inside the text.
        if (length == 0 || i + length > utf8.size()) length = 1;
        std::string converted = converter.Convert(utf8.substr(i, length));
        // One byte is kept for the final zero: a 21-byte field takes 20 bytes, and after 19 a
        // two-byte character ends the text. Stopping here, not skipping, keeps later shorter
        // characters from closing up the gap.
        if (out.size() + converted.size() > fieldBytes - 1) break;
        out += converted;
        i += length;
    }
    std::memset(field, 0, fieldBytes);
    std::memcpy(field, out.data(), out.size());
}

}  // namespace

uint32_t SectorChecksum(std::span<const uint8_t> buffer) {
    size_t words = buffer.size() / 4;
    if (words < 2) return 0;
    uint32_t sum = 0;
    // A 512-byte sector has 128 words; the first 127 are combined and the one at 0x1FC is left
    // out.
    for (size_t i = 0; i + 1 < words; ++i) sum ^= LoadLe32(&buffer[i * 4]);
    return sum;
}

DateBytes SectorRecord::date(size_t offset) const {
    DateBytes value;
    std::copy_n(&bytes[offset], value.size(), value.begin());
    return value;
}

void SectorRecord::setDate(size_t offset, const DateBytes& value) {
    std::copy(value.begin(), value.end(), &bytes[offset]);
}

CardHeader CardHeader::FromCardBytes(std::span<const uint8_t, kSectorBytes> card) {
    CardHeader header;
    std::copy(card.begin(), card.end(), header.bytes.begin());
    SwapHeaderFields(header.bytes);
    return header;
}

SectorBytes CardHeader::ToCardBytes() const {
    SectorBytes card = bytes;
    SwapHeaderFields(card);
    return card;
}

IndexEvent IndexRecord::event(size_t slot) const {
    if (slot >= kIndexEventSlots) return {};
    // Entries are 12 bytes apart, with the sequence at 0 and the type at 10. Slot 15 starts at
    // 0x0BC and ends at 0x0C8, where the first page number begins.
    size_t offset = kEventsOffset + slot * kEventBytes;
    return {u32(offset), u16(offset + 10)};
}

void IndexRecord::setEvent(size_t slot, const IndexEvent& value) {
    if (slot >= kIndexEventSlots) return;
    size_t offset = kEventsOffset + slot * kEventBytes;
    setU32(offset, value.pageSequence);
    setU16(offset + 10, value.type);
}

size_t IndexRecord::usableEventCount() const { return std::min<size_t>(eventCount(), kIndexEventSlots); }

IndexRecord IndexRecord::FromCardBytes(std::span<const uint8_t, kSectorBytes> card) {
    IndexRecord record;
    record.AssignCardBytes(card);
    return record;
}

void IndexRecord::AssignCardBytes(std::span<const uint8_t, kSectorBytes> card) {
    std::copy(card.begin(), card.end(), bytes.begin());
    SwapIndexRecord(*this);
    // The record may have been used before, so the bookkeeping of its former block must not stay
    // with the new bytes.
    reader = nullptr;
    recordPos = 0;
    dataOffset = 0;
}

SectorBytes IndexRecord::ToCardBytes() const {
    // Swaps a copy, so this record stays in host order and can still be read through its
    // accessors.
    IndexRecord copy;
    copy.bytes = bytes;
    SwapIndexRecord(copy);
    return copy.bytes;
}

size_t PageTrailer::usableSampleCount() const { return std::min<size_t>(sampleCount(), kTrailerSampleSlots); }

GsensorSample PageTrailer::sample(size_t slot) const {
    if (slot >= kTrailerSampleSlots) return {};
    // Three 16-bit values make 6 bytes a sample; slot 49 ends at 0x158, exactly where the GPS text
    // starts.
    size_t offset = kSamplesOffset + slot * 6;
    return {static_cast<int16_t>(u16(offset)), static_cast<int16_t>(u16(offset + 2)),
            static_cast<int16_t>(u16(offset + 4))};
}

void PageTrailer::setSample(size_t slot, const GsensorSample& value) {
    if (slot >= kTrailerSampleSlots) return;
    size_t offset = kSamplesOffset + slot * 6;
    setU16(offset, static_cast<uint16_t>(value.x));
    setU16(offset + 2, static_cast<uint16_t>(value.y));
    setU16(offset + 4, static_cast<uint16_t>(value.z));
}

std::string_view PageTrailer::gpsText(int area) const {
    if (area != 0 && area != 1) return {};
    const char* begin = reinterpret_cast<const char*>(&bytes[kGpsOffset + area * kGpsAreaBytes]);
    // Area 0 may read 160 bytes and area 1 only 80; both stop at 0x1F8, before the format stamp.
    size_t limit = (2 - area) * kGpsAreaBytes;
    size_t length = 0;
    while (length < limit && begin[length] != '\0') ++length;
    // The view points into this record's bytes, so it must not outlive the record and changes when
    // they are overwritten.
    return {begin, length};
}

void PageTrailer::setGpsText(int area, std::string_view text) {
    if (area != 0 && area != 1) return;
    uint8_t* field = &bytes[kGpsOffset + area * kGpsAreaBytes];
    std::memset(field, 0, kGpsAreaBytes);
    // A text of 80 bytes or more fills the area with no zero after it, so gpsText(0) then runs on
    // into area 1.
    std::memcpy(field, text.data(), std::min(text.size(), kGpsAreaBytes));
}

PageTrailer PageTrailer::FromCardBytes(std::span<const uint8_t, kSectorBytes> card) {
    PageTrailer trailer;
    std::copy(card.begin(), card.end(), trailer.bytes.begin());
    SwapPageTrailer(trailer);
    return trailer;
}

SectorBytes PageTrailer::ToCardBytes() const {
    PageTrailer copy;
    copy.bytes = bytes;
    SwapPageTrailer(copy);
    return copy.bytes;
}

void SwapIndexRecord(IndexRecord& record) {
    SectorBytes& bytes = record.bytes;
    ReverseFields(bytes, {0x004, 0x0C8, 0x0D8, 0x0EE, 0x1F8}, 4);
    ReverseFields(bytes, {0x0EC}, 2);
    for (size_t slot = 0; slot < kIndexEventSlots; ++slot) {
        size_t offset = kEventsOffset + slot * kEventBytes;
        ReverseBytes(&bytes[offset], 4);
        ReverseBytes(&bytes[offset + 10], 2);
    }
    // Ends just before 0x1F0, so the 8-byte field there is still intact when it is converted
    // below.
    std::fill(&bytes[kBookkeepingOffset], &bytes[kBookkeepingEnd], uint8_t{0});
    SwapWideField(bytes, 0x0E4);
    SwapWideField(bytes, 0x1F0);
}

void SwapPageTrailer(PageTrailer& trailer) {
    SectorBytes& bytes = trailer.bytes;
    ReverseFields(bytes, {0x004, 0x1F8}, 4);
    ReverseBytes(&bytes[0x016], 2);
    // 50 samples of three values, each reversed on its own.
    for (size_t value = 0; value < kTrailerSampleSlots * 3; ++value) ReverseBytes(&bytes[kSamplesOffset + value * 2], 2);
}

UserInfoSector UserInfoSector::Make(const UserInfoTexts& texts) {
    UserInfoSector sector;
    sector.setMagic(kUserInfoMagic);
    sector.setWrittenFlag(1);
    LocaleConverter converter;
    // Offset and size of each field, paired by position with the texts below, so both lists must
    // keep the same order. The fields adjoin: 0x008 plus 21 bytes is 0x01D, so a larger size would
    // overwrite the next field.
    const std::pair<size_t, size_t> fields[] = {{0x008, 21}, {0x01D, 21}, {0x032, 21},
                                                {0x047, 41}, {0x070, 51}, {0x0A3, 51}};
    const std::string* values[] = {&texts.name, &texts.surName, &texts.plateId,
                                   &texts.email, &texts.note, &texts.description};
    for (size_t i = 0; i < std::size(fields); ++i)
        StoreLocaleText(&sector.bytes[fields[i].first], fields[i].second, *values[i], converter);
    return sector;
}

}  // namespace engine
