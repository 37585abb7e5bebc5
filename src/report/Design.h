#pragma once

// The dryer-design figures of a zone: evaporation, exhaust for flammable-limit safety and
// the heat to the web.

#include <optional>
#include <string>
#include <vector>

#include "engine/RunRecord.h"

namespace velmora {

// Constants of the design figures.
inline constexpr double GasConstant = 8.314462618;        // J/(mol.K)
inline constexpr double StandardPressurePa = 101325.0;    // 1 atm
inline constexpr double KelvinOffset = 273.15;            // K at 0 degC
inline constexpr double JoulesPerCalorie = 4.1868;        // the calorie of kcal/(m2.h.degC): 1 kcal/h = 1.163 W
inline constexpr double FlammableLimitReferenceC = 25.0;  // degC, where handbook limits are given
inline constexpr double FlammableLimitSlope = 0.000721;   // 1/degC: LFL(T) = LFL(25) (1 - 0.000721 (T - 25))
inline constexpr double ExhaustReferenceC = 20.0;         // degC, the exhaust volume is also given at
// The dilution-ventilation rule of the industrial-ventilation manuals for an oven: the air that
// keeps the vapour below the allowed share of the room-temperature limit, divided by a factor B
// for the limit's fall at high temperature, B = 0.7 above 121 degC (250 F), 1 below.
inline constexpr double DilutionHotAboveC = 121.0;  // degC
inline constexpr double DilutionHotFactor = 0.7;    // B above DilutionHotAboveC

// Which rule sets a zone's minimum exhaust: the larger of the two.
enum class ExhaustRule {
    TemperatureCorrectedLimit,  // the vapour over the allowed share of LFL(T) by the linear rule
    DilutionFormula,            // the vapour over the allowed share of LFL(25 degC) times B
};

// What one zone (or the whole oven) asks of the dryer, from the run record. Every flow is
// for the whole web: the figure per unit area times the line speed and the web width.
struct DesignFigures
{
    double EvaporatedGPerM2 = 0;                    // g/m2 of solvent evaporated
    double EvaporationGPerMin = 0;                  // g/min for the web
    double EvaporationKgPerH = 0;                   // kg/h for the web
    double VapourM3PerMin = 0;                      // m3/min of solvent vapour at the gas temperature, 1 atm
    std::optional<double> MinExhaustM3PerMin;       // m3/min of air at the gas temperature; none: no limit
    std::optional<double> MinExhaustM3PerMinAt20C;  // the same air at 20 degC
    // m3/min at the gas temperature by each rule; MinExhaustM3PerMin is the larger
    std::optional<double> CorrectedLimitExhaustM3PerMin;
    std::optional<double> DilutionExhaustM3PerMin;
    std::optional<ExhaustRule> ExhaustSetBy;        // a zone's; none for the oven's total or without a limit
    double HeatToWebWPerM2 = 0;                     // W/m2 convected to the web, averaged over the time
    double HeatToWebKw = 0;                         // kW for the web
    double LatentKw = 0;                            // kW carried off by the evaporating solvent
    double SensibleKw = 0;                          // kW raising the web's heat content
    // kJ convected to the web per kg of dry coating passing: the heat flow over the flow of
    // the coating's solid (dry coating per m2 times line speed times width). None when the
    // coating holds no solid.
    std::optional<double> HeatToWebKjPerKgDry;
    // cm of the zone after the coating dried and the run halted, marched for heat alone (the
    // dried web, no evaporation): the rest of the halting zone, a later zone's whole length.
    // The oven's total is the sum. 0 for a zone the run marched to its end.
    double AfterHaltCm = 0;
};

// The lower flammable limit at a temperature by the linear rule, vol %.
double FlammableLimitAt(double limitAt25C, double temperatureC);

// The dilution formula's factor B at a gas temperature.
double DilutionFactorAt(double temperatureC);

// "temperature-corrected limit" or "dilution formula".
const char* ExhaustRuleName(ExhaustRule rule);

// The figures of every zone of the oven, in order, and of the whole oven (the flows add up;
// the heat per unit area is the oven's own average): the zones marched, and after a halt the
// zones the dried web was marched through for heat alone. Empty when the record holds no row.
struct OvenDesign
{
    std::vector<ZoneConditions> Conditions;  // of each zone in Zones
    std::vector<DesignFigures> Zones;
    std::optional<DesignFigures> Total;
};
OvenDesign DesignOf(const RunRecord& record);

// Why the exhaust figures are missing, as a sentence; nothing when the solvent has a limit.
std::optional<std::string> MissingExhaustWarning(const RunRecord& record);

// Why the design figures stop short of the oven's end after a halt, as a sentence; nothing
// when they cover every zone.
std::optional<std::string> AfterHaltWarning(const RunRecord& record);

// The zones as CSV (RFC 4180, CR LF, a header): zone, length, gas temperature, then the
// design figures; empty cells where a figure is not defined, and a last row "total". After a
// halt every zone of the oven, after_halt_cm saying how much of each was marched for heat alone.
std::string ZoneDesignCsv(const RunRecord& record);

}  // namespace velmora
