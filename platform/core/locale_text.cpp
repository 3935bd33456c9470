#include "platform/core/locale_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

// The length of the UTF-8 sequence that starts with lead (1 for a byte that starts none).
size_t Utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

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

std::string Utf8ToLocaleText(std::string_view utf8) {
    const iconv_t converter = iconv_open(nl_langinfo(CODESET), "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::string(utf8);
    std::string out;
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    while (inLeft > 0) {
        // Locale character sets in use take at most four bytes a character, as UTF-8 does.
        char buffer[64];
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t result = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // A character the set cannot hold, or bytes that are no UTF-8: one "?" for the whole sequence.
        const size_t skipped = std::min(inLeft, Utf8SequenceLength(static_cast<unsigned char>(*in)));
        in += skipped;
        inLeft -= skipped;
        out += '?';
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(converter);
    return out;
}

}  // namespace platform
