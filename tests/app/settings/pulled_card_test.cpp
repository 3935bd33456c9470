// A card pulled after it was opened, its folder left behind on the disk beneath (a card reader mounted at a fixed
// folder and unmounted with `umount -l`), or another card mounted there since: its settings record reads and
// writes nothing there, and says why.
#include <gtest/gtest.h>

#include "app/settings/settings_record.h"
#include "tests/app/settings/settings_fixture.h"
#include "tests/support/small_volume.h"

namespace {

using settingstest::PathsBelow;
using settingstest::RecordingOwner;

constexpr size_t kVolumeBytes = 256 * 1024;
constexpr size_t kVolumeFiles = 64;
constexpr const char* kCardGone = "The card is no longer there: it was removed or unmounted.";

enum class Gone { Unmounted, AnotherVolumeMounted };

class PulledCardTest : public settingstest::SettingsFixture {};

TEST_F(PulledCardTest, ARecordOfACardThatWentAwayWritesNothingAnywhereAndSaysSo) {
    WriteConfig("[Config]\r\nBeepVoice_Configuration=1\r\nWiFi_Configuration=1\r\n");
    const struct Case {
        const char* what;
        Gone gone;
        bool (SettingsRecord::*operation)();
    } cases[] = {
        {"save, unmounted", Gone::Unmounted, &SettingsRecord::SaveToCard},
        {"save all, unmounted", Gone::Unmounted, &SettingsRecord::SaveAllToCard},
        {"load, unmounted", Gone::Unmounted, &SettingsRecord::LoadFromCard},
        {"save, another volume mounted there", Gone::AnotherVolumeMounted, &SettingsRecord::SaveToCard},
        {"save all, another volume mounted there", Gone::AnotherVolumeMounted, &SettingsRecord::SaveAllToCard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto onCard = [&](const std::filesystem::path& card) {
            RecordingOwner owner(card);
            SettingsRecord record(&owner);
            ASSERT_TRUE(record.LoadFromCard());
            record.wifi.password = "12345678";
            record.audio = 1;
            ASSERT_TRUE(record.SaveAllToCard());

            ASSERT_TRUE(testsupport::UnmountLazily(card));
            if (c.gone == Gone::AnotherVolumeMounted) {
                ASSERT_TRUE(testsupport::MountSmallVolume(card, kVolumeBytes, kVolumeFiles));
            }
            // The Base page's Audio Off and Mile/h.
            record.audio = 0;
            record.speedUnitSetting = 1;
            EXPECT_FALSE((record.*c.operation)());
            EXPECT_EQ(owner.messages, std::vector<std::string>{kCardGone});
            EXPECT_EQ(PathsBelow(card), std::vector<std::string>{});
        };
        if (!testsupport::OnSmallVolume(kVolumeBytes, kVolumeFiles, onCard)) GTEST_SKIP() << "a small volume cannot be mounted here: mounting needs root";
    }
}

}  // namespace
