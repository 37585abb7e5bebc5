#pragma once

// The record of a run: each zone's conditions, each row's figures and every node's
// temperature and solvent, for the exports, the summary and the charts.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/RunParameters.h"
#include "engine/SimulationState.h"

namespace velmora {

// The conditions of one zone as its read left them.
struct ZoneConditions
{
    int Zone = 0;
    double LengthCm = 0;              // cm
    double GasTemperature1C = 0;      // degC, coating side
    double GasTemperature2C = 0;      // degC, film side
    double GasSolventMolarRatio = 0;  // -
    double HeatTransCoeff1 = 0;       // kcal/(m2.h.degC), coating side
    double HeatTransCoeff2 = 0;       // kcal/(m2.h.degC), film side
};

// The material a run used, as the summary names it.
struct RecordMaterial
{
    std::string Key = "builtin";  // "builtin", a key of the solvent library, or "custom"
    std::string Name;
    double MolarWeight = 0;                     // g/mol
    double HeatOfVaporization = 0;              // cal/mol
    std::optional<double> LowerFlammableLimit;  // vol %; none for a solvent that does not burn
    bool LibraryMarksNonFlammable = false;      // the library's solvent has no limit (rather than a custom one left empty)
    std::optional<double> VaporPressureValidFromC;  // degC: where the vapour-pressure constants hold; none: unknown
    std::optional<double> VaporPressureValidToC;    // degC
    // Not the built-in material, yet the diffusion constants are the built-in coating's.
    bool DiffusionConstantsOfBuiltinCoating = false;
};

// What the design figures need beyond the rows: the web's heat capacities, its width and
// speed, and the share of the flammable limit the oven atmosphere may reach.
struct RecordDesignInputs
{
    double CoatingDensity = 0;       // g/cm3
    double CoatingSpecificHeat = 0;  // cal/(g.degC)
    double FilmDensity = 0;          // g/cm3
    double FilmSpecificHeat = 0;     // cal/(g.degC)
    double LineSpeed = 0;            // m/min
    double WebWidth = 0;             // m
    double LflFraction = 0;          // % of the lower flammable limit
};

// The solvent's vapour pressure (Antoine, base 10, atm): log10 Ps = A - B / (T + C).
struct VaporPressureConstants
{
    double A = 0;
    double B = 0;
    double C = 0;  // degC
};

// Where an engine fault stopped the march: the zone and the z its march had reached.
struct RecordFault
{
    int Zone = 0;
    double ZCm = 0;         // cm, within the zone
    double DistanceCm = 0;  // cm, from the oven entry
};

// One row block of the result file: the state an increment started from.
struct RecordRow
{
    int Zone = 0;
    double ZCm = 0;               // cm, from the zone's entry
    double DistanceCm = 0;        // cm, from the oven's entry: earlier zones' final z plus z
    double TimeS = 0;             // s
    double ThicknessCm = 0;       // cm, coating
    double MeanTemperatureC = 0;  // degC, heat-capacity weighted over coating and film
    double MeanWeightRatio = 0;   // -, coating
    // What the increment that starts at this row applied to the web, per unit area, in the
    // terms of its own heat step: heat in = latent + sensible to rounding. The increment of a
    // zone's last row was not taken (the march left the zone or halted there).
    double HeatInCal = 0;        // cal/cm2, from the gas on both faces
    double LatentHeatCal = 0;    // cal/cm2, taken off by the evaporation flux the step held
    double SensibleHeatCal = 0;  // cal/cm2, stored by the step's capacity terms
};

// A stretch of oven after the halt, marched for heat alone: the dried web warmed (or cooled) by
// the same heat step with no evaporation, so that the design figures cover the whole oven. The
// rest of the zone the run halted in, or a whole later zone; none of it is a row of the run.
struct AfterHaltZone
{
    ZoneConditions Conditions;
    double FromZCm = 0;              // cm, where in the zone the stretch starts (0 for a later zone)
    double LengthCm = 0;             // cm marched
    double TimeS = 0;                // s
    double HeatInCal = 0;            // cal/cm2, from the gas on both faces
    double LatentHeatCal = 0;        // cal/cm2; no flux, so 0
    double SensibleHeatCal = 0;      // cal/cm2, stored in the web
    double PeakWebTemperatureC = 0;  // degC, the hottest node of the stretch
};

// Where the surface iteration gave up on an increment.
struct NonConvergenceNotice
{
    int Zone = 0;
    double ZCm = 0;  // cm, start of the increment
};

// The run as the result file shows it: one row per printed row block, in the same
// order, so a zone boundary appears twice (the last row of a zone with its final z,
// then the first row of the next with z = 0). Every node is kept, not only the eleven
// columns the file prints. Summaries, exports and charts are computed from this.
struct RunRecord
{
    int LayerCount = 0;                    // N: nodes 0 ... 2N through the web, 0 ... N in the coating
    bool Halted = false;                   // the run stopped because the coating was dry
    double CriticalWeightRatio = 0;        // -, below it diffusion in the coating governs the drying
    double SolventBoilingPointC = 0;       // degC, where the solvent's vapour pressure reaches 1 atm
    double AppliedSolventThicknessCm = 0;  // cm, the solvent of the coating as applied
    double SolidThicknessCm = 0;           // cm, what stays of the coating when all solvent is gone
    double FilmThicknessCm = 0;            // cm, the base film
    RecordMaterial Material;
    RecordDesignInputs Design;
    std::vector<ZoneConditions> Zones;  // every zone marched, in order
    std::vector<RecordRow> Rows;
    std::vector<double> Temperatures;  // degC, Rows.size() x NodeCount(), row by row
    std::vector<double> WeightRatios;  // -, Rows.size() x CoatingNodeCount(), row by row
    std::vector<NonConvergenceNotice> NonConvergences;
    // Increments whose surface iteration ran out of passes short of the tolerance.
    std::vector<NonConvergenceNotice> PassLimitStops;
    // The product's target: the most solvent (mean weight ratio) it may keep at the exit; none: not given.
    std::optional<double> TargetResidual;
    // Set when a fault ended the march; the faulting zone's accepted increments are then the
    // last rows (the result file holds only the zones before it).
    std::optional<RecordFault> Fault;
    // A halted run: the rest of the oven marched for heat alone, zone by zone, for the design
    // figures only. Empty for a run that did not halt.
    std::vector<AfterHaltZone> AfterHalt;
    // The zone whose read refused its inputs (or whose heat step failed) after the halt: the
    // heat-only march stopped there, so the design figures stop short of the oven's end.
    std::optional<int> AfterHaltStoppedAtZone;
    // The solvent's vapour pressure constants; absent in a record no zone was read into.
    std::optional<VaporPressureConstants> VaporPressure;

    int NodeCount() const { return 2 * LayerCount + 1; }
    int CoatingNodeCount() const { return LayerCount + 1; }
    std::span<const double> TemperaturesAt(std::size_t row) const;
    std::span<const double> WeightRatiosAt(std::size_t row) const;
};

// The most rows a run's record holds: every history row once, and the boundary row of each
// of the at most 14 zones a second time.
inline constexpr int MostRecordRows = HistoryRows + 14;

// The conditions of `zone` as params hold them.
ZoneConditions ConditionsOf(const TRunParameters& params, int zone);

// Appends history rows firstRow ... lastRow of the zone just marched, with the zone's
// conditions from params, and takes over the halt flag.
void RecordZone(RunRecord& record, const TRunParameters& params, const TSimulationState& state, int zone, int firstRow,
                int lastRow);

}  // namespace velmora
