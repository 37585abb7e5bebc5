#pragma once

// Measurements of a line or a laboratory oven, read from a CSV file, for fitting the model's
// constants: one row per measurement, naming the case it was made on, where along the web
// (or when), what was measured, its value and its standard deviation.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Case.h"

namespace velmora {

// What a measurement observes of the web.
enum class MeasuredQuantity {
    MeanWeightRatio,       // -, solvent per solid of the coating, averaged through it
    ResidualGPerM2,        // g/m2, solvent the coating holds
    SurfaceTemperatureC,   // degC, the coating surface (a pyrometer on the coated face)
    FilmSideTemperatureC,  // degC, the back of the base film
};

const char* QuantityKey(MeasuredQuantity quantity);

struct Measurement
{
    int Line = 0;                         // line of the file, 1 = the header
    std::optional<std::string> DataFile;  // the case's data file (resolved beside the CSV); none: the defaults
    std::string Set;                      // the row's KEY=VALUE overrides as written
    std::vector<std::string> Overrides;   // the same, one KEY=VALUE each
    std::optional<double> PositionCm;     // cm from the oven entry; none with AtExit or TimeS
    bool AtExit = false;                  // where the web leaves the last zone run
    std::optional<double> TimeS;          // s since the web entered the oven
    MeasuredQuantity Quantity = MeasuredQuantity::MeanWeightRatio;
    double Value = 0;
    std::optional<double> Sd;  // standard deviation, in the quantity's unit
};

// A measurements file that cannot be used: what() is "FILE, line N: reason" (or "FILE:
// reason" for the file as a whole).
class MeasurementsError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads the file: a header naming the columns case, set, position_cm or time_s (or both,
// one given a row), quantity, value and optionally sd, in any order; then one measurement
// a row. Every row is checked before anything runs: known keys in `set`, a position of 0 or
// more or `exit`, a time of 0 or more, a known quantity, finite numbers, an sd above 0, a
// case file that exists. Throws MeasurementsError for the first row refused.
std::vector<Measurement> ReadMeasurements(const std::string& path);

// The case a measurement was made on: its data file, then the common overrides, then the
// row's own.
Case MeasurementCase(const Measurement& m, const std::vector<FieldOverride>& common);

// The value a run predicts for a measurement, from the run's record; nothing with the reason
// when the record does not reach it (the run stopped short of the position or time).
struct Prediction
{
    std::optional<double> Value;
    std::string Problem;
    double DistanceCm = 0;  // from the oven entry, where the value was taken (a time's, the exit's)
};
Prediction Predict(const RunRecord& record, const Measurement& m);

}  // namespace velmora
