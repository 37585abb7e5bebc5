#pragma once

// The figures of a fit of the model's constants to measurements, and the JSON document
// `velmora fit --report` writes of them.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct FittedParameter
{
    std::string Key;
    double Value = 0;
    std::optional<double> StandardError;  // none when the measurements cannot determine it
    std::optional<std::array<double, 2>> Interval95;
    bool Identifiable = true;
};

// One measurement beside what the fitted model predicts for it.
struct FittedMeasurement
{
    int Line = 0;          // of the measurements file
    std::string Case;      // the case it was made on, as the messages name it
    std::string Quantity;  // mean_weight_ratio, residual_g_per_m2, ...
    std::optional<double> PositionCm;
    bool AtExit = false;
    std::optional<double> TimeS;
    double Value = 0;
    std::optional<double> Sd;
    double Predicted = 0;
    double WeightedResidual = 0;  // (predicted - value) / sd, the plain difference without sd
    double DistanceCm = 0;        // where along the web it was taken (a time's, the exit's), for the charts
};

struct FitFigures
{
    std::vector<FittedParameter> Parameters;
    std::vector<std::vector<std::optional<double>>> Correlation;  // between the parameters; none where undetermined
    std::vector<FittedMeasurement> Measurements;                  // in the file's order
    double SumOfSquares = 0;                                      // of the weighted residuals
    std::optional<double> ReducedChiSquare;                       // when every measurement has its sd
    std::vector<std::string> NotIdentifiable;                     // keys the measurements cannot determine
    // When diffusion_c1 and diffusion_c2 are fitted together: the temperature the diffusivity
    // was fitted at, inside the data, and that diffusivity with its standard error.
    std::optional<double> ReferenceTemperatureC;
    std::optional<double> ReferenceDiffusivity;
    std::optional<double> ReferenceDiffusivityError;
    std::size_t Runs = 0;
    int Starts = 0;
    int StartsFailed = 0;
    bool Interrupted = false;
};

// parameters [{key, value, standard_error, interval_95: [low, high]}], correlation,
// measurements [{line, case, quantity, position_cm | time_s, value, sd, predicted,
// weighted_residual}], sum_of_squares, reduced_chi_square, not_identifiable, the Arrhenius
// reference when there is one, and the search's runs and starts.
std::string FitJson(const FitFigures& figures);

}  // namespace velmora
