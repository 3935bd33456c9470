// A main window beside a fake drive tree: a system disk, and a card reader whose card (a synthetic card image
// registered as the reader's disk) is mounted at a temporary card folder in /dev/shm.
#pragma once

#include <memory>
#include <string>

#include "app/settings/settings_record.h"
#include "platform/core/drives.h"
#include "tests/support/drive_tree/fake_drive_tree.h"
#include "tests/support/synthetic/synthetic_card.h"
#include "tests/ui/main/main_window_fixture.h"

namespace mainwindowtest {

inline constexpr uint64_t kMiB = 1ull << 20;

// A settings owner for writing a card's settings the way the program does.
class CardFolderOwner final : public SettingsOwner {
public:
    explicit CardFolderOwner(std::filesystem::path root) : root_(std::move(root)), volume_(platform::VolumeOf(root_)) {}
    std::filesystem::path CardRoot() const override { return root_; }
    std::optional<platform::VolumeId> CardVolume() const override { return volume_; }
    void ShowMessage(const std::string&) override {}

private:
    std::filesystem::path root_;
    std::optional<platform::VolumeId> volume_;  // the card is opened as the owner is made
};

class CardDriveTest : public MainWindowTest {
protected:
    // sda is the system disk (disk 0), sdb the card reader (disk 1).
    static constexpr int kCardDisk = 1;

    CardDriveTest() {
        tree_.AddDisk("sda", 500ull << 30, false, testsupport::Bus::Internal);
        tree_.Mount(tree_.AddPartition("sda", 1, 400ull << 30), "/", "ext4");
        tree_.AddDisk("sdb", 2ull << 30, true, testsupport::Bus::Usb);
        std::filesystem::create_directories(cardFolder_);
    }

    // The card's volume, of this size, mounted at the card folder.
    void MountCard(uint64_t volumeBytes) { tree_.Mount(tree_.AddPartition("sdb", 1, volumeBytes), cardFolder_.string()); }

    // A card image of layout 0 with recordings ten minutes apart, registered as the reader's disk.
    synthetic::SyntheticCard InsertCardImage(int recordings, int seconds = 3) {
        synthetic::CardRequest request;
        for (int i = 0; i < recordings; ++i) {
            synthetic::RecordingRequest recording;
            recording.start += 600 * i;
            recording.seconds = seconds;
            // Every other one with a G-sensor event, so that each is a trip of its own.
            if (i % 2 == 1) recording.events.push_back({1, 1, true});
            request.recordings.push_back(recording);
        }
        const synthetic::SyntheticCard card = synthetic::WriteCardImage(request, cardTree_ / "card.img");
        registration_ = std::make_unique<synthetic::DiskImageRegistration>(kCardDisk, cardTree_ / "card.img");
        return card;
    }

    // Writes the card's settings with the settings layer, as changed by `change`.
    template <typename Change>
    void WriteCardSettings(Change change) {
        CardFolderOwner owner(cardFolder_);
        SettingsRecord settings(&owner);
        settings.LoadFromCard();
        change(settings);
        ASSERT_TRUE(settings.SaveToCard());
    }

    CMainDlg& StartBesideTheTree() {
        CMainDlg& window = Start({"no-scan"});  // no start-up scan of the machine's own drives
        window.diskDlg.driveTree = platform::DriveTree{cardTree_.path(), folder_.path()};
        return window;
    }

    std::string CardRootText() const { return cardFolder_.string() + "/"; }

    testsupport::TempFolder cardTree_;
    testsupport::FakeDriveTree tree_{cardTree_.path()};
    // The card's files: a real folder, outside the system folders (/tmp among them) whose drives are never offered.
    testsupport::TempFolder cardVolume_{"/dev/shm"};
    std::filesystem::path cardFolder_ = cardVolume_ / "CARD";
    std::unique_ptr<synthetic::DiskImageRegistration> registration_;
};

}  // namespace mainwindowtest
