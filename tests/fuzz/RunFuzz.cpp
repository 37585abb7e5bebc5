// Fuzzed bytes as a data file, loaded into a sheet and run to a result file.

#include <algorithm>
#include <cmath>

#include "FuzzSupport.h"
#include "app/RunCommand.h"
#include "input/Conversion.h"
#include "input/FieldTable.h"
#include "support/RecordingHost.h"

using namespace velmora;

namespace {

// Inputs above these bounds take too long a run to fuzz many of them.
constexpr double MostIncrements = 200;
constexpr int MostLayers = 12;

// The increments of z over the zones the run would read: zone 1, zone 2 and the table zones
// up to the first without a length.
double Increments(const InputSheet& sheet)
{
    const auto increment = TextToFloat(sheet.text(ZIncrementField), '.');
    if (!increment || !(*increment > 0)) {
        return 0;  // refused before the first march
    }
    double total = 0;
    const auto add = [&](const std::string& lengthText) {
        const auto length = TextToFloat(lengthText.substr(0, MaxZoneTextLength), '.');
        if (!length || *length == 0) {
            return false;
        }
        total += std::fabs(std::nearbyint(*length / *increment));
        return true;
    };
    if (add(sheet.text(ZoneField(1, 0))) && add(sheet.text(ZoneField(2, 0)))) {
        for (int zone = FirstTableZone; zone <= LastZone && add(sheet.text(ZoneField(zone, 0))); ++zone) {
        }
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One session for the whole process, as the window keeps one from run to run (and a
    // fresh engine state per input would cost more than most runs).
    static Session session;
    MemorySheet sheet;
    testing::RecordingHost host;
    if (ApplyDataFile(fuzz::DataFileLines(data, size), "fuzz.dat", sheet, session.Control).Status
        != DataFileLoad::Loaded) {
        return -1;
    }

    const auto layers = TextToInt(sheet.text(LayerCountField));
    if (!(Increments(sheet) <= MostIncrements) || (layers && *layers > MostLayers)) {
        return -1;
    }
    sheet.setText(SaveFileNameField, fuzz::ScratchDirectory() + "/result.txt");

    const RunOutcome outcome = RunCommand(ConvertSheet(sheet), session, host).Outcome;
    fuzz::Require((outcome == RunOutcome::Finished) == (host.finishDialogs == 1), "only a finished run says so");
    const auto cursor = std::find_if(host.events.rbegin(), host.events.rend(),
                                     [](const std::string& e) { return e == "busy" || e == "normal"; });
    fuzz::Require(cursor != host.events.rend() && *cursor == "normal", "the cursor is normal again");
    return 0;
}
