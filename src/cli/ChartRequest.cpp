/*
 * Turns the arguments of `velmora chart` into a ChartRequest, or into a refusal on stderr. Reading
 * has two stages: take gathers the option texts as they come, while ReadArguments passes what take
 * declines on to the case in request.Inputs. Once the last argument is in, check tests the options
 * against each other and converts them into the request. A BadUsage thrown in either stage ends
 * the reading with the usage error status, and the request may then be half filled, so callers use
 * it only when no status comes back.
 */
#include "cli/ChartRequest.h"

#include "cli/CommandLine.h"
#include "cli/VaryOption.h"
#include "input/Conversion.h"

namespace velmora::cli {

// ReportBadUsage prints this text up to its first newline after an error, so the first line must
// make sense alone. The limits are typed out here: 200 to 10000 has to follow Pixels, and 2 to 6
// has to follow MaxChartCases.
const char* const ChartUsage =
    "Usage: velmora chart [DATAFILE] [--set KEY=VALUE]... [--decimal-comma] -o FILE.png|FILE.svg\n"
    "                     [--kind curve|profiles|map|oven] [--size WxH] [--log] [--residual W]\n"
    "                     [--vary KEY=V1,V2,...|KEY=FROM:TO:COUNT [--vary KEY=...]]\n"
    "       velmora chart --uncertainty SUMMARY.json -o FILE.png|FILE.svg [--size WxH]\n"
    "\n"
    "Runs the case (no result file) and draws one of its charts into a PNG picture or an SVG\n"
    "drawing, as the results window shows it; no display is needed.\n"
    "\n"
    "  DATAFILE, --set, --decimal-comma   the case, as for velmora run\n"
    "  -o FILE          the chart file; its suffix, .png or .svg, chooses the format\n"
    "  --kind curve     the drying curve: temperatures and weight ratios down the oven (default)\n"
    "  --kind profiles  temperature and weight ratio through the web where the coating passes\n"
    "                   its critical weight ratio (at the exit when it never does)\n"
    "  --kind map       the coating's weight ratio over distance and depth\n"
    "  --kind oven      the dryer design figures: solvent evaporated and minimum exhaust air\n"
    "                   (flammable-limit safety) zone by zone\n"
    "  --size WxH       the picture's size in pixels, each 200 to 10000 (default 1600x1000)\n"
    "  --log            weight ratios on a logarithmic scale (axes and map colours)\n"
    "  --residual W     mark the target exit weight ratio W on the drying curve\n"
    "  --vary KEY=...   overlay the drying curves (or profiles) of 2 to 6 cases that differ in\n"
    "                   one field, each named by its value (\"speed 0.8\")\n"
    "  --vary A=... --vary B=...   the map of the sweep of two fields: the exit mean weight\n"
    "                   ratio of every case, A down and B across, the cases that meet --residual\n"
    "                   outlined\n"
    "  --uncertainty SUMMARY.json   the charts of an uncertainty study from the summary that\n"
    "                   velmora uncertainty --summary wrote: each output's histogram with the\n"
    "                   limits marked, and with --sensitivity a tornado chart of the indices\n"
    "                   (default size 1600 wide, as tall as the charts need)\n"
    "\n"
    "A run that an engine fault stopped is drawn as far as it went, the fault marked; the\n"
    "chart is written and the exit status is still 3.\n"
    "\n"
    "Exit status: 0 written, 1 input refused, 2 usage error, 3 engine fault, I/O error or no\n"
    "chart program.\n";

namespace {

// Matches the exact lower-case name. An unknown one gives nothing rather than throwing, so that
// the caller can word the refusal with the user's text.
std::optional<ChartRequest::Kind> KindNamed(std::string_view name)
{
    if (name == "curve") {
        return ChartRequest::Kind::Curve;
    }
    if (name == "profiles") {
        return ChartRequest::Kind::Profiles;
    }
    if (name == "map") {
        return ChartRequest::Kind::Map;
    }
    if (name == "oven") {
        return ChartRequest::Kind::Oven;
    }
    return std::nullopt;
}

// One side of --size: whole pixels, 200 to 10000.
int Pixels(std::string_view text, std::string_view whole)
{
    // A text that is no integer and one out of range get the same refusal. It quotes the whole
    // option value, so 1600x50 is shown as typed and not just its failing half.
    const std::optional<std::int32_t> value = TextToInt(text);
    if (!value || *value < 200 || *value > 10000) {
        throw BadUsage("--size must be WIDTHxHEIGHT in pixels, each 200 to 10000, not '" + std::string(whole) + "'");
    }
    return *value;
}

// Only the letters of text are lowered, so suffix must be given in lower case. With "Plot.PNG" and
// ".png" the comparison starts at index 8 - 4 = 4 and 'P' is compared as 'p'.
bool EndsWith(std::string_view text, std::string_view suffix)
{
    // Without this test the unsigned subtraction below would wrap for a text shorter than the
    // suffix and index outside it.
    if (text.size() < suffix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c = text[text.size() - suffix.size() + i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != suffix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ChartFileNamed(std::string_view path)
{
    return EndsWith(path, ".png") || EndsWith(path, ".svg");
}

std::optional<int> ReadChartRequest(std::vector<std::string_view> argv, ChartRequest& request)
{
    // The texts stay unparsed until check runs. Being optional, they tell an option never given
    // from one given an empty value, which TakeOnce needs to catch a repeat.
    std::optional<std::string> output;
    std::optional<std::string> kind;
    std::optional<std::string> size;
    std::optional<std::string> residual;
    std::vector<std::string> vary;
    std::optional<std::string> uncertainty;
    const auto take = [&](std::string_view arg, Arguments& args) {
        if (arg == "-o") {
            TakeOnce(output, arg, args);
        } else if (arg == "--kind") {
            TakeOnce(kind, arg, args);
        } else if (arg == "--size") {
            TakeOnce(size, arg, args);
        } else if (arg == "--residual") {
            TakeOnce(residual, arg, args);
        } else if (arg == "--uncertainty") {
            TakeOnce(uncertainty, arg, args);
        } else if (arg == "--vary") {
            // A third --vary is refused before its value is taken, so check sees none, one or two
            // entries.
            if (vary.size() == 2) {
                throw BadUsage("--vary is given once or twice: the cases of one field, or the map of two");
            }
            vary.push_back(std::string(args.Value(arg)));
        } else if (arg == "--log") {
            // The flag itself records that --log was seen, so the request must come in with
            // LogRatio false.
            if (request.LogRatio) {
                throw BadUsage("--log given twice");
            }
            request.LogRatio = true;
        } else {
            // Declining is no error yet: ReadArguments then tries the argument as --set,
            // --decimal-comma or the data file.
            return false;
        }
        return true;
    };
    // Read once every argument is in: --decimal-comma may come after the --vary it applies to.
    const auto check = [&] {
        if (!output) {
            throw BadUsage("-o FILE.png or -o FILE.svg is needed");
        }
        if (!ChartFileNamed(*output)) {
            throw BadUsage("the chart file must end in .png or .svg: " + *output);
        }
        request.Output = *output;
        if (uncertainty) {
            // The summary stands in for a case, so whatever would choose or shape a run is
            // refused. --size stays allowed and is read below like that of any other chart.
            if (kind || residual || request.LogRatio || !vary.empty() || request.Inputs.DataFile
                || !request.Inputs.Overrides.empty()) {
                throw BadUsage("--uncertainty draws a study's summary: it takes no data file, --set, --kind, --vary, "
                               "--log or --residual");
            }
            request.UncertaintySummary = *uncertainty;
        }
        if (kind) {
            const auto named = KindNamed(*kind);
            if (!named) {
                throw BadUsage("--kind must be curve, profiles, map or oven, not '" + *kind + "'");
            }
            // Stored before the --vary rules below, which depend on the chart chosen. Without
            // --kind the request keeps its default, the drying curve.
            request.Chart = *named;
        }
        if (size) {
            // Splits at the first x of either case: in 1600x1000 it is at index 4, leaving "1600"
            // and "1000". Without --size both Width and Height stay empty.
            const std::size_t x = size->find_first_of("xX");
            if (x == std::string::npos) {
                throw BadUsage("--size must be WIDTHxHEIGHT in pixels, each 200 to 10000, not '" + *size + "'");
            }
            request.Width = Pixels(std::string_view(*size).substr(0, x), *size);
            request.Height = Pixels(std::string_view(*size).substr(x + 1), *size);
        }
        if (residual) {
            const double w = ParseNumber(*residual, "--residual");
            // Written as negated comparisons so that a NaN, for which every comparison is false,
            // is refused too. The ends 0 and 1 are excluded.
            if (!(w > 0) || !(w < 1)) {
                throw BadUsage("--residual must be a weight ratio between 0 and 1, not '" + *residual + "'");
            }
            request.TargetResidual = w;
        }
        if (vary.size() == 2) {
            for (const std::string& text : vary) {
                // The order given is kept, since the first axis runs down the map and the second
                // across.
                request.MapAxes.push_back(ParseVary(text, request.Inputs.DecimalSeparator));
            }
            // Asks whether --kind was given at all, because without it Chart still holds the
            // default curve, which must not count as a contradiction. Chart is set to the map only
            // after this test.
            if (kind && request.Chart != ChartRequest::Kind::Map) {
                throw BadUsage("two --vary draw the map of their sweep: give --kind map, or no --kind");
            }
            if (const auto problem = SweepProblem(request.MapAxes, {})) {
                throw BadUsage("--vary: " + *problem);
            }
            request.Chart = ChartRequest::Kind::Map;
        } else if (vary.size() == 1) {
            SweepAxis axis = ParseVary(vary[0], request.Inputs.DecimalSeparator);
            // One value would leave nothing to overlay, and more than MaxChartCases is refused
            // here, before any case runs.
            if (axis.Values.size() < 2 || axis.Values.size() > MaxChartCases) {
                throw BadUsage("--vary " + vary[0] + ": give 2 to " + std::to_string(MaxChartCases)
                               + " values, as V1,V2,... or FROM:TO:COUNT");
            }
            // Passes with no --kind as well, since Chart is then the curve: a single --vary alone
            // overlays drying curves.
            if (request.Chart == ChartRequest::Kind::Map || request.Chart == ChartRequest::Kind::Oven) {
                throw BadUsage("--vary overlays drying curves or profiles, not maps or oven charts");
            }
            request.Vary = std::move(axis);
        }
        std::vector<NamedPath> inputs = request.Inputs.InputFiles();
        if (uncertainty) {
            // The summary is read like an input but is not part of the case, so it is added by
            // hand. Otherwise -o could name the summary and the chart would replace it.
            inputs.push_back({"--uncertainty file", *uncertainty});
        }
        // Compared last, when the data file and output are both known whatever their order on the
        // command line.
        if (const auto conflict = OutputConflict({{"-o file", request.Output}}, inputs)) {
            throw BadUsage(*conflict);
        }
    };
    // Both lambdas hold references to the locals above, which is sound because ReadArguments calls
    // them before it returns. No status means that check has passed and the request is complete.
    // Help returns from inside the loop without running check, so `velmora chart --help` needs no
    // -o.
    return ReadArguments("chart", ChartUsage, std::move(argv), &request.Inputs, take, check);
}

}  // namespace velmora::cli
