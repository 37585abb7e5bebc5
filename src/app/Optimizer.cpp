#include "app/Optimizer.h"

#include <nlopt.hpp>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "app/Halton.h"
#include "input/FieldTable.h"
#include "input/SolventLibrary.h"
#include "report/Numbers.h"
#include "report/StudyCsv.h"

namespace velmora {

namespace {

// The polish stops once its steps are this share of each variable's range.
constexpr double RangeTolerance = 0.001;
// The first step of a polish, as a share of each range: about the spacing of the start's
// points, so that the polish looks around its start before it narrows in.
constexpr double FirstStep = 0.125;
// Polishes run side by side from this many distinct starts. A fixed number, not the
// number of cores, so that the answer does not depend on the machine.
constexpr std::size_t PolishCount = 2;
// Two starts are distinct when they differ by at least this share of some range.
constexpr double DistinctStarts = 0.25;
// Broken limits are weighed in these units: the residual as a share of the limit (at
// least ResidualScaleFloor), temperatures per TemperatureScaleC, the exhaust as a share of
// its limit.
constexpr double ResidualScaleFloor = 1e-3;
constexpr double TemperatureScaleC = 10;

constexpr double Infinite = std::numeric_limits<double>::infinity();

// The shortest decimal within `within` of value (and inside low ... high): the value as
// a person would write it at the precision it is known to. The value itself when none is.
double ShortDecimalNear(double value, double within, double low, double high)
{
    for (int digits = 1; digits <= 17; ++digits) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
        const double near = std::strtod(text, nullptr);
        if (std::fabs(near - value) <= within && near >= low && near <= high) {
            return near;
        }
    }
    return value;
}

bool Completed(const RunSummary& s)
{
    return (s.Status == SummaryStatus::Finished || s.Status == SummaryStatus::Halted) && s.Exit && s.Peak;
}

// The limits' figures of a completed run, each as a signed share of its unit: at most 0
// when the limit is kept.
std::vector<double> LimitExcess(const RunSummary& s, const OptimizeLimits& limits)
{
    std::vector<double> excess;
    if (limits.MaxExitWeightRatio) {
        const double scale = std::max(*limits.MaxExitWeightRatio, ResidualScaleFloor);
        excess.push_back((s.Exit->MeanWeightRatio - *limits.MaxExitWeightRatio) / scale);
    }
    if (limits.MinBoilingMarginC) {
        // A run never wet enough to boil keeps any margin.
        excess.push_back(s.BoilingMarginC ? (*limits.MinBoilingMarginC - *s.BoilingMarginC) / TemperatureScaleC : -1.0);
    }
    if (limits.MinBubblePointMarginC) {
        excess.push_back(
            s.BubblePointMarginC ? (*limits.MinBubblePointMarginC - *s.BubblePointMarginC) / TemperatureScaleC : -1.0);
    }
    if (limits.MaxWebTemperatureC) {
        excess.push_back((s.Peak->WebTemperatureC - *limits.MaxWebTemperatureC) / TemperatureScaleC);
    }
    if (limits.MaxZoneExhaustM3PerMin) {
        // A run without the exhaust figures cannot show that it keeps the limit.
        const std::optional<double> peak = PeakZoneExhaust(s);
        excess.push_back(peak ? (*peak - *limits.MaxZoneExhaustM3PerMin) / *limits.MaxZoneExhaustM3PerMin : 1.0);
    }
    return excess;
}

double Violation(const RunSummary& s, const OptimizeLimits& limits)
{
    if (!Completed(s)) {
        return Infinite;
    }
    double sum = 0;
    for (const double e : LimitExcess(s, limits)) {
        sum += std::max(e, 0.0);
    }
    return sum;
}

CandidateStatus StatusOfRun(const RunSummary& s)
{
    switch (s.Status) {
    case SummaryStatus::Refused:
        return CandidateStatus::Refused;
    case SummaryStatus::Fault:
        return CandidateStatus::Fault;
    default:
        return CandidateStatus::Infeasible;
    }
}

// The whole problem as the search sees it: points of the unit box in, evaluations out.
class Problem
{
public:
    Problem(const TypedCase& base, const std::vector<OptimizeVariable>& variables, const OptimizeSettings& settings,
            RunStore* store)
        : base_(base),
          variables_(variables),
          settings_(settings),
          store_(store)
    {
    }

    std::size_t Dimension() const { return variables_.size(); }
    const OptimizeSettings& Settings() const { return settings_; }

    OptimizeEvaluation Evaluate(const std::vector<double>& unit) const
    {
        std::vector<double> values;
        for (std::size_t i = 0; i < variables_.size(); ++i) {
            const OptimizeVariable& v = variables_[i];
            const double u = std::clamp(unit[i], 0.0, 1.0);
            // The top of the range is the range's own number, not a sum that rounds past it.
            values.push_back(u == 1.0 ? v.High : v.Low + (v.High - v.Low) * u);
        }
        return EvaluateValues(std::move(values));
    }

    // The candidate with these values of the variables.
    OptimizeEvaluation EvaluateValues(std::vector<double> values) const
    {
        OptimizeEvaluation e;
        e.Values = std::move(values);
        FieldValues set;
        for (std::size_t i = 0; i < variables_.size(); ++i) {
            for (const int field : variables_[i].Fields) {
                set.emplace_back(field, FieldValue::Of(e.Values[i]));
            }
        }
        const TypedCase candidate = CaseWith(base_, set);
        if (settings_.Objective == OptimizeObjective::MaximizeSpeed) {
            EvaluateSpeed(candidate, e);
        } else {
            EvaluateAtSpeed(candidate, e);
        }
        return e;
    }

    // The objective to minimise, in units of the scale, with the limits folded in for the
    // speed (whose search keeps them itself) and a run that did not complete as bad as
    // the worst seen.
    double Objective(const OptimizeEvaluation& e) const
    {
        if (!e.Value) {
            return worst_;
        }
        return (settings_.Objective == OptimizeObjective::MaximizeSpeed ? -*e.Value : *e.Value) / scale_;
    }

    // The limits for the polish, each at most 0 when kept (the objectives at a given speed).
    std::vector<double> Constraints(const OptimizeEvaluation& e) const
    {
        if (Completed(e.Summary)) {
            return LimitExcess(e.Summary, settings_.Limits);
        }
        return std::vector<double>(ConstraintCount(), 1.0);
    }

    std::size_t ConstraintCount() const
    {
        const OptimizeLimits& l = settings_.Limits;
        return (l.MaxExitWeightRatio ? 1 : 0) + (l.MinBoilingMarginC ? 1 : 0) + (l.MinBubblePointMarginC ? 1 : 0)
               + (l.MaxWebTemperatureC ? 1 : 0) + (l.MaxZoneExhaustM3PerMin ? 1 : 0);
    }

    // Sets the objective's scale from the start: the smallest feasible value found there (any
    // value when none is feasible), so that the polish works with numbers of the order of 1.
    // A run that did not complete counts as the largest value seen.
    void ScaleFrom(const std::vector<OptimizeEvaluation>& start)
    {
        double smallest = 0;
        double worst = 0;
        for (const OptimizeEvaluation& e : start) {
            if (e.Value && std::isfinite(*e.Value)) {
                if (e.Status == CandidateStatus::Feasible && (smallest == 0 || std::fabs(*e.Value) < smallest)) {
                    smallest = std::fabs(*e.Value);
                }
                worst = std::max(worst, std::fabs(*e.Value));
            }
        }
        scale_ = smallest > 0 ? smallest : (worst > 0 ? worst : 1.0);
        worst_ = worst > 0 ? worst / scale_ : 1.0;
    }

private:
    void EvaluateSpeed(const TypedCase& candidate, OptimizeEvaluation& e) const
    {
        const OptimizeLimits& l = settings_.Limits;
        SpeedTarget target;
        target.MaxExitWeightRatio = *l.MaxExitWeightRatio;
        target.MinBoilingMarginC = l.MinBoilingMarginC;
        target.MinBubblePointMarginC = l.MinBubblePointMarginC;
        target.MaxWebTemperatureC = l.MaxWebTemperatureC;
        target.MaxZoneExhaustM3PerMin = l.MaxZoneExhaustM3PerMin;
        // The fastest speed the exit limit allows, and whether the other limits hold there:
        // the speed is what the polish pushes up, the other limits its constraints.
        SpeedSearch search = FindMaxSpeed(candidate, target, SpeedScan::TopOnly, store_);
        e.Runs = std::max(search.Runs, 1);
        e.Summary = std::move(search.AtSpeed);
        switch (search.Outcome) {
        case SpeedSearch::Verdict::Found:
        case SpeedSearch::Verdict::NoUpperBracket:
            e.Status = CandidateStatus::Feasible;
            e.Value = search.Speed;
            e.Summary.MaxSpeedMPerMin = search.Speed;
            break;
        case SpeedSearch::Verdict::NoSpeedMeets:
            e.Status = StatusOfRun(e.Summary);
            e.Violation = Violation(e.Summary, l);
            if (search.TopSpeed > 0) {
                e.Value = search.TopSpeed;  // the speed the broken limits stand in the way of
            }
            break;
        case SpeedSearch::Verdict::Refused:
            e.Status = CandidateStatus::Refused;
            e.Violation = Infinite;
            break;
        }
    }

    // One run at the case's speed: the residual, or the heat per kg of dry coating.
    void EvaluateAtSpeed(const TypedCase& candidate, OptimizeEvaluation& e) const
    {
        e.Summary = store_ != nullptr ? store_->Summarize(candidate) : SummarizeRun(RunCaseWith(candidate, {}));
        e.Runs = 1;
        e.Violation = Violation(e.Summary, settings_.Limits);
        if (!Completed(e.Summary)) {
            e.Status = StatusOfRun(e.Summary);
            return;
        }
        if (settings_.Objective == OptimizeObjective::MinimizeHeat) {
            e.Value = HeatPerKgDryCoating(e.Summary);
            if (!e.Value) {  // no design figures: nothing to compare, as bad as the worst
                e.Status = CandidateStatus::Infeasible;
                e.Violation = std::max(e.Violation, 1.0);
                return;
            }
        } else {
            e.Value = e.Summary.Exit->MeanWeightRatio;
        }
        e.Status = e.Violation == 0 ? CandidateStatus::Feasible : CandidateStatus::Infeasible;
    }

    const TypedCase& base_;
    const std::vector<OptimizeVariable>& variables_;
    const OptimizeSettings& settings_;
    RunStore* store_;  // shared by every candidate's runs; null: each run marches on its own
    double scale_ = 1;
    double worst_ = 1;
};

// Counts evaluations across threads and tells the caller.
class Tally
{
public:
    Tally(std::size_t limit, bool maximize, const OptimizeProgress& progress)
        : limit_(limit),
          maximize_(maximize),
          progress_(progress)
    {
    }

    void Add(const OptimizeEvaluation& e)
    {
        if (!progress_) {
            return;
        }
        const std::lock_guard<std::mutex> lock(lock_);
        ++done_;
        if (e.Status == CandidateStatus::Feasible && (!best_ || (maximize_ ? *e.Value > *best_ : *e.Value < *best_))) {
            best_ = e.Value;
        }
        progress_(done_, limit_, best_);
    }

private:
    std::size_t limit_;
    bool maximize_;
    const OptimizeProgress& progress_;
    std::mutex lock_;
    std::size_t done_ = 0;
    std::optional<double> best_;
};

// Whether a is better than b for the answer: feasible before infeasible, then the better
// objective, then the smaller violation.
bool Better(const Problem& problem, const OptimizeEvaluation& a, const OptimizeEvaluation& b)
{
    const bool fa = a.Status == CandidateStatus::Feasible;
    const bool fb = b.Status == CandidateStatus::Feasible;
    if (fa != fb) {
        return fa;
    }
    if (fa) {
        return problem.Objective(a) < problem.Objective(b);
    }
    return a.Violation < b.Violation;
}

// One derivative-free polish from a start, on the calling thread. Its evaluations, in order.
struct Polish
{
    std::vector<OptimizeEvaluation> Evaluations;
    bool Converged = false;
};

// What the polish's callbacks work on. COBYLA asks for the objective and then the limits at
// the same point: the last evaluation serves both.
struct Polisher
{
    const Problem& problem;
    Tally& tally;
    Polish& polish;
    const std::function<bool()>& stop;
    std::vector<double> lastPoint;

    const OptimizeEvaluation& At(unsigned count, const double* x)
    {
        if (!polish.Evaluations.empty() && std::equal(x, x + count, lastPoint.begin(), lastPoint.end())) {
            return polish.Evaluations.back();
        }
        if (stop()) {
            throw nlopt::forced_stop();  // NLopt ends the polish with what it evaluated
        }
        lastPoint.assign(x, x + count);
        polish.Evaluations.push_back(problem.Evaluate(lastPoint));
        tally.Add(polish.Evaluations.back());
        return polish.Evaluations.back();
    }

    static double Objective(unsigned count, const double* x, double*, void* self)
    {
        Polisher& p = *static_cast<Polisher*>(self);
        return p.problem.Objective(p.At(count, x));
    }

    static void Limits(unsigned m, double* result, unsigned count, const double* x, double*, void* self)
    {
        Polisher& p = *static_cast<Polisher*>(self);
        const std::vector<double> limits = p.problem.Constraints(p.At(count, x));
        std::copy_n(limits.begin(), m, result);
    }
};

Polish RunPolish(const Problem& problem, const std::vector<double>& start, int budget, Tally& tally,
                 const std::function<bool()>& stop)
{
    Polish polish;
    if (budget <= 0) {
        return polish;
    }
    const std::size_t n = problem.Dimension();
    Polisher polisher{problem, tally, polish, stop, {}};
    nlopt::opt local(nlopt::LN_COBYLA, static_cast<unsigned>(n));
    local.set_lower_bounds(std::vector<double>(n, 0.0));
    local.set_upper_bounds(std::vector<double>(n, 1.0));
    local.set_xtol_abs(std::vector<double>(n, RangeTolerance));
    local.set_initial_step(std::vector<double>(n, FirstStep));
    local.set_maxeval(budget);
    local.set_min_objective(&Polisher::Objective, &polisher);
    if (const std::size_t m = problem.ConstraintCount(); m > 0) {
        local.add_inequality_mconstraint(&Polisher::Limits, &polisher, std::vector<double>(m, 0.0));
    }
    std::vector<double> x = start;
    double value = 0;
    try {
        const nlopt::result result = local.optimize(x, value);
        polish.Converged = result == nlopt::XTOL_REACHED || result == nlopt::FTOL_REACHED || result == nlopt::SUCCESS
                           || result == nlopt::STOPVAL_REACHED;
    } catch (const std::exception&) {
        // A polish that gives up (round-off limited) keeps what it evaluated; the answer is
        // the best evaluation seen.
        polish.Converged = false;
    }
    return polish;
}

}  // namespace

int OptimizeStartSize(std::size_t variables)
{
    return 4 * (static_cast<int>(variables) + 1);
}

std::optional<std::string> ExhaustLimitUndefined(const TypedCase& base, const std::vector<OptimizeVariable>& variables,
                                                 const OptimizeSettings& settings)
{
    if (!settings.Limits.MaxZoneExhaustM3PerMin) {
        return std::nullopt;
    }
    for (const OptimizeVariable& v : variables) {
        if (std::find(v.Fields.begin(), v.Fields.end(), SolventLflField) != v.Fields.end()) {
            return std::nullopt;
        }
    }
    // A limit that does not convert is refused by the runs themselves.
    if (base.Inputs().SolventLowerFlammableLimit || !base.Converted(SolventLflField)) {
        return std::nullopt;
    }
    return MaterialName(base.Inputs().Solvent, InstalledLibrary())
           + " has no lower flammable limit (solvent_lfl is empty), so no exhaust is needed to keep a zone below it"
             " and a limit on it means nothing; leave the exhaust limit out, or enter solvent_lfl (vol %)";
}

std::optional<double> HeatPerKgDryCoating(const RunSummary& summary)
{
    return summary.DesignTotal ? summary.DesignTotal->HeatToWebKjPerKgDry : std::nullopt;
}

const char* CandidateStatusName(CandidateStatus status)
{
    switch (status) {
    case CandidateStatus::Feasible:
        return "feasible";
    case CandidateStatus::Infeasible:
        return "infeasible";
    case CandidateStatus::Refused:
        return "refused";
    case CandidateStatus::Fault:
        return "fault";
    }
    return "";
}

OptimizeResult Optimize(const TypedCase& base, const std::vector<OptimizeVariable>& variables,
                        const OptimizeSettings& settings, const OptimizeProgress& progress,
                        const OptimizeStop& stopRequested)
{
    if (variables.empty() || variables.size() > HaltonBases.size()) {
        throw std::invalid_argument("an optimisation varies 1 to 8 inputs");
    }
    if (settings.Objective == OptimizeObjective::MaximizeSpeed && !settings.Limits.MaxExitWeightRatio) {
        throw std::invalid_argument("the fastest speed needs the residual allowed at the exit");
    }
    if (const auto undefined = ExhaustLimitUndefined(base, variables, settings)) {
        throw std::invalid_argument(*undefined);
    }
    const std::size_t n = variables.size();
    const int startSize = OptimizeStartSize(n);
    if (settings.MaxEvaluations < startSize) {
        throw std::invalid_argument("an optimisation of " + std::to_string(n) + " inputs needs at least "
                                    + std::to_string(startSize) + " evaluations");
    }
    // The candidates' speed searches start from the same speed and double or halve it, so
    // the same speeds recur across them, and a zone's inputs often agree: the runs of the
    // whole search go through one store of the zones and runs they share.
    RunStore store;
    Problem problem(base, variables, settings, settings.ShareRuns ? &store : nullptr);
    Tally tally(static_cast<std::size_t>(settings.MaxEvaluations),
                settings.Objective == OptimizeObjective::MaximizeSpeed, progress);
    tbb::task_arena arena(StudyThreads(settings.Jobs));

    // The start: the middle of the box, then the Halton points, evaluated on every core.
    std::vector<std::vector<double>> points(static_cast<std::size_t>(startSize), std::vector<double>(n, 0.5));
    for (std::size_t p = 1; p < points.size(); ++p) {
        for (std::size_t i = 0; i < n; ++i) {
            points[p][i] = RadicalInverse(p, HaltonBases[i]);
        }
    }
    // Once asked to stop, no further evaluation begins; the ones running finish.
    std::atomic<bool> stopped{false};
    const std::function<bool()> stop = [&] {
        if (!stopped.load() && stopRequested && stopRequested()) {
            stopped.store(true);
        }
        return stopped.load();
    };
    std::vector<OptimizeEvaluation> start(points.size());
    std::vector<char> evaluated(points.size(), 0);
    arena.execute([&] {
        tbb::parallel_for(std::size_t(0), points.size(), [&](std::size_t p) {
            if (stop()) {
                return;
            }
            start[p] = problem.Evaluate(points[p]);
            evaluated[p] = 1;
            tally.Add(start[p]);
        });
    });
    if (stopped.load()) {
        // What the start evaluated, in start order; no polish follows.
        std::vector<OptimizeEvaluation> done;
        std::vector<std::vector<double>> donePoints;
        for (std::size_t p = 0; p < start.size(); ++p) {
            if (evaluated[p] != 0) {
                done.push_back(std::move(start[p]));
                donePoints.push_back(points[p]);
            }
        }
        start = std::move(done);
        points = std::move(donePoints);
    }
    problem.ScaleFrom(start);

    // The polishes start from the best start point and the best ones far enough from it.
    std::vector<std::size_t> order(start.size());
    for (std::size_t p = 0; p < order.size(); ++p) {
        order[p] = p;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return Better(problem, start[a], start[b]); });
    std::vector<std::size_t> chosen;
    for (const std::size_t p : order) {
        if (stopped.load() || chosen.size() == PolishCount || !std::isfinite(problem.Objective(start[p]))) {
            break;
        }
        if (start[p].Status != CandidateStatus::Feasible && !chosen.empty()) {
            break;  // a second polish only from a feasible point
        }
        const bool distinct = std::all_of(chosen.begin(), chosen.end(), [&](std::size_t c) {
            for (std::size_t i = 0; i < n; ++i) {
                if (std::fabs(points[p][i] - points[c][i]) >= DistinctStarts) {
                    return true;
                }
            }
            return false;
        });
        if (distinct && start[p].Violation < Infinite) {
            chosen.push_back(p);
        }
    }

    // One evaluation is kept back to run the answer's values as short decimals.
    const int left = settings.MaxEvaluations - startSize - 1;
    std::vector<Polish> polishes(chosen.size());
    arena.execute([&] {
        tbb::parallel_for(std::size_t(0), chosen.size(), [&](std::size_t k) {
            const int share =
                left / static_cast<int>(chosen.size()) + (k == 0 ? left % static_cast<int>(chosen.size()) : 0);
            polishes[k] = RunPolish(problem, points[chosen[k]], share, tally, stop);
        });
    });

    OptimizeResult result;
    result.Trace = std::move(start);
    for (OptimizeEvaluation& e : result.Trace) {
        e.Phase = "start";
    }
    result.Interrupted = stopped.load();
    result.Converged = !polishes.empty() && !result.Interrupted;
    for (std::size_t k = 0; k < polishes.size(); ++k) {
        result.Converged = result.Converged && polishes[k].Converged;
        for (OptimizeEvaluation& e : polishes[k].Evaluations) {
            e.Phase = "local " + std::to_string(k + 1);
            result.Trace.push_back(std::move(e));
        }
    }
    for (std::size_t i = 0; i < result.Trace.size(); ++i) {
        OptimizeEvaluation& e = result.Trace[i];
        e.Number = i + 1;
        result.Runs += e.Runs;
        if (e.Status == CandidateStatus::Feasible) {
            ++result.Feasible;
            if (!result.Best || Better(problem, e, result.Trace[*result.Best])) {
                result.Best = i;
            }
        } else if (e.Violation < Infinite
                   && (!result.LeastViolated || e.Violation < result.Trace[*result.LeastViolated].Violation)) {
            result.LeastViolated = i;
        }
    }
    if (result.Best) {
        result.LeastViolated.reset();
        // The answer's values as short decimals within the search's resolution, run once more:
        // the value shown (and written to a data file) is then the value run. Kept when that
        // run still keeps every limit.
        // Tried at the search's resolution first, then each time ten times finer, while the
        // evaluations last: an answer right on a limit may need the finer digits to keep it.
        const std::vector<double> found = result.Trace[*result.Best].Values;
        double share = RangeTolerance / 2;
        for (int attempt = 0; attempt < 4 && !stopped.load(); ++attempt, share /= 10) {
            std::vector<double> shown = found;
            for (std::size_t i = 0; i < n; ++i) {
                shown[i] = ShortDecimalNear(found[i], share * (variables[i].High - variables[i].Low), variables[i].Low,
                                            variables[i].High);
            }
            if (shown == found || result.Trace.size() >= static_cast<std::size_t>(settings.MaxEvaluations)) {
                break;
            }
            OptimizeEvaluation rounded = problem.EvaluateValues(shown);
            rounded.Phase = "rounded";
            rounded.Number = result.Trace.size() + 1;
            result.Runs += rounded.Runs;
            tally.Add(rounded);
            const bool kept = rounded.Status == CandidateStatus::Feasible;
            result.Trace.push_back(std::move(rounded));
            if (kept) {
                ++result.Feasible;
                result.Best = result.Trace.size() - 1;
                break;
            }
        }
        // A value on an end of its range: the range, not the drying, may have decided it.
        const OptimizeEvaluation& answer = result.Trace[*result.Best];
        result.AtBound.assign(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            const double reach = RangeTolerance * (variables[i].High - variables[i].Low);
            if (answer.Values[i] <= variables[i].Low + reach) {
                result.AtBound[i] = -1;
            } else if (answer.Values[i] >= variables[i].High - reach) {
                result.AtBound[i] = +1;
            }
        }
    }
    result.Work = store.Done();
    return result;
}

FieldValues CandidateValues(const std::vector<OptimizeVariable>& variables, const OptimizeEvaluation& evaluation,
                            OptimizeObjective objective)
{
    FieldValues values;
    for (std::size_t i = 0; i < variables.size(); ++i) {
        for (const int field : variables[i].Fields) {
            values.emplace_back(field, FieldValue::Of(evaluation.Values[i]));
        }
    }
    if (objective == OptimizeObjective::MaximizeSpeed && evaluation.Status == CandidateStatus::Feasible) {
        values.emplace_back(FieldOf(&CaseInputs::LineSpeed), FieldValue::Of(*evaluation.Value));
    }
    return values;
}

std::string OptimizeTraceCsv(const std::vector<OptimizeVariable>& variables, const OptimizeResult& result,
                             OptimizeObjective objective)
{
    std::vector<std::string> names;
    for (const OptimizeVariable& v : variables) {
        names.push_back(v.Name);
    }
    std::string csv =
        OptimizeTraceCsvHeader(names, objective == OptimizeObjective::MaximizeSpeed ? "speed_m_per_min" : "objective");
    for (const OptimizeEvaluation& e : result.Trace) {
        csv += OptimizeTraceCsvRow({e.Number, e.Phase, e.Values, e.Value, e.Summary, HeatPerKgDryCoating(e.Summary),
                                    PeakZoneExhaust(e.Summary), e.Violation, CandidateStatusName(e.Status), e.Runs});
    }
    return csv;
}

}  // namespace velmora
