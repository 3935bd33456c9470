#include "tests/support/small_volume.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/temp_folder.h"

namespace testsupport {
namespace {

// The calling thread's own copy of the mount table, made private first so that what it mounts reaches no other.
bool MakeMountsPrivate() {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace

bool OnSmallVolume(size_t bytes, size_t files, const std::function<void(const std::filesystem::path&)>& use) {
    TempFolder mountPoint;
    bool mounted = false;
    std::thread([&] {
        if (!MakeMountsPrivate() || !MountSmallVolume(mountPoint.path(), bytes, files)) return;
        mounted = true;
        use(mountPoint.path());
    }).join();
    return mounted;
}

bool WithPrivateMounts(const std::function<void()>& use) {
    const int shared = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
    if (shared < 0) return false;
    const std::filesystem::path workingFolder = std::filesystem::current_path();
    const bool made = MakeMountsPrivate();
    if (made) use();
    // Back to the table the thread shared, which also moves it to the root folder. Threads started meanwhile share
    // its root and working folders, which a thread going back must not: it takes them for itself first.
    if (made && (::unshare(CLONE_FS) != 0 || ::setns(shared, CLONE_NEWNS) != 0)) std::abort();
    ::close(shared);
    std::filesystem::current_path(workingFolder);
    return made;
}

bool MountSmallVolume(const std::filesystem::path& folder, size_t bytes, size_t files) {
    const std::string options =
        "size=" + std::to_string(bytes) + ",nr_inodes=" + std::to_string(files) + ",mode=0755";
    return ::mount("vantor2-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.c_str()) == 0;
}

bool UnmountLazily(const std::filesystem::path& folder) { return ::umount2(folder.c_str(), MNT_DETACH) == 0; }

bool MountCard(const std::filesystem::path& device, const std::filesystem::path& folder, const char* type) {
    return ::mount(device.c_str(), folder.c_str(), type, MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0;
}

LoopDevice::~LoopDevice() { Eject(); }

bool LoopDevice::Insert(const std::filesystem::path& image) {
    if (device_.empty()) {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        const int number = control < 0 ? -1 : ::ioctl(control, LOOP_CTL_GET_FREE);
        if (control >= 0) ::close(control);
        if (number < 0) return false;
        device_ = "/dev/loop" + std::to_string(number);
    }
    const int file = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    fd_ = file < 0 ? -1 : ::open(device_.c_str(), O_RDWR | O_CLOEXEC);
    bool inserted = false;
    // The card taken out before is let go by the kernel once its last user has gone, which may take a moment.
    for (int attempt = 0; fd_ >= 0 && !inserted && attempt < 500; ++attempt) {
        inserted = ::ioctl(fd_, LOOP_SET_FD, file) == 0;
        if (!inserted && errno != EBUSY) break;
        if (!inserted) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (file >= 0) ::close(file);
    if (!inserted) Eject();
    return inserted;
}

bool LoopDevice::Eject() {
    if (fd_ < 0) return false;
    // Let go as soon as nothing uses the device any more: a file system unmounted lazily may still.
    const bool ejected = ::ioctl(fd_, LOOP_CLR_FD) == 0;
    ::close(fd_);
    fd_ = -1;
    return ejected;
}

void FillVolume(const std::filesystem::path& folder) {
    const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string block(4096, 'f');
    // Smaller and smaller writes take the last bytes a page-sized write would not fit.
    for (size_t size = block.size(); size > 0;) {
        if (::write(fd, block.data(), size) < 0) size /= 2;
    }
    ::close(fd);
}

void UseAllFiles(const std::filesystem::path& folder) {
    for (int n = 0;; ++n) {
        const int fd =
            ::open((folder / ("filler" + std::to_string(n))).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return;
        ::close(fd);
    }
}

}  // namespace testsupport
