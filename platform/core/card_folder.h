// A card's root folder together with the volume that held it when the card's files were read: what is written to
// the card later goes to that volume or nowhere.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/core/volume_identity.h"

namespace platform {

class CardFolder {
public:
    CardFolder() = default;
    // root with the volume that holds it now.
    explicit CardFolder(std::filesystem::path root);
    // root with the volume noted for it before (VolumeOf then).
    CardFolder(std::filesystem::path root, std::optional<VolumeId> volume);

    // Empty while no card is known.
    const std::filesystem::path& Root() const { return root_; }
    bool Empty() const { return root_.empty(); }
    // A root that could not be read when it was noted (a disk without a mounted volume) has no volume to keep to.
    const std::optional<VolumeId>& Volume() const { return volume_; }

    bool operator==(const CardFolder&) const = default;

private:
    std::filesystem::path root_;
    std::optional<VolumeId> volume_;
};

// A card's root held open for one load or save, and let go again at its end: nothing stays open on the card in
// between, so that the desktop can unmount it.
class OpenCardFolder {
public:
    // The card's root opened and found to be the noted volume; nullopt for a card without a root, one whose root
    // cannot be opened, or one whose noted volume no longer holds its root.
    static std::optional<OpenCardFolder> Open(const CardFolder& card);

    OpenCardFolder(OpenCardFolder&& other) noexcept;
    OpenCardFolder& operator=(OpenCardFolder&&) = delete;
    ~OpenCardFolder();

    // A path that reaches the opened folder through its descriptor whatever is mounted at the root since: what is
    // written below it lands on the card that was opened or nowhere, never in the folder a pulled card left behind.
    const std::filesystem::path& Path() const { return path_; }
    // Whether the root still leads to the opened volume.
    bool StillAtRoot() const;

private:
    OpenCardFolder(int fd, std::filesystem::path root);

    int fd_ = -1;
    std::filesystem::path root_;
    std::filesystem::path path_;
};

}  // namespace platform
