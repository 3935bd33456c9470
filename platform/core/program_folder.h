#pragma once

#include <filesystem>

namespace platform {

// The folder of the running program, or the folder named by VANTOR2_HOME when that is set (tests).
std::filesystem::path ExecutableFolder();

}  // namespace platform
