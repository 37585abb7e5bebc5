#pragma once

// The figures of a run, worked out from its record: where the coating dries, the peaks, the
// margins to boiling and to the bubble point, the first place it would blister, each zone's
// share and the dryer-design figures. How they are told (JSON, verdict, warnings) is Summary.h.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/RunRecord.h"
#include "report/Design.h"

namespace velmora {

// How a run ended, as the summary names it.
enum class SummaryStatus {
    Finished,  // every filled zone ran
    Halted,    // the run stopped early because the coating was dry
    Refused,   // an input check stopped the run
    Fault,     // an engine fault or an I/O error ended the run
};

// Mean weight ratio below which the coating counts as dry.
inline constexpr double DryWeightRatio = 0.001;
// Mean weight ratio above which the coating still holds enough solvent to boil.
inline constexpr double WetWeightRatio = 0.01;
// How far the web may read above the hottest gas before the march is suspected too coarse, degC.
inline constexpr double OvershootTolerance = 0.5;

// The state of the web as it leaves the last zone run.
struct ExitState
{
    double MeanWeightRatio = 0;     // -
    double SurfaceWeightRatio = 0;  // -, node 0
    double CoatingThicknessCm = 0;  // cm
    double MeanTemperatureC = 0;    // degC
};

// The hottest the web and its coating surface became, and where.
struct PeakTemperatures
{
    double WebTemperatureC = 0;             // degC, any node
    double WebAtCm = 0;                     // cm from the oven entry
    double CoatingSurfaceTemperatureC = 0;  // degC, node 0
    double CoatingSurfaceAtCm = 0;          // cm from the oven entry
};

// One zone of the run: its conditions and what it did to the web.
struct ZoneSummary
{
    int Zone = 0;
    double LengthCm = 0;                        // cm
    std::array<double, 2> GasTemperatureC{};    // degC, coating side and film side
    double GasMolarRatio = 0;                   // -
    std::array<double, 2> HeatTransferCoeff{};  // kcal/(m2.h.degC), coating side and film side
    double EntryMeanWeightRatio = 0;            // -
    double ExitMeanWeightRatio = 0;             // -
    double SolventRemovedPercent = 0;           // % of the solvent applied, removed in this zone
    double PeakWebTemperatureC = 0;             // degC
    double TimeS = 0;                           // s spent in the zone
    std::optional<DesignFigures> Design;        // what the zone asks of the dryer
};

// The material the run used.
struct SolventSummary
{
    std::string Key;  // "builtin", a key of the solvent library, or "custom"
    std::string Name;
    double MolarWeightGPerMol = 0;
    std::optional<double> LowerFlammableLimitVolPercent;  // none for a solvent that does not burn
};

// The first place where a coating node's solvent would boil: its equilibrium partial
// pressure, Ps(T) w exp(1 - w), reached 1 atm. The march does not follow bubbles; this
// says where they would form.
struct BlisterPoint
{
    int Zone = 0;
    double DistanceCm = 0;  // cm from the oven entry
    int Node = 0;           // 0 = coating surface ... N = coating/film interface
    double PartialPressureAtm = 0;
    double TemperatureC = 0;  // degC
    double WeightRatio = 0;   // -
};

// The temperature at which a coating node of solvent weight ratio w boils, degC: its
// equilibrium partial pressure Ps(T) w exp(1 - w) reaches 1 atm. None when no temperature of
// the vapour-pressure correlation gets there (a nearly dry node).
std::optional<double> BubblePointC(const VaporPressureConstants& vp, double weightRatio);

// What an engineer asks of a run first: is it dry at the exit, where does it dry, how hot
// does the web get against the solvent's boiling and bubble points, which zone does the work.
// Every distance is measured from the oven entry along the web. Figures that need a
// recorded row are absent when the run stopped before its first.
struct RunSummary
{
    SummaryStatus Status = SummaryStatus::Finished;
    std::string Message;               // why a refused or faulted run ended; empty otherwise
    std::optional<RecordFault> Fault;  // where a fault stopped the march (its message is Message)
    int ZonesRun = 0;
    double OvenLengthCm = 0;    // cm travelled; meaningful only with Exit
    double ResidenceTimeS = 0;  // s; meaningful only with Exit
    std::optional<ExitState> Exit;
    std::optional<double> SolventRemovedPercent;  // % of the solvent applied, over the whole run
    std::optional<double> DryPointCm;             // mean weight ratio first below DryWeightRatio
    std::optional<double> CriticalPointCm;        // mean weight ratio first below the critical ratio
    std::optional<PeakTemperatures> Peak;
    std::optional<double> SolventBoilingPointC;  // degC
    std::optional<SolventSummary> Solvent;       // absent when no zone was read
    std::optional<DesignFigures> DesignTotal;    // the whole oven's design figures
    std::optional<double> BoilingMarginC;        // pure solvent's boiling point less the hottest coating node while wet
    // The least, over the coating nodes of every row while the coating is wet, of the node's
    // bubble point at its own weight ratio (where Ps(T) w exp(1 - w) = 1 atm) less its
    // temperature, degC. Negative: a node passed its bubble point and may blister.
    std::optional<double> BubblePointMarginC;
    std::optional<double> SkinOnsetCm;    // surface below the critical ratio over a coating still above it
    std::optional<BlisterPoint> Blister;  // none when no coating node ever met the boiling test
    std::vector<ZoneSummary> Zones;
    // After a halt, the later zones the dried web still passes, marched for heat alone (no
    // evaporation) for the design figures only; none of them is a zone run.
    std::vector<ZoneSummary> ZonesAfterHalt;
    std::vector<std::string> Warnings;      // plain sentences (see Summary.h)
    std::optional<double> MaxSpeedMPerMin;  // m/min: set by a speed search, the speed this run was made at
    std::optional<double> TargetResidual;   // -, the product's target for the exit, when given
};
// What one pass over a record's rows, from the oven entry on, gathers for the figures: the
// peaks, the margins of the wet coating, the first rows that meet the tests of the dry point,
// the critical point, the skin and the blister, each zone's stretch of rows with its hottest
// node, and the coating's coldest and hottest nodes outside the vapour-pressure constants'
// range. It is a fold: the scan of rows 0 ... k-1 goes on over the rows after them exactly as
// one scan of the whole record, so records that begin with the same rows (the cases of a study
// that share zones) scan those rows once.
struct RowScan
{
    // A stretch of consecutive rows of one zone.
    struct ZoneRows
    {
        int Zone = 0;
        std::size_t First = 0;
        std::size_t End = 0;                 // one past the last row
        double PeakWebTemperatureC = 0;      // degC, the hottest node of its rows
    };
    // A coating node's temperature and the row it was in.
    struct NodeAt
    {
        double TemperatureC = 0;
        std::size_t Row = 0;
    };

    std::size_t Rows = 0;  // rows scanned: 0 ... Rows - 1
    std::optional<PeakTemperatures> Peak;
    std::optional<double> HottestWetCoatingC;       // degC, the hottest coating node while wet
    std::optional<double> LeastBubblePointMarginC;  // degC
    std::optional<double> DryPointCm;
    std::optional<double> CriticalPointCm;
    std::optional<double> SkinOnsetCm;
    std::optional<BlisterPoint> Blister;
    std::vector<ZoneRows> Zones;
    std::optional<NodeAt> ColdestCoating;  // below the range of the vapour-pressure constants
    std::optional<NodeAt> HottestCoating;  // above it
};

// Scans the record's rows from scan.Rows to its last. The rows before scan.Rows must be the
// rows the scan was made of (with the same layers, material and critical ratio).
void ScanRows(RowScan& scan, const RunRecord& record);

// The figures of a run from its record, with how it ended and, for a refused or faulted run,
// the message that ended it; the warnings are left to Summarize. With `scan`, the scan of
// the record's rows (ScanRows) is not made again.
RunSummary RunFiguresOf(const RunRecord& record, SummaryStatus status, const std::string& message);
RunSummary RunFiguresOf(const RunRecord& record, SummaryStatus status, const std::string& message,
                        const RowScan& scan);

}  // namespace velmora
