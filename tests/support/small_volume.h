// A small card volume for tests that fill one up: a memory-backed file system (tmpfs) of a given size and file
// count, mounted on a fresh folder and seen by one thread alone.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>

namespace testsupport {

// Runs `use` with the folder of a new volume of `bytes` bytes that holds at most `files` files and folders (its
// root folder counts), on a thread of its own: nothing else sees the volume, and it is gone when `use` returns.
// Mounting needs the right to mount (root, as the tests run in CI): false, with `use` not run, when it is refused.
bool OnSmallVolume(size_t bytes, size_t files, const std::function<void(const std::filesystem::path&)>& use);

// Runs `use` on the calling thread with a mount table of its own, which the thread leaves again when `use` returns:
// what it mounts meanwhile reaches only the threads it starts meanwhile. Windows, which live on the main thread,
// can so be shown on a volume. False, with `use` not run, when mounting is refused.
bool WithPrivateMounts(const std::function<void()>& use);

// Mounts a new volume of that size and file count on folder, over whatever is there; false when refused. Only on the
// thread of OnSmallVolume's or WithPrivateMounts's `use`, so that no other sees it.
bool MountSmallVolume(const std::filesystem::path& folder, size_t bytes, size_t files);

// Unmounts the volume on folder as `umount -l` does: the folder stays, now on the disk beneath, as the folder of a
// card that was pulled often does. False when refused.
bool UnmountLazily(const std::filesystem::path& folder);

// Mounts the file system of `type` on the block device at folder; false when refused. Only on the thread of
// WithPrivateMounts's `use`.
bool MountCard(const std::filesystem::path& device, const std::filesystem::path& folder, const char* type);

// A free loop device taken as a card reader: one image file after another goes in as its card, which the kernel
// counts as a new medium each time. Needs the right to use loop devices (root).
class LoopDevice {
public:
    LoopDevice() = default;
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
    ~LoopDevice();

    // Puts the image in as the card; the device is the one of the first Insert. False when refused.
    bool Insert(const std::filesystem::path& image);
    // Takes the card out again, once nothing uses it any more; false when refused.
    bool Eject();
    const std::filesystem::path& Device() const { return device_; }

private:
    int fd_ = -1;
    std::filesystem::path device_;
};

// Grows the file `filler` of folder until the volume has no byte left.
void FillVolume(const std::filesystem::path& folder);

// Makes empty files "filler<n>" in folder until the volume can take no further file.
void UseAllFiles(const std::filesystem::path& folder);

}  // namespace testsupport
