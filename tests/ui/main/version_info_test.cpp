/*
 * Checks the version panel from creation to reopening: the texts and font it starts with, the code
 * it derives from a path, and how its visibility and shownState move together. Two tests build a
 * panel with no parent and go on only if Create() succeeds. ProjectCode is called on the class
 * without a panel, so its cases are plain text in and text out.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>

#include "tests/platform_qt/qt_test_support.h"
#include "ui/main/version_info.h"

namespace {

TEST(VersionInfoTest, StartsHiddenWithTheBuildsTextsInABoldTwentyPixelFont) {
    CVersionInfo panel(nullptr);
    ASSERT_TRUE(panel.Create());
    EXPECT_FALSE(panel.IsVisible());
    EXPECT_EQ(panel.shownState, CVersionInfo::kHidden);
    EXPECT_EQ(panel.Text(), "Version Info");
    EXPECT_EQ(panel.Item(CVersionInfo::kVersionTypeLabel).Text(), "Version Type");
    EXPECT_EQ(panel.Item(CVersionInfo::kVersionNameLabel).Text(), "Version Name");
    EXPECT_EQ(panel.Item(CVersionInfo::kProjectLabel).Text(), "Version PID");
    EXPECT_EQ(panel.Item(CVersionInfo::kVersionText).Text(), "V3");
    EXPECT_EQ(panel.Item(CVersionInfo::kModelText).Text(), "VT2_D2");
    EXPECT_EQ(panel.Item(CVersionInfo::kProjectText).Text(), "P214");
    for (int id : {CVersionInfo::kVersionText, CVersionInfo::kModelText, CVersionInfo::kProjectText}) {
        const QFont font = panel.Item(id).Widget()->font();
        EXPECT_EQ(font.family(), QStringLiteral("細明體")) << id;
        EXPECT_EQ(font.pixelSize(), 20) << id;
        EXPECT_EQ(font.weight(), QFont::Bold) << id;
    }
}

// The second case holds two candidates, 214 and 077rest: the later backslash wins, and what
// follows it is cut to 077.
TEST(VersionInfoTest, ProjectCodeIsPAndTheThreeCharactersAfterTheLastBackslash) {
    const struct {
        const char* path;
        const char* code;
    } cases[] = {
        {"D:\\work\\player\\214", "P214"},
        {"D:\\work\\214\\077rest", "P077"},  // only three characters after the backslash
        {"a\\12", "P\\12"},                  // shorter: the last three characters of the whole text
        {"abcdef", "Pabc"},                  // no backslash: the first three characters
        {"ab", "Pab"},
        {"", "P"},
    };
    for (const auto& c : cases) EXPECT_EQ(CVersionInfo::ProjectCode(c.path), c.code) << c.path;
}

TEST(VersionInfoTest, ClosingTheShownPanelHidesItAndTheNextToggleShowsItAgain) {
    CVersionInfo panel(nullptr);
    ASSERT_TRUE(panel.Create());
    panel.ToggleShown();
    ASSERT_TRUE(panel.IsVisible());
    // The close comes from Qt and not from ToggleShown, so the panel has to set shownState back
    // itself. Were it left at kShown, the next toggle would take the panel for open and hide it
    // instead of showing it.
    panel.Widget()->close();
    EXPECT_FALSE(panel.IsVisible());
    EXPECT_EQ(panel.shownState, CVersionInfo::kHidden);
    panel.ToggleShown();
    EXPECT_TRUE(panel.IsVisible());
    EXPECT_EQ(panel.shownState, CVersionInfo::kShown);
}

}  // namespace
