#include "app/RunCommand.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

#include "engine/ArithmeticChecks.h"
#include "engine/Faults.h"
#include "engine/LinearSolver.h"
#include "engine/ZoneMarch.h"
#include "input/Conversion.h"
#include "input/FieldTable.h"
#include "input/SolventLibrary.h"
#include "input/ZoneReads.h"
#include "report/Echo.h"
#include "report/Format.h"
#include "report/OutputFile.h"
#include "report/ResultFile.h"
#include "report/ResultTables.h"

namespace velmora {
namespace {

constexpr const char* FileCannotOpen = "File can not open!";
constexpr const char* CannotWriteRows = "Can not write result to file";

// How long a run waits for another run to finish with the same result file.
constexpr std::chrono::milliseconds ResultFileWait{5000};

std::string ResultFileBusy(const std::string& path)
{
    return "The result file \"" + path
           + "\" is being written by another run; try again when it has finished, or choose another Save "
             "File Name.";
}

// A failure that ends the run command with one message: a zone read's refusal, a
// result file that cannot be opened.
struct CommandEnd
{
    RunOutcome Outcome;
    std::string Message;
    MessageDetails Details = {};
};

// The system's reason a result file could not be opened, from the errno the attempt left
// (cleared before it: an open that succeeded on something that is no file leaves none).
std::string OpenFailureReason(const std::string& path, int error)
{
    std::error_code ignored;
    const auto type = std::filesystem::status(path, ignored).type();
    if (error == 0 || type == std::filesystem::file_type::fifo || type == std::filesystem::file_type::socket) {
        return "it is a pipe or a socket, not a file a result can be written to";
    }
    return std::generic_category().message(error);
}

// The details of the increment limit, worked out from the case before the run: how many
// increments the filled zones need, the most a run takes, and the increment of z that fits.
MessageDetails IncrementLimitDetails(const TypedCase& inputs, MessageDetails details)
{
    const char separator = inputs.DecimalSeparator();
    const std::optional<IncrementPlan> plan = PlanIncrements(inputs);
    if (!plan) {
        return details;
    }
    details.Lines.push_back("increments: the " + std::to_string(plan->Zones) + " zones need "
                            + FormatGeneral(plan->Needed, 17, 0) + "; a run takes at most "
                            + std::to_string(plan->MostAllowed));
    // Rounded up to four significant digits, and up again until it fits: the text the
    // user types in must fit, not only the exact boundary.
    double shown = plan->FittingIncrementCm;
    std::string text = FormatGeneral(shown, 4, 0, separator);
    for (int step = 0; step < 8; ++step) {
        const auto typed = TextToFloat(text, separator);
        if (typed && *typed >= plan->FittingIncrementCm) {
            break;
        }
        const double scale = std::pow(10.0, std::floor(std::log10(shown)) - 3);
        shown = (std::floor(shown / scale) + 1) * scale;
        text = FormatGeneral(shown, 4, 0, separator);
    }
    details.Lines.push_back("hint: an increment of z of " + text + " cm or more fits");
    return details;
}

// One run of the command: the reads, the march and, when a result file is kept, the
// file's sections, in the order the user sees them happen.
class ZoneRun final : public MarchListener
{
public:
    ZoneRun(const TypedCase& inputs, Session& session, Host& host, bool writeFile, RunResult& result)
        : inputs_(inputs),
          session_(session),
          host_(host),
          writeFile_(writeFile),
          result_(result)
    {
    }

    // Runs zones `from` ... `through` (from > 1: the session holds the state and the result
    // the run had after zone from - 1). How the run ended, or nothing when it stopped after
    // zone `through` with zones still to go.
    std::optional<RunOutcome> Run(int from = 1, int through = LastZone)
    {
        host_.SetBusyCursor(true);
        try {
            if (!RunZones(from, through)) {
                return std::nullopt;
            }
        } catch (const CommandEnd& end) {
            const std::optional<CommandEnd> unfinished = FinishFile();
            result_.Details = end.Details;
            Show(end.Message, end.Details);
            // A file that could not be opened or written has been said to be so already.
            if (unfinished && end.Outcome != RunOutcome::FileNotOpened) {
                Show(unfinished->Message, unfinished->Details);
            }
            host_.SetBusyCursor(false);
            return end.Outcome;
        } catch (const ResultWriteError& fault) {
            // The old file stays as it was: nothing of this run replaces it.
            std::string message = fault.what();
            if (const std::string& temp = file_.TemporaryPath(); !temp.empty()) {
                if (const auto at = message.find(temp); at != std::string::npos) {
                    message.replace(at, temp.size(), Parameters().ResultFileName);
                }
            }
            file_.Discard();
            KeepFaultingZone();
            Show(message);
            host_.SetBusyCursor(false);
            return RunOutcome::Faulted;
        } catch (const RunFault& fault) {
            const std::optional<CommandEnd> unfinished = FinishFile();
            KeepFaultingZone();
            Show(fault.what());
            if (unfinished) {
                Show(unfinished->Message, unfinished->Details);
            }
            host_.SetBusyCursor(false);
            return RunOutcome::Faulted;
        }
        if (const std::optional<CommandEnd> unfinished = FinishFile()) {
            result_.Details = unfinished->Details;
            Show(unfinished->Message, unfinished->Details);
            host_.SetBusyCursor(false);
            return unfinished->Outcome;
        }
        host_.ShowFinishDialog();
        host_.SetBusyCursor(false);
        host_.RefreshFileList();
        return RunOutcome::Finished;
    }

    void ZoneStarted(int zone) override
    {
        if (!host_.Progress(zone, 0.0)) {
            throw MarchCancelled();
        }
        if (writeFile_) {
            Open([&] { return WriteResultsHead(file_.WritePath()); });
        }
    }

    void NonConvergence(int zone, double z) override
    {
        result_.Record.NonConvergences.push_back({zone, z});
        Show(NonConvergenceMessage);
    }

    void PassLimitReached(int zone, double z) override { result_.Record.PassLimitStops.push_back({zone, z}); }

    bool RowRecorded(int zone, int row, double z) override
    {
        lastRow_ = row;
        return host_.Progress(zone, z);
    }

private:
    TRunParameters& Parameters() { return session_.RunParameters; }
    char Separator() const { return session_.DecimalSeparator; }

    void Show(const std::string& message, const MessageDetails& details = {})
    {
        result_.Messages.push_back(message);
        if (details.Empty()) {
            host_.ShowMessage(message);
        } else {
            host_.ShowDetailedMessage(message, details);
        }
    }

    void Check(const ZoneRead& read)
    {
        if (!read.Passed()) {
            MessageDetails details = read.Details;
            if (read.Verdict == ReadVerdict::StepLimit) {
                details = IncrementLimitDetails(inputs_, std::move(details));
            }
            throw CommandEnd{RunOutcome::Refused, read.Message, std::move(details)};
        }
    }

    // The result file, written beside its target, takes the target's place as the run ends,
    // holding whatever the run wrote. Why it could not, if it could not.
    std::optional<CommandEnd> FinishFile()
    {
        if (!writeFile_ || file_.Finish()) {
            return std::nullopt;
        }
        const int error = errno;
        session_.Control.InputsValid = false;
        return CommandEnd{
            RunOutcome::FileNotOpened,
            CannotWriteRows,
            {SaveFileNameField,
             {"file: \"" + Parameters().ResultFileName + "\"", "reason: " + std::generic_category().message(error)}}};
    }

    // Opens (creates or appends to) the result file through open; the command ends with
    // "File can not open!", the path and the system's reason when it cannot.
    template <class OpenFile>
    void Open(OpenFile open)
    {
        errno = 0;
        if (open()) {
            return;
        }
        const int error = errno;
        session_.Control.InputsValid = false;
        throw CommandEnd{RunOutcome::FileNotOpened, FileCannotOpen,
                         {SaveFileNameField, {"file: \"" + Parameters().ResultFileName + "\"",
                                          "reason: " + OpenFailureReason(Parameters().ResultFileName, error)}}};
    }

    // The zone about to be marched from history row firstRow: kept so that a fault in it
    // can still put the increments it accepted into the record.
    void Marching(int zone, int firstRow)
    {
        marchingZone_ = zone;
        zoneFirstRow_ = firstRow;
        lastRow_ = firstRow - 1;
    }

    // A fault ended the march of a zone: its accepted increments go into the record (not
    // into the result file, which keeps the zones before it), with where the march stood.
    void KeepFaultingZone()
    {
        if (marchingZone_ == 0) {
            return;
        }
        const TSimulationState& state = *session_.State;
        RunRecord& record = result_.Record;
        const double entry = record.Rows.empty() ? 0.0 : record.Rows.back().DistanceCm;
        RecordZone(record, Parameters(), state, marchingZone_, zoneFirstRow_, lastRow_);
        record.Fault = RecordFault{marchingZone_, state.ZPosition, entry + state.ZPosition};
        marchingZone_ = 0;
    }

    // Copies the zone's history rows into the record and appends them to the file.
    void RecordRows(int zone, int firstRow, int lastRow)
    {
        marchingZone_ = 0;
        const std::size_t first = result_.Record.Rows.size();
        RecordZone(result_.Record, Parameters(), *session_.State, zone, firstRow, lastRow);
        if (writeFile_ && !WriteResultRows(file_.WritePath(), result_.Record, first, Separator())) {
            throw CommandEnd{RunOutcome::FileNotOpened, CannotWriteRows};
        }
    }

    // The coating dried and the run halted: the rest of the oven is marched for heat alone (the
    // dried web, no evaporation, the same heat step) so that the design figures cover every
    // zone. It works on copies of the parameters, the zone reads' bookkeeping and the march
    // state, reads the later zones as the run would have, silently, and leaves the result
    // file, the rows and the messages as they are. It goes to the last zone of this run's own
    // inputs, also when the run was asked for fewer zones: the march ended with the halt, and
    // the figures are the whole run's. Where it cannot go on (a later zone's read refuses, or
    // its heat step fails) the record says where it stopped.
    void MarchAfterHalt()
    {
        const PreservedArithmeticFlags flags;
        TRunParameters p = Parameters();
        TRunControl control = session_.Control;
        const auto state = std::make_unique<TSimulationState>();
        static_cast<TMarchState&>(*state) = *session_.State;
        RunRecord& record = result_.Record;
        const int halted = control.CurrentZone;
        if (halted < FirstTableZone) {
            control.ZoneCount = FilledZoneCount(inputs_);
        }
        for (int zone = halted; zone <= control.ZoneCount; ++zone) {
            if (zone > halted) {
                const ZoneRead read = ReadZoneInputs(zone, inputs_, p, control);
                if (!read.Passed()) {
                    record.AfterHaltStoppedAtZone = zone;
                    return;
                }
            }
            try {
                AfterHaltZone stretch = MarchZoneHeatOnly(p, *state, zone, zone == halted ? state->ZPosition : 0.0);
                if (!std::isfinite(stretch.HeatInCal) || !std::isfinite(stretch.SensibleHeatCal)) {
                    record.AfterHaltStoppedAtZone = zone;
                    return;
                }
                record.AfterHalt.push_back(stretch);
            } catch (const ZeroPivotFault&) {
                record.AfterHaltStoppedAtZone = zone;
                return;
            }
        }
    }

    // False when the run stopped after zone `through` with zones still to go; true when it
    // has run every filled zone or halted.
    bool RunZones(int from, int through)
    {
        TRunParameters& p = Parameters();
        TSimulationState& state = *session_.State;
        TRunControl& control = session_.Control;

        if (from > 1) {
            FitHistoryRows(state, p.LayerCount);
        }
        if (from <= 1) {
            control.CurrentZone = 1;
            Check(ReadZone1Inputs(inputs_, p, control));
            FitHistoryRows(state, p.LayerCount);
            if (writeFile_) {
                // The library the run reads its solvents from is never its result file.
                if (const SolventLibrary* library = InstalledLibrary();
                    library != nullptr && SameTarget(p.ResultFileName, library->Path)) {
                    control.InputsValid = false;
                    throw CommandEnd{
                        RunOutcome::FileNotOpened,
                        FileCannotOpen,
                        {SaveFileNameField,
                         {"file: \"" + p.ResultFileName + "\"", "reason: it is the solvent library \"" + library->Path
                                                                    + "\"; writing the results would destroy it"}}};
                }
                // Held to the last row: a second run into this file waits or is refused,
                // and never interleaves its lines with ours.
                if (lock_.Acquire(p.ResultFileName, ResultFileWait) == ResultFileLock::Outcome::Busy) {
                    control.InputsValid = false;
                    throw CommandEnd{RunOutcome::FileNotOpened, ResultFileBusy(p.ResultFileName)};
                }
                file_.Begin(p.ResultFileName);
                Open([&] { return WriteEchoHead(file_.WritePath(), p, Separator()); });
            }
            Marching(1, 0);
            MarchFirstZone(p, state, *this);
            RecordRows(control.CurrentZone, 0, state.ZoneStartRow);
            if (state.RunHalted) {
                MarchAfterHalt();
                return true;
            }
            if (through <= 1) {
                return false;
            }
        }

        if (from <= 2) {
            control.CurrentZone = 2;
            Check(ReadZoneInputs(2, inputs_, p, control));
            if (writeFile_) {
                Open([&] { return AppendZoneEcho(file_.WritePath(), p, 2, Separator()); });
            }
            Marching(control.CurrentZone, state.ZoneStartRow);
            MarchLaterZone(p, state, control.CurrentZone, *this);
            RecordRows(control.CurrentZone, state.ZoneStartRow, state.ZoneEndRow);
            if (state.RunHalted) {
                MarchAfterHalt();
                return true;
            }
            if (through <= 2) {
                return false;
            }
        }

        // Consecutive zones share their boundary row: each table starts where the last ended.
        // The zone count comes from this run's own inputs, also when it goes on from the
        // zones another run marched.
        control.ZoneCount = FilledZoneCount(inputs_);
        for (int zone = std::max(from, FirstTableZone); zone <= control.ZoneCount; ++zone) {
            if (zone > through) {
                return false;
            }
            state.ZoneStartRow = state.ZoneEndRow;
            control.CurrentZone = zone;
            Check(ReadZoneInputs(zone, inputs_, p, control));
            if (writeFile_) {
                Open([&] { return AppendZoneEcho(file_.WritePath(), p, zone, Separator()); });
            }
            Marching(control.CurrentZone, state.ZoneStartRow);
            MarchLaterZone(p, state, control.CurrentZone, *this);
            RecordRows(control.CurrentZone, state.ZoneStartRow, state.ZoneEndRow);
            if (state.RunHalted) {
                MarchAfterHalt();
                return true;
            }
        }
        // A run that stops after its last filled zone stops there too: whether a run that
        // goes on from it has a further zone is its own inputs' to say.
        return !(through < LastZone && control.ZoneCount == through);
    }

    const TypedCase& inputs_;
    Session& session_;
    Host& host_;
    bool writeFile_;
    RunResult& result_;
    ResultFileLock lock_;
    ResultFileTarget file_;
    int marchingZone_ = 0;  // the zone being marched; 0 between marches
    int zoneFirstRow_ = 0;
    int lastRow_ = -1;  // the last history row the march recorded
};

}  // namespace

RunResult RunCommand(const TypedCase& inputs, Session& session, Host& host)
{
    RunResult result;
    result.Outcome = *ZoneRun(inputs, session, host, true, result).Run();
    return result;
}

RunResult RunCase(const TypedCase& inputs, Session& session)
{
    RunResult result;
    RunCaseZones(inputs, session, result, 1, LastZone);
    return result;
}

bool RunCaseZones(const TypedCase& inputs, Session& session, RunResult& result, int from, int through)
{
    SilentHost host;
    const std::optional<RunOutcome> outcome = ZoneRun(inputs, session, host, false, result).Run(from, through);
    if (outcome) {
        result.Outcome = *outcome;
    }
    return outcome.has_value();
}

DataFileLoad LoadDataFileCommand(const std::string& path, InputSheet& sheet, Session& session, Host& host)
{
    const DataFileResult loaded = LoadDataFile(path, sheet, session.Control);
    if (!loaded.Message.empty()) {
        host.ShowDetailedMessage(loaded.Message, loaded.Details);
    }
    for (const std::string& warning : loaded.Warnings) {
        host.ShowWarning(warning);
    }
    return loaded.Status;
}

std::optional<std::string> InputDataCommand(InputSheet& sheet, Session& session, Host& host,
                                            const std::string& initialDirectory)
{
    std::optional<std::string> chosen = host.ChooseDataFile(initialDirectory);
    if (!chosen) {
        host.ShowMessage("Select one data file! Please try again.");
        return std::nullopt;
    }
    if (LoadDataFileCommand(*chosen, sheet, session, host) != DataFileLoad::Loaded) {
        return std::nullopt;
    }
    return chosen;
}

std::optional<std::string> SaveDataFileCommand(const InputSheet& sheet, Host& host, const std::string& initialPath)
{
    std::optional<std::string> chosen = host.ChooseSaveFile(initialPath);
    if (!chosen) {
        return std::nullopt;
    }
    if (const SolventLibrary* library = InstalledLibrary()) {
        if (const auto conflict = OutputConflict({{"data file", *chosen}}, {{"solvent library", library->Path}})) {
            host.ShowMessage("Can not write the data file \"" + *chosen + "\": " + *conflict);
            return std::nullopt;
        }
    }
    const DataFileSaveResult saved = SaveDataFile(*chosen, sheet);
    if (saved.Status != DataFileSave::Saved) {
        host.ShowMessage(saved.Message);
        return std::nullopt;
    }
    return chosen;
}

}  // namespace velmora
