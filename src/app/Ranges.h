#pragma once

// The ranges a study is given, read and checked in one place for the command line, the
// window and Python: a sweep's axis (KEY=V1,V2,... or KEY=FROM:TO:COUNT) and an optimiser's
// bounds (KEY=LOW:HIGH), with the one rule of which fields a study may vary.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/Optimizer.h"
#include "app/Studies.h"

namespace velmora {

// A range that cannot be taken as given. subject() is what it is about: the key, the whole
// KEY=VALUE text when its shape is wrong, or nothing when the detail names it (an unknown
// field or solvent); detail() says what is wrong. A front end puts where the range came from
// before them ("--vary speed: '0,5' is not a number"); what() is "subject: detail".
class RangeError : public std::invalid_argument
{
public:
    enum class Kind {
        UnknownField,     // no field has the key
        NotVariable,      // a field the study cannot vary (the result file; the solvent in an optimisation)
        Malformed,        // not KEY=VALUE, or a value of the wrong shape
        UnknownMaterial,  // a solvent the library does not hold
        NotANumber,       // a range end or bound that is not a finite number
        BadCount,         // a count that is not a whole number of 1 or more
        TooManyValues,    // more values than one sweep takes
        TooWide,          // range ends too far apart to divide
        NoValues,         // an axis without a value
        EmptyBounds,      // a low bound not below the high one
    };

    RangeError(Kind kind, std::string subject, std::string detail);

    Kind kind() const { return kind_; }
    const std::string& subject() const { return subject_; }
    const std::string& detail() const { return detail_; }

    // The message with where the range came from put first: "<origin> <subject>: <detail>",
    // or "<origin>: <detail>" without a subject.
    std::string From(std::string_view origin) const;

private:
    Kind kind_;
    std::string subject_;
    std::string detail_;
};

// Which study varies the field.
enum class Study {
    Sweep,     // a list of texts: any number, or the solvent's material keys
    Optimize,  // a box of numbers
};

// Whether a study may vary the field: every field that holds a number, and in a sweep the
// solvent too. A constant of the built-in material may vary: set, it makes the material
// custom, as setting it by key does. The result file name may not: a study's cases write none.
bool MayVary(int field, Study study);

// The fields a key varies: one field ("speed", "EditN") or both faces of a zone (a group key,
// zoneK_gas_temperature). Throws RangeError: UnknownField (with the nearest key), NotVariable.
std::vector<int> VariedFields(std::string_view key, Study study);

// How a range text is written.
struct RangeSyntax
{
    char Ends = '.';              // FROM, TO, LOW and HIGH
    char DecimalSeparator = '.';  // the sheet's: lists split on ';' with ',', and a range's values are written with it
    // Blanks around the key, the ends and each value are dropped, as in a window's field
    // ("0.6, 0.8"); without, a value keeps them and the sheet reads it past them.
    bool DropBlanks = false;
};

// A range of a sweep as given: its ends and count, with the texts they were given as, which
// the messages quote.
struct SweepRange
{
    double From = 0;
    double To = 0;
    std::uint64_t Count = 0;
    std::string FromText;
    std::string ToText;
    std::string CountText;
};

// COUNT values evenly spaced from FROM to TO, both included. Throws RangeError about key: BadCount (below 1), TooManyValues (past MaxSweepCases, before a
// value is made), TooWide (ends too far apart for the steps between them to be numbers).
std::vector<FieldValue> EvenlySpacedValues(std::string_view key, const SweepRange& range);

// A sweep's axis of key over the values (for the solvent, the keys of materials there are, a
// number read as written with the separator). Throws RangeError: NoValues, UnknownField,
// NotVariable, UnknownMaterial.
SweepAxis SweepAxisOf(std::string_view key, std::vector<FieldValue> values, char decimalSeparator = '.');

// The values of key's axis: V1,V2,... (V1;V2;... with the decimal comma) or FROM:TO:COUNT.
// Throws RangeError: for the key as VariedFields does, Malformed (about key=values),
// NotANumber, BadCount, TooManyValues, TooWide, UnknownMaterial.
SweepAxis ParseSweepValues(std::string_view key, std::string_view texts, const RangeSyntax& syntax);

// KEY=VALUES, read as ParseSweepValues reads them; also Malformed or UnknownField for a text
// that is not KEY=VALUE with a known key.
SweepAxis ParseSweepAxis(std::string_view keyValue, const RangeSyntax& syntax);

// An optimiser's variable: the key's fields between low and high. Throws RangeError:
// EmptyBounds (low not below high), UnknownField, NotVariable.
OptimizeVariable OptimizeBounds(std::string_view key, double low, double high);

// KEY=LOW:HIGH. Throws RangeError: Malformed, for the key as VariedFields does, NotANumber,
// EmptyBounds.
OptimizeVariable ParseOptimizeBounds(std::string_view keyValue, const RangeSyntax& syntax);

}  // namespace velmora
