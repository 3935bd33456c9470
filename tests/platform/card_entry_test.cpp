/*
 * Checks how a name is looked up in a card folder, using a temporary card beside a "home" folder
 * that stands for the rest of the machine. Symbolic links lead to both, so one table covers
 * matching and confinement.
 */
#include "platform/core/card_entry.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(CardEntryTest, MatchesNamesWithoutRegardToCaseAndStaysOnTheCard) {
    testsupport::TempFolder folder;
    const fs::path card = folder / "card";
    fs::create_directories(card / "DCIM");
    fs::create_directories(folder / "home");
    std::ofstream(card / "Setting.ini") << "x";
    std::ofstream(folder / "home" / "secret") << "x";
    fs::create_symlink(folder / "home" / "secret", card / "out.raw");
    fs::create_directory_symlink(folder / "home", card / "outfolder");
    // Its target does not exist, yet the link must be refused: creating a file through it would
    // put that file in "home".
    fs::create_symlink(folder / "home" / "missing", card / "dangling.raw");
    fs::create_symlink("../card/Setting.ini", card / "DCIM" / "back.raw");
    fs::create_symlink("Setting.ini", card / "inside.ini");

    // An absent plain name such as "new.cfg" still yields a path, so files can be created.
    // "inside.ini" yields the link itself, not its target. "OUTFOLDER" matches "outfolder" by case
    // first and is refused for where it leads.
    const struct {
        fs::path folder;
        const char* name;
        std::optional<fs::path> entry;
    } cases[] = {
        {card, "dcim", card / "DCIM"},
        {card, "setting.INI", card / "Setting.ini"},
        {card.string() + "/", "dcim", card / "DCIM"},  // a drive root as the windows write it
        {card, "new.cfg", card / "new.cfg"},
        {card, "inside.ini", card / "inside.ini"},
        {card, "out.raw", std::nullopt},
        {card, "OUTFOLDER", std::nullopt},
        {card, "dangling.raw", std::nullopt},
        {card / "DCIM", "back.raw", std::nullopt},
        {card, "..", std::nullopt},
        {card, "DCIM/x", std::nullopt},
        {card, "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CardEntry(c.folder, c.name), c.entry) << c.folder << " " << c.name;
}

}  // namespace
}  // namespace platform
