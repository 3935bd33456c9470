// While it lives, a file or folder has no write permission, and the calling thread is held to that even when it runs
// as root: writes into it fail as into a card file or folder marked read-only. Root's capability to override file
// permissions is set aside for the calling thread alone (capabilities belong to threads) and taken back at the end.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>

namespace testsupport {

class WriteProtection {
public:
    explicit WriteProtection(std::filesystem::path path) : path_(std::move(path)) {
        namespace fs = std::filesystem;
        previousPermissions_ = fs::status(path_).permissions();
        fs::permissions(path_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        capabilitiesRead_ = ::syscall(SYS_capget, &header_, previousCapabilities_) == 0;
        if (capabilitiesRead_) {
            __user_cap_data_struct held[_LINUX_CAPABILITY_U32S_3] = {previousCapabilities_[0],
                                                                     previousCapabilities_[1]};
            held[CAP_TO_INDEX(CAP_DAC_OVERRIDE)].effective &= ~CAP_TO_MASK(CAP_DAC_OVERRIDE);
            ::syscall(SYS_capset, &header_, held);
        }
    }
    ~WriteProtection() {
        if (capabilitiesRead_) ::syscall(SYS_capset, &header_, previousCapabilities_);
        std::filesystem::permissions(path_, previousPermissions_);
    }
    WriteProtection(const WriteProtection&) = delete;
    WriteProtection& operator=(const WriteProtection&) = delete;

private:
    std::filesystem::path path_;
    std::filesystem::perms previousPermissions_{};
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct previousCapabilities_[_LINUX_CAPABILITY_U32S_3]{};
    bool capabilitiesRead_ = false;
};

}  // namespace testsupport
