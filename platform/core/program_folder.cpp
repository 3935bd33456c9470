/*
 * Locates the running program through the /proc/self/exe link; the environment variable, unless
 * empty, overrides the folder but not the program's path.
 */
#include "platform/core/program_folder.h"

#include <cstdlib>
#include <system_error>

namespace platform {

std::filesystem::path ExecutableFolder() {
    if (const char* home = std::getenv("VANTOR2_HOME"); home && *home) return home;
    return ExecutablePath().parent_path();
}

std::filesystem::path ExecutablePath() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable;
}

}  // namespace platform
