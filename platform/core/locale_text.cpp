#include "platform/core/locale_text.h"

#include <iconv.h>
#include <langinfo.h>

namespace platform {

std::optional<std::string> LocaleTextToUtf8(std::string_view text) {
    const iconv_t converter = iconv_open("UTF-8", nl_langinfo(CODESET));
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // A character never takes more than four UTF-8 bytes.
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    const bool converted = iconv(converter, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
                           iconv(converter, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
    iconv_close(converter);
    if (!converted) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace platform
