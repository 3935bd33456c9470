// Random and damaged sectors through every record reader; run under the sanitizers to catch out-of-range access.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "engine/card/sto_reader.h"
#include "tests/engine/card/card_state_reset.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace engine {
namespace {

// The three kinds of record are all represented, so a random sector can pass for a header, an
// index record or a page trailer.
constexpr uint32_t kMagics[] = {kHeaderMagic64K,   kHeaderMagic16K1024, kHeaderMagic16K4096, kIndexMagic64K,
                                kIndexMagic16K1024, kIndexMagic16K4096,  kPageTrailerMagic};

// Even rounds get a known magic, moving to the next every second round: round 0 takes entry 0,
// round 2 entry 1, round 14 entry 0 again. Every tenth round has both a known magic and a matching
// checksum.
SectorBytes RandomSector(std::mt19937& random, int round) {
    SectorBytes sector;
    for (auto& byte : sector) byte = static_cast<uint8_t>(random());
    if (round % 2 == 0) StoreLe32(&sector[0], kMagics[round / 2 % std::size(kMagics)]);
    // The checksum must come after the magic, which it covers. Storing it does not change it,
    // because its own word is left out of the sum.
    if (round % 5 == 0) StoreLe32(&sector[0x1FC], SectorChecksum(sector));
    return sector;
}

// Reads the same bytes as each record type in turn, whatever the magic says. A failed ASSERT
// leaves only this function; the caller's loop goes on with the next sector.
void ReadEveryField(const SectorBytes& sector) {
    CardHeader header = CardHeader::FromCardBytes(sector);
    CardGeometry geometry;
    ApplyHeaderGeometry(geometry, header.magic(), header.pagesPerBlock(), header.modeFlag());
    ApplyIndexGeometry(geometry, header.magic());
    // The largest page count a 16-bit field can hold, times the largest page size.
    EXPECT_LE(BlockBytes(geometry), 65535ull * 65536);
    EXPECT_EQ(geometry.payloadBytes + 512, geometry.pageBytes);
    (void)header.createdDate();
    (void)LocalTimeFromDateBytes(header.createdDate());

    IndexRecord record = IndexRecord::FromCardBytes(sector);
    ASSERT_LE(record.usableEventCount(), kIndexEventSlots);
    for (size_t slot = 0; slot < record.usableEventCount(); ++slot) (void)record.event(slot);
    (void)DateBytesFromNewFormat(NewFormatSeconds(std::span<const uint8_t, 6>(&sector[0x0CC], 6)));
    (void)LocalTimeFromDateBytes(record.endDate());
    // The result is not compared, since a swap clears parts of an index record; the page trailer
    // further down must come back unchanged.
    SwapIndexRecord(record);
    SwapIndexRecord(record);

    PageTrailer trailer = PageTrailer::FromCardBytes(sector);
    ASSERT_LE(trailer.usableSampleCount(), kTrailerSampleSlots);
    for (size_t slot = 0; slot < trailer.usableSampleCount(); ++slot) (void)trailer.sample(slot);
    EXPECT_LE(trailer.gpsText(0).size(), 2 * kGpsAreaBytes);
    EXPECT_LE(trailer.gpsText(1).size(), kGpsAreaBytes);
    SwapPageTrailer(trailer);
    EXPECT_EQ(trailer.bytes, sector);
}

TEST(RecordRobustnessTest, RandomSectorsReadSafely) {
    ResetCardState();
    std::mt19937 random(20241214);
    for (int round = 0; round < 3000; ++round) ReadEveryField(RandomSector(random, round));
    ResetCardState();
}

// The expected verdict is worked out independently from the damaged bytes: the sector was read in
// full, starts with one of the three header magics and carries its own checksum. A refused sector
// must leave a default header, not fields of the damaged one.
TEST(RecordRobustnessTest, DamagedHeaderSectorsNeverPassAsValid) {
    ResetCardState();
    testsupport::ScopedEnv noDevices("VANTOR2_NO_DEVICES", "1");
    testsupport::TempFolder folder;
    auto path = folder / "card.img";
    // resize_file needs an existing file, so an empty one is created first. The added bytes read
    // as zero.
    std::ofstream(path).close();
    std::filesystem::resize_file(path, 512 * 1024);
    CStoReader reader;
    ASSERT_TRUE(reader.handle.OpenFile(path, platform::DiskAccess::ReadWrite));

    CardHeader good;
    good.setMagic(kHeaderMagic64K);
    good.setBlockCount(500);
    good.setFormatStamp(10005);
    SectorBytes valid = good.ToCardBytes();
    StoreLe32(&valid[0x1FC], SectorChecksum(valid));

    std::mt19937 random(7);
    int acceptedCount = 0;
    for (int round = 0; round < 2000; ++round) {
        SectorBytes sector = round % 3 == 0 ? RandomSector(random, round) : valid;
        // Flips one to four bits. An even number can cancel out in the XOR, for example the same
        // bit in two different words, so a damaged sector may still match its checksum and is then
        // rightly accepted. The shift applies to random() % 8, as % binds tighter than <<.
        for (int flips = 1 + round % 4; flips > 0; --flips) sector[random() % kSectorBytes] ^= 1 << random() % 8;
        ASSERT_TRUE(reader.handle.WriteAt(1024, sector.data(), sector.size()));
        // Half the rounds read across the end of the image, where the transfer comes up short.
        uint64_t offset = round % 2 ? 1024 : 512 * 1024 - 256;
        CardHeader header;
        SectorBytes raw;
        bool accepted = ReadCardHeader(reader, header, &raw, offset);
        uint32_t magic = LoadLe32(&sector[0]);
        // Index and page trailer magics do not count here, even where RandomSector gave them a
        // correct checksum.
        bool headerMagic = magic == kHeaderMagic64K || magic == kHeaderMagic16K1024 || magic == kHeaderMagic16K4096;
        bool expected = offset == 1024 && headerMagic && LoadLe32(&sector[0x1FC]) == SectorChecksum(sector);
        ASSERT_EQ(accepted, expected) << round;
        acceptedCount += accepted;
        if (accepted) {
            EXPECT_EQ(header.ToCardBytes(), sector);
        } else {
            EXPECT_EQ(header.magic(), kHeaderMagic64K);
            EXPECT_EQ(header.formatStamp(), kDefaultFormatStamp);
            // A refused sector is still handed out raw as it was read, but a short transfer gives
            // all zeros instead of the half that arrived.
            EXPECT_EQ(raw, offset == 1024 ? sector : SectorBytes{});
        }
    }
    // Without this, a reader that refused everything could pass, if no sector happened to be
    // valid.
    EXPECT_GT(acceptedCount, 0);  // the valid path was exercised too
    ResetCardState();
}

}  // namespace
}  // namespace engine
