// velmora._core: the runs and studies of the core for Python. The package around it
// (velmora/__init__.py) turns Python values into sheet texts and these results into
// dicts and numpy arrays. Every call works on a session of its own and lets go of the
// interpreter while the engine runs, so Python threads run cases side by side.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "app/Case.h"
#include "app/Fit.h"
#include "app/Optimizer.h"
#include "app/Ranges.h"
#include "app/RunCommand.h"
#include "app/SharedZones.h"
#include "app/Studies.h"
#include "app/Summaries.h"
#include "app/Uncertainty.h"
#include "datafile/DataFile.h"
#include "input/FieldTable.h"
#include "input/InputSheet.h"
#include "input/SolventLibrary.h"
#include "report/Numbers.h"
#include "report/OutputFile.h"
#include "report/RecordCsv.h"
#include "report/Summary.h"

namespace py = pybind11;

namespace velmora::python {
namespace {

constexpr char Separator = '.';

// A value Python gives a varied field: a number, which the case takes as it is, or a text
// (a solvent's key, or a number written out), which it reads as --vary reads one.
using AxisValue = std::variant<double, std::string>;
using AxisValues = std::vector<std::pair<std::string, std::vector<AxisValue>>>;

// The sweep's axes: each key's fields (a group key sets both faces), with the values;
// a sweep that must not run (a field varied twice, too many cases) is refused here.
std::vector<SweepAxis> SweepAxesOf(const AxisValues& axisValues)
{
    std::vector<SweepAxis> axes;
    for (const auto& [name, given] : axisValues) {
        std::vector<FieldValue> values;
        for (const AxisValue& value : given) {
            values.push_back(std::holds_alternative<double>(value) ? FieldValue::Of(std::get<double>(value))
                                                                   : FieldValue::Written(std::get<std::string>(value)));
        }
        axes.push_back(SweepAxisOf(name, std::move(values), Separator));
    }
    if (axes.empty()) {
        throw py::value_error("vary: nothing to vary");
    }
    if (const auto problem = SweepProblem(axes, Shard{})) {
        throw py::value_error("vary: " + *problem);
    }
    return axes;
}

// The values of a (start, stop, count) axis, the numbers as Python writes them in the
// messages; a count of any size past the limit is refused before it is narrowed.
std::vector<double> EvenlySpacedAxis(const std::string& key, double from, double to, const py::int_& count)
{
    const std::uint64_t narrowed = count < py::int_(1)               ? 0
                                   : count > py::int_(MaxSweepCases) ? MaxSweepCases + 1
                                                                     : count.cast<std::uint64_t>();
    const SweepRange range{from,
                           to,
                           narrowed,
                           py::repr(py::float_(from)),
                           py::repr(py::float_(to)),
                           py::str(static_cast<py::handle>(count))};
    std::vector<double> numbers;
    for (const FieldValue& value : EvenlySpacedValues(key, range)) {
        numbers.push_back(*value.Number);
    }
    return numbers;
}

using Texts = std::vector<std::pair<std::string, std::string>>;

// The case of a call: the defaults or the data file, then the overrides ((key, text) pairs),
// read as `velmora run DATAFILE --set KEY=TEXT ...` reads them. A bad key or solvent raises
// with the command line's words (see the translator of CaseError below).
Case CaseOf(const std::optional<std::string>& dataFile, const Texts& overrides)
{
    Case inputs;
    inputs.DecimalSeparator = Separator;
    inputs.DataFile = dataFile;
    for (const auto& [key, text] : overrides) {
        inputs.Set(key, text, key + "=" + text);
    }
    return inputs;
}

// A run with the case it was made from, so that its details can say where a refused
// value came from.
struct CaseRun
{
    RunResult Run;
    Case Inputs;
};

CaseRun RunOf(const std::optional<std::string>& dataFile, const Texts& overrides,
              const std::optional<std::string>& resultFile)
{
    CaseRun run{{}, CaseOf(dataFile, overrides)};
    if (dataFile && resultFile) {
        if (const auto conflict = OutputConflict({{"result", *resultFile}}, {{"data file", *dataFile}})) {
            throw py::value_error(*conflict);
        }
    }
    const py::gil_scoped_release unlocked;
    Session session;
    MemorySheet sheet(Separator);
    if (const DataFileResult loaded = run.Inputs.Load(sheet, session); loaded.Status != DataFileLoad::Loaded) {
        run.Run.Outcome = loaded.Status == DataFileLoad::Refused ? RunOutcome::Refused : RunOutcome::FileNotOpened;
        run.Run.Messages.push_back(loaded.Message);
        run.Run.Details = loaded.Details;
        return run;
    }
    TypedCase inputs = ConvertSheet(sheet);
    if (!resultFile) {
        run.Run = RunCase(inputs, session);
        return run;
    }
    inputs.SetText(SaveFileNameField, *resultFile);
    SilentHost host;
    run.Run = RunCommand(inputs, session, host);
    return run;
}

// What the module says beneath a message: the command line's lines, with Python's hint for
// the separator.
constexpr const char* PythonSeparatorHint = "numbers are read with \".\": pass floats, or texts written with \".\"";

// The data file of a study's case, loaded into the sheet; a file that did not load is an
// error of the call (the message with its detail lines beneath, each indented by two blanks).
void LoadStudyCase(const Case& inputs, MemorySheet& sheet)
{
    DataFileResult loaded;
    {
        const py::gil_scoped_release unlocked;
        Session session;
        loaded = inputs.Load(sheet, session);
    }
    if (loaded.Status == DataFileLoad::Loaded) {
        return;
    }
    std::string text = loaded.Message;
    for (const std::string& line : inputs.DetailLines(loaded.Details, PythonSeparatorHint)) {
        text += "\n  " + line;
    }
    if (loaded.Status == DataFileLoad::Refused) {
        throw py::value_error(text);
    }
    PyErr_SetString(PyExc_OSError, text.c_str());
    throw py::error_already_set();
}

// Runs work on a thread of its own while this one, the interpreter's, looks for signals ten
// times a second with the GIL taken briefly: Ctrl-C sets stop, which work heeds within a block
// of runs. True when a signal came (its handler's exception is then set); an exception of
// work is thrown here.
bool WatchingSignals(const std::function<void()>& work, std::atomic<bool>& stop)
{
    std::mutex lock;
    std::condition_variable finishedChanged;
    bool finished = false;
    std::exception_ptr error;
    bool interrupted = false;
    {
        const py::gil_scoped_release unlocked;
        std::thread worker([&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            const std::lock_guard<std::mutex> held(lock);
            finished = true;
            finishedChanged.notify_all();
        });
        std::unique_lock<std::mutex> held(lock);
        while (!finishedChanged.wait_for(held, std::chrono::milliseconds(100), [&] { return finished; })) {
            if (interrupted) {
                continue;
            }
            held.unlock();
            {
                const py::gil_scoped_acquire interpreter;
                interrupted = PyErr_CheckSignals() != 0;  // the handler's exception is now set
            }
            stop = interrupted;
            held.lock();
        }
        held.unlock();
        worker.join();
    }
    if (error && !interrupted) {
        std::rethrow_exception(error);
    }
    return interrupted;
}

// Raises the exception the signal's handler set (KeyboardInterrupt), carrying what the study
// had done as its attribute `name`.
[[noreturn]] void RaiseInterrupt(const char* name, const py::object& done)
{
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* trace = nullptr;
    PyErr_Fetch(&type, &value, &trace);
    PyErr_NormalizeException(&type, &value, &trace);
    if (value != nullptr) {
        PyObject_SetAttrString(value, name, done.ptr());
    }
    PyErr_Restore(type, value, trace);
    throw py::error_already_set();
}

std::string Sweep(const std::optional<std::string>& dataFile, const Texts& overrideTexts, const AxisValues& axisValues,
                  int jobs)
{
    const Case inputs = CaseOf(dataFile, overrideTexts);
    const std::vector<SweepAxis> axes = SweepAxesOf(axisValues);
    MemorySheet base(Separator);
    LoadStudyCase(inputs, base);

    std::string csv = SweepCsvHeader(axes);
    std::atomic<bool> stop{false};
    SweepHooks hooks;
    hooks.Row = [&csv](const SweepRow& row) { csv += SweepCsvRow(row); };
    hooks.StopRequested = [&stop] { return stop.load(); };
    if (WatchingSignals([&] { StreamSweep(ConvertSheet(base), axes, Shard{}, jobs, hooks); }, stop)) {
        RaiseInterrupt("sweep_csv", py::str(csv));
    }
    return csv;
}

// --- uncertainty studies ---
// The study a call describes: the spreads' texts (KEY=DIST), the samples and seed, and the fit
// report (its JSON text and its name) whose constants are drawn together.
using FitReport = std::optional<std::pair<std::string, std::string>>;

UncertaintySettings UncertaintySettingsOf(const std::vector<std::string>& spreads, std::size_t samples,
                                          std::uint64_t seed, bool sensitivity, const FitReport& fit)
{
    UncertaintySettings settings;
    for (const std::string& spread : spreads) {
        try {
            settings.Spreads.push_back(ParseSpread(spread));
        } catch (const RangeError& error) {
            PyErr_SetString(error.kind() == RangeError::Kind::UnknownField ? PyExc_TypeError : PyExc_ValueError,
                            error.From("spread").c_str());
            throw py::error_already_set();
        }
    }
    settings.Samples = samples;
    settings.Seed = seed;
    settings.Sensitivity = sensitivity;
    if (fit) {
        try {
            settings.FromFit = ReadFitDraw(fit->first, fit->second);
        } catch (const UncertaintyFileError& error) {
            throw py::value_error(std::string("from_fit: ") + error.what());
        }
        if (const auto both = SpreadAndFitted(settings)) {
            throw py::value_error("spread " + both->first + ": " + both->second + " is drawn from the fit already");
        }
    }
    return settings;
}

// The case of texts of every field, as SweepBase makes them.
TypedCase CaseOfTexts(const std::vector<std::string>& baseTexts)
{
    if (baseTexts.size() != static_cast<std::size_t>(FieldCount)) {
        throw py::value_error("base: expected the texts of the " + std::to_string(FieldCount) + " fields");
    }
    MemorySheet base(Separator);
    for (int n = 1; n <= FieldCount; ++n) {
        base.setText(n, baseTexts[static_cast<std::size_t>(n - 1)]);
    }
    return ConvertSheet(base);
}

void DefaultResidual(UncertaintySettings& settings, const TypedCase& typed)
{
    if (!settings.Limits.MaxExitWeightRatio) {
        settings.Limits.MaxExitWeightRatio = typed.NumberOf(&CaseInputs::TargetResidual);
    }
}

[[noreturn]] void RaiseOsError(const OutputFileError& failure)
{
    PyErr_SetString(PyExc_OSError, failure.what());
    throw py::error_already_set();
}

// The study run here on every core (or its shard), the summary as JSON text, which the package
// reads into a dict; the samples table streamed to samplesCsv. Ctrl-C stops it within a block
// of runs: the KeyboardInterrupt carries the summary of the samples done (uncertainty_json),
// and their table is kept as samplesCsv.partial.
std::string UncertaintyStudy(const std::optional<std::string>& dataFile, const Texts& overrideTexts,
                             UncertaintySettings settings, const std::optional<std::string>& samplesCsv)
{
    const Case inputs = CaseOf(dataFile, overrideTexts);
    MemorySheet base(Separator);
    LoadStudyCase(inputs, base);
    std::optional<OutputFile> table;
    std::vector<NamedPath> read = inputs.InputFiles();
    if (samplesCsv) {
        if (const auto conflict = OutputConflict({{"samples_csv", *samplesCsv}}, read)) {
            throw py::value_error(*conflict);
        }
        try {
            table.emplace(*samplesCsv);
            table->Write(UncertaintyCsvHeader(settings));
        } catch (const OutputFileError& failure) {
            RaiseOsError(failure);
        }
    }
    std::atomic<bool> stop{false};
    UncertaintyHooks hooks;
    hooks.StopRequested = [&stop] { return stop.load(); };
    if (table) {
        hooks.Run = [&](const UncertaintyRun& run) { table->Write(UncertaintyCsvRow(settings, run)); };
    }
    UncertaintyOutcome outcome;
    const bool interrupted = WatchingSignals(
        [&] {
            const TypedCase typed = ConvertSheet(base);
            DefaultResidual(settings, typed);
            outcome = RunUncertainty(typed, settings, hooks);
        },
        stop);
    const std::string json = UncertaintyJson(outcome.Summary);
    if (table) {
        try {
            if (interrupted) {
                read.push_back({"samples_csv", *samplesCsv});
                table->KeepAs(*samplesCsv + ".partial", read);
            } else {
                table->Commit();
            }
        } catch (const OutputFileError& failure) {
            RaiseOsError(failure);
        }
    }
    if (interrupted) {
        RaiseInterrupt("uncertainty_json", py::str(json));
    }
    return json;
}

// Samples first ... last (numbered from 1) of the study over the base texts, run where an
// executor sent them: the samples table's header and their runs.
std::string UncertaintyChunk(const std::vector<std::string>& baseTexts, UncertaintySettings settings, std::size_t first,
                             std::size_t last)
{
    if (first < 1 || last > settings.Samples || first > last) {
        throw py::value_error("samples: " + std::to_string(first) + " to " + std::to_string(last)
                              + " is not a range of the study's " + std::to_string(settings.Samples) + " samples");
    }
    const TypedCase typed = CaseOfTexts(baseTexts);
    settings.FirstSample = first;
    settings.LastSample = last;
    const py::gil_scoped_release unlocked;
    std::string table = UncertaintyCsvHeader(settings);
    UncertaintyHooks hooks;
    hooks.Run = [&](const UncertaintyRun& run) { table += UncertaintyCsvRow(settings, run); };
    RunUncertainty(typed, settings, hooks);
    return table;
}

// The summary of the study over the base texts read back from its samples tables, each
// (name, text): the same as the study run here.
std::string UncertaintyMerge(const std::vector<std::string>& baseTexts, UncertaintySettings settings,
                             const std::vector<std::pair<std::string, std::string>>& tables)
{
    const TypedCase typed = CaseOfTexts(baseTexts);
    DefaultResidual(settings, typed);
    try {
        const py::gil_scoped_release unlocked;
        return UncertaintyJson(MergeUncertainty(typed, settings, tables).Summary);
    } catch (const UncertaintyFileError& error) {
        throw py::value_error(error.what());
    }
}
// --- end of uncertainty studies ---

// The texts of every field of the defaults or the data file with the overrides: the base of a
// study whose cases run elsewhere.
std::vector<std::string> CaseTexts(const std::optional<std::string>& dataFile, const Texts& overrideTexts)
{
    const Case inputs = CaseOf(dataFile, overrideTexts);
    MemorySheet base(Separator);
    LoadStudyCase(inputs, base);
    std::vector<std::string> texts;
    for (int n = 1; n <= FieldCount; ++n) {
        texts.push_back(base.text(n));
    }
    return texts;
}

std::vector<std::string> SweepBase(const std::optional<std::string>& dataFile, const Texts& overrideTexts,
                                   const AxisValues& axisValues)
{
    SweepAxesOf(axisValues);  // refused here, before any case goes out
    return CaseTexts(dataFile, overrideTexts);
}

// Cases first ... last (numbered from 1) of the sweep of the axes over the base texts: the
// sweep's CSV header and their rows, as the whole sweep writes them.
std::string SweepCases(const std::vector<std::string>& baseTexts, const AxisValues& axisValues, std::size_t first,
                       std::size_t last, int jobs)
{
    const TypedCase base = CaseOfTexts(baseTexts);
    const std::vector<SweepAxis> axes = SweepAxesOf(axisValues);
    if (first < 1 || last > SweepSize(axes) || first > last) {
        throw py::value_error("cases: " + std::to_string(first) + " to " + std::to_string(last)
                              + " is not a range of the sweep's " + std::to_string(SweepSize(axes)) + " cases");
    }
    const py::gil_scoped_release unlocked;
    std::vector<SweepRow> rows;
    for (std::size_t number = first; number <= last; ++number) {
        rows.push_back({number, SweepCaseTexts(axes, number, Separator), {}});
    }
    RunSweepRows(base, axes, rows, jobs);
    return SweepCsv(axes, rows);
}

// Raises ValueError when path is one of the data files or the solvent library.
void CheckOutput(const std::string& path, const std::vector<std::string>& inputs)
{
    std::vector<NamedPath> inputPaths;
    for (const std::string& input : inputs) {
        inputPaths.push_back({"data file", input});
    }
    if (const SolventLibrary* library = InstalledLibrary()) {
        inputPaths.push_back({"solvent library", library->Path});
    }
    if (const auto conflict = OutputConflict({{"file", path}}, inputPaths)) {
        throw py::value_error(*conflict);
    }
}

// Writes bytes as the file at path, whole or not at all, never over one of the inputs.
void WriteFile(const std::string& path, const py::bytes& data, const std::vector<std::string>& inputs)
{
    CheckOutput(path, inputs);
    const std::string bytes = data;
    try {
        const py::gil_scoped_release unlocked;
        WriteOutputFile(path, bytes);
    } catch (const OutputFileError& failure) {
        PyErr_SetString(PyExc_OSError, failure.what());
        throw py::error_already_set();
    }
}

const char* VerdictName(SpeedSearch::Verdict verdict)
{
    switch (verdict) {
    case SpeedSearch::Verdict::Found:
        return "found";
    case SpeedSearch::Verdict::NoSpeedMeets:
        return "no_speed_meets";
    case SpeedSearch::Verdict::NoUpperBracket:
        return "no_upper_bracket";
    case SpeedSearch::Verdict::Refused:
        return "refused";
    }
    return "refused";
}

py::dict MaxSpeed(const std::optional<std::string>& dataFile, const Texts& overrideTexts, double residual,
                  std::optional<double> margin, std::optional<double> bubbleMargin)
{
    const Case inputs = CaseOf(dataFile, overrideTexts);
    MemorySheet base(Separator);
    LoadStudyCase(inputs, base);
    SpeedSearch search;
    {
        const py::gil_scoped_release unlocked;
        SpeedTarget target{residual, margin};
        target.MinBubblePointMarginC = bubbleMargin;
        search = FindMaxSpeed(ConvertSheet(base), target, SpeedScan::MapWindows);
    }
    py::dict found;
    found["verdict"] = VerdictName(search.Outcome);
    found["speed"] = search.Speed;
    found["failing_speed"] = search.FailingSpeed;
    found["runs"] = search.Runs;
    found["message"] = search.Message;
    found["summary_json"] = SummaryJson(search.AtSpeed);
    py::list windows;
    for (const auto& [low, high] : search.Windows) {
        windows.append(py::make_tuple(low, high));
    }
    found["windows"] = windows;
    return found;
}

// The search of velmora optimize. vary: (key, low, high) triples; objective "speed" (the
// most), "residual" or "heat" (the least). The figures as a dict, the trace as its CSV text.
py::dict OptimizeSearch(const std::optional<std::string>& dataFile, const Texts& overrideTexts,
                        const std::vector<std::tuple<std::string, double, double>>& vary, const std::string& objective,
                        std::optional<double> residual, std::optional<double> margin,
                        std::optional<double> maxWebTemperature, int evaluations, int jobs,
                        std::optional<double> maxExhaust, std::optional<double> bubbleMargin)
{
    const Case given = CaseOf(dataFile, overrideTexts);
    std::vector<OptimizeVariable> variables;
    for (const auto& [key, low, high] : vary) {
        variables.push_back(OptimizeBounds(key, low, high));
    }
    if (variables.empty() || variables.size() > 8) {
        throw py::value_error("vary: give 1 to 8 inputs and their (low, high) ranges");
    }
    OptimizeSettings settings;
    settings.Objective = objective == "speed"  ? OptimizeObjective::MaximizeSpeed
                         : objective == "heat" ? OptimizeObjective::MinimizeHeat
                                               : OptimizeObjective::MinimizeResidual;
    settings.Limits = {residual, margin, maxWebTemperature, maxExhaust, bubbleMargin};
    settings.MaxEvaluations = evaluations;
    settings.Jobs = jobs;
    if (settings.Objective == OptimizeObjective::MaximizeSpeed && !residual) {
        throw py::value_error("maximize=\"speed\" needs residual, the solvent allowed at the exit");
    }
    if (evaluations < OptimizeStartSize(variables.size())) {
        throw py::value_error("evaluations: " + std::to_string(variables.size()) + " varied inputs need at least "
                              + std::to_string(OptimizeStartSize(variables.size())));
    }
    MemorySheet sheet(Separator);
    LoadStudyCase(given, sheet);
    const TypedCase base = ConvertSheet(sheet);
    std::optional<std::string> undefined;
    OptimizeResult result;
    std::vector<std::pair<int, std::string>> bestTexts;
    {
        const py::gil_scoped_release unlocked;
        undefined = ExhaustLimitUndefined(base, variables, settings);
        if (!undefined) {
            result = Optimize(base, variables, settings);
            if (result.Best) {
                for (const auto& [field, value] :
                     CandidateValues(variables, result.Trace[*result.Best], settings.Objective)) {
                    bestTexts.emplace_back(field, value.Shown(Separator));
                }
            }
        }
    }
    if (undefined) {
        throw py::value_error("max_exhaust: " + *undefined);
    }
    py::dict found;
    const std::optional<std::size_t> shown = result.Best ? result.Best : result.LeastViolated;
    found["found"] = result.Best.has_value();
    if (shown) {
        const OptimizeEvaluation& e = result.Trace[*shown];
        found["evaluation"] = e.Number;
        found["value"] = e.Value ? py::cast(*e.Value) : py::none();
        py::dict values;
        for (std::size_t i = 0; i < variables.size(); ++i) {
            values[py::str(variables[i].Name)] = e.Values[i];
        }
        found["values"] = values;
        found["summary_json"] = SummaryJson(e.Summary);
    }
    py::list inputs;
    for (const auto& [field, text] : bestTexts) {
        inputs.append(py::make_tuple(std::string(Field(field).Key), text));
    }
    found["inputs"] = inputs;
    found["evaluations"] = result.Trace.size();
    found["feasible"] = result.Feasible;
    found["runs"] = result.Runs;
    found["converged"] = result.Converged;
    found["trace_csv"] = OptimizeTraceCsv(variables, result, settings.Objective);
    return found;
}

template <class T>
py::array_t<T> Column(const std::vector<RecordRow>& rows, T (*value)(const RecordRow&))
{
    py::array_t<T> column(static_cast<py::ssize_t>(rows.size()));
    auto out = column.template mutable_unchecked<1>();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        out(static_cast<py::ssize_t>(r)) = value(rows[r]);
    }
    return column;
}

py::array_t<double> Matrix(const std::vector<double>& values, std::size_t rows, int columns)
{
    py::array_t<double> matrix({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(columns)});
    if (!values.empty()) {
        std::memcpy(matrix.mutable_data(), values.data(), values.size() * sizeof(double));
    }
    return matrix;
}

// The record's rows and nodes as numpy arrays, copied.
py::dict RecordArrays(const RunRecord& record)
{
    const std::vector<RecordRow>& rows = record.Rows;
    py::dict arrays;
    arrays["zone"] = Column<std::int64_t>(rows, [](const RecordRow& r) { return std::int64_t{r.Zone}; });
    arrays["z_cm"] = Column<double>(rows, [](const RecordRow& r) { return r.ZCm; });
    arrays["distance_cm"] = Column<double>(rows, [](const RecordRow& r) { return r.DistanceCm; });
    arrays["time_s"] = Column<double>(rows, [](const RecordRow& r) { return r.TimeS; });
    arrays["thickness_cm"] = Column<double>(rows, [](const RecordRow& r) { return r.ThicknessCm; });
    arrays["mean_temperature_c"] = Column<double>(rows, [](const RecordRow& r) { return r.MeanTemperatureC; });
    arrays["mean_weight_ratio"] = Column<double>(rows, [](const RecordRow& r) { return r.MeanWeightRatio; });
    arrays["temperature_c"] = Matrix(record.Temperatures, rows.size(), record.NodeCount());
    arrays["weight_ratio"] = Matrix(record.WeightRatios, rows.size(), record.CoatingNodeCount());
    return arrays;
}

py::list ZoneConditionsOf(const RunRecord& record)
{
    py::list zones;
    for (const ZoneConditions& z : record.Zones) {
        py::dict zone;
        zone["zone"] = z.Zone;
        zone["length_cm"] = z.LengthCm;
        zone["gas_temperature_c"] = py::make_tuple(z.GasTemperature1C, z.GasTemperature2C);
        zone["gas_molar_ratio"] = z.GasSolventMolarRatio;
        zone["heat_transfer_coeff"] = py::make_tuple(z.HeatTransCoeff1, z.HeatTransCoeff2);
        zones.append(zone);
    }
    return zones;
}

py::list SolventList()
{
    py::list solvents;
    const SolventLibraryRead& installed = InstalledSolventLibrary();
    if (!installed.Library) {
        PyErr_SetString(PyExc_OSError, installed.Error.c_str());
        throw py::error_already_set();
    }
    for (const SolventEntry& s : installed.Library->Entries) {
        py::dict solvent;
        solvent["key"] = s.Key;
        solvent["name"] = s.Name;
        solvent["molar_weight_g_per_mol"] = s.MolarWeight;
        solvent["heat_of_vaporization_cal_per_mol"] = s.HeatOfVaporization;
        solvent["vapor_pressure_a"] = s.VaporPressureA;
        solvent["vapor_pressure_b_degc"] = s.VaporPressureB;
        solvent["vapor_pressure_c_degc"] = s.VaporPressureC;
        solvent["valid_from_degc"] = s.ValidFromC;
        solvent["valid_to_degc"] = s.ValidToC;
        solvent["lower_flammable_limit_vol_percent"] =
            s.LowerFlammableLimit ? py::object(py::float_(*s.LowerFlammableLimit)) : py::object(py::none());
        solvent["boiling_point_c"] = s.BoilingPointC();
        solvent["source"] = s.Source;
        solvents.append(solvent);
    }
    return solvents;
}

py::list FieldList()
{
    py::list fields;
    for (const FieldInfo& f : SheetFields()) {
        py::dict field;
        field["number"] = f.Number;
        field["key"] = std::string(f.Key);
        field["label"] = std::string(f.Label);
        field["suffix"] = std::string(f.Suffix);
        field["default"] = DefaultText(f, Separator);
        field["enabled"] = f.Enabled;
        field["page"] = std::string(PageCaption(f.Page));
        field["group"] = std::string(f.Group);
        fields.append(field);
    }
    return fields;
}

// --- velmora.fit: the constants of a coating fitted to measurements ---

// The figures of `velmora fit --report` as JSON text, with found and the problem of a fit
// that could not be made. A bad measurements file raises ValueError with its file and line.
py::dict FitConstants(const std::string& measurementsFile,
                      const std::vector<std::tuple<std::string, std::optional<double>, std::optional<double>>>& fit,
                      const Texts& overrideTexts, int jobs, int starts)
{
    FitSettings settings;
    settings.Jobs = jobs;
    settings.Starts = starts;
    for (const auto& [key, low, high] : fit) {
        if (low && high) {
            settings.Parameters.push_back(OptimizeBounds(key, *low, *high));
        } else if (const auto usual = DefaultFitBounds(key)) {
            settings.Parameters.push_back(*usual);
        } else {
            VariedFields(key, Study::Optimize);
            throw py::value_error("fit " + key + ": give its range, (low, high)");
        }
    }
    if (settings.Parameters.empty() || settings.Parameters.size() > 8) {
        throw py::value_error("fit: give 1 to 8 constants");
    }
    const Case common = CaseOf(std::nullopt, overrideTexts);
    std::vector<Measurement> measurements;
    std::vector<FitCase> cases;
    FitResult result;
    {
        const py::gil_scoped_release unlocked;
        try {
            measurements = ReadMeasurements(measurementsFile);
            cases = LoadFitCases(measurementsFile, measurements, common.Overrides);
        } catch (const MeasurementsError& problem) {
            const py::gil_scoped_acquire locked;
            throw py::value_error(problem.what());
        }
        result = FitMeasurements(cases, measurements, settings);
    }
    py::dict out;
    out["found"] = result.Found;
    out["problem"] = result.Problem;
    if (result.Found) {
        out["report_json"] = FitJson(result.Figures);
        py::dict values;
        for (const FittedParameter& p : result.Figures.Parameters) {
            values[py::str(p.Key)] = ShortestNumber(p.Value);
        }
        out["inputs"] = values;
    }
    return out;
}

// --- end of velmora.fit ---

}  // namespace
}  // namespace velmora::python

PYBIND11_MODULE(_core, m)
{
    using namespace velmora;
    using namespace velmora::python;

    m.doc() = "The drying engine, its runs and studies; use the velmora package around it.";

    // A key no field has is a wrong argument name, as Python takes it; the rest are values.
    py::register_exception_translator([](std::exception_ptr raised) {
        try {
            if (raised) {
                std::rethrow_exception(raised);
            }
        } catch (const CaseError& error) {
            PyErr_SetString(error.kind() == CaseError::Kind::UnknownField ? PyExc_TypeError : PyExc_ValueError,
                            error.what());
        } catch (const RangeError& error) {
            // Named after the argument, vary KEY, when it is about the key's values.
            PyErr_SetString(error.kind() == RangeError::Kind::UnknownField ? PyExc_TypeError : PyExc_ValueError,
                            error.subject().empty() ? error.detail().c_str() : error.From("vary").c_str());
        }
    });

    py::class_<CaseRun>(m, "RunResult", "How one run ended, its messages and its record.")
        .def_property_readonly(
            "status", [](const CaseRun& r) { return StatusName(SummaryStatusOf(r.Run)); },
            "\"finished\", \"halted\", \"refused\" or \"fault\"")
        .def_property_readonly(
            "messages", [](const CaseRun& r) { return r.Run.Messages; }, "Every message the run showed, in order.")
        .def_property_readonly(
            "details", [](const CaseRun& r) { return r.Inputs.DetailLines(r.Run.Details, PythonSeparatorHint); },
            "The detail lines beneath the message that refused or ended the run: the field, where its value came "
            "from, the value, what is allowed, the file and the system's reason.")
        .def_property_readonly(
            "layer_count", [](const CaseRun& r) { return r.Run.Record.LayerCount; }, "N of the record.")
        .def_property_readonly(
            "halted", [](const CaseRun& r) { return r.Run.Record.Halted; }, "The run stopped for a dry coating.")
        .def(
            "summary_json",
            [](const CaseRun& r) {
                const py::gil_scoped_release unlocked;
                return SummaryJson(SummarizeRun(r.Run));
            },
            "The run's summary as the JSON text the command line writes.")
        .def(
            "record_csv",
            [](const CaseRun& r) {
                std::string csv;
                {
                    const py::gil_scoped_release unlocked;
                    csv = RecordCsv(r.Run.Record);
                }
                return py::bytes(csv);
            },
            "The record as the CSV bytes the command line writes.")
        .def(
            "record_arrays", [](const CaseRun& r) { return RecordArrays(r.Run.Record); },
            "The record as a dict of numpy arrays.")
        .def(
            "zones", [](const CaseRun& r) { return ZoneConditionsOf(r.Run.Record); },
            "The conditions of every zone marched.")
        .def(
            "non_convergences",
            [](const CaseRun& r) {
                std::vector<std::pair<int, double>> notices;
                for (const NonConvergenceNotice& n : r.Run.Record.NonConvergences) {
                    notices.emplace_back(n.Zone, n.ZCm);
                }
                return notices;
            },
            "(zone, z_cm) of every increment whose surface iteration gave up.");

    m.def("run", &RunOf, py::arg("datafile"), py::arg("overrides"), py::arg("result"),
          "Runs the defaults or a data file with the overrides ((key, text) pairs); writes the result file when one "
          "is named.");
    m.def("sweep", &Sweep, py::arg("datafile"), py::arg("overrides"), py::arg("axes"), py::arg("jobs"),
          "Runs every combination of the axes ((key, texts) pairs) and returns the sweep's CSV text.");
    m.def("sweep_base", &SweepBase, py::arg("datafile"), py::arg("overrides"), py::arg("axes"),
          "The texts of the fields a sweep starts from (the defaults or the data file, with the overrides).");
    m.def("sweep_cases", &SweepCases, py::arg("base"), py::arg("axes"), py::arg("first"), py::arg("last"),
          py::arg("jobs"), "Runs cases first ... last of a sweep over the base texts; the CSV header and their rows.");
    m.def("max_speed", &MaxSpeed, py::arg("datafile"), py::arg("overrides"), py::arg("residual"), py::arg("margin"),
          py::arg("bubble_margin") = py::none(),
          "Finds the largest line speed that meets the drying target, and every window of speeds that meets it.");
    m.def("optimize", &OptimizeSearch, py::arg("datafile"), py::arg("overrides"), py::arg("vary"), py::arg("objective"),
          py::arg("residual"), py::arg("margin"), py::arg("max_web_temperature"), py::arg("evaluations"),
          py::arg("jobs"), py::arg("max_exhaust") = py::none(), py::arg("bubble_margin") = py::none(),
          "Searches the box of the varied inputs for the fastest speed, the least residual or the least heat per kg of "
          "dry coating under the limits.");
    // uncertainty studies
    m.def(
        "uncertainty",
        [](const std::optional<std::string>& dataFile, const Texts& overrides, const std::vector<std::string>& spreads,
           std::size_t samples, std::uint64_t seed, int jobs, bool sensitivity, std::optional<double> residual,
           std::optional<double> margin, std::optional<double> bubbleMargin, std::optional<double> maxWebTemperature,
           std::optional<double> maxExhaust, const FitReport& fit, std::pair<int, int> shard,
           const std::optional<std::string>& samplesCsv) {
            UncertaintySettings settings = UncertaintySettingsOf(spreads, samples, seed, sensitivity, fit);
            settings.Jobs = jobs;
            settings.Limits = {residual, margin, bubbleMargin, maxWebTemperature, maxExhaust};
            settings.Share = {shard.first, shard.second};
            return UncertaintyStudy(dataFile, overrides, std::move(settings), samplesCsv);
        },
        py::arg("datafile"), py::arg("overrides"), py::arg("spreads"), py::arg("samples"), py::arg("seed"),
        py::arg("jobs"), py::arg("sensitivity"), py::arg("residual"), py::arg("margin"), py::arg("bubble_margin"),
        py::arg("max_web_temperature"), py::arg("max_exhaust"), py::arg("fit") = py::none(),
        py::arg("shard") = std::pair{1, 1}, py::arg("samples_csv") = py::none(),
        "Draws the spread inputs (KEY=DIST texts), runs every sample and returns the statistics as JSON text.");
    m.def("case_texts", &CaseTexts, py::arg("datafile"), py::arg("overrides"),
          "The texts of every field of the defaults or the data file with the overrides.");
    m.def(
        "uncertainty_chunk",
        [](const std::vector<std::string>& base, const std::vector<std::string>& spreads, std::size_t samples,
           std::uint64_t seed, bool sensitivity, const FitReport& fit, std::size_t first, std::size_t last, int jobs) {
            UncertaintySettings settings = UncertaintySettingsOf(spreads, samples, seed, sensitivity, fit);
            settings.Jobs = jobs;
            return UncertaintyChunk(base, std::move(settings), first, last);
        },
        py::arg("base"), py::arg("spreads"), py::arg("samples"), py::arg("seed"), py::arg("sensitivity"),
        py::arg("fit"), py::arg("first"), py::arg("last"), py::arg("jobs"),
        "Runs samples first ... last of a study over the base texts: its samples table.");
    m.def(
        "uncertainty_merge",
        [](const std::vector<std::string>& base, const std::vector<std::string>& spreads, std::size_t samples,
           std::uint64_t seed, bool sensitivity, const FitReport& fit, std::optional<double> residual,
           std::optional<double> margin, std::optional<double> bubbleMargin, std::optional<double> maxWebTemperature,
           std::optional<double> maxExhaust, const std::vector<std::pair<std::string, std::string>>& tables) {
            UncertaintySettings settings = UncertaintySettingsOf(spreads, samples, seed, sensitivity, fit);
            settings.Limits = {residual, margin, bubbleMargin, maxWebTemperature, maxExhaust};
            return UncertaintyMerge(base, std::move(settings), tables);
        },
        py::arg("base"), py::arg("spreads"), py::arg("samples"), py::arg("seed"), py::arg("sensitivity"),
        py::arg("fit"), py::arg("residual"), py::arg("margin"), py::arg("bubble_margin"),
        py::arg("max_web_temperature"), py::arg("max_exhaust"), py::arg("tables"),
        "The summary of a study read back from its samples tables ((name, text) each), as JSON text.");
    m.attr("MAX_SWEEP_CASES") = MaxSweepCases;
    m.def("fields", &FieldList, "The fields of the input sheet.");
    m.def("solvents", &SolventList, "The solvent library of this machine.");
    m.attr("max_jobs") = MaxJobs;
    m.def("check_output", &CheckOutput, py::arg("path"), py::arg("inputs"),
          "Raises ValueError when path is one of the inputs (a data file, the solvent library).");
    m.def("write_file", &WriteFile, py::arg("path"), py::arg("data"), py::arg("inputs"),
          "Writes the bytes as the file at path, whole or not at all; refuses a path that is one of the inputs.");
    m.def(
        "field_number", [](double value) { return ShortestNumber(value, Separator); }, py::arg("value"),
        "A number as the sheet takes it: the shortest text that reads back to the same double.");
    // velmora.fit
    m.def("fit", &FitConstants, py::arg("measurements"), py::arg("fit"), py::arg("overrides"), py::arg("jobs"),
          py::arg("starts"), "Fits constants of the model to the measurements file (velmora fit).");
    m.def("evenly_spaced", &EvenlySpacedAxis, py::arg("key"), py::arg("start"), py::arg("stop"), py::arg("count"),
          "count evenly spaced values of the field key from start to stop, both included.");
}
