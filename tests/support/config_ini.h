// Config.ini as a user's player leaves it: a comment, keys of other sections, a blank line, text in the locale's
// character set, CR LF line ends. A test of a Config.ini writer starts from it and checks that the writer kept
// every line but its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

// The file's text with `ownLines` (each ending in CR LF) at the start of the [Config] section.
std::string ConfigWithOtherLines(std::string_view ownLines = {});

// Writes ConfigWithOtherLines(ownLines) to `path`.
void WriteConfigWithOtherLines(const std::filesystem::path& path, std::string_view ownLines = {});

// Success when the file at `path` still holds every line of ConfigWithOtherLines() in order, and every line of it
// ends in CR LF.
testing::AssertionResult KeepsOtherConfigLines(const std::filesystem::path& path);

}  // namespace testsupport
