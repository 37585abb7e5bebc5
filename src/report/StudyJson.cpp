#include "report/StudyJson.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "report/Json.h"
#include "report/Numbers.h"

namespace velmora {
namespace {

// Reads a document that JsonWriter wrote and writes its values again through another writer,
// so that a finished document (a run's summary) becomes part of a larger one at the depth the
// writer gives it. Only JsonWriter's own output is read: its escapes, its numbers (shortest
// round-trip doubles and whole numbers) and its two kinds of array, a short one of numbers on
// one line and any other one element a line, which the replay keeps apart.
class Replay
{
public:
    Replay(std::string_view text, JsonWriter& json)
        : text_(text),
          json_(json)
    {
    }

    // The members of the object the text holds, written into the writer's open object.
    void Members()
    {
        SkipBlanks();
        Expect('{');
        MembersUpToClose();
        SkipBlanks();
        if (at_ != text_.size()) {
            Fail();
        }
    }

private:
    [[noreturn]] void Fail() const
    {
        throw std::logic_error("not a document JsonWriter wrote, at byte " + std::to_string(at_));
    }

    void SkipBlanks()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n')) {
            ++at_;
        }
    }

    bool Take(char c)
    {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    void Expect(char c)
    {
        if (!Take(c)) {
            Fail();
        }
    }

    bool TakeWord(std::string_view word)
    {
        if (text_.substr(at_, word.size()) == word) {
            at_ += word.size();
            return true;
        }
        return false;
    }

    void MembersUpToClose()
    {
        SkipBlanks();
        if (Take('}')) {
            return;
        }
        do {
            SkipBlanks();
            json_.Key(ReadString());
            Expect(':');
            Value();
            SkipBlanks();
        } while (Take(','));
        Expect('}');
    }

    void Value()
    {
        SkipBlanks();
        if (Take('{')) {
            json_.BeginObject();
            MembersUpToClose();
            json_.EndObject();
        } else if (Take('[')) {
            Array();
        } else if (at_ < text_.size() && text_[at_] == '"') {
            json_.String(ReadString());
        } else if (TakeWord("true")) {
            json_.Bool(true);
        } else if (TakeWord("false")) {
            json_.Bool(false);
        } else if (TakeWord("null")) {
            json_.Null();
        } else {
            Number();
        }
    }

    void Array()
    {
        // A short array of numbers is written on its own line, "[20, 20]".
        if (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != ']') {
            std::vector<double> values;
            do {
                SkipBlanks();
                values.push_back(TakeWord("null") ? std::numeric_limits<double>::quiet_NaN() : ReadDouble());
            } while (Take(','));
            Expect(']');
            json_.InlineNumbers(values);
            return;
        }
        json_.BeginArray();
        SkipBlanks();
        if (!Take(']')) {
            do {
                Value();
                SkipBlanks();
            } while (Take(','));
            Expect(']');
        }
        json_.EndArray();
    }

    std::string_view NumberText()
    {
        const std::size_t start = at_;
        while (at_ < text_.size() && std::string_view("+-.0123456789eE").find(text_[at_]) != std::string_view::npos) {
            ++at_;
        }
        if (at_ == start) {
            Fail();
        }
        return text_.substr(start, at_ - start);
    }

    double ReadDouble()
    {
        const std::string_view number = NumberText();
        double value = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (error != std::errc() || end != number.data() + number.size() || ShortestNumber(value) != number) {
            Fail();
        }
        return value;
    }

    // A number as the writer wrote it: Number's shortest round-trip text of a double, or
    // Integer's whole number (100000 is "1e+05" as a double).
    void Number()
    {
        const std::string_view number = NumberText();
        double value = 0;
        if (const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
            error == std::errc() && end == number.data() + number.size() && ShortestNumber(value) == number) {
            json_.Number(value);
            return;
        }
        long long whole = 0;
        if (const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), whole);
            error == std::errc() && end == number.data() + number.size() && std::to_string(whole) == number) {
            json_.Integer(whole);
            return;
        }
        Fail();
    }

    std::string ReadString()
    {
        Expect('"');
        std::string out;
        while (at_ < text_.size() && text_[at_] != '"') {
            char c = text_[at_++];
            if (c == '\\') {
                if (at_ >= text_.size()) {
                    Fail();
                }
                switch (text_[at_++]) {
                case '"':
                    c = '"';
                    break;
                case '\\':
                    c = '\\';
                    break;
                case 'n':
                    c = '\n';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case 't':
                    c = '\t';
                    break;
                case 'u': {
                    unsigned code = 0;
                    const std::string_view hex = text_.substr(at_, 4);
                    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), code, 16);
                    if (hex.size() != 4 || error != std::errc() || end != hex.data() + 4 || code >= 0x20) {
                        Fail();  // the writer escapes only control characters so
                    }
                    at_ += 4;
                    c = static_cast<char>(code);
                    break;
                }
                default:
                    Fail();
                }
            }
            out += c;
        }
        Expect('"');
        SkipBlanks();
        return out;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    JsonWriter& json_;
};

void WriteSearch(JsonWriter& json, const SearchFigures& search)
{
    json.BeginObject();
    json.Key("objective");
    json.String(search.Objective);
    json.Key("value");
    json.Number(search.Value);
    json.Key("variables");
    json.BeginObject();
    for (std::size_t i = 0; i < search.Names.size(); ++i) {
        json.Key(search.Names[i]);
        json.Number(search.Values[i]);
    }
    json.EndObject();
    json.Key("evaluation");
    json.Integer(static_cast<long long>(search.Evaluation));
    json.Key("evaluations");
    json.Integer(static_cast<long long>(search.Evaluations));
    json.Key("feasible");
    json.Integer(search.Feasible);
    json.Key("runs");
    json.Integer(search.Runs);
    json.Key("converged");
    json.Bool(search.Converged);
    if (search.Interrupted) {
        json.Key("interrupted");
        json.Bool(true);
    }
    // The variables whose answer lies on an end of their range, and which end.
    json.Key("at_bound");
    json.BeginObject();
    for (std::size_t i = 0; i < search.Names.size() && i < search.AtBound.size(); ++i) {
        if (search.AtBound[i] != 0) {
            json.Key(search.Names[i]);
            json.String(search.AtBound[i] < 0 ? "low" : "high");
        }
    }
    json.EndObject();
    json.Key("time_s");
    json.Number(search.TimeS);
    json.EndObject();
}

}  // namespace

std::string AccuracyCheckJson(std::span<const AccuracyCheckRun> runs, std::string_view verdict)
{
    JsonWriter json;
    json.BeginObject();
    json.Key("runs");
    json.BeginArray();
    for (const AccuracyCheckRun& run : runs) {
        const RunSummary& s = run.Summary;
        json.BeginObject();
        json.Key("run");
        json.String(run.Name);
        json.Key("change");
        json.String(run.Change);
        json.Key("status");
        json.String(StatusName(s.Status));
        json.Key("message");
        json.String(s.Message);
        json.Key("exit_mean_weight_ratio");
        json.Number(s.Exit ? std::optional(s.Exit->MeanWeightRatio) : std::nullopt);
        json.Key("peak_web_temperature_c");
        json.Number(s.Peak ? std::optional(s.Peak->WebTemperatureC) : std::nullopt);
        json.Key("dry_point_cm");
        json.Number(s.DryPointCm);
        json.EndObject();
    }
    json.EndArray();
    json.Key("verdict");
    json.String(verdict);
    json.EndObject();
    return json.Text();
}

std::string SummaryWithSearchJson(const RunSummary& best, const SearchFigures& search)
{
    JsonWriter json;
    json.BeginObject();
    Replay(SummaryJson(best), json).Members();
    json.Key("optimize");
    WriteSearch(json, search);
    json.EndObject();
    // This file has always ended with a line of two blanks before its closing brace; it
    // keeps it, so that a summary compares equal byte for byte with one written before.
    std::string text = json.Text();
    text.insert(text.size() - 2, "  \n");
    return text;
}

}  // namespace velmora
