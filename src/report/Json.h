#pragma once

// Writing JSON documents: the summaries and the studies' reports.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

// A small writer of indented JSON text. Numbers are written in their shortest form that
// reads back to the same double; a value that is absent or not finite is written as null.
class JsonWriter
{
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();

    // The name of the next member of the open object.
    void Key(std::string_view name);

    void String(std::string_view text);
    void Number(double value);
    void Number(std::optional<double> value);
    void Integer(long long value);
    // A short array of numbers on one line: "[20, 20]".
    void InlineNumbers(std::span<const double> values);
    void Bool(bool value);
    void Null();

    // The text written so far, ending in a line feed once the outermost value is closed.
    const std::string& Text() const { return text_; }

private:
    void BeforeValue();
    void Open(char bracket);
    void Close(char bracket);
    void NewLine();

    std::string text_;
    int depth_ = 0;
    bool first_ = true;      // no member or element yet in the open object or array
    bool afterKey_ = false;  // a key was written and waits for its value
};

// Text as a JSON string literal, quotes included; control characters, quotes and
// backslashes are escaped, other bytes (UTF-8) pass as they are.
std::string JsonString(std::string_view text);

}  // namespace velmora
