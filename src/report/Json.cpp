#include "report/Json.h"

#include "report/Numbers.h"

#include <cmath>

namespace velmora {

std::string JsonString(std::string_view text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += Hex[byte >> 4];
                out += Hex[byte & 0x0f];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

void JsonWriter::NewLine()
{
    text_ += '\n';
    text_.append(static_cast<std::size_t>(depth_) * 2, ' ');
}

void JsonWriter::BeforeValue()
{
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (depth_ > 0) {
        if (!first_) {
            text_ += ',';
        }
        NewLine();
    }
    first_ = false;
}

void JsonWriter::Open(char bracket)
{
    BeforeValue();
    text_ += bracket;
    ++depth_;
    first_ = true;
}

void JsonWriter::Close(char bracket)
{
    --depth_;
    if (!first_) {
        NewLine();
    }
    text_ += bracket;
    first_ = false;
    if (depth_ == 0) {
        text_ += '\n';
    }
}

void JsonWriter::BeginObject()
{
    Open('{');
}

void JsonWriter::EndObject()
{
    Close('}');
}

void JsonWriter::BeginArray()
{
    Open('[');
}

void JsonWriter::EndArray()
{
    Close(']');
}

void JsonWriter::Key(std::string_view name)
{
    BeforeValue();
    text_ += JsonString(name);
    text_ += ": ";
    afterKey_ = true;
}

void JsonWriter::String(std::string_view text)
{
    BeforeValue();
    text_ += JsonString(text);
}

void JsonWriter::Number(double value)
{
    BeforeValue();
    text_ += std::isfinite(value) ? ShortestNumber(value) : std::string("null");
}

void JsonWriter::Number(std::optional<double> value)
{
    if (value) {
        Number(*value);
    } else {
        Null();
    }
}

void JsonWriter::Integer(long long value)
{
    BeforeValue();
    text_ += std::to_string(value);
}

void JsonWriter::InlineNumbers(std::span<const double> values)
{
    BeforeValue();
    text_ += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            text_ += ", ";
        }
        text_ += std::isfinite(values[i]) ? ShortestNumber(values[i]) : std::string("null");
    }
    text_ += ']';
}

void JsonWriter::Bool(bool value)
{
    BeforeValue();
    text_ += value ? "true" : "false";
}

void JsonWriter::Null()
{
    BeforeValue();
    text_ += "null";
}

}  // namespace velmora
