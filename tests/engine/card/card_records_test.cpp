/*
 * Checks the conversion between the 512-byte sectors on a card and the records the engine works
 * with. Fields are placed at fixed offsets with the Le and Be store helpers, the sector goes
 * through FromCardBytes, and the accessors must then give plain host values. The way back is
 * checked as well, either with ToCardBytes or by swapping a second time. Index records lose some
 * bytes on the way, headers and page trailers none. The user info sector is only built, from texts
 * cut to their fields.
 */
#include "engine/card/card_records.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

#include "engine/card/card_geometry.h"

namespace engine {
namespace {

// The step of 31 makes neighbouring bytes differ, so a swapped or shifted field shows up. The sum
// wraps modulo 256, and the seed varies the content between tests.
SectorBytes PatternSector(uint8_t seed) {
    SectorBytes bytes;
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + seed);
    return bytes;
}

TEST(SectorChecksumTest, XorOfAllWordsButTheLast) {
    SectorBytes zero{};
    EXPECT_EQ(SectorChecksum(zero), 0u);

    const uint8_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
    // Seven bytes hold a single whole word, which is also the last one and so is left out, giving
    // 0.
    EXPECT_EQ(SectorChecksum(seven), 0u);
    const uint8_t eight[8] = {0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(SectorChecksum(eight), 0x12345678u);
    const uint8_t eleven[11] = {1, 0, 0, 0, 2, 0, 0, 0, 9, 9, 9};  // the partial word is ignored
    // Of the two whole words, 1 and 2, the second is the last and is skipped; the three trailing
    // bytes form no word.
    EXPECT_EQ(SectorChecksum(eleven), 1u);

    SectorBytes sector{};
    StoreLe32(&sector[0], 0xF0F0F0F0);
    StoreLe32(&sector[0x100], 0x0FF00FF0);
    StoreLe32(&sector[0x1F8], 0x00000001);
    StoreLe32(&sector[0x1FC], 0xDEADBEEF);  // the checksum word itself does not count
    EXPECT_EQ(SectorChecksum(sector), 0xF0F0F0F0u ^ 0x0FF00FF0u ^ 1u);
}

// The magic and the pages per block are little-endian on the card, the other multi-byte fields set
// here big-endian. A field converted with the wrong order would fail its own line, and one not
// converted back would fail the final comparison.
TEST(CardHeaderTest, ReadsBigEndianFieldsAndLeavesLittleEndianOnes) {
    SectorBytes card{};
    StoreLe32(&card[0], kHeaderMagic64K);
    StoreBe32(&card[0x004], 0x10000000);
    StoreBe16(&card[0x00C], 1234);
    card[0x00E] = 224;
    card[0x016] = 1;
    StoreLe16(&card[0x01A], 512);
    StoreBe32(&card[0x1F8], 10005);
    CardHeader header = CardHeader::FromCardBytes(card);
    EXPECT_EQ(header.magic(), kHeaderMagic64K);
    EXPECT_EQ(header.word004(), 0x10000000u);
    EXPECT_EQ(header.blockCount(), 1234);
    EXPECT_EQ(header.createdDate()[0], 224);
    EXPECT_EQ(header.modeFlag(), 1);
    EXPECT_EQ(header.pagesPerBlock(), 512);
    EXPECT_EQ(header.formatStamp(), 10005u);
    EXPECT_EQ(header.ToCardBytes(), card);
}

TEST(IndexRecordTest, ReadsCardFieldsInHostOrder) {
    SectorBytes card = PatternSector(3);
    StoreLe32(&card[0], kIndexMagic64K);
    StoreBe32(&card[0x004], 77);
    // An event slot takes 12 bytes, with the sequence at its start and the type at +10. Slot 15
    // begins at 0x008 + 180 = 0x0BC and ends just before firstPage at 0x0C8.
    StoreBe32(&card[0x008 + 12 * 15], 0xA1B2C3D4);
    StoreBe16(&card[0x008 + 12 * 15 + 10], 32);
    StoreBe32(&card[0x0C8], 1000);
    card[0x0D5] = 200;
    StoreBe32(&card[0x0D8], 1255);
    StoreBe16(&card[0x0E4], 0x0102);
    StoreBe16(&card[0x0EC], 0x4321);
    StoreBe32(&card[0x1F8], 10000);
    IndexRecord record = IndexRecord::FromCardBytes(card);
    EXPECT_EQ(record.magic(), kIndexMagic64K);
    EXPECT_EQ(record.blockSeq(), 77u);
    EXPECT_EQ(record.event(15).pageSequence, 0xA1B2C3D4u);
    EXPECT_EQ(record.event(15).type, 32);
    EXPECT_EQ(record.event(16).pageSequence, 0u);  // beyond the 16 slots
    EXPECT_EQ(record.firstPage(), 1000u);
    EXPECT_EQ(record.lastPage(), 1255u);
    // The raw count comes from the card and can exceed the table, here 200 against 16 slots. Loops
    // over events have to use usableEventCount.
    EXPECT_EQ(record.eventCount(), 200);
    EXPECT_EQ(record.usableEventCount(), 16u);
    EXPECT_EQ(record.value0E4(), 0x0102u);
    EXPECT_EQ(record.deviceCode(), 0x4321);
    EXPECT_EQ(record.formatStamp(), 10000u);
    EXPECT_EQ(record.startDate()[0], card[0x0CC]);  // dates are never converted
    EXPECT_EQ(record.bytes[0x150], 0);              // bookkeeping area cleared
}

// Swapping twice is not a pure inverse for index records: 0x132 to 0x1EF and the six bytes after
// each of the 16-bit values at 0x0E4 and 0x1F0 end up zero, whatever they held.
TEST(IndexRecordTest, DoubleSwapRestoresCardBytesButClearsBookkeepingAndWideTails) {
    IndexRecord record;
    record.bytes = PatternSector(11);
    record.recordPos = 0x8000200;
    SectorBytes original = record.bytes;
    SwapIndexRecord(record);
    SwapIndexRecord(record);
    for (size_t i = 0; i < kSectorBytes; ++i) {
        bool bookkeeping = i >= 0x132 && i < 0x1F0;
        bool wideTail = (i >= 0x0E6 && i < 0x0EC) || (i >= 0x1F2 && i < 0x1F8);
        if (bookkeeping || wideTail) EXPECT_EQ(record.bytes[i], 0) << std::hex << i;
        else EXPECT_EQ(record.bytes[i], original[i]) << std::hex << i;
    }
    EXPECT_EQ(record.recordPos, 0x8000200u);  // bookkeeping lives beside the bytes
}

TEST(IndexRecordTest, ToCardBytesCarriesNoBookkeeping) {
    IndexRecord record;
    record.setMagic(kIndexMagic64K);
    record.setBlockSeq(5);
    record.setEvent(0, {42, 1});
    record.setEventCount(1);
    record.setValue1F0(0xBEEF);
    record.setEvent(99, {1, 1});  // ignored
    // Any non-null pointer will do, as the test never follows it. It and the offset are set so
    // that the zero check below would notice them leaking into the card bytes.
    record.reader = reinterpret_cast<const CSourceBoxCtx*>(&record);
    record.dataOffset = 0x18000000;
    SectorBytes card = record.ToCardBytes();
    EXPECT_EQ(LoadBe32(&card[0x004]), 5u);
    EXPECT_EQ(LoadBe32(&card[0x008]), 42u);
    EXPECT_EQ(LoadBe16(&card[0x012]), 1);
    EXPECT_EQ(LoadBe16(&card[0x1F0]), 0xBEEF);
    for (size_t i = 0x132; i < 0x1F0; ++i) ASSERT_EQ(card[i], 0) << i;
    // Nothing is lost here, unlike with a patterned sector, because the areas that a conversion
    // clears were empty from the start.
    EXPECT_EQ(IndexRecord::FromCardBytes(card).bytes, record.bytes);
}

// Beyond the slots, a sample reads as zero: sample(50) is one past the last. The magic and
// firstFrameOffset are little-endian and pass through the swap unchanged.
TEST(PageTrailerTest, SwapConvertsSequenceEventStampAndAllSamples) {
    SectorBytes card = PatternSector(5);
    StoreLe32(&card[0], kPageTrailerMagic);
    StoreBe32(&card[0x004], 123456);
    StoreBe16(&card[0x016], 2);
    StoreLe32(&card[0x018], 0x1234);
    card[0x011] = 0;  // samples are converted whatever the count says
    // Samples are 6 bytes each with z at +4. A negative value proves that the sign survives the
    // byte swap.
    StoreBe16(&card[0x02C + 49 * 6 + 4], static_cast<uint16_t>(-512));
    StoreBe32(&card[0x1F8], 10000);
    PageTrailer trailer = PageTrailer::FromCardBytes(card);
    EXPECT_EQ(trailer.magic(), kPageTrailerMagic);
    EXPECT_EQ(trailer.sequence(), 123456u);
    EXPECT_EQ(trailer.eventType(), 2);
    EXPECT_EQ(trailer.firstFrameOffset(), 0x1234u);
    EXPECT_EQ(trailer.sample(49).z, -512);
    EXPECT_EQ(trailer.sample(50).x, 0);
    EXPECT_EQ(trailer.formatStamp(), 10000u);
    EXPECT_EQ(trailer.date()[3], card[0x00B]);
    SwapPageTrailer(trailer);
    EXPECT_EQ(trailer.bytes, card);  // its own inverse
}

// A text of exactly 80 bytes fills its area and leaves no room for a terminating zero, so reading
// area 0 continues into area 1. The result can reach 160 characters but stops there; an index
// other than 0 or 1 gives an empty text.
TEST(PageTrailerTest, GpsTextRunsOnIntoTheSecondAreaButNeverFurther) {
    PageTrailer trailer;
    trailer.setGpsText(0, "$GPRMC,first");
    EXPECT_EQ(trailer.gpsText(0), "$GPRMC,first");
    trailer.setGpsText(1, std::string(100, 'B'));  // cut to its area
    EXPECT_EQ(trailer.gpsText(1), std::string(80, 'B'));
    trailer.setGpsText(0, std::string(80, 'A'));
    EXPECT_EQ(trailer.gpsText(0), std::string(80, 'A') + std::string(80, 'B'));
    EXPECT_EQ(trailer.gpsText(2), "");
    EXPECT_EQ(trailer.gpsText(-1), "");
}

TEST(UserInfoSectorTest, StoresTextsInTheirFieldsCutToFit) {
    // Make converts the texts by the current LC_CTYPE locale, so a UTF-8 one must be in force
    // before the call. It is set back to "C" right after, since the locale belongs to the whole
    // process.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    UserInfoTexts texts{"Ann", "Lee", "AB-123", std::string(45, 'e'), "note", "d\xC3\xA9j\xC3\xA0"};
    // The field spans 0x01D to 0x031, 21 bytes with one for the terminator. Of the 19 + 2 bytes
    // only 20 would fit, so the whole last character is dropped rather than split.
    texts.surName = std::string(19, 's') + "\xC3\xA9";  // 21 bytes: the two-byte character does not fit
    UserInfoSector sector = UserInfoSector::Make(texts);
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EQ(sector.magic(), kUserInfoMagic);
    EXPECT_EQ(sector.writtenFlag(), 1u);
    // Reads up to the first zero byte, so a field without its terminator would run into the next
    // one and fail the comparison.
    auto field = [&](size_t offset) { return std::string(reinterpret_cast<const char*>(&sector.bytes[offset])); };
    EXPECT_EQ(field(0x008), "Ann");
    EXPECT_EQ(field(0x01D), std::string(19, 's'));
    EXPECT_EQ(field(0x032), "AB-123");
    EXPECT_EQ(field(0x047), std::string(40, 'e'));
    EXPECT_EQ(sector.bytes[0x047 + 40], 0);
    EXPECT_EQ(field(0x070), "note");
    EXPECT_EQ(field(0x0A3), "d\xC3\xA9j\xC3\xA0");
    for (size_t i = 0x0D6; i < kSectorBytes; ++i) ASSERT_EQ(sector.bytes[i], 0) << i;
}

// The two UTF-8 bytes of one character become a single question mark, not two.
TEST(UserInfoSectorTest, CharactersWithoutALocaleFormBecomeQuestionMarks) {
    std::setlocale(LC_CTYPE, "C");  // plain ASCII
    UserInfoSector sector = UserInfoSector::Make({"Jos\xC3\xA9", "", "", "", "", ""});
    EXPECT_STREQ(reinterpret_cast<const char*>(&sector.bytes[0x008]), "Jos?");
}

}  // namespace
}  // namespace engine
