#pragma once

#include <string>

namespace platform {

// Creates every folder along path; the part after the last '/' is not created, so a folder path must end with
// '/'. True when all of them exist afterwards as folders.
bool CreateFolderPath(const std::string& path);

}  // namespace platform
