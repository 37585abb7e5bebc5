#pragma once

// Fitting the model's constants to measurements: weighted nonlinear least squares over the
// whole runs of every case the measurements were made on, with the covariance at the
// optimum and a plain statement of which constants the measurements cannot determine.

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Measurements.h"
#include "app/Optimizer.h"
#include "app/Studies.h"
#include "input/TypedCase.h"
#include "report/FitJson.h"

namespace velmora {

// The keys fitted when none are named: the diffusion constants and the heat- to
// mass-transfer ratio, the constants a plant cannot look up.
std::vector<std::string> DefaultFitKeys();

// A key to fit between the range it is usually found in (for the constants of the diffusion
// model and h_over_kx); nothing for a key without such a range, which must be given one.
std::optional<OptimizeVariable> DefaultFitBounds(const std::string& key);

// One case the measurements were made on, loaded; the measurements made on it by index.
struct FitCase
{
    std::string Label;  // "line.dat set speed=1.2", for the messages
    int FirstLine = 0;  // the first row of the measurements file that names it
    TypedCase Typed;
    std::vector<std::size_t> Measurements;
};

// The distinct cases of the measurements (a data file and a row's overrides), each loaded
// with the common overrides between. Throws MeasurementsError naming the row's line when a
// case does not load.
std::vector<FitCase> LoadFitCases(const std::string& file, const std::vector<Measurement>& measurements,
                                  const std::vector<FieldOverride>& common);

struct FitSettings
{
    std::vector<OptimizeVariable> Parameters;  // 1 to 8
    int Jobs = 0;                              // 0: every core
    int Starts = 0;                            // 0: as many as the parameters need
};

struct FitResult
{
    bool Found = false;   // a start converged to a point where every case runs
    std::string Problem;  // why not, naming the case and its message
    FitFigures Figures;
    FieldValues Fitted;  // the fitted constants, as the cases were run with them
};

// Told from any thread with the runs so far and the starts finished.
using FitProgress = std::function<void(std::size_t runs, int startsDone, int starts)>;

// Fits the parameters to the measurements: the runs of every case at the inputs' constants
// first (a case refused or failing there is the answer, with its message), then a
// bounds-constrained trust-region least-squares solve (Ceres) from each start of a
// space-filling set over the bounds, on every core; the best is kept and its covariance
// worked out.
FitResult FitMeasurements(const std::vector<FitCase>& cases, const std::vector<Measurement>& measurements,
                          const FitSettings& settings, const FitProgress& progress = {},
                          const std::function<bool()>& stopRequested = {});

}  // namespace velmora
