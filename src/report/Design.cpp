#include "report/Design.h"

#include <cstddef>

#include "report/Csv.h"
#include "report/Numbers.h"

namespace velmora {

namespace {

constexpr double CmPerM = 100.0;
constexpr double Cm2PerM2 = CmPerM * CmPerM;
constexpr double SecondsPerMinute = 60.0;

// Solvent per unit area as the model's balance counts it: the coating less its solid, cm.
double HeldThickness(const RunRecord& record, std::size_t row)
{
    return record.Rows[row].ThicknessCm - record.SolidThicknessCm;
}

// What a zone (or the oven) did to one unit area of web, in the engine's units.
struct PerArea
{
    double EvaporatedCm = 0;     // cm of solvent thickness
    double ConvectedCal = 0;     // cal/cm2, from the gas
    double LatentCal = 0;        // cal/cm2, taken off by the evaporation
    double SensibleCal = 0;      // cal/cm2, stored in the web
    double TimeS = 0;            // s
    double GasTemperatureC = 0;  // degC, the zone's atmosphere (coating side)
    double AfterHaltCm = 0;      // cm of the zone marched for heat alone after a halt
};

// kJ per kg of dry coating from a heat flow in kW: the flow over the dry coating passing
// each second (its solid per unit area as the model counts the coating's mass, times the
// web area per second).
std::optional<double> HeatPerDryMass(const RunRecord& record, double kw)
{
    const RecordDesignInputs& d = record.Design;
    const double dryGPerM2 = record.SolidThicknessCm * d.CoatingDensity * Cm2PerM2;
    const double dryKgPerS = dryGPerM2 / 1000.0 * d.LineSpeed / SecondsPerMinute * d.WebWidth;
    if (!(dryKgPerS > 0)) {
        return std::nullopt;
    }
    return kw / dryKgPerS;
}

// Per unit area and per area of web passing each second.
DesignFigures Figures(const RunRecord& record, const PerArea& a)
{
    const RecordDesignInputs& d = record.Design;
    const RecordMaterial& m = record.Material;
    const double areaPerSecond = d.LineSpeed / SecondsPerMinute * d.WebWidth;  // m2/s
    const double areaPerMinute = d.LineSpeed * d.WebWidth;                     // m2/min
    const auto kw = [&](double calPerCm2) { return calPerCm2 * JoulesPerCalorie * Cm2PerM2 * areaPerSecond / 1000.0; };

    DesignFigures f;
    f.EvaporatedGPerM2 = a.EvaporatedCm * d.CoatingDensity * Cm2PerM2;
    f.EvaporationGPerMin = f.EvaporatedGPerM2 * areaPerMinute;
    f.EvaporationKgPerH = f.EvaporationGPerMin * SecondsPerMinute / 1000.0;
    const double kelvin = a.GasTemperatureC + KelvinOffset;
    f.VapourM3PerMin = f.EvaporationGPerMin / m.MolarWeight * GasConstant * kelvin / StandardPressurePa;
    if (m.LowerFlammableLimit) {
        const double allowed =
            d.LflFraction / 100.0 * (FlammableLimitAt(*m.LowerFlammableLimit, a.GasTemperatureC) / 100.0);
        f.CorrectedLimitExhaustM3PerMin = f.VapourM3PerMin / allowed;
        const double allowedByFormula =
            d.LflFraction / 100.0 * (*m.LowerFlammableLimit / 100.0) * DilutionFactorAt(a.GasTemperatureC);
        f.DilutionExhaustM3PerMin = f.VapourM3PerMin / allowedByFormula;
        const bool dilution = *f.DilutionExhaustM3PerMin > *f.CorrectedLimitExhaustM3PerMin;
        f.ExhaustSetBy = dilution ? ExhaustRule::DilutionFormula : ExhaustRule::TemperatureCorrectedLimit;
        f.MinExhaustM3PerMin = dilution ? f.DilutionExhaustM3PerMin : f.CorrectedLimitExhaustM3PerMin;
        f.MinExhaustM3PerMinAt20C = *f.MinExhaustM3PerMin * (ExhaustReferenceC + KelvinOffset) / kelvin;
    }
    if (a.TimeS > 0) {
        f.HeatToWebWPerM2 = a.ConvectedCal / a.TimeS * JoulesPerCalorie * Cm2PerM2;
    }
    f.HeatToWebKw = kw(a.ConvectedCal);
    f.LatentKw = kw(a.LatentCal);
    f.SensibleKw = kw(a.SensibleCal);
    f.HeatToWebKjPerKgDry = HeatPerDryMass(record, f.HeatToWebKw);
    f.AfterHaltCm = a.AfterHaltCm;
    return f;
}

}  // namespace

double FlammableLimitAt(double limitAt25C, double temperatureC)
{
    return limitAt25C * (1.0 - FlammableLimitSlope * (temperatureC - FlammableLimitReferenceC));
}

double DilutionFactorAt(double temperatureC)
{
    return temperatureC > DilutionHotAboveC ? DilutionHotFactor : 1.0;
}

const char* ExhaustRuleName(ExhaustRule rule)
{
    return rule == ExhaustRule::DilutionFormula ? "dilution formula" : "temperature-corrected limit";
}

OvenDesign DesignOf(const RunRecord& record)
{
    OvenDesign design;
    // A record not made by a run (no material, no web) has no design figures.
    if (record.Rows.empty() || !(record.Material.MolarWeight > 0) || !(record.Design.CoatingDensity > 0)) {
        return design;
    }
    // The zones the run marched, from their rows; then, after a halt, the rest of the oven
    // marched for heat alone: the rest of the halting zone adds to that zone, a later zone
    // stands alone with no solvent taken off.
    std::vector<PerArea> zones;
    std::size_t first = 0;
    for (const ZoneConditions& zone : record.Zones) {
        std::size_t end = first;
        while (end < record.Rows.size() && record.Rows[end].Zone == zone.Zone) {
            ++end;
        }
        PerArea a;
        a.GasTemperatureC = zone.GasTemperature1C;
        if (end > first) {
            const std::size_t last = end - 1;
            a.EvaporatedCm = HeldThickness(record, first) - HeldThickness(record, last);
            a.TimeS = record.Rows[last].TimeS - record.Rows[first].TimeS;
            // The heat of every increment the zone took, as its heat step applied it; the
            // last row's increment was not taken.
            for (std::size_t r = first; r < last; ++r) {
                a.ConvectedCal = a.ConvectedCal + record.Rows[r].HeatInCal;
                a.LatentCal = a.LatentCal + record.Rows[r].LatentHeatCal;
                a.SensibleCal = a.SensibleCal + record.Rows[r].SensibleHeatCal;
            }
        }
        zones.push_back(a);
        design.Conditions.push_back(zone);
        first = end;
    }
    for (const AfterHaltZone& stretch : record.AfterHalt) {
        const bool rest = !record.Zones.empty() && stretch.Conditions.Zone == record.Zones.back().Zone;
        if (!rest) {
            PerArea a;
            a.GasTemperatureC = stretch.Conditions.GasTemperature1C;
            zones.push_back(a);
            design.Conditions.push_back(stretch.Conditions);
        }
        PerArea& a = zones.back();
        a.TimeS = a.TimeS + stretch.TimeS;
        a.ConvectedCal = a.ConvectedCal + stretch.HeatInCal;
        a.LatentCal = a.LatentCal + stretch.LatentHeatCal;
        a.SensibleCal = a.SensibleCal + stretch.SensibleHeatCal;
        a.AfterHaltCm = stretch.LengthCm;
    }

    DesignFigures total;
    double totalConvectedCal = 0;
    double totalTimeS = 0;
    for (const PerArea& a : zones) {
        const DesignFigures f = Figures(record, a);
        design.Zones.push_back(f);
        total.EvaporationGPerMin = total.EvaporationGPerMin + f.EvaporationGPerMin;
        total.EvaporationKgPerH = total.EvaporationKgPerH + f.EvaporationKgPerH;
        total.VapourM3PerMin = total.VapourM3PerMin + f.VapourM3PerMin;
        if (f.MinExhaustM3PerMin) {
            total.MinExhaustM3PerMin = total.MinExhaustM3PerMin.value_or(0.0) + *f.MinExhaustM3PerMin;
            total.MinExhaustM3PerMinAt20C = total.MinExhaustM3PerMinAt20C.value_or(0.0) + *f.MinExhaustM3PerMinAt20C;
            total.CorrectedLimitExhaustM3PerMin =
                total.CorrectedLimitExhaustM3PerMin.value_or(0.0) + *f.CorrectedLimitExhaustM3PerMin;
            total.DilutionExhaustM3PerMin = total.DilutionExhaustM3PerMin.value_or(0.0) + *f.DilutionExhaustM3PerMin;
        }
        total.HeatToWebKw = total.HeatToWebKw + f.HeatToWebKw;
        total.LatentKw = total.LatentKw + f.LatentKw;
        total.SensibleKw = total.SensibleKw + f.SensibleKw;
        total.AfterHaltCm = total.AfterHaltCm + f.AfterHaltCm;
        totalConvectedCal = totalConvectedCal + a.ConvectedCal;
        totalTimeS = totalTimeS + a.TimeS;
    }
    // The whole oven took what was applied less what the web still holds at the exit.
    total.EvaporatedGPerM2 = (record.AppliedSolventThicknessCm - HeldThickness(record, record.Rows.size() - 1))
                             * record.Design.CoatingDensity * Cm2PerM2;
    if (totalTimeS > 0) {
        total.HeatToWebWPerM2 = totalConvectedCal / totalTimeS * JoulesPerCalorie * Cm2PerM2;
    }
    total.HeatToWebKjPerKgDry = HeatPerDryMass(record, total.HeatToWebKw);
    design.Total = total;
    return design;
}

std::optional<std::string> MissingExhaustWarning(const RunRecord& record)
{
    const RecordMaterial& m = record.Material;
    if (record.Zones.empty() || m.LowerFlammableLimit) {
        return std::nullopt;
    }
    if (m.LibraryMarksNonFlammable) {
        return "The minimum exhaust for flammable-limit safety is not given: the solvent library marks " + m.Name
               + " as not flammable (no lower flammable limit).";
    }
    return "The minimum exhaust for flammable-limit safety is not given: the material (" + m.Key
           + ") has no lower flammable limit; enter it in solvent_lfl (vol %) to get the exhaust figures.";
}

std::optional<std::string> AfterHaltWarning(const RunRecord& record)
{
    if (!record.AfterHaltStoppedAtZone) {
        return std::nullopt;
    }
    const std::string zone = std::to_string(*record.AfterHaltStoppedAtZone);
    return "The design figures stop before zone " + zone
           + ": after the coating dried and the run halted, the rest of the oven is marched for heat alone, and that "
             "march did not reach zone "
           + zone + " (its inputs are refused, its heat step failed, or the run did not go on to it).";
}

std::string ZoneDesignCsv(const RunRecord& record)
{
    std::string csv =
        CsvLine({"zone", "length_cm", "gas_temperature_c", "evaporated_g_per_m2", "evaporation_g_per_min",
                 "evaporation_kg_per_h", "vapour_m3_per_min", "min_exhaust_m3_per_min", "min_exhaust_m3_per_min_at_20c",
                 "heat_to_web_w_per_m2", "heat_to_web_kw", "latent_kw", "sensible_kw", "heat_to_web_kj_per_kg_dry",
                 "corrected_limit_exhaust_m3_per_min", "dilution_exhaust_m3_per_min", "exhaust_rule", "after_halt_cm"});
    const OvenDesign design = DesignOf(record);
    const auto row = [](std::vector<std::string> head, const DesignFigures& f) {
        const auto optional = [](const std::optional<double>& v) { return v ? ShortestNumber(*v) : std::string(); };
        for (const std::string& cell :
             {ShortestNumber(f.EvaporatedGPerM2), ShortestNumber(f.EvaporationGPerMin),
              ShortestNumber(f.EvaporationKgPerH), ShortestNumber(f.VapourM3PerMin), optional(f.MinExhaustM3PerMin),
              optional(f.MinExhaustM3PerMinAt20C), ShortestNumber(f.HeatToWebWPerM2), ShortestNumber(f.HeatToWebKw),
              ShortestNumber(f.LatentKw), ShortestNumber(f.SensibleKw), optional(f.HeatToWebKjPerKgDry),
              optional(f.CorrectedLimitExhaustM3PerMin), optional(f.DilutionExhaustM3PerMin),
              f.ExhaustSetBy ? std::string(ExhaustRuleName(*f.ExhaustSetBy)) : std::string(),
              ShortestNumber(f.AfterHaltCm)}) {
            head.push_back(cell);
        }
        return CsvLine(head);
    };
    for (std::size_t i = 0; i < design.Zones.size(); ++i) {
        const ZoneConditions& z = design.Conditions[i];
        csv += row({std::to_string(z.Zone), ShortestNumber(z.LengthCm), ShortestNumber(z.GasTemperature1C)},
                   design.Zones[i]);
    }
    if (design.Total) {
        csv += row({"total", "", ""}, *design.Total);
    }
    return csv;
}

}  // namespace velmora
