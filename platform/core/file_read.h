// The one way the player reads a file it did not make itself (a card's files, the program folder's): it never
// waits, whatever the path leads to, and takes regular files only, up to a size bound. A FIFO, a device or a
// folder put in a file's place reads as a file that is not there.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// Larger files are refused unless a reader asks for less: the player's own files hold a few hundred kilobytes
// at most, and a disk image or log put in a file's place would hold the reader up while it is read.
inline constexpr size_t kLargestReadBytes = size_t{4} << 20;

// An open descriptor of a regular file, -1 for anything else (the open never waits: a FIFO with no writer, a
// device). The caller closes it. `info`, when given, holds the file's state.
int OpenRegularFile(const std::filesystem::path& path, struct stat* info = nullptr);

// The whole of a regular file of at most maxBytes bytes; nullopt for a missing, unreadable, larger or
// non-regular file. `info`, when given, holds the file's state as it was opened.
std::optional<std::string> ReadRegularFile(const std::filesystem::path& path, size_t maxBytes = kLargestReadBytes,
                                           struct stat* info = nullptr);

}  // namespace platform
