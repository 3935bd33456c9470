// Outputs (backups, clips, snapshots) never replace an existing file. An output takes the name it was given when
// nothing is there, otherwise the first free name of "name_2.ext", "name_3.ext", ...; every step below claims the
// name atomically, so a file that appears meanwhile is not replaced either.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>

namespace platform {

// The n-th candidate for an output at `wanted`: wanted itself for 1, then "stem_n.ext" beside it.
std::filesystem::path NumberedName(const std::filesystem::path& wanted, unsigned n);
// The first candidate that names nothing now (what a window proposes to the user).
std::filesystem::path NextFreeName(const std::filesystem::path& wanted);

// Creates a new, empty file at the first free candidate, open for reading and writing. The descriptor (-1 on
// failure) and, through `created`, the name taken.
int CreateNewFile(const std::filesystem::path& wanted, std::filesystem::path& created);
// The same as a stream opened with `mode` ("wb", "w+b"); null on failure.
std::FILE* CreateNewFileStream(const std::filesystem::path& wanted, const char* mode, std::filesystem::path& created);

// Moves a finished file, written and flushed under a temporary name in the same folder, to the first free
// candidate for `wanted`, and flushes the folder to the device. The name taken; nullopt when it could not be
// moved (the temporary file is then left as it is).
std::optional<std::filesystem::path> PublishNewFile(const std::filesystem::path& temporary,
                                                    const std::filesystem::path& wanted);

}  // namespace platform
