/*
 * Builds JSON text piece by piece in one string. Every value and key goes through BeforeValue(),
 * which decides on the comma from hasElement_, a stack with one entry per open object or array,
 * and from afterKey_. Keys and strings pass through JsonQuoted(), which escapes them and replaces
 * malformed UTF-8. The writer does not check the structure, so callers must balance Begin and End
 * and give each key one value.
 */
#include "tools/card_probe/json_writer.h"

#include <cmath>
#include <cstdio>

namespace cardprobe {
namespace {

// U+FFFD, the Unicode replacement character, in UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at text[at], 0 when there is none.
size_t Utf8SequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    // The range allowed for the second byte. Some lead bytes narrow it below, to shut out overlong
    // forms and code points above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as malformed; this also keeps the reads
    // below in bounds.
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

std::string JsonQuoted(std::string_view text) {
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            const size_t length = Utf8SequenceLength(text, at);
            if (length == 0) {
                out += kReplacement;
                // Skips only the bad byte, so the text after it survives: C3 41 becomes the
                // replacement character and "A".
                ++at;
            } else {
                out.append(text.substr(at, length));
                at += length;
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
                out += escaped;
            } else {
                out += char(c);
            }
        }
        ++at;
    }
    out += '"';
    return out;
}

// For {"a":1,"b":2} the key "a" finds no element and marks the object, the value 1 only clears
// afterKey_, and the key "b" gets the comma.
void JsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (hasElement_.empty()) return;
    if (hasElement_.back()) text_ += ',';
    hasElement_.back() = true;
}

void JsonWriter::BeginObject() {
    BeforeValue();
    text_ += '{';
    // Pushed after BeforeValue(), so that the comma was decided for the enclosing level and the
    // new one starts empty.
    hasElement_.push_back(false);
}

void JsonWriter::EndObject() {
    hasElement_.pop_back();
    text_ += '}';
}

void JsonWriter::BeginArray() {
    BeforeValue();
    text_ += '[';
    hasElement_.push_back(false);
}

void JsonWriter::EndArray() {
    hasElement_.pop_back();
    text_ += ']';
}

void JsonWriter::Key(std::string_view name) {
    BeforeValue();
    text_ += JsonQuoted(name);
    text_ += ':';
    afterKey_ = true;
}

void JsonWriter::String(std::string_view text) {
    BeforeValue();
    text_ += JsonQuoted(text);
}

void JsonWriter::Number(int64_t value) {
    BeforeValue();
    text_ += std::to_string(value);
}

void JsonWriter::Number(uint64_t value) {
    BeforeValue();
    text_ += std::to_string(value);
}

void JsonWriter::Number(double value) {
    // JSON has no infinities or NaN.
    if (!std::isfinite(value)) {
        // Null() calls BeforeValue() itself, so this branch must come before the call below, or
        // the separator would be handled twice.
        Null();
        return;
    }
    BeforeValue();
    char buffer[32];
    // 17 significant digits are enough to read the same double back; 0.1 is written as
    // 0.10000000000000001.
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    text_ += buffer;
}

void JsonWriter::Bool(bool value) {
    BeforeValue();
    text_ += value ? "true" : "false";
}

void JsonWriter::Null() {
    BeforeValue();
    text_ += "null";
}

}  // namespace cardprobe
