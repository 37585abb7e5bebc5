#include "app/RunCommand.h"

#include "app/Faults.h"
#include "datafile/DataFile.h"
#include "engine/ZoneMarch.h"
#include "input/ZoneReads.h"
#include "report/ResultTables.h"

namespace velmora {
namespace {

// Runs the zones in turn. A zone read that fails has shown its message and restored the
// cursor; the command then ends without the finish dialog.
ReadVerdict RunZones(const InputSheet& sheet, Session& session, Host& host) {
    TSimulationState& state = *session.State;
    TRunControl& control = session.Control;

    state.RunHalted = false;
    control.CurrentZone = 1;
    if (const ReadVerdict v = ReadZone1Inputs(sheet, session, host); v != ReadVerdict::Passed) return v;
    MarchFirstZone(session, host);
    WriteResultRows(session, 0, state.ZoneStartRow, host);
    if (state.RunHalted) return ReadVerdict::Passed;

    control.CurrentZone = 2;
    if (const ReadVerdict v = ReadZone2Inputs(sheet, session, host); v != ReadVerdict::Passed) return v;
    MarchLaterZone(session, host);
    WriteResultRows(session, state.ZoneStartRow, state.ZoneEndRow, host);
    if (state.RunHalted) return ReadVerdict::Passed;

    // Consecutive zones share their boundary row: each table starts where the last ended.
    CopyZoneTable(sheet, session);
    for (int zone = FirstTableZone; zone <= control.ZoneCount; ++zone) {
        state.ZoneStartRow = state.ZoneEndRow;
        control.CurrentZone = zone;
        if (const ReadVerdict v = ReadTableZoneInputs(zone, session, host); v != ReadVerdict::Passed) return v;
        MarchLaterZone(session, host);
        WriteResultRows(session, state.ZoneStartRow, state.ZoneEndRow, host);
        if (state.RunHalted) break;
    }
    return ReadVerdict::Passed;
}

}  // namespace

RunOutcome RunCommand(const InputSheet& sheet, Session& session, Host& host) {
    host.SetBusyCursor(true);
    try {
        switch (RunZones(sheet, session, host)) {
            case ReadVerdict::Passed: break;
            case ReadVerdict::FileNotOpened: return RunOutcome::FileNotOpened;
            case ReadVerdict::Refused:
            case ReadVerdict::StepLimit: return RunOutcome::Refused;
        }
    } catch (const RunFault& fault) {
        host.ShowMessage(fault.what());
        host.SetBusyCursor(false);
        return RunOutcome::Faulted;
    }
    host.ShowFinishDialog();
    host.SetBusyCursor(false);
    host.RefreshFileList();
    return RunOutcome::Finished;
}

bool InputDataCommand(InputSheet& sheet, Session& session, Host& host, const std::string& initialDirectory) {
    const std::optional<std::string> chosen = host.ChooseDataFile(initialDirectory);
    if (!chosen) {
        host.ShowMessage("Select one data file! Please try again.");
        return false;
    }
    return LoadDataFile(*chosen, sheet, session.Control, host) == DataFileLoad::Loaded;
}

}  // namespace velmora
