#include "app/Fit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>

#include <Eigen/Dense>
#include <ceres/ceres.h>
#include <glog/logging.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "app/Halton.h"
#include "app/Ranges.h"
#include "app/Studies.h"
#include "input/FieldTable.h"

namespace velmora {
namespace {

// The diffusivity's temperature in the correlation D = C1 exp(C2 / (T + 273)).
constexpr double CorrelationKelvin = 273.0;

// The usual range of each constant a plant fits: wide enough for coatings other than the
// built-in one, narrow enough that a run at any corner of the box still runs.
struct UsualRange
{
    const char* Key;
    double Low;
    double High;
};
constexpr UsualRange UsualRanges[] = {
    {"diffusion_c1", 1e-6, 1.0},    {"diffusion_c2", -6000.0, 0.0},   {"critical_weight_ratio", 0.05, 0.6},
    {"exponent_slope", -0.06, 0.0}, {"exponent_intercept", 0.5, 6.0}, {"h_over_kx", 1.0, 100.0},
};

// How a parameter is seen by the solver. A range over decades is searched in its logarithm,
// so that a step means the same share of the value at either end. When both Arrhenius
// constants are fitted, C1 is replaced by the logarithm of the diffusivity at a temperature
// inside the data: the raw pair is correlated near -1 (a change of C2 is nearly undone by one
// of C1 at every temperature the web sees), the pair (D at that temperature, C2) is not.
enum class Scale {
    Linear,
    Log,
    LogDiffusivityAtReference
};

struct Coordinate
{
    Scale Kind = Scale::Linear;
    double Low = 0;  // of the solver's coordinate
    double High = 0;
};

struct FitCaseRuns;

// The model seen by the solver: the coordinates, their mapping to the constants, and the
// weighted residuals of all measurements from the runs of all cases.
class Model
{
public:
    Model(const std::vector<FitCase>& cases, const std::vector<Measurement>& measurements, const FitSettings& settings)
        : cases_(cases),
          measurements_(measurements),
          parameters_(settings.Parameters)
    {
        const auto indexOf = [&](const char* key) -> std::optional<std::size_t> {
            for (std::size_t i = 0; i < parameters_.size(); ++i) {
                if (parameters_[i].Name == key) {
                    return i;
                }
            }
            return std::nullopt;
        };
        c1_ = indexOf("diffusion_c1");
        c2_ = indexOf("diffusion_c2");
        if (c1_ && c2_) {
            referenceC_ = ReferenceTemperature();
        }
        for (std::size_t i = 0; i < parameters_.size(); ++i) {
            const OptimizeVariable& v = parameters_[i];
            Coordinate c;
            if (referenceC_ && i == *c1_) {
                const OptimizeVariable& c2 = parameters_[*c2_];
                const double kelvin = *referenceC_ + CorrelationKelvin;
                c.Kind = Scale::LogDiffusivityAtReference;
                c.Low = std::log(v.Low) + std::min(c2.Low, c2.High) / kelvin;
                c.High = std::log(v.High) + std::max(c2.Low, c2.High) / kelvin;
            } else if (v.Low > 0 && v.High / v.Low >= 100) {
                c.Kind = Scale::Log;
                c.Low = std::log(v.Low);
                c.High = std::log(v.High);
            } else {
                c.Low = 0;
                c.High = 1;
            }
            coordinates_.push_back(c);
        }
    }

    std::size_t Size() const { return parameters_.size(); }
    std::size_t Residuals() const { return measurements_.size(); }
    const Coordinate& At(std::size_t i) const { return coordinates_[i]; }
    std::optional<double> ReferenceC() const { return referenceC_; }
    std::optional<std::size_t> C1() const { return c1_; }
    std::optional<std::size_t> C2() const { return c2_; }

    // The constants at a point of the solver's coordinates.
    std::vector<double> Values(const double* x) const
    {
        std::vector<double> values(Size());
        for (std::size_t i = 0; i < Size(); ++i) {
            const OptimizeVariable& v = parameters_[i];
            switch (coordinates_[i].Kind) {
            case Scale::Linear:
                values[i] = v.Low + x[i] * (v.High - v.Low);
                break;
            case Scale::Log:
                values[i] = std::exp(x[i]);
                break;
            case Scale::LogDiffusivityAtReference:
                break;
            }
        }
        if (referenceC_) {
            values[*c1_] = std::exp(x[*c1_] - values[*c2_] / (*referenceC_ + CorrelationKelvin));
        }
        return values;
    }

    // The solver's point of the constants.
    std::vector<double> Point(const std::vector<double>& values) const
    {
        std::vector<double> x(Size());
        for (std::size_t i = 0; i < Size(); ++i) {
            const OptimizeVariable& v = parameters_[i];
            switch (coordinates_[i].Kind) {
            case Scale::Linear:
                x[i] = (values[i] - v.Low) / (v.High - v.Low);
                break;
            case Scale::Log:
                x[i] = std::log(values[i]);
                break;
            case Scale::LogDiffusivityAtReference:
                x[i] = std::log(values[i]) + values[*c2_] / (*referenceC_ + CorrelationKelvin);
                break;
            }
            x[i] = std::clamp(x[i], coordinates_[i].Low, coordinates_[i].High);
        }
        return x;
    }

    FieldValues FieldsOf(const std::vector<double>& values) const
    {
        FieldValues set;
        for (std::size_t i = 0; i < Size(); ++i) {
            for (const int field : parameters_[i].Fields) {
                set.emplace_back(field, FieldValue::Of(values[i]));
            }
        }
        return set;
    }

    // The weighted residuals at each of the points, every case of every point run side by
    // side; for a point where a run is refused or fails, nothing, and its message in `problem`.
    std::vector<std::optional<std::vector<double>>> Evaluate(const std::vector<std::vector<double>>& points,
                                                             std::string* problem = nullptr,
                                                             std::vector<Prediction>* predicted = nullptr) const
    {
        const std::size_t n = cases_.size();
        std::vector<std::optional<RunResult>> runs(points.size() * n);
        std::vector<FieldValues> sets;
        for (const auto& x : points) {
            sets.push_back(FieldsOf(Values(x.data())));
        }
        tbb::parallel_for(std::size_t(0), runs.size(),
                          [&](std::size_t k) { runs[k] = RunCaseWith(cases_[k % n].Typed, sets[k / n]); });
        runs_ += runs.size();
        std::vector<std::optional<std::vector<double>>> out(points.size());
        for (std::size_t p = 0; p < points.size(); ++p) {
            std::vector<double> residuals(measurements_.size());
            bool ok = true;
            for (std::size_t c = 0; c < n && ok; ++c) {
                const RunResult& run = *runs[p * n + c];
                if (run.Outcome != RunOutcome::Finished) {
                    ok = false;
                    if (problem) {
                        *problem =
                            "the case " + cases_[c].Label + " (line " + std::to_string(cases_[c].FirstLine)
                            + "): " + (run.Messages.empty() ? std::string("the run failed") : run.Messages.back());
                    }
                    break;
                }
                for (const std::size_t i : cases_[c].Measurements) {
                    const Measurement& m = measurements_[i];
                    const Prediction at = Predict(run.Record, m);
                    if (!at.Value) {
                        ok = false;
                        if (problem) {
                            *problem = "line " + std::to_string(m.Line) + ": " + at.Problem;
                        }
                        break;
                    }
                    if (predicted) {
                        (*predicted)[i] = at;
                    }
                    residuals[i] = (*at.Value - m.Value) / m.Sd.value_or(1.0);
                }
            }
            if (ok) {
                out[p] = std::move(residuals);
            }
        }
        return out;
    }

    // The step of each coordinate for the differences: a thousandth of its range. The runs
    // are smooth only piecewise (the surface iteration stops at a tolerance, the coating dries
    // in whole increments), so a step must be large against those jumps and still small
    // against the range over which the model bends.
    double Step(std::size_t i) const { return 1e-3 * (coordinates_[i].High - coordinates_[i].Low); }

    // The residuals at x and, when asked, their Jacobian (row-major, residuals x parameters)
    // by central differences (one-sided at a bound), all runs side by side.
    bool ResidualsAndJacobian(const double* x, double* residuals, double* jacobian) const
    {
        std::vector<std::vector<double>> points{std::vector<double>(x, x + Size())};
        std::vector<std::array<int, 2>> at(Size(), {-1, -1});
        if (jacobian) {
            for (std::size_t j = 0; j < Size(); ++j) {
                const double h = Step(j);
                for (int side = 0; side < 2; ++side) {
                    std::vector<double> p = points.front();
                    p[j] += side == 0 ? h : -h;
                    if (p[j] <= coordinates_[j].High && p[j] >= coordinates_[j].Low) {
                        at[j][static_cast<std::size_t>(side)] = static_cast<int>(points.size());
                        points.push_back(std::move(p));
                    }
                }
            }
        }
        const auto results = Evaluate(points);
        if (!results.front()) {
            return false;
        }
        std::copy(results.front()->begin(), results.front()->end(), residuals);
        if (!jacobian) {
            return true;
        }
        for (std::size_t j = 0; j < Size(); ++j) {
            const int up = at[j][0];
            const int down = at[j][1];
            const auto& a = up >= 0 ? results[static_cast<std::size_t>(up)] : results.front();
            const auto& b = down >= 0 ? results[static_cast<std::size_t>(down)] : results.front();
            if (!a || !b) {
                return false;
            }
            const double width = (up >= 0 ? Step(j) : 0) + (down >= 0 ? Step(j) : 0);
            for (std::size_t i = 0; i < Residuals(); ++i) {
                jacobian[i * Size() + j] = ((*a)[i] - (*b)[i]) / width;
            }
        }
        return true;
    }

    std::size_t RunsDone() const { return runs_; }

private:
    // The length-weighted mean of the coating-side gas temperatures of every case's zones:
    // the temperature the web mostly dries at, where the diffusivity is best known.
    double ReferenceTemperature() const
    {
        double sum = 0;
        double length = 0;
        for (const FitCase& c : cases_) {
            for (const ZoneInputs& zone : c.Typed.Inputs().Zones) {
                if (zone.LengthCm > 0) {
                    sum += zone.LengthCm * zone.GasTemperature1;
                    length += zone.LengthCm;
                }
            }
        }
        return length > 0 ? std::round(sum / length) : 50.0;
    }

    const std::vector<FitCase>& cases_;
    const std::vector<Measurement>& measurements_;
    std::vector<OptimizeVariable> parameters_;
    std::vector<Coordinate> coordinates_;
    std::optional<std::size_t> c1_;
    std::optional<std::size_t> c2_;
    std::optional<double> referenceC_;
    mutable std::atomic<std::size_t> runs_ = 0;
};

class RunsCost final : public ceres::CostFunction
{
public:
    explicit RunsCost(const Model& model)
        : model_(model)
    {
        set_num_residuals(static_cast<int>(model.Residuals()));
        mutable_parameter_block_sizes()->push_back(static_cast<int>(model.Size()));
    }

    bool Evaluate(double const* const* parameters, double* residuals, double** jacobians) const override
    {
        return model_.ResidualsAndJacobian(parameters[0], residuals, jacobians ? jacobians[0] : nullptr);
    }

private:
    const Model& model_;
};

struct StartOutcome
{
    bool Ok = false;
    std::vector<double> X;
    double Cost = std::numeric_limits<double>::infinity();
};

// Ceres reports through glog; its notes of a step whose runs failed are the search at work,
// not news for the user, who hears of the cases that fail from the fit itself.
void QuietSolverLog()
{
    static std::once_flag once;
    std::call_once(once, [] { FLAGS_minloglevel = google::GLOG_FATAL; });
}

StartOutcome Solve(const Model& model, std::vector<double> x, const std::function<bool()>& stop)
{
    ceres::Problem::Options problemOptions;
    problemOptions.cost_function_ownership = ceres::TAKE_OWNERSHIP;
    ceres::Problem problem(problemOptions);
    problem.AddResidualBlock(new RunsCost(model), nullptr, x.data());
    for (std::size_t i = 0; i < model.Size(); ++i) {
        problem.SetParameterLowerBound(x.data(), static_cast<int>(i), model.At(i).Low);
        problem.SetParameterUpperBound(x.data(), static_cast<int>(i), model.At(i).High);
    }
    struct StopCallback final : ceres::IterationCallback
    {
        const std::function<bool()>* Stop;
        ceres::CallbackReturnType operator()(const ceres::IterationSummary&) override
        {
            return *Stop && (*Stop)() ? ceres::SOLVER_ABORT : ceres::SOLVER_CONTINUE;
        }
    } callback;
    callback.Stop = &stop;
    ceres::Solver::Options options;
    options.linear_solver_type = ceres::DENSE_QR;
    options.max_num_iterations = 60;
    options.function_tolerance = 1e-10;
    options.gradient_tolerance = 1e-12;
    options.parameter_tolerance = 1e-8;
    options.num_threads = 1;
    options.logging_type = ceres::SILENT;
    options.minimizer_progress_to_stdout = false;
    options.callbacks.push_back(&callback);
    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);
    StartOutcome out;
    out.Ok = std::isfinite(summary.final_cost) && summary.termination_type != ceres::FAILURE;
    out.X = std::move(x);
    out.Cost = summary.final_cost;
    return out;
}

}  // namespace

std::vector<std::string> DefaultFitKeys()
{
    return {"diffusion_c1",   "diffusion_c2",       "critical_weight_ratio",
            "exponent_slope", "exponent_intercept", "h_over_kx"};
}

std::optional<OptimizeVariable> DefaultFitBounds(const std::string& key)
{
    for (const UsualRange& range : UsualRanges) {
        if (key == range.Key) {
            return OptimizeBounds(key, range.Low, range.High);
        }
    }
    return std::nullopt;
}

std::vector<FitCase> LoadFitCases(const std::string& file, const std::vector<Measurement>& measurements,
                                  const std::vector<FieldOverride>& common)
{
    std::vector<FitCase> cases;
    std::map<std::string, std::size_t> byKey;
    for (std::size_t i = 0; i < measurements.size(); ++i) {
        const Measurement& m = measurements[i];
        std::string key = m.DataFile.value_or("");
        key += '\n';
        for (const std::string& o : m.Overrides) {
            key += o + '\n';
        }
        auto found = byKey.find(key);
        if (found == byKey.end()) {
            const Case inputs = MeasurementCase(m, common);
            MemorySheet sheet;
            Session session;
            const DataFileResult loaded = inputs.Load(sheet, session);
            if (loaded.Status != DataFileLoad::Loaded) {
                throw MeasurementsError(file + ", line " + std::to_string(m.Line) + ": case "
                                        + m.DataFile.value_or("(the defaults)") + ": " + loaded.Message);
            }
            FitCase c;
            c.Label = (m.DataFile ? std::filesystem::path(*m.DataFile).filename().string() : std::string("defaults"))
                      + (m.Set.empty() ? std::string() : " set " + m.Set);
            c.FirstLine = m.Line;
            c.Typed = ConvertSheet(sheet);
            found = byKey.emplace(key, cases.size()).first;
            cases.push_back(std::move(c));
        }
        cases[found->second].Measurements.push_back(i);
    }
    return cases;
}

FitResult FitMeasurements(const std::vector<FitCase>& cases, const std::vector<Measurement>& measurements,
                          const FitSettings& settings, const FitProgress& progress,
                          const std::function<bool()>& stopRequested)
{
    if (settings.Parameters.empty() || settings.Parameters.size() > HaltonBases.size()) {
        throw std::invalid_argument("a fit determines 1 to 8 constants");
    }
    FitResult result;
    const Model model(cases, measurements, settings);
    const std::size_t p = model.Size();
    tbb::task_arena arena(StudyThreads(settings.Jobs));
    QuietSolverLog();

    // The inputs' own constants: a case refused or failing there is said before any search.
    // The first case's values of the fitted fields (clamped into the bounds) start the first solve.
    std::vector<double> own(p);
    for (std::size_t i = 0; i < p; ++i) {
        const OptimizeVariable& v = settings.Parameters[i];
        const std::string text = cases.front().Typed.Text(v.Fields.front());
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        own[i] = std::clamp(end != text.c_str() ? value : 0.5 * (v.Low + v.High), std::min(v.Low, v.High),
                            std::max(v.Low, v.High));
    }
    std::vector<std::vector<double>> starts{model.Point(own)};
    const int count = settings.Starts > 0 ? settings.Starts : static_cast<int>(std::max<std::size_t>(4, p + 2));
    for (int s = 1; s < count; ++s) {
        std::vector<double> x(p);
        for (std::size_t i = 0; i < p; ++i) {
            const Coordinate& c = model.At(i);
            x[i] = c.Low + RadicalInverse(static_cast<std::size_t>(s), HaltonBases[i]) * (c.High - c.Low);
        }
        starts.push_back(std::move(x));
    }
    result.Figures.Starts = static_cast<int>(starts.size());

    std::string problem;
    bool firstOk = false;
    arena.execute([&] { firstOk = model.Evaluate({starts.front()}, &problem).front().has_value(); });
    if (!firstOk) {
        result.Problem = "at the inputs' constants, " + problem;
        result.Figures.Runs = model.RunsDone();
        return result;
    }

    std::vector<StartOutcome> outcomes(starts.size());
    std::atomic<int> done = 0;
    arena.execute([&] {
        tbb::parallel_for(std::size_t(0), starts.size(), [&](std::size_t s) {
            if (!(stopRequested && stopRequested())) {
                if (model.Evaluate({starts[s]}).front()) {
                    outcomes[s] = Solve(model, starts[s], stopRequested);
                }
            }
            const int finished = ++done;
            if (progress) {
                progress(model.RunsDone(), finished, static_cast<int>(starts.size()));
            }
        });
    });
    result.Figures.Interrupted = stopRequested && stopRequested();
    std::optional<std::size_t> best;
    for (std::size_t s = 0; s < outcomes.size(); ++s) {
        if (!outcomes[s].Ok) {
            ++result.Figures.StartsFailed;
        } else if (!best || outcomes[s].Cost < outcomes[*best].Cost) {
            best = s;
        }
    }
    if (!best) {
        result.Problem = "no start of the search reached a point where every case runs";
        result.Figures.Runs = model.RunsDone();
        return result;
    }
    const std::vector<double>& x = outcomes[*best].X;
    const std::size_t m = model.Residuals();
    std::vector<double> residuals(m);
    std::vector<double> jacobian(m * p);
    std::vector<Prediction> predicted(m);
    bool atOptimum = false;
    arena.execute([&] {
        atOptimum = model.ResidualsAndJacobian(x.data(), residuals.data(), jacobian.data())
                    && model.Evaluate({x}, &problem, &predicted).front().has_value();
    });
    result.Figures.Runs = model.RunsDone();
    if (!atOptimum) {
        result.Problem = "at the fitted constants, " + problem;
        return result;
    }
    result.Found = true;
    const std::vector<double> values = model.Values(x.data());
    result.Fitted = model.FieldsOf(values);
    bool allSd = true;
    for (std::size_t i = 0; i < m; ++i) {
        const Measurement& mi = measurements[i];
        FittedMeasurement row;
        row.Line = mi.Line;
        row.Quantity = QuantityKey(mi.Quantity);
        row.PositionCm = mi.PositionCm;
        row.AtExit = mi.AtExit;
        row.TimeS = mi.TimeS;
        row.Value = mi.Value;
        row.Sd = mi.Sd;
        row.Predicted = *predicted[i].Value;
        row.DistanceCm = predicted[i].DistanceCm;
        row.WeightedResidual = residuals[i];
        result.Figures.Measurements.push_back(std::move(row));
        result.Figures.SumOfSquares += residuals[i] * residuals[i];
        allSd = allSd && measurements[i].Sd.has_value();
    }
    for (const FitCase& c : cases) {
        for (const std::size_t i : c.Measurements) {
            result.Figures.Measurements[i].Case = c.Label;
        }
    }
    const double dof = static_cast<double>(m) - static_cast<double>(p);
    if (allSd && dof > 0) {
        result.Figures.ReducedChiSquare = result.Figures.SumOfSquares / dof;
    }
    // Without standard deviations the scatter of the residuals stands for them.
    const double scale = allSd ? 1.0 : (dof > 0 ? result.Figures.SumOfSquares / dof : 0.0);

    // The covariance of the solver's coordinates from the Jacobian at the optimum, through the
    // eigenvectors of the normal matrix with its columns scaled to unit length: a direction
    // with an eigenvalue near 0 is one the measurements do not see, and the constants that
    // move along it cannot be determined.
    const Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> J(
        jacobian.data(), static_cast<Eigen::Index>(m), static_cast<Eigen::Index>(p));
    const Eigen::MatrixXd normal = J.transpose() * J;
    Eigen::VectorXd norms(p);
    std::vector<bool> seen(p, true);
    for (std::size_t j = 0; j < p; ++j) {
        const double d = normal(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(j));
        norms(static_cast<Eigen::Index>(j)) = d > 0 ? std::sqrt(d) : 1.0;
        seen[j] = d > 0;
    }
    const Eigen::MatrixXd scaled = norms.asDiagonal().inverse() * normal * norms.asDiagonal().inverse();
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(scaled);
    const double largest = eigen.eigenvalues().maxCoeff();
    Eigen::MatrixXd inverse = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(p), static_cast<Eigen::Index>(p));
    for (Eigen::Index k = 0; k < static_cast<Eigen::Index>(p); ++k) {
        const double lambda = eigen.eigenvalues()(k);
        const Eigen::VectorXd v = eigen.eigenvectors().col(k);
        if (lambda > 1e-9 * largest) {
            inverse += v * v.transpose() / lambda;
        } else {
            for (std::size_t j = 0; j < p; ++j) {
                if (std::abs(v(static_cast<Eigen::Index>(j))) > 0.3) {
                    seen[j] = false;
                }
            }
        }
    }
    const Eigen::MatrixXd covariance = scale * (norms.asDiagonal().inverse() * inverse * norms.asDiagonal().inverse());

    // From the coordinates to the constants: d value / d coordinate.
    Eigen::MatrixXd G = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(p), static_cast<Eigen::Index>(p));
    for (std::size_t i = 0; i < p; ++i) {
        const auto ii = static_cast<Eigen::Index>(i);
        const OptimizeVariable& v = settings.Parameters[i];
        switch (model.At(i).Kind) {
        case Scale::Linear:
            G(ii, ii) = v.High - v.Low;
            break;
        case Scale::Log:
            G(ii, ii) = values[i];
            break;
        case Scale::LogDiffusivityAtReference: {
            const auto c2 = static_cast<Eigen::Index>(*model.C2());
            const double kelvin = *model.ReferenceC() + CorrelationKelvin;
            G(ii, ii) = values[i];
            G(ii, c2) =
                -values[i] * (settings.Parameters[*model.C2()].High - settings.Parameters[*model.C2()].Low) / kelvin;
            break;
        }
        }
    }
    const Eigen::MatrixXd real = G * covariance * G.transpose();

    for (std::size_t i = 0; i < p; ++i) {
        const auto ii = static_cast<Eigen::Index>(i);
        const OptimizeVariable& v = settings.Parameters[i];
        FittedParameter fitted;
        fitted.Key = v.Name;
        fitted.Value = values[i];
        bool identifiable = seen[i];
        if (model.At(i).Kind == Scale::LogDiffusivityAtReference) {
            identifiable = identifiable && seen[*model.C2()];
        }
        if (identifiable) {
            const double se = std::sqrt(std::max(0.0, real(ii, ii)));
            fitted.StandardError = se;
            const double low = std::min(v.Low, v.High);
            const double high = std::max(v.Low, v.High);
            if (model.At(i).Kind == Scale::Linear) {
                fitted.Interval95 = std::array{values[i] - 1.96 * se, values[i] + 1.96 * se};
                // An interval reaching past both ends of the range, or wider than the value
                // itself, says nothing about the constant.
                const double width = 3.92 * se;
                if ((values[i] - 1.96 * se <= low && values[i] + 1.96 * se >= high) || width > std::abs(values[i])) {
                    identifiable = false;
                }
            } else {
                // A positive constant searched in its logarithm: the interval is that of the
                // logarithm, so it never reaches below 0; beyond a factor of 10 either way it
                // says nothing.
                double logSe = std::sqrt(std::max(0.0, covariance(ii, ii)));
                if (model.At(i).Kind == Scale::LogDiffusivityAtReference) {
                    logSe = se / values[i];
                    // The diffusivity at the reference temperature is what the data hold; C1
                    // is that extrapolated to 1/T = 0 along C2, wide by nature.
                    fitted.Interval95 =
                        std::array{values[i] * std::exp(-1.96 * logSe), values[i] * std::exp(1.96 * logSe)};
                } else {
                    fitted.Interval95 =
                        std::array{values[i] * std::exp(-1.96 * logSe), values[i] * std::exp(1.96 * logSe)};
                    if (1.96 * logSe > std::log(10.0)
                        || ((*fitted.Interval95)[0] <= low && (*fitted.Interval95)[1] >= high)) {
                        identifiable = false;
                    }
                }
            }
        }
        fitted.Identifiable = identifiable;
        result.Figures.Parameters.push_back(std::move(fitted));
    }
    // C1 of the Arrhenius pair is known as well as the diffusivity at the reference and C2 are.
    if (model.ReferenceC() && !result.Figures.Parameters[*model.C2()].Identifiable) {
        result.Figures.Parameters[*model.C1()].Identifiable = false;
    }
    for (FittedParameter& fitted : result.Figures.Parameters) {
        if (!fitted.Identifiable) {
            fitted.StandardError.reset();
            fitted.Interval95.reset();
            result.Figures.NotIdentifiable.push_back(fitted.Key);
        }
    }
    result.Figures.Correlation.assign(p, std::vector<std::optional<double>>(p));
    for (std::size_t i = 0; i < p; ++i) {
        for (std::size_t j = 0; j < p; ++j) {
            const auto ii = static_cast<Eigen::Index>(i);
            const auto jj = static_cast<Eigen::Index>(j);
            if (result.Figures.Parameters[i].Identifiable && result.Figures.Parameters[j].Identifiable
                && real(ii, ii) > 0 && real(jj, jj) > 0) {
                // From the upper triangle, so that the matrix is symmetric to the bit.
                const auto lo = std::min(ii, jj);
                const auto hi = std::max(ii, jj);
                result.Figures.Correlation[i][j] = real(lo, hi) / std::sqrt(real(lo, lo) * real(hi, hi));
            }
        }
    }
    if (model.ReferenceC()) {
        const std::size_t c1 = *model.C1();
        const double kelvin = *model.ReferenceC() + CorrelationKelvin;
        result.Figures.ReferenceTemperatureC = *model.ReferenceC();
        result.Figures.ReferenceDiffusivity = values[c1] * std::exp(values[*model.C2()] / kelvin);
        if (result.Figures.Parameters[c1].Identifiable) {
            const auto cc = static_cast<Eigen::Index>(c1);
            result.Figures.ReferenceDiffusivityError =
                *result.Figures.ReferenceDiffusivity * std::sqrt(std::max(0.0, covariance(cc, cc)));
        }
    }
    return result;
}

}  // namespace velmora
