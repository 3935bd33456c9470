#include <QImage>

#include "platform/qt/resources.h"
#include "tests/platform_qt/qt_test_support.h"

namespace {

// The built-in skin: each bitmap at the size its window draws it (strips hold four frames, five when masked).
TEST(SkinResources, BitmapsExistAtTheSizesTheirWindowsUse) {
    struct Case {
        int id;
        QSize size;
    };
    const Case cases[] = {
        {2064, {1920, 1080}}, {1904, {1920, 1080}}, {2201, {1920, 1080}}, {2065, {1920, 1080}},
        {180, {510, 284}},    {216, {226, 283}},    {140, {9, 77}},       {2133, {744, 60}},
        {2130, {744, 60}},    {1821, {401, 302}},   {1702, {424, 343}},   {146, {4 * 40, 40}},
        {136, {4 * 80, 40}},  {1574, {4 * 382, 24}}, {1782, {5 * 37, 37}}, {1761, {5 * 100, 80}},
        {1712, {4 * 64, 21}}, {190, {99, 307}},    {219, {10, 14}},      {2142, {201, 151}},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::LoadBitmap(c.id).size(), c.size) << c.id;
    EXPECT_TRUE(platform::LoadBitmap(185).isNull());  // the volume thumb the main window probes for is absent
}

TEST(SkinResources, MaskedStripsCarryABlackAndWhiteMask) {
    const QImage strip = platform::LoadBitmap(1782);
    EXPECT_EQ(strip.pixel(4 * 37, 0), qRgb(255, 255, 255));  // rounded corner: the window below shows
    EXPECT_EQ(strip.pixel(4 * 37 + 18, 18), qRgb(0, 0, 0));   // face
}

TEST(SkinResources, StripsWithoutAMaskLetThePanelShowInTheirCorners) {
    for (int id : {146, 1760, 1712, 150}) {
        const QImage strip = platform::LoadBitmap(id);
        const int frameWidth = strip.width() / 4;
        for (int frame = 0; frame < 4; ++frame) {
            EXPECT_EQ(qAlpha(strip.pixel(frame * frameWidth, 0)), 0) << id << " frame " << frame;
            EXPECT_EQ(qAlpha(strip.pixel(frame * frameWidth + frameWidth / 2, strip.height() / 2)), 255)
                << id << " frame " << frame;
        }
    }
}

}  // namespace
