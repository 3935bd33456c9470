#pragma once

#include <filesystem>

namespace platform {

// The folder of the running program, or the folder named by VANTOR2_HOME when that is set (tests).
std::filesystem::path ExecutableFolder();
// The full path of the running program itself (empty when it cannot be read); VANTOR2_HOME does not change it.
std::filesystem::path ExecutablePath();

}  // namespace platform
