/*
 * Table-driven checks of how a card's magic selects its page size, payload size, pages per block
 * and legacy flag, and of the byte counts that follow. The header and index tables pass in a
 * geometry of their own, while the overloads without that argument change the process-wide one.
 * Applying a header also writes the global HeaderModeFlag, so the fixture resets the shared state
 * on both sides of each test.
 */
#include "engine/card/card_geometry.h"

#include <gtest/gtest.h>

#include "tests/engine/card/card_state_reset.h"

namespace engine {
namespace {

// In both page sizes the payload is 512 bytes short of the page: 0x10000 - 0xFE00 = 0x200, and
// 0x4000 - 0x3E00 = 0x200.
constexpr CardGeometry k64K{0x10000, 0xFE00, 256, 0};
constexpr CardGeometry k16K1024{0x4000, 0x3E00, 1024, 1};
constexpr CardGeometry k16K4096{0x4000, 0x3E00, 4096, 1};

class CardGeometryTest : public ::testing::Test {
protected:
    void SetUp() override { ResetCardState(); }
    void TearDown() override { ResetCardState(); }
};

// The 64K magic takes the header's page count unless it is 0. The 16K magics bring their own 1024
// or 4096 and ignore the header's count, such as the 77 below.
TEST_F(CardGeometryTest, HeaderMagicSetsGeometryAndModeFlag) {
    struct Case {
        const char* what;
        CardGeometry before;
        uint32_t magic;
        uint16_t pagesPerBlock;
        uint8_t modeFlag;
        bool known;
        CardGeometry after;
        int modeFlagAfter;  // HeaderModeFlag starts at 0 in every case
    } cases[] = {
        {"64K with its pages per block", k64K, kHeaderMagic64K, 512, 1, true, {0x10000, 0xFE00, 512, 0}, 1},
        {"64K with 0 keeps the previous count", {0x10000, 0xFE00, 128, 0}, kHeaderMagic64K, 0, 0, true,
         {0x10000, 0xFE00, 128, 0}, 0},
        {"64K after a legacy card", k16K4096, kHeaderMagic64K, 0, 0, true, {0x10000, 0xFE00, 4096, 0}, 0},
        {"16K with 1024 pages", k64K, kHeaderMagic16K1024, 77, 1, true, k16K1024, 1},
        {"16K with 4096 pages", k64K, kHeaderMagic16K4096, 0, 0, true, k16K4096, 0},
        {"unknown magic keeps sizes but clears legacy", k16K4096, 0x12345678, 9, 1, false,
         {0x4000, 0x3E00, 4096, 0}, 1},
        {"mode flag above 1 is not stored", k64K, kHeaderMagic64K, 0, 2, true, k64K, 0},
        {"index magic is no header magic", k64K, kIndexMagic64K, 0, 0, false, k64K, 0},
    };
    for (const auto& c : cases) {
        // The flag is global, so a 1 left by the previous case would hide a case that fails to
        // store it.
        HeaderModeFlag = 0;
        CardGeometry geometry = c.before;
        EXPECT_EQ(ApplyHeaderGeometry(geometry, c.magic, c.pagesPerBlock, c.modeFlag), c.known) << c.what;
        EXPECT_EQ(geometry, c.after) << c.what;
        EXPECT_EQ(HeaderModeFlag.load(), c.modeFlagAfter) << c.what;
    }
}

// kIndexMagic64K is accepted without changing anything, even over a 16K geometry, whereas the 64K
// header magic would switch the page size. A header magic is unknown here and leaves the geometry
// alone.
TEST_F(CardGeometryTest, IndexMagicKeepsOrSetsLegacyGeometry) {
    struct Case {
        CardGeometry before;
        uint32_t magic;
        bool known;
        CardGeometry after;
    } cases[] = {
        {{0x10000, 0xFE00, 512, 0}, kIndexMagic64K, true, {0x10000, 0xFE00, 512, 0}},
        {k16K4096, kIndexMagic64K, true, k16K4096},
        {k64K, kIndexMagic16K1024, true, k16K1024},
        {k64K, kIndexMagic16K4096, true, k16K4096},
        {k16K1024, kHeaderMagic64K, false, k16K1024},
        {k64K, 0, false, k64K},
    };
    for (const auto& c : cases) {
        CardGeometry geometry = c.before;
        EXPECT_EQ(ApplyIndexGeometry(geometry, c.magic), c.known) << std::hex << c.magic;
        EXPECT_EQ(geometry, c.after) << std::hex << c.magic;
    }
}

// 65535 pages of 65536 bytes make 4,294,901,760 bytes, too much for a signed 32-bit product.
TEST_F(CardGeometryTest, BlockBytesFollowsPageSizeWithoutOverflow) {
    struct Case {
        CardGeometry geometry;
        uint64_t bytes;
    } cases[] = {
        {k64K, 16ull << 20},
        {k16K1024, 16ull << 20},
        {k16K4096, 64ull << 20},
        {{0x10000, 0xFE00, 65535, 0}, 65535ull * 65536},  // above 2 GiB
        {{0x10000, 0xFE00, 0, 0}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(BlockBytes(c.geometry), c.bytes) << c.geometry.pagesPerBlock;
}

TEST_F(CardGeometryTest, ProcessWideOverloadsActOnTheCurrentGeometry) {
    EXPECT_EQ(BlockBytes(), 16ull << 20);
    // The page count of 0 does not matter here: the magic implies 4096 pages of 16 KiB, hence the
    // 64 MiB below.
    EXPECT_TRUE(ApplyHeaderGeometry(kHeaderMagic16K4096, 0, 1));
    EXPECT_EQ(CurrentCardGeometry(), k16K4096);
    EXPECT_EQ(BlockBytes(), 64ull << 20);
    EXPECT_EQ(HeaderModeFlag.load(), 1);
}

TEST_F(CardGeometryTest, LayoutBaseIsZeroOrNinetySixMebibytes) {
    EXPECT_EQ(LayoutBase(0), 0u);
    EXPECT_EQ(LayoutBase(1), 96ull << 20);
    EXPECT_EQ(LayoutBase(7), 0u);
}

}  // namespace
}  // namespace engine
