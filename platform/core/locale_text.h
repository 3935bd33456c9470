// Texts in the locale's character set (nl_langinfo(CODESET)): the form the recorder's 8-bit card texts take on
// this system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The text in UTF-8; nullopt when it is not valid in the locale's character set.
std::optional<std::string> LocaleTextToUtf8(std::string_view text);

// A UTF-8 text in the locale's character set, each character that set cannot hold (and each byte that is no
// UTF-8) written as "?".
std::string Utf8ToLocaleText(std::string_view utf8);

}  // namespace platform
