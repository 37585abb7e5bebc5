// velmora: the drying simulation from the command line.
//
// Messages that the window would show in a message box go to stderr, one a line; a
// completed run prints the finish text to stdout. Exit status: 0 finished, 1 refused by
// an input or data-file check, 2 usage error, 3 engine fault or I/O error. Numbers are
// read and written with "." whatever the locale (--decimal-comma selects ",").

#include <csignal>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ProgramBeside.h"
#include "cli/Signals.h"
#include "report/OutputFile.h"

namespace {

using namespace velmora;
using namespace velmora::cli;

constexpr const char* Usage =
    "Usage: velmora run [DATAFILE] [-o RESULT] [--set KEY=VALUE]... [--decimal-comma]\n"
    "                   [--csv FILE] [--summary FILE] [--zones FILE] [--quiet]\n"
    "       velmora inputs [DATAFILE] [--set KEY=VALUE]... -o FILE\n"
    "       velmora fields\n"
    "       velmora solvents\n"
    "       velmora chart [DATAFILE] [--set KEY=VALUE]... -o FILE.png|FILE.svg [--kind KIND]\n"
    "       velmora sweep [DATAFILE] --vary KEY=V1,V2,...|KEY=FROM:TO:COUNT ... [-o FILE.csv]\n"
    "       velmora max-speed [DATAFILE] --residual W [--margin DEGC] [--summary FILE]\n"
    "       velmora check-accuracy [DATAFILE] [--summary FILE]\n"
    "       velmora optimize [DATAFILE] --vary KEY=LOW:HIGH ... (--maximize speed | --minimize residual|heat)\n"
    "       velmora uncertainty [DATAFILE] --spread KEY=DIST ... [--samples N] [--sensitivity]\n"
    "       velmora fit MEASUREMENTS.csv [--fit KEY[=LOW:HIGH]]... [--report FIT.json] [-o FITTED.dat]\n"
    "       velmora --help | --version\n"
    "\n"
    "Commands:\n"
    "  run             run the default inputs, or the inputs of DATAFILE, into a result file\n"
    "  inputs          write the inputs (the defaults or DATAFILE's, with --set) as a data file\n"
    "  fields          list the input fields: key, EditN, default, enabled, label\n"
    "  solvents        list the solvent library: key, name, boiling point, flammable limit\n"
    "  chart           draw the drying curve, profiles or map of a case into a PNG or SVG file\n"
    "  sweep           run every combination of some varied inputs, on all cores; a CSV row a case\n"
    "  max-speed       the largest line speed that leaves at most a given solvent at the exit\n"
    "  check-accuracy  whether the results depend on the increment of z and the layers\n"
    "  optimize        the best settings of some inputs within their ranges, under limits\n"
    "  uncertainty     the spread of the outputs over spread inputs, the chance of failing a limit\n"
    "  fit             the constants of a coating estimated from measurements, with intervals\n"
    "\n"
    "`velmora COMMAND --help` describes a command.\n"
    "Exit status: 0 finished, 1 input refused, 2 usage error, 3 engine fault or I/O error;\n"
    "an interrupted sweep, optimize or uncertainty 130 (SIGINT) or 143 (SIGTERM).\n";

struct Command
{
    std::string_view name;
    int (*main)(std::vector<std::string_view>);
};

#ifdef VELMORA_STUDIES_PROGRAM
// velmora-studies: the studies, handed over by velmora (ProgramBeside.h).
#define VELMORA_STUDY(name, function) {name, function}
#else
#define VELMORA_STUDY(name, function) {name, [](std::vector<std::string_view> a) { return RunStudyBeside(name, a); }}
#endif

constexpr Command Commands[] = {
    {"run", RunMain},
    {"inputs", InputsMain},
    {"fields", FieldsMain},
    VELMORA_STUDY("sweep", SweepMain),
    VELMORA_STUDY("max-speed", MaxSpeedMain),
    VELMORA_STUDY("check-accuracy", CheckAccuracyMain),
    {"chart", ChartMain},
    VELMORA_STUDY("optimize", OptimizeMain),
    {"solvents", SolventsMain},
    VELMORA_STUDY("uncertainty", UncertaintyMain),
    {"fit", FitMain},
};

#undef VELMORA_STUDY

}  // namespace

int main(int argc, char** argv)
{
    // A file size limit reached part-way is a write error to report, not a reason to die
    // with the output half written.
    std::signal(SIGXFSZ, SIG_IGN);
    // Ended by a signal, a command leaves no temporary file of its outputs behind.
    RemoveTemporariesOnSignals();
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << "velmora: missing command\n\n" << Usage;
        return UsageError;
    }
    if (IsHelp(args[0])) {
        std::cout << Usage;
        return Finished;
    }
    if (args[0] == "--version") {
        std::cout << "velmora " << VELMORA_VERSION << '\n';
        return Finished;
    }
    for (const Command& command : Commands) {
        if (args[0] == command.name) {
            // An output that cannot be written, or memory that ran out, ends the command
            // with a message; what the user had is left as it was.
            try {
                return command.main({args.begin() + 1, args.end()});
            } catch (const velmora::OutputFileError& error) {
                std::cerr << "velmora " << command.name << ": " << error.what() << '\n';
            } catch (const std::bad_alloc&) {
                std::cerr << "velmora " << command.name << ": out of memory\n";
            }
            return Failed;
        }
    }
    std::cerr << "velmora: unknown command '" << args[0] << "'\n\n" << Usage;
    return UsageError;
}
