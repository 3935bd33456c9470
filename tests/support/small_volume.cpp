#include "tests/support/small_volume.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "tests/support/temp_folder.h"

namespace testsupport {

bool OnSmallVolume(size_t bytes, size_t files, const std::function<void(const std::filesystem::path&)>& use) {
    TempFolder mountPoint;
    bool mounted = false;
    std::thread([&] {
        // The thread's own copy of the mount table, made private first so that the volume reaches no other.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
        const std::string options =
            "size=" + std::to_string(bytes) + ",nr_inodes=" + std::to_string(files) + ",mode=0755";
        if (::mount("vantor2-test", mountPoint.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                    options.c_str()) != 0) {
            return;
        }
        mounted = true;
        use(mountPoint.path());
    }).join();
    return mounted;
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
