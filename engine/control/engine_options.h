// What the engine takes from the program's settings. The program's start-up hands these in; the engine itself
// reads no settings file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/folder_path.h"

namespace engine {

struct EngineOptions {
    // The reader's and the video threads' extra delay ("AsyncDelayTime"), asked at every start of the reader and
    // of a video thread, so that a value changed in the settings applies from the next run on.
    std::function<int32_t()> asyncDelayTime = [] { return 0; };
    // Creates every folder along a path up to its last '/'; true when all of them exist afterwards. Clip exports,
    // raw backups and snapshots create their folders with it.
    std::function<bool(const std::string&)> createFolders = platform::CreateFolderPath;
};

}  // namespace engine
