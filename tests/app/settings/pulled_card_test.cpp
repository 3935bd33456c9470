// A card pulled after it was opened, its folder left behind on the disk beneath (a card reader mounted at a fixed
// folder and unmounted with `umount -l`), or another card mounted there since, also with mount numbers asked as a
// kernel before 6.8 answers: its settings record reads and writes nothing there, and says why. A card pulled
// before the last file of a save: nothing lands beneath, the card is put back as it was, and the save fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <utility>

#include "app/settings/settings_record.h"
#include "tests/app/settings/settings_fixture.h"
#include "tests/support/small_volume.h"

namespace {

using settingstest::PathsBelow;
using settingstest::RecordingOwner;

constexpr size_t kVolumeBytes = 256 * 1024;
constexpr size_t kVolumeFiles = 64;
constexpr const char* kCardGone =
    "The card is no longer there: it was removed or unmounted. To go on, load the settings from the card again: "
    "pick its drive again in Setup's drive list, or open Setup again.";

enum class Gone { Unmounted, AnotherVolumeMounted, BetweenFiles };

class PulledCardTest : public settingstest::SettingsFixture {};

TEST_F(PulledCardTest, ARecordOfACardThatWentAwayWritesNothingAnywhereAndSaysSo) {
    WriteConfig("[Config]\r\nBeepVoice_Configuration=1\r\nWiFi_Configuration=1\r\n");
    const struct Case {
        const char* what;
        Gone gone;
        bool (SettingsRecord::*operation)();
        bool asBeforeLinux68 = false;
    } cases[] = {
        {"save, unmounted", Gone::Unmounted, &SettingsRecord::SaveToCard},
        {"save all, unmounted", Gone::Unmounted, &SettingsRecord::SaveAllToCard},
        {"load, unmounted", Gone::Unmounted, &SettingsRecord::LoadFromCard},
        {"save, another volume mounted there", Gone::AnotherVolumeMounted, &SettingsRecord::SaveToCard},
        {"save all, another volume mounted there", Gone::AnotherVolumeMounted, &SettingsRecord::SaveAllToCard},
        {"save, another volume mounted there, before 6.8", Gone::AnotherVolumeMounted, &SettingsRecord::SaveToCard,
         true},
        {"save all, another volume mounted there, before 6.8", Gone::AnotherVolumeMounted,
         &SettingsRecord::SaveAllToCard, true},
        {"load, another volume mounted there, before 6.8", Gone::AnotherVolumeMounted, &SettingsRecord::LoadFromCard,
         true},
        {"save, unmounted between its two databases", Gone::BetweenFiles, &SettingsRecord::SaveToCard},
        {"save all, unmounted before its last file", Gone::BetweenFiles, &SettingsRecord::SaveAllToCard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::AskMountNumbersAsBeforeLinux68(c.asBeforeLinux68);
        const auto onCard = [&](const std::filesystem::path& card) {
            RecordingOwner owner(card);
            SettingsRecord record(&owner);
            ASSERT_TRUE(record.LoadFromCard());
            record.wifi.password = "12345678";
            record.audio = 1;
            ASSERT_TRUE(record.SaveAllToCard());

            owner.messages.clear();
            const std::map<std::string, std::string> before = settingstest::FilesBelow(card);
            // The card as it stays reachable to a save that is under way once it is pulled.
            int cardHeld = -1;
            bool pulled = false;
            const auto pull = [&] {
                if (std::exchange(pulled, true)) return;
                cardHeld = ::open(card.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                ASSERT_TRUE(testsupport::UnmountLazily(card));
                if (c.gone != Gone::AnotherVolumeMounted) return;
                // Not within one tick of the coarse clock that stamps a volume's birth: no card is swapped so fast.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ASSERT_TRUE(testsupport::MountSmallVolume(card, kVolumeBytes, kVolumeFiles));
            };
            if (c.gone == Gone::BetweenFiles) {
                cardfiles::RunBetweenFilesForTests([&](size_t left) {
                    if (left == 1) pull();
                });
            } else {
                pull();
            }
            // The Base page's Audio Off and Mile/h.
            record.audio = 0;
            record.speedUnitSetting = 1;
            EXPECT_FALSE((record.*c.operation)());
            cardfiles::RunBetweenFilesForTests({});
            EXPECT_TRUE(pulled);
            // Gone before the save began, it is told; gone midway, the save fails, and whoever asked for it says so.
            EXPECT_EQ(owner.messages, c.gone == Gone::BetweenFiles ? std::vector<std::string>{}
                                                                   : std::vector<std::string>{kCardGone});
            EXPECT_EQ(PathsBelow(card), std::vector<std::string>{});
            if (cardHeld >= 0) {
                EXPECT_EQ(settingstest::FilesBelow("/proc/self/fd/" + std::to_string(cardHeld)), before);
                ::close(cardHeld);
            }
        };
        const bool mounted = testsupport::OnSmallVolume(kVolumeBytes, kVolumeFiles, onCard);
        platform::AskMountNumbersAsBeforeLinux68(false);
        if (!mounted) GTEST_SKIP() << "a small volume cannot be mounted here: mounting needs root";
    }
}

}  // namespace
