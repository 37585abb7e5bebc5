#include "report/Summary.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/Correlations.h"
#include "report/Format.h"
#include "report/Json.h"

namespace velmora {

namespace {

void WriteDesign(JsonWriter& json, const std::optional<DesignFigures>& d)
{
    if (!d) {
        json.Null();
        return;
    }
    json.BeginObject();
    const std::pair<const char*, std::optional<double>> members[] = {
        {"evaporated_g_per_m2", d->EvaporatedGPerM2},
        {"evaporation_kg_per_h", d->EvaporationKgPerH},
        {"vapour_m3_per_min", d->VapourM3PerMin},
        {"min_exhaust_m3_per_min", d->MinExhaustM3PerMin},
        {"min_exhaust_m3_per_min_at_20c", d->MinExhaustM3PerMinAt20C},
        {"heat_to_web_w_per_m2", d->HeatToWebWPerM2},
        {"heat_to_web_kw", d->HeatToWebKw},
        {"latent_kw", d->LatentKw},
        {"sensible_kw", d->SensibleKw},
        {"heat_to_web_kj_per_kg_dry", d->HeatToWebKjPerKgDry},
        {"corrected_limit_exhaust_m3_per_min", d->CorrectedLimitExhaustM3PerMin},
        {"dilution_exhaust_m3_per_min", d->DilutionExhaustM3PerMin},
    };
    for (const auto& [key, value] : members) {
        json.Key(key);
        json.Number(value);
    }
    json.Key("exhaust_rule");
    if (d->ExhaustSetBy) {
        json.String(ExhaustRuleName(*d->ExhaustSetBy));
    } else {
        json.Null();
    }
    json.Key("after_halt_cm");
    json.Number(d->AfterHaltCm);
    json.EndObject();
}

// One zone's object: its conditions, what it did to the web and its design figures.
void WriteZone(JsonWriter& json, const ZoneSummary& zone)
{
    json.BeginObject();
    json.Key("zone");
    json.Integer(zone.Zone);
    json.Key("length_cm");
    json.Number(zone.LengthCm);
    json.Key("gas_temperature_c");
    json.InlineNumbers(zone.GasTemperatureC);
    json.Key("gas_molar_ratio");
    json.Number(zone.GasMolarRatio);
    json.Key("heat_transfer_coeff");
    json.InlineNumbers(zone.HeatTransferCoeff);
    json.Key("entry_mean_weight_ratio");
    json.Number(zone.EntryMeanWeightRatio);
    json.Key("exit_mean_weight_ratio");
    json.Number(zone.ExitMeanWeightRatio);
    json.Key("solvent_removed_percent");
    json.Number(zone.SolventRemovedPercent);
    json.Key("peak_web_temperature_c");
    json.Number(zone.PeakWebTemperatureC);
    json.Key("time_s");
    json.Number(zone.TimeS);
    json.Key("design");
    WriteDesign(json, zone.Design);
    json.EndObject();
}

// Degrees and distances in sentences: one decimal is what the result file shows.
std::string OneDecimal(double value)
{
    return FormatFixed(value, 15, 1);
}

// The hottest node of one row: the web's entry temperature for the overshoot check.
double HottestNode(std::span<const double> temperatures)
{
    return *std::max_element(temperatures.begin(), temperatures.end());
}

// A gas richer in solvent than saturation at its temperature gives solvent to the coating
// instead of taking it; the model follows it, but no oven holds such a gas. Told from the
// zones' conditions alone, so also for a run that faulted before its first row.
std::vector<std::string> SupersaturationWarnings(const RunRecord& record)
{
    std::vector<std::string> warnings;
    if (record.VaporPressure) {
        const VaporPressureConstants& vp = *record.VaporPressure;
        for (const ZoneConditions& zone : record.Zones) {
            const double saturation = VaporPressure(vp.A, vp.B, vp.C, zone.GasTemperature1C);
            if (zone.GasSolventMolarRatio > saturation) {
                warnings.push_back("The gas of zone " + std::to_string(zone.Zone) + " is supersaturated: its molar ratio "
                                   + FormatGeneral(zone.GasSolventMolarRatio, 4, 0)
                                   + " is above the saturation ratio " + FormatGeneral(saturation, 4, 0) + " at "
                                   + OneDecimal(zone.GasTemperature1C) + " °C.");
            }
        }
    }
    return warnings;
}

// The vapour pressure is a fit over a range of temperatures; outside it the run leans on
// an extrapolation. Told once for the coldest and once for the hottest excursion, of the
// coating (where the vapour pressure is evaluated) or of a zone's gas, with where it happened.
std::vector<std::string> ExtrapolationWarnings(const RunRecord& record, const RowScan& scan)
{
    std::vector<std::string> warnings;
    const RecordMaterial& m = record.Material;
    if (!m.VaporPressureValidFromC || !m.VaporPressureValidToC) {
        return warnings;
    }
    struct Excursion
    {
        double TemperatureC = 0;
        std::string Where;
    };
    // The coating's nodes first (the row scan found their extremes), then the gases.
    const auto inCoating = [&record](const std::optional<RowScan::NodeAt>& node) -> std::optional<Excursion> {
        if (!node) {
            return std::nullopt;
        }
        const RecordRow& row = record.Rows[node->Row];
        return Excursion{node->TemperatureC, "the coating at " + OneDecimal(row.DistanceCm) + " cm (zone "
                                                 + std::to_string(row.Zone) + ")"};
    };
    std::optional<Excursion> coldest = inCoating(scan.ColdestCoating);
    std::optional<Excursion> hottest = inCoating(scan.HottestCoating);
    const auto consider = [&](double t, const auto& where) {
        if (t < *m.VaporPressureValidFromC && (!coldest || t < coldest->TemperatureC)) {
            coldest = Excursion{t, where()};
        }
        if (t > *m.VaporPressureValidToC && (!hottest || t > hottest->TemperatureC)) {
            hottest = Excursion{t, where()};
        }
    };
    for (const ZoneConditions& zone : record.Zones) {
        consider(zone.GasTemperature1C, [&] { return "the gas of zone " + std::to_string(zone.Zone); });
    }
    const std::string range =
        "from " + OneDecimal(*m.VaporPressureValidFromC) + " to " + OneDecimal(*m.VaporPressureValidToC) + " °C";
    const std::string name = m.Name.empty() ? m.Key : m.Name;
    for (const auto& [excursion, side] : {std::pair{coldest, "below"}, std::pair{hottest, "above"}}) {
        if (excursion) {
            warnings.push_back("The vapour-pressure constants of " + name + " hold " + range + "; " + excursion->Where
                               + " reached " + OneDecimal(excursion->TemperatureC) + " °C, " + side
                               + " that range, where the vapour pressure is extrapolated.");
        }
    }
    return warnings;
}

std::vector<std::string> Warnings(const RunRecord& record, const RunSummary& summary)
{
    std::vector<std::string> warnings;
    if (!record.NonConvergences.empty()) {
        const NonConvergenceNotice& firstNotice = record.NonConvergences.front();
        const std::size_t k = record.NonConvergences.size();
        warnings.push_back("The surface iteration did not converge in " + std::to_string(k)
                           + (k == 1 ? " increment" : " increments") + ", the first in zone "
                           + std::to_string(firstNotice.Zone) + " at z = " + OneDecimal(firstNotice.ZCm) + " cm.");
    }
    if (!record.PassLimitStops.empty()) {
        const NonConvergenceNotice& firstStop = record.PassLimitStops.front();
        const std::size_t k = record.PassLimitStops.size();
        warnings.push_back("The surface iteration stopped at its pass limit short of its tolerance in "
                           + std::to_string(k) + (k == 1 ? " increment" : " increments") + ", the first in zone "
                           + std::to_string(firstStop.Zone) + " at z = " + OneDecimal(firstStop.ZCm) + " cm.");
    }
    if (summary.Peak && !record.Zones.empty()) {
        // The web can only be hotter than the gases when it entered hotter than them.
        double hottestSource = HottestNode(record.TemperaturesAt(0));
        for (const ZoneConditions& zone : record.Zones) {
            hottestSource = std::max({hottestSource, zone.GasTemperature1C, zone.GasTemperature2C});
        }
        const double over = summary.Peak->WebTemperatureC - hottestSource;
        if (over > OvershootTolerance) {
            warnings.push_back("The web reached " + OneDecimal(summary.Peak->WebTemperatureC) + " °C at "
                               + OneDecimal(summary.Peak->WebAtCm) + " cm, " + OneDecimal(over)
                               + " °C above the hottest gas (" + OneDecimal(hottestSource)
                               + " °C): the increment of z is probably too coarse.");
        }
    }
    // A bubble forms where a node's own solvent boils, at its bubble point for its weight ratio
    // (the blister test below); the pure solvent's boiling point is only the bubble point of
    // pure solvent, so passing it alone is a caution.
    if (summary.BoilingMarginC && *summary.BoilingMarginC < 0.0
        && !(summary.BubblePointMarginC && *summary.BubblePointMarginC < 0.0)) {
        warnings.push_back(
            "While still wet, the coating reached " + OneDecimal(*summary.BoilingMarginC * -1.0)
            + " °C above the pure solvent's boiling point (" + OneDecimal(*summary.SolventBoilingPointC) + " °C)"
            + (summary.BubblePointMarginC
                   ? ", but stayed " + OneDecimal(*summary.BubblePointMarginC)
                         + " °C below its bubble point at the local composition: the solvent should not boil in it."
                   : "."));
    }
    if (summary.Blister) {
        const BlisterPoint& b = *summary.Blister;
        warnings.push_back("The solvent would boil inside the coating: in zone " + std::to_string(b.Zone) + " at "
                           + OneDecimal(b.DistanceCm) + " cm, node " + std::to_string(b.Node) + " ("
                           + OneDecimal(b.TemperatureC) + " °C, weight ratio " + FormatGeneral(b.WeightRatio, 4, 0)
                           + ") holds it at " + FormatGeneral(b.PartialPressureAtm, 3, 0)
                           + " atm: bubbles may blister the coating.");
    }
    // Wet against the product's target when one is given, else against dry.
    if (summary.Status == SummaryStatus::Finished && summary.Exit && summary.TargetResidual) {
        if (summary.Exit->MeanWeightRatio > *summary.TargetResidual) {
            warnings.push_back("The coating leaves the oven wet: its mean weight ratio at the exit is "
                               + FormatGeneral(summary.Exit->MeanWeightRatio, 4, 0) + ", above the product's target "
                               + FormatGeneral(*summary.TargetResidual, 4, 0) + ".");
        }
    } else if (summary.Status == SummaryStatus::Finished && summary.Exit && !summary.DryPointCm) {
        warnings.push_back("The coating leaves the oven wet: its mean weight ratio at the exit is "
                           + FormatGeneral(summary.Exit->MeanWeightRatio, 4, 0) + ", not below "
                           + FormatGeneral(DryWeightRatio, 4, 0) + ".");
    }
    return warnings;
}

}  // namespace

std::string VerdictLine(const RunSummary& s)
{
    if (!s.Exit) {
        return "";
    }
    const bool dry = s.Exit->MeanWeightRatio < DryWeightRatio;
    std::string line = std::string(dry ? "Dry" : "Wet") + " at the exit: mean weight ratio "
                       + FormatGeneral(s.Exit->MeanWeightRatio, 4, 0) + (dry ? ", below " : ", not below ")
                       + FormatGeneral(DryWeightRatio, 4, 0);
    if (s.DryPointCm) {
        line += ", dry from " + OneDecimal(*s.DryPointCm) + " cm";
    }
    if (s.TargetResidual) {
        line += std::string(s.Exit->MeanWeightRatio <= *s.TargetResidual ? "; meets" : "; does not meet")
                + " the product's target of " + FormatGeneral(*s.TargetResidual, 4, 0);
    }
    if (s.Peak) {
        line += "; hottest web " + OneDecimal(s.Peak->WebTemperatureC) + " °C at " + OneDecimal(s.Peak->WebAtCm)
                + " cm";
    }
    const auto belowOrAbove = [](double margin) {
        return OneDecimal(std::abs(margin)) + (margin >= 0 ? " °C below" : " °C above");
    };
    if (s.BoilingMarginC && s.SolventBoilingPointC) {
        line += "; the wet coating stayed " + belowOrAbove(*s.BoilingMarginC) + " the pure solvent's boiling point ("
                + OneDecimal(*s.SolventBoilingPointC) + " °C)";
        if (s.BubblePointMarginC) {
            line += " and " + belowOrAbove(*s.BubblePointMarginC) + " its bubble point at the local composition";
        }
    }
    return line + ".";
}

const char* StatusName(SummaryStatus status)
{
    switch (status) {
    case SummaryStatus::Finished:
        return "finished";
    case SummaryStatus::Halted:
        return "halted";
    case SummaryStatus::Refused:
        return "refused";
    case SummaryStatus::Fault:
        return "fault";
    }
    return "fault";
}

RunSummary Summarize(const RunRecord& record, SummaryStatus status, const std::string& message,
                     const RowScan* scanned)
{
    RowScan scan = scanned != nullptr ? *scanned : RowScan{};
    ScanRows(scan, record);
    RunSummary summary = RunFiguresOf(record, status, message, scan);
    if (record.Rows.empty()) {
        summary.Warnings = SupersaturationWarnings(record);
        return summary;
    }
    summary.Warnings = Warnings(record, summary);
    for (std::string& warning : SupersaturationWarnings(record)) {
        summary.Warnings.push_back(std::move(warning));
    }
    for (std::string& warning : ExtrapolationWarnings(record, scan)) {
        summary.Warnings.push_back(std::move(warning));
    }
    // Choosing a solvent keeps the coating's diffusion constants: said once, as the figures of
    // such a run describe the built-in coating drying with another solvent.
    if (record.Material.DiffusionConstantsOfBuiltinCoating) {
        summary.Warnings.push_back("The diffusion constants (diffusion_c1, diffusion_c2, critical_weight_ratio, "
                                   "exponent_slope, exponent_intercept) are still the built-in coating's while the "
                                   "solvent is "
                                   + record.Material.Name
                                   + ": they describe that coating, not yours; velmora fit estimates yours from "
                                     "measurements.");
    }
    if (auto missing = MissingExhaustWarning(record)) {
        summary.Warnings.push_back(std::move(*missing));
    }
    if (auto shortOven = AfterHaltWarning(record)) {
        summary.Warnings.push_back(std::move(*shortOven));
    }
    return summary;
}

std::string SummaryJson(const RunSummary& summary)
{
    JsonWriter json;
    json.BeginObject();
    WriteSummaryMembers(json, summary);
    json.EndObject();
    return json.Text();
}

void WriteSummaryMembers(JsonWriter& json, const RunSummary& s)
{
    if (s.MaxSpeedMPerMin) {
        json.Key("max_speed_m_per_min");
        json.Number(*s.MaxSpeedMPerMin);
    }
    json.Key("status");
    json.String(StatusName(s.Status));
    json.Key("message");
    if (s.Message.empty()) {
        json.Null();
    } else {
        json.String(s.Message);
    }
    json.Key("fault");
    if (s.Fault) {
        json.BeginObject();
        json.Key("zone");
        json.Integer(s.Fault->Zone);
        json.Key("z_cm");
        json.Number(s.Fault->ZCm);
        json.Key("distance_cm");
        json.Number(s.Fault->DistanceCm);
        json.Key("message");
        json.String(s.Message);
        json.EndObject();
    } else {
        json.Null();
    }
    json.Key("zones_run");
    json.Integer(s.ZonesRun);
    // The oven walked and the time in it belong to a web that reached the exit.
    json.Key("oven_length_cm");
    json.Number(s.Exit ? std::optional(s.OvenLengthCm) : std::nullopt);
    json.Key("residence_time_s");
    json.Number(s.Exit ? std::optional(s.ResidenceTimeS) : std::nullopt);

    json.Key("exit");
    if (s.Exit) {
        json.BeginObject();
        json.Key("mean_weight_ratio");
        json.Number(s.Exit->MeanWeightRatio);
        json.Key("surface_weight_ratio");
        json.Number(s.Exit->SurfaceWeightRatio);
        json.Key("coating_thickness_cm");
        json.Number(s.Exit->CoatingThicknessCm);
        json.Key("mean_temperature_c");
        json.Number(s.Exit->MeanTemperatureC);
        json.EndObject();
    } else {
        json.Null();
    }
    json.Key("solvent_removed_percent");
    json.Number(s.SolventRemovedPercent);
    json.Key("dry_point_cm");
    json.Number(s.DryPointCm);
    json.Key("critical_point_cm");
    json.Number(s.CriticalPointCm);

    json.Key("peak");
    if (s.Peak) {
        json.BeginObject();
        json.Key("web_temperature_c");
        json.Number(s.Peak->WebTemperatureC);
        json.Key("at_cm");
        json.Number(s.Peak->WebAtCm);
        json.Key("coating_surface_temperature_c");
        json.Number(s.Peak->CoatingSurfaceTemperatureC);
        json.Key("coating_surface_at_cm");
        json.Number(s.Peak->CoatingSurfaceAtCm);
        json.EndObject();
    } else {
        json.Null();
    }
    json.Key("solvent_boiling_point_c");
    json.Number(s.SolventBoilingPointC);
    json.Key("solvent");
    if (s.Solvent) {
        json.BeginObject();
        json.Key("key");
        json.String(s.Solvent->Key);
        json.Key("name");
        json.String(s.Solvent->Name);
        json.Key("molar_weight_g_per_mol");
        json.Number(s.Solvent->MolarWeightGPerMol);
        json.Key("lower_flammable_limit_vol_percent");
        json.Number(s.Solvent->LowerFlammableLimitVolPercent);
        json.EndObject();
    } else {
        json.Null();
    }
    json.Key("boiling_margin_c");
    json.Number(s.BoilingMarginC);
    json.Key("bubble_point_margin_c");
    json.Number(s.BubblePointMarginC);
    json.Key("skin_onset_cm");
    json.Number(s.SkinOnsetCm);
    json.Key("blister");
    if (s.Blister) {
        json.BeginObject();
        json.Key("zone");
        json.Integer(s.Blister->Zone);
        json.Key("distance_cm");
        json.Number(s.Blister->DistanceCm);
        json.Key("node");
        json.Integer(s.Blister->Node);
        json.Key("partial_pressure_atm");
        json.Number(s.Blister->PartialPressureAtm);
        json.Key("temperature_c");
        json.Number(s.Blister->TemperatureC);
        json.Key("weight_ratio");
        json.Number(s.Blister->WeightRatio);
        json.EndObject();
    } else {
        json.Null();
    }

    const auto writeZones = [&json](const std::vector<ZoneSummary>& zones) {
        json.BeginArray();
        for (const ZoneSummary& zone : zones) {
            WriteZone(json, zone);
        }
        json.EndArray();
    };
    json.Key("zones");
    writeZones(s.Zones);
    json.Key("zones_after_halt");
    writeZones(s.ZonesAfterHalt);

    json.Key("design_total");
    WriteDesign(json, s.DesignTotal);

    json.Key("target_residual");
    json.Number(s.TargetResidual);

    json.Key("warnings");
    json.BeginArray();
    for (const std::string& warning : s.Warnings) {
        json.String(warning);
    }
    json.EndArray();
}

}  // namespace velmora
