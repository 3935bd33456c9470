// A small JSON writer: values are written in order, commas and quoting are its business.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cardprobe {

class JsonWriter {
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The name of the next value in an object.
    void Key(std::string_view name);
    void String(std::string_view text);
    void Number(int64_t value);
    void Number(uint64_t value);
    void Number(int32_t value) { Number(int64_t{value}); }
    void Number(uint32_t value) { Number(uint64_t{value}); }
    void Number(double value);
    void Bool(bool value);
    void Null();

    const std::string& Text() const { return text_; }

private:
    void BeforeValue();

    std::string text_;
    // One entry per open object or array: true once it holds an element.
    std::vector<bool> hasElement_;
    bool afterKey_ = false;
};

// The text as a JSON string literal, quotes included. Bytes that are not UTF-8 become U+FFFD.
std::string JsonQuoted(std::string_view text);

}  // namespace cardprobe
