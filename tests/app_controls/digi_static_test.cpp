/*
 * Checks the segment display in two ways. SegmentsOf is tested on its own as a mapping from a
 * character to a bit mask, with no window. The fixture then shows the control in a dialog and
 * judges it by counting pixels of one exact colour, by sampling single pixels, or by the
 * rectangles of its character cells.
 */
#include "app/controls/digi_static.h"

#include "tests/app_controls/skin_fixture.h"

namespace skintest {
namespace {

using D = CDigiStatic;

TEST(DigiStatic, LightsTheSegmentsOfDigitsAndOfXAndSlashWithFourteenSegments) {
    struct Case {
        QChar character;
        bool fourteen;
        uint16_t segments;
    };
    // The middle bar consists of two halves, G1 and G2, and '8' sets both even with seven
    // segments. Characters that cannot be drawn give 0, just like a space.
    const Case cases[] = {
        {u'8', false, D::kA | D::kB | D::kC | D::kD | D::kE | D::kF | D::kG1 | D::kG2},
        {u'1', false, D::kB | D::kC},
        {u'7', true, D::kA | D::kB | D::kC},
        {u'0', true, D::kA | D::kB | D::kC | D::kD | D::kE | D::kF},
        {u' ', true, 0},
        {u'X', true, D::kH | D::kJ | D::kK | D::kM},
        {u'/', true, D::kJ | D::kK},
        {u'X', false, 0},  // seven segments cannot draw it
        {u'?', true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(D::SegmentsOf(c.character, c.fourteen), c.segments) << QString(c.character).toStdString();
    }
}

class DigiStaticTest : public SkinFixture {
protected:
    void SetUp() override {
        SkinFixture::SetUp();
        dialog_.Bind(9, display_);
        ASSERT_TRUE(dialog_.Create());
        dialog_.Show(true);
        display_.Move(QRect(0, 0, 120, 40));
        // The unlit colour is close to black without being black, so Count can tell unlit segments
        // from the background.
        display_.SetColor(QColor(24, 16, 16), QColor(0, 255, 0));
    }
    // How many pixels of the display show that colour exactly.
    int Count(QRgb colour) {
        const QImage shot = qttest::Render(display_.Widget());
        int count = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) count += shot.pixel(x, y) == colour;
        }
        return count;
    }
    SkinDialog dialog_;
    CDigiStatic display_;
};

TEST_F(DigiStaticTest, DrawsLitSegmentsOverUnlitOnesInItsOwnColours) {
    const QRgb lit = qRgb(0, 255, 0);
    const QRgb unlit = qRgb(24, 16, 16);
    // Blanks still draw their segments, unlit. Every text in this test has three characters, which
    // keeps the cells equal and the counts comparable.
    display_.SetText(QStringLiteral("   "));
    EXPECT_EQ(Count(lit), 0);
    EXPECT_GT(Count(unlit), 0);
    display_.SetText(QStringLiteral("  1"));
    const int one = Count(lit);
    display_.SetText(QStringLiteral("  8"));
    EXPECT_GT(one, 0);
    EXPECT_GT(Count(lit), 2 * one);
    display_.ModifyDigiStyle(0, D::kStyleFourteenSegments);
    display_.SetText(QStringLiteral("X/1"));
    // X and slash stay blank with seven segments, so a count above that of a single 1 comes from
    // their diagonals.
    EXPECT_GT(Count(lit), one);
}

TEST_F(DigiStaticTest, KeepsCharactersInProportionAndCentredWhenAsked) {
    display_.SetText(QStringLiteral("12"));
    const QSize client(120, 40);
    EXPECT_EQ(display_.CharacterCell(1, client), QRectF(60, 0, 60, 40));  // stretched over the control
    display_.ModifyDigiStyle(0, D::kStyleKeepProportion);
    const QRectF first = display_.CharacterCell(0, client);
    const QRectF second = display_.CharacterCell(1, client);
    EXPECT_DOUBLE_EQ(first.height() / first.width(), 1.8);
    // Equal margins mean that the first cell's left edge and the second cell's right edge add up
    // to the width.
    EXPECT_DOUBLE_EQ(first.left() + second.right(), client.width());  // centred
    EXPECT_DOUBLE_EQ(second.left(), first.right());
}

TEST_F(DigiStaticTest, LeavesTheBackgroundToTheWindowBelowWhenTransparent) {
    display_.SetText(QStringLiteral("   "));
    const QImage opaque = qttest::Render(display_.Widget());
    EXPECT_EQ(opaque.pixel(1, 1), qRgb(0, 0, 0));
    display_.SetTransparent(true);
    dialog_.SetBackground(kBackground);
    // The whole dialog is rendered this time, since the pixel under a transparent display comes
    // from the dialog's background.
    const QImage shot = qttest::Render(dialog_.Widget());
    EXPECT_EQ(shot.pixel(1, 1), QColor(Qt::cyan).rgb());
}

}  // namespace
}  // namespace skintest
