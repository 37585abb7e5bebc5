#pragma once

// Uncertainty studies: the inputs of a case drawn from the spreads a plant sees (a gas
// temperature that wanders, a heat-transfer coefficient known to 20 %), each sample a whole
// run, and what the runs' figures do over them: their spread, the chance of failing a limit
// and, by Sobol' indices, which input explains most of an output's variance.
//
// The samples are points of a Sobol' sequence (Boost.Random's), randomised by a digital shift
// drawn from the seed, mapped through each spread's quantile function. They are made before
// any run, on one thread, so the same seed gives the same numbers whatever the cores used.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/Studies.h"
#include "app/Summaries.h"
#include "input/TypedCase.h"
#include "report/UncertaintySummary.h"

namespace velmora {

// How one input is spread about the case's value (normal, lognormal) or over a range given
// outright (uniform, triangular).
struct Spread
{
    enum class Shape {
        Normal,      // centre + SD z
        Uniform,     // LOW ... HIGH
        Triangular,  // LOW ... HIGH, most likely MODE
        Lognormal,   // centre exp(SD_OF_LOG z): the case's value is the median
    };
    std::string Text;         // KEY=DIST as given
    std::string Name;         // the key
    std::vector<int> Fields;  // both faces of a zone for a group key
    Shape Form = Shape::Normal;
    std::vector<double> Parameters;  // SD; LOW, HIGH; LOW, MODE, HIGH; SD_OF_LOG

    // The value at probability u (0 < u < 1) for a field whose case value is centre.
    double ValueAt(double u, double centre) const;
};

// KEY=normal:SD, KEY=uniform:LOW:HIGH, KEY=triangular:LOW:MODE:HIGH or KEY=lognormal:SD_OF_LOG,
// numbers written with ".". Throws RangeError (Ranges.h): Malformed for another shape or a
// parameter out of its domain (an SD below 0, LOW not below HIGH, MODE outside them),
// NotANumber, and for the key as VariedFields does.
Spread ParseSpread(std::string_view keyDist);

// The number a numeric field of the case holds.
double CaseNumber(const TypedCase& base, int field);

// count points of the unit cube of dims dimensions, each coordinate strictly inside (0, 1):
// the first count points of the Sobol' sequence, digitally shifted by the seed's shifts. The
// first k coordinates do not depend on dims.
std::vector<std::vector<double>> SobolPoints(std::size_t count, int dims, std::uint64_t seed);

// The outputs a study reports, in the summary's names and order.
inline constexpr int UncertaintyOutputCount = 6;
const std::vector<std::string>& UncertaintyOutputNames();

// One sample's run, as the statistics see it.
struct SampleFigures
{
    SummaryStatus Status = SummaryStatus::Finished;
    std::string Message;  // for a refused or faulted run
    // exit mean weight ratio, peak web temperature, boiling margin, bubble-point margin,
    // peak zone exhaust, heat to the web; none where the run has not got the figure
    std::array<std::optional<double>, UncertaintyOutputCount> Values{};
};
SampleFigures FiguresOf(const RunSummary& summary);

// The limits whose chance of failing is told; absent ones are not.
struct UncertaintyLimits
{
    std::optional<double> MaxExitWeightRatio;      // --residual, or the case's target_residual
    std::optional<double> MinBoilingMarginC;       // --margin
    std::optional<double> MinBubblePointMarginC;   // --bubble-margin
    std::optional<double> MaxWebTemperatureC;      // --max-web-temperature
    std::optional<double> MaxZoneExhaustM3PerMin;  // --max-exhaust
};

// A fit's constants drawn together: the estimates and the lower triangular factor L of their
// covariance (L L^T = diag(se) R diag(se)), so that estimates + L z with z standard normal
// has the fit's spread and correlation.
struct FitDraw
{
    std::string Source;             // the report's file, as given
    std::vector<std::string> Keys;  // the fitted constants, in the report's order
    std::vector<std::vector<int>> Fields;
    std::vector<double> Values;
    std::vector<std::vector<double>> Factor;
};

// A file a study reads that it cannot use: what() is "FILE: reason" or "FILE, line N: reason".
class UncertaintyFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The report of `velmora fit --report` (its JSON text) as a joint draw. Throws
// UncertaintyFileError for a report without parameters, a constant the fit could not
// identify, a correlation that is not a valid one.
FitDraw ReadFitDraw(const std::string& jsonText, const std::string& source);

struct UncertaintySettings
{
    std::vector<Spread> Spreads;
    // The fitted constants, drawn together as one more input (one Sobol' index for them all:
    // correlated inputs have no indices of their own).
    std::optional<FitDraw> FromFit;
    std::size_t Samples = 1000;
    std::uint64_t Seed = 1;
    int Jobs = 0;
    // Saltelli's design: each sample is a row of d + 2 runs (A, B and A with input i from B),
    // and the figures' spread is told over the A runs, the same points a study without it draws.
    bool Sensitivity = false;
    int Bootstrap = 200;  // resamples for the indices' intervals
    UncertaintyLimits Limits;
    // The samples this machine runs: those numbered FirstSample ... LastSample (from 1; 0:
    // to the last) whose number minus 1 is Share.Index - 1 modulo Share.Count.
    Shard Share;
    std::size_t FirstSample = 1;
    std::size_t LastSample = 0;
};

// A spread on a field the fit's constants set too: (the spread's key, the fitted key); nothing
// when there is none.
std::optional<std::pair<std::string, std::string>> SpreadAndFitted(const UncertaintySettings& settings);

// The study's inputs as the sensitivity names them: the spread keys, then "from_fit".
std::vector<std::string> UncertaintyInputNames(const UncertaintySettings& settings);
// The columns of the samples table that hold inputs: the spread keys (both faces' keys for a
// group key), then the fit's keys.
std::vector<std::string> UncertaintyInputColumns(const UncertaintySettings& settings);
// Saltelli's matrix a run belongs to: "A", "B", or "AB3" for A with the third input from B.
std::string MatrixName(std::size_t matrix);

// One run of the study, as the samples table holds it.
struct UncertaintyRun
{
    std::size_t Sample = 0;      // numbered from 1
    std::size_t Matrix = 0;      // 0: A, 1: B, 2 + i: A with input i + 1 from B
    std::vector<double> Inputs;  // in UncertaintyInputColumns' order
    SampleFigures Figures;
};

struct UncertaintyHooks
{
    // Told after each run with the runs done and the runs to make (never two at once).
    std::function<void(std::size_t done, std::size_t total)> Progress;
    // Asked before each block of samples; true starts no further block, and the samples done
    // are what the statistics are worked out from.
    std::function<bool()> StopRequested;
    // Handed each run in sample order (within a sample, in matrix order) once its block is done.
    std::function<void(const UncertaintyRun&)> Run;
};

struct UncertaintyOutcome
{
    UncertaintySummary Summary;
    std::vector<std::vector<double>> Inputs;  // per sample (A run), the inputs in UncertaintyInputColumns' order
    std::vector<SampleFigures> Samples;       // per sample, its A run
};

// The runs of the study's design, made before any run: which fields each run sets, and the
// inputs' values as the samples table shows them.
class UncertaintyDesign
{
public:
    UncertaintyDesign(const TypedCase& base, const UncertaintySettings& settings);

    std::size_t PerRow() const;  // runs per sample: 1, or with the sensitivity the inputs + 2
    // The fields run `matrix` of sample (from 0) sets; shown gets the inputs' values.
    FieldValues Values(std::size_t sample, std::size_t matrix, std::vector<double>& shown) const;
    // The samples (from 0) of the settings' share and range, in order.
    std::vector<std::size_t> Chosen() const;

private:
    const TypedCase& base_;
    const UncertaintySettings& settings_;
    std::size_t inputs_;
    std::size_t dims_;
    std::vector<std::vector<double>> points_;
};

// Runs the study's samples (Share's, FirstSample ... LastSample) on the base case through
// the shared-zone machinery, on every core.
UncertaintyOutcome RunUncertainty(const TypedCase& base, const UncertaintySettings& settings,
                                  const UncertaintyHooks& hooks = {});

// The statistics of runs made, row by row: per sample its A run (and with the sensitivity its
// B and AB runs after it). planned is the samples asked for.
UncertaintyOutcome SummarizeUncertainty(const UncertaintySettings& settings, const std::vector<SampleFigures>& runs,
                                        std::size_t planned, std::vector<std::vector<double>> inputs = {});

// The samples table's header line, and one run's line.
std::string UncertaintyCsvHeader(const UncertaintySettings& settings);
std::string UncertaintyCsvRow(const UncertaintySettings& settings, const UncertaintyRun& run);

// The whole study read back from the samples tables of its shards (or of chunks of it), each
// (file name, text): the same summary as the study run on one machine, to the bit. Every
// run's inputs must be the ones this study draws (the same spreads, fit, seed and case), and
// every run of every sample must be in exactly one table; else UncertaintyFileError with the
// file and line.
UncertaintyOutcome MergeUncertainty(const TypedCase& base, const UncertaintySettings& settings,
                                    const std::vector<std::pair<std::string, std::string>>& tables);

// The statistics alone, for any figures.
// Mean, sd (n - 1), the 5th, 50th and 95th percentiles (linear between order statistics)
// and the histogram.
OutputSpread SpreadOf(std::string name, std::vector<double> values);
// The values in bins of Freedman and Diaconis's width, 2 IQR / n^(1/3), as many as span the
// values but no fewer than 10 and no more than 40 (one bin when every value is the same).
Histogram HistogramOf(const std::vector<double>& values);
// The share failed of n with Wilson's 95 % score interval.
IntervalEstimate FailureShare(std::size_t failed, std::size_t n);
// Jansen's estimators of the first-order and total index of input i from Saltelli's runs
// f(A_j), f(B_j), f(AB_i,j), with percentile intervals from `bootstrap` resamples of the rows.
struct SobolIndices
{
    IntervalEstimate First;
    IntervalEstimate Total;
};
SobolIndices JansenIndices(const std::vector<double>& fA, const std::vector<double>& fB,
                           const std::vector<double>& fABi, int bootstrap, std::uint64_t seed);

}  // namespace velmora
