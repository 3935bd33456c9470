// A strict JSON reader for checking what the tools print.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace toolstest {

class JsonValue {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };
    // A pair would need the complete JsonValue here; a struct of its own may be completed below.
    struct Member;

    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;  // Array
    std::vector<Member> members;   // Object, in the order written

    // Members and elements; both throw std::out_of_range when there is none.
    const JsonValue& operator[](std::string_view name) const;
    const JsonValue& operator[](size_t index) const;
    bool Has(std::string_view name) const;
    size_t size() const;

    // The value as that type; throw std::runtime_error when it is of another kind (or not a whole number).
    int64_t Int() const;
    const std::string& Str() const;
    bool Bool() const;
    bool IsNull() const { return kind == Kind::Null; }
};

struct JsonValue::Member {
    std::string name;
    JsonValue value;
};

// Parses one JSON value with nothing but white space around it; throws std::runtime_error at the first fault.
JsonValue ParseJson(std::string_view text);

}  // namespace toolstest
