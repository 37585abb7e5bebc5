// velmora fit: the constants of a coating (its diffusion model, h/kx) estimated from what a
// plant or a laboratory measured, with how well the measurements determine each. The fit
// needs a least-squares solver and the libraries it stands on, which the velmora program
// does without (they would cost every command's start): `velmora fit` hands its arguments
// to this program, velmora-fit, built beside it.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "app/Fit.h"
#include "app/Ranges.h"
#include "cli/CommandCase.h"
#include "cli/CommandLine.h"
#include "cli/CommandOutputs.h"
#include "cli/ProgressLine.h"
#include "cli/Signals.h"
#include "datafile/DataFile.h"
#include "report/FitJson.h"
#include "report/Numbers.h"

#ifdef VELMORA_FIT_CHART
#include <QApplication>
#include <clocale>

#include "charts/ChartExport.h"
#include "charts/FitCharts.h"
#include "cli/ProgramBeside.h"
#endif

namespace velmora::cli {
namespace {

// The texts and limits told here are kept by hand: the bound of 8 constants and the chart suffixes
// are enforced separately in FitCommand's check, so a change to one needs the other.
constexpr const char* Usage =
    "Usage: velmora fit MEASUREMENTS.csv [--fit KEY[=LOW:HIGH]]... [--set KEY=VALUE]...\n"
    "                   [--starts N] [--jobs N] [--report FIT.json] [-o FITTED.dat]\n"
    "                   [--chart PARITY.png|PARITY.svg]\n"
    "\n"
    "Estimates constants of the model from measurements by weighted nonlinear least squares\n"
    "over the whole runs of every case they were made on (Ceres Solver, bounds, derivatives by\n"
    "differences of whole runs), from a few starts spread over the bounds, on every core.\n"
    "Prints each constant with its standard error and 95 % interval, and names the constants\n"
    "the measurements cannot determine.\n"
    "\n"
    "MEASUREMENTS.csv has a header and one measurement a row: case (a data file beside the\n"
    "CSV; empty: the defaults), set (KEY=VALUE overrides separated by blanks), position_cm\n"
    "(from the oven entry, or exit) or time_s (from the entry), quantity (mean_weight_ratio,\n"
    "residual_g_per_m2, surface_temperature_c, film_side_temperature_c), value and sd.\n"
    "\n"
    "  --fit KEY[=LOW:HIGH]  a constant to fit (1 to 8); without a range, its usual one\n"
    "                        (diffusion_c1, diffusion_c2, critical_weight_ratio,\n"
    "                        exponent_slope, exponent_intercept, h_over_kx: these six\n"
    "                        when no --fit is given)\n"
    "  --set KEY=VALUE       set a field in every case (fix a constant the data cannot)\n"
    "  --starts N            solves from N starting points (default: the constants + 2, at least 4)\n"
    "  --jobs N              run on at most N cores (default: all)\n"
    "  --report FIT.json     parameters, correlation, measurements with their predictions\n"
    "  -o FITTED.dat         the first case's inputs with the fitted constants\n"
    "  --chart FILE          for each quantity, measured against predicted and the weighted\n"
    "                        residuals along the web; .png or .svg\n";

// A figure that could not be had prints as a dash, so the line keeps its shape.
std::string Figure(const std::optional<double>& v)
{
    return v ? ShortestNumber(*v) : std::string("-");
}

// The length is compared first, because compare throws when its start lies past the end of the
// text, as the wrapped difference would for a text shorter than the suffix.
bool EndsWith(const std::string& text, std::string_view end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

#ifdef VELMORA_FIT_CHART
// The chart of the fit as PNG or SVG bytes (by the file's suffix), drawn without a display;
// nothing when it cannot be drawn.
std::optional<std::string> ChartOfFit(const FitFigures& figures, const std::string& path)
{
    UseOffscreenQt();  // also when this program is started by itself
    // QApplication takes argc by reference and needs it and argv to stay valid for as long as it
    // lives, hence static storage and a writable name.
    static int argc = 1;
    static char name[] = "velmora-fit";
    static char* argv[] = {name, nullptr};
    const QApplication app(argc, argv);
    // On Unix, QApplication's constructor adopts the locale of the environment. Numbers go back to
    // the C locale, so that a decimal point does not turn into a comma in what is formatted
    // afterwards.
    std::setlocale(LC_NUMERIC, "C");
    FitChart chart(figures);
    chart.setAttribute(Qt::WA_DontShowOnScreen);
    const QByteArray bytes = ChartBytes(chart, QString::fromStdString(path));
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    // The size is passed along because PNG data holds zero bytes, at which a plain C string would
    // end.
    return std::string(bytes.data(), static_cast<std::size_t>(bytes.size()));
}
#endif

}  // namespace

// Works in stages: read and check the arguments, claim the outputs, load measurements and cases,
// fit, print, then write the files. All that can be refused cheaply is refused before the fit,
// which costs many whole runs. Results go to standard output, while progress, remarks and problems
// go to standard error, so the results can be piped on their own.
int FitCommand(std::vector<std::string_view> argv)
{
    Case inputs;  // the measurements file, and the overrides every case takes
    std::vector<std::string> fits;
    FitSettings settings;
    std::optional<std::string> reportFile;
    std::optional<std::string> fittedFile;
    std::optional<std::string> chartFile;
    // Takes the options peculiar to this command; false says that the argument is none of them.
    // The --fit texts are only collected here and are parsed in check.
    const auto take = [&](std::string_view arg, Arguments& args) {
        if (arg == "--fit") {
            fits.push_back(args.Value(arg));
        } else if (arg == "--starts") {
            settings.Starts = ParseCount(args.Value(arg), arg);
        } else if (arg == "--jobs") {
            settings.Jobs = ParseJobs(args.Value(arg));
        } else if (arg == "--report") {
            TakeOnce(reportFile, arg, args);
        } else if (arg == "-o") {
            TakeOnce(fittedFile, arg, args);
        } else if (arg == "--chart") {
            TakeOnce(chartFile, arg, args);
        } else {
            return false;
        }
        return true;
    };
    // Looks at the arguments as a whole, and turns the --fit texts into settings.Parameters in the
    // order they were given.
    const auto check = [&] {
        if (!inputs.DataFile) {
            throw BadUsage("give the measurements file");
        }
        if (chartFile && !EndsWith(*chartFile, ".png") && !EndsWith(*chartFile, ".svg")) {
            throw BadUsage("the chart file must end in .png or .svg: " + *chartFile);
        }
#ifndef VELMORA_FIT_CHART
        if (chartFile) {
            throw BadUsage("--chart: this velmora fit was built without the window's charts (VELMORA_BUILD_GUI)");
        }
#endif
        if (fits.size() > 8) {
            throw BadUsage("give 1 to 8 --fit KEY[=LOW:HIGH]");
        }
        // The usual keys stand in only when no --fit was given; a single --fit replaces the whole
        // set.
        if (fits.empty()) {
            for (const std::string& key : DefaultFitKeys()) {
                fits.push_back(key);
            }
        }
        for (const std::string& fit : fits) {
            try {
                // A text with '=' brings its own range; a bare key needs a usual one. A bare key
                // that is known but has no usual range ends in the message asking for LOW:HIGH.
                if (fit.find('=') != std::string::npos) {
                    settings.Parameters.push_back(ParseOptimizeBounds(fit, RangeSyntax{}));
                } else if (const auto usual = DefaultFitBounds(fit)) {
                    settings.Parameters.push_back(*usual);
                } else {
                    VariedFields(fit, Study::Optimize);  // an unknown key is said as such
                    throw BadUsage("--fit " + fit + ": give its range, --fit " + fit + "=LOW:HIGH");
                }
            } catch (const RangeError& problem) {
                throw BadUsage(problem.From("--fit"));
            }
            const OptimizeVariable& added = settings.Parameters.back();
            // Written as a negation so that a NaN bound is refused as well as zero and negative
            // ones.
            if (added.Name == "diffusion_c1" && !(added.Low > 0)) {
                throw BadUsage("--fit diffusion_c1: the range must lie above 0");
            }
            // The new parameter is compared with those before it, the bound i + 1 leaving out the
            // new one itself. Fields are compared, not names, so two spellings that vary the same
            // fields count as a repeat.
            for (std::size_t i = 0; i + 1 < settings.Parameters.size(); ++i) {
                if (settings.Parameters[i].Fields == added.Fields) {
                    throw BadUsage("--fit " + added.Name + " is given twice");
                }
            }
        }
    };
    if (const auto done = ReadArguments("fit", Usage, std::move(argv), &inputs, take, check)) {
        return *done;
    }
    // Held in an optional so that it can be built inside the try and still be there when the files
    // are written after the fit. Building it now reports a bad output before time is spent on
    // runs.
    std::optional<CommandOutputs> outputs;
    try {
        outputs.emplace(
            GivenOutputs({{"--report file", &reportFile}, {"-o file", &fittedFile}, {"--chart file", &chartFile}}),
            inputs);
    } catch (const BadUsage& problem) {
        return ReportBadUsage("fit", problem, Usage);
    }

    // The dereference relies on check, which refuses a command without a measurements file.
    const std::string path = *inputs.DataFile;
    std::vector<Measurement> measurements;
    std::vector<FitCase> cases;
    try {
        measurements = ReadMeasurements(path);
        cases = LoadFitCases(path, measurements, inputs.Overrides);
    } catch (const MeasurementsError& problem) {
        std::cerr << "velmora fit: " << problem.what() << '\n';
        return Refused;
    } catch (const CaseError& problem) {
        std::cerr << "velmora fit: " << path << ": " << problem.what() << '\n';
        return Refused;
    }

    // No output may replace a data file the measurements name.
    for (const Measurement& m : measurements) {
        // equivalent compares the files themselves, so another spelling of the path or a link is
        // caught too. With the error_code overload, an output that does not exist yet gives false
        // instead of throwing, and passes.
        for (const auto& [role, output] : {std::pair{"--report file", &reportFile}, std::pair{"-o file", &fittedFile},
                                           std::pair{"--chart file", &chartFile}}) {
            std::error_code error;
            if (m.DataFile && *output && std::filesystem::equivalent(*m.DataFile, **output, error)) {
                return ReportBadUsage("fit",
                                      BadUsage(std::string(role) + " '" + **output
                                               + "' is the data file of the case on line " + std::to_string(m.Line)
                                               + " of " + path),
                                      Usage);
            }
        }
    }
    ProgressLine progress;
    // Lives to the end of the function, so a stop request can still be read after the fit, when
    // the exit status is chosen.
    const StopOnSignals stopOnSignals;
    const FitResult result = FitMeasurements(
        cases, measurements, settings,
        [&](std::size_t runs, int done, int starts) {
            progress.Update([&](double seconds) {
                char line[160];
                std::snprintf(line, sizeof line, "%d/%d starts solved, %zu runs, %.0f s", done, starts, runs, seconds);
                return std::string(line);
            });
        },
        [] { return StopOnSignals::Requested(); });
    // The progress line is ended before anything else is written to standard error.
    progress.Finish();
    const FitFigures& f = result.Figures;
    // No usable fit: nothing is printed as a result and no file is written. An interrupted fit
    // still answers with the signal's status and not with Refused.
    if (!result.Found) {
        std::cerr << "velmora fit: " << result.Problem << '\n';
        if (f.Interrupted) {
            return StopOnSignals::ExitStatus();
        }
        return Refused;
    }
    for (const FittedParameter& p : f.Parameters) {
        std::cout << p.Key << ' ' << ShortestNumber(p.Value);
        // Interval95 is dereferenced without a test, so an identifiable parameter must carry its
        // interval; the standard error may be absent and then shows as a dash.
        if (p.Identifiable) {
            std::cout << " +- " << Figure(p.StandardError) << " (95 %: " << Figure((*p.Interval95)[0]) << " to "
                      << Figure((*p.Interval95)[1]) << ")";
        } else {
            std::cout << " (not determined)";
        }
        std::cout << '\n';
    }
    std::cout << "sum_of_squares " << ShortestNumber(f.SumOfSquares) << '\n';
    if (f.ReducedChiSquare) {
        std::cout << "reduced_chi_square " << ShortestNumber(*f.ReducedChiSquare) << '\n';
    }
    // Flushed so that the results come out ahead of the remarks on standard error when both go to
    // the same place.
    std::cout << std::flush;
    std::cerr << "Fitted " << f.Parameters.size() << " constants to " << measurements.size() << " measurements on "
              << cases.size() << (cases.size() == 1 ? " case" : " cases") << ": " << f.Runs << " runs, " << f.Starts
              << " starts";
    if (f.StartsFailed > 0) {
        std::cerr << " (" << f.StartsFailed << " could not be solved from)";
    }
    std::cerr << ".\n";
    // The diffusivity is dereferenced on the strength of the temperature alone: the two must be
    // set together. Its error may be missing.
    if (f.ReferenceTemperatureC) {
        std::cerr << "The diffusivity was fitted at " << ShortestNumber(*f.ReferenceTemperatureC)
                  << " degC: " << ShortestNumber(*f.ReferenceDiffusivity) << " cm2/s +- "
                  << Figure(f.ReferenceDiffusivityError) << "; diffusion_c1 is that taken along diffusion_c2.\n";
    }
    if (!f.NotIdentifiable.empty()) {
        std::string keys;
        for (const std::string& key : f.NotIdentifiable) {
            keys += (keys.empty() ? "" : ", ") + key;
        }
        std::cerr << "Warning: the measurements cannot determine " << keys << ": fix "
                  << (f.NotIdentifiable.size() == 1 ? "it" : "one of them")
                  << " with --set KEY=VALUE, or add a kind of measurement that depends on "
                  << (f.NotIdentifiable.size() == 1 ? "it" : "them")
                  << " (web temperatures, a drying curve, other speeds or oven temperatures).\n";
    }

    // Contents are gathered first and written by one Write call at the end, so a chart or sheet
    // that cannot be made is known before any of these files is written.
    OutputsTogether files;
    bool written = true;
    if (reportFile) {
        files.Add(outputs->For(reportFile), FitJson(f));
    }
    if (fittedFile) {
        // Only the first case is written, as its inputs were typed and with the fitted constants
        // put in.
        const MemorySheet sheet = SheetOf(CaseWith(cases.front().Typed, result.Fitted));
        // A value the data file cannot hold drops this output alone; the report and chart still go
        // ahead, and the command ends as Failed.
        if (const auto unwritable = UnwritableValue(sheet)) {
            std::cerr << unwritable->c_str() << '\n';
            written = false;
        } else {
            files.Add(outputs->For(fittedFile), DataFileText(sheet));
        }
    }
#ifdef VELMORA_FIT_CHART
    if (chartFile) {
        if (auto bytes = ChartOfFit(f, *chartFile)) {
            files.Add(outputs->For(chartFile), std::move(*bytes));
        } else {
            std::cerr << "velmora fit: cannot draw the chart\n";
            written = false;
        }
    }
#endif
    // Write stands on the left so that it runs even when written is already false; the other way
    // round, one undrawable chart would also lose the report.
    written = files.Write("fit") && written;
    // An interrupted fit that still found constants has printed them and written its files by now,
    // but its exit status tells of the signal.
    if (f.Interrupted) {
        return StopOnSignals::ExitStatus();
    }
    return written ? Finished : Failed;
}

}  // namespace velmora::cli

int main(int argc, char** argv)
{
    // With SIGXFSZ ignored, a write past the file size limit fails with an error the program can
    // report, where the default action would kill it.
    std::signal(SIGXFSZ, SIG_IGN);
    velmora::cli::RemoveTemporariesOnSignals();
    try {
        // The range starts at argv + 1, leaving out the program's name. The views point into argv,
        // which lasts as long as main.
        return velmora::cli::FitCommand({argv + 1, argv + argc});
    } catch (const velmora::OutputFileError& error) {
        std::cerr << "velmora fit: " << error.what() << '\n';
    } catch (const std::bad_alloc&) {
        std::cerr << "velmora fit: out of memory\n";
    }
    // Reached only after one of the two caught exceptions; both end with the same status.
    return velmora::Failed;
}
