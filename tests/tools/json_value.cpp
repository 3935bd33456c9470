/*
 * Parses JSON text by recursive descent and gives access to the tree it builds. ParseJson hands
 * the text to a Parser, whose one cursor `at_` only moves forward; Document reads a single value,
 * and Value picks a branch from the first character, with Object and Array calling Value again for
 * what they hold. White space is skipped between tokens, through Peek, and kept inside strings.
 * The first fault throws through all levels, so the caller never gets a partial tree. Int, Str and
 * Bool throw on a value of another kind, so a test fails there instead of reading a default.
 */
#include "tests/tools/json_value.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace toolstest {
namespace {

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    JsonValue Document() {
        JsonValue value = Value();
        SkipSpace();
        // One value must use up the whole text: `1 2` stops here, at offset 2.
        if (at_ != text_.size()) Fail("text after the value");
        return value;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(at_));
    }

    void SkipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' ||
                                      text_[at_] == '\t'))
            ++at_;
    }

    // Moves past white space but leaves the character itself unread, so a caller can look at it
    // and still hand it on to String or Value.
    char Peek() {
        SkipSpace();
        if (at_ >= text_.size()) Fail("unexpected end");
        return text_[at_];
    }

    void Expect(char c) {
        if (Peek() != c) Fail(std::string("expected '") + c + "'");
        ++at_;
    }

    // Looks only at the word's own length: in `truex` the word matches, and the left-over x is
    // refused by the next Expect or by Document.
    bool TakeWord(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    JsonValue Value() {
        const char c = Peek();
        JsonValue value;
        if (c == '{') return Object();
        if (c == '[') return Array();
        if (c == '"') {
            value.kind = JsonValue::Kind::String;
            value.text = String();
        } else if (TakeWord("true")) {
            value.kind = JsonValue::Kind::Bool;
            value.boolean = true;
        } else if (TakeWord("false")) {
            value.kind = JsonValue::Kind::Bool;
        } else if (TakeWord("null")) {
            value.kind = JsonValue::Kind::Null;
        } else {
            // Whatever starts no other kind of value lands here, so it is Number that refuses a
            // stray character.
            value.kind = JsonValue::Kind::Number;
            value.number = Number();
        }
        return value;
    }

    JsonValue Object() {
        JsonValue value;
        value.kind = JsonValue::Kind::Object;
        Expect('{');
        if (Peek() == '}') {
            ++at_;
            return value;
        }
        while (true) {
            // Also reached after a comma, which is how `{"a":1,}` is refused.
            if (Peek() != '"') Fail("expected a member name");
            std::string name = String();
            Expect(':');
            value.members.push_back({std::move(name), Value()});
            if (Peek() == '}') {
                ++at_;
                return value;
            }
            Expect(',');
        }
    }

    JsonValue Array() {
        JsonValue value;
        value.kind = JsonValue::Kind::Array;
        Expect('[');
        if (Peek() == ']') {
            ++at_;
            return value;
        }
        while (true) {
            // In `[1,]` the bracket after the comma goes to Value, which ends in Number and fails
            // for want of a digit.
            value.items.push_back(Value());
            if (Peek() == ']') {
                ++at_;
                return value;
            }
            Expect(',');
        }
    }

    // Walks the JSON grammar itself, since strtod alone would also take `0x10`, `inf` or `.5`.
    // Only the accepted stretch is converted, copied to a string first because strtod needs a
    // terminating zero that a view does not promise.
    double Number() {
        const size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        const auto digits = [&] {
            const size_t from = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            return at_ - from;
        };
        const size_t intStart = at_;
        if (digits() == 0) Fail("expected a value");
        // Counted from behind the sign: `-01` has two digits and fails, `0.5` has one before the
        // point and passes.
        if (text_[intStart] == '0' && at_ - intStart > 1) Fail("leading zero");
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (digits() == 0) Fail("expected digits after the point");
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            if (digits() == 0) Fail("expected exponent digits");
        }
        return std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
    }

    // The length is checked once for all four digits, so the loop reads without a test of its own.
    // Each digit shifts the earlier ones up by four bits: `00e9` gives 0xE9.
    uint32_t Hex4() {
        if (at_ + 4 > text_.size()) Fail("short \\u escape");
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            value <<= 4;
            if (c >= '0' && c <= '9') value |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f') value |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') value |= uint32_t(c - 'A' + 10);
            else Fail("bad \\u escape");
        }
        return value;
    }

    // The first byte's high bits tell the length, and each further byte carries six bits: 0xE9
    // becomes C3 A9. String joins or refuses surrogates before calling this, so none is encoded as
    // a character of its own.
    static void AppendUtf8(std::string& out, uint32_t code) {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    std::string String() {
        Expect('"');
        std::string out;
        while (true) {
            if (at_ >= text_.size()) Fail("unterminated string");
            // Unsigned, because as a signed char the bytes of UTF-8 text from 0x80 up would be
            // negative and fail the control character test below.
            const auto c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"') return out;
            if (c < 0x20) Fail("raw control character in a string");
            if (c != '\\') {
                out += char(c);
                continue;
            }
            if (at_ >= text_.size()) Fail("unterminated escape");
            const char e = text_[at_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t code = Hex4();
                if (code >= 0xD800 && code <= 0xDBFF) {
                    // The second half must follow at once, as an escape of its own.
                    if (!TakeWord("\\u")) Fail("lone high surrogate");
                    const uint32_t low = Hex4();
                    if (low < 0xDC00 || low > 0xDFFF) Fail("bad low surrogate");
                    // Each half gives ten bits: D83D and DE00 make 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    Fail("lone low surrogate");
                }
                AppendUtf8(out, code);
                break;
            }
            default: Fail("unknown escape");
            }
        }
    }

    std::string_view text_;
    size_t at_ = 0;
};

}  // namespace

// Of members with the same name the first one written wins. A value that is no object has no
// members after parsing, so it throws here too.
const JsonValue& JsonValue::operator[](std::string_view name) const {
    for (const auto& [key, value] : members) {
        if (key == name) return value;
    }
    throw std::out_of_range("JSON: no member " + std::string(name));
}

const JsonValue& JsonValue::operator[](size_t index) const {
    if (kind != Kind::Array || index >= items.size())
        throw std::out_of_range("JSON: no element " + std::to_string(index));
    return items[index];
}

size_t JsonValue::size() const { return kind == Kind::Object ? members.size() : items.size(); }

bool JsonValue::Has(std::string_view name) const {
    for (const auto& member : members) {
        if (member.name == name) return true;
    }
    return false;
}

// Goes by the value, not the spelling: `2.0` and `1e3` pass, `1.5` throws.
int64_t JsonValue::Int() const {
    if (kind != Kind::Number || number != std::floor(number)) throw std::runtime_error("JSON: not a whole number");
    return int64_t(number);
}

const std::string& JsonValue::Str() const {
    if (kind != Kind::String) throw std::runtime_error("JSON: not a string");
    return text;
}

bool JsonValue::Bool() const {
    if (kind != Kind::Bool) throw std::runtime_error("JSON: not a boolean");
    return boolean;
}

// The tree owns copies of its strings, so `text` need only last for the call.
JsonValue ParseJson(std::string_view text) { return Parser(text).Document(); }

}  // namespace toolstest
