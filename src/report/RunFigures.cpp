#include "report/RunFigures.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/Correlations.h"

namespace velmora {

namespace {

// The first row, from the oven entry on, for which holds(row) is true.
template <class Test>
std::optional<double> FirstDistance(const RunRecord& record, Test holds)
{
    for (std::size_t r = 0; r < record.Rows.size(); ++r) {
        if (holds(r)) {
            return record.Rows[r].DistanceCm;
        }
    }
    return std::nullopt;
}

double HottestNode(std::span<const double> temperatures)
{
    return *std::max_element(temperatures.begin(), temperatures.end());
}

// Solvent per unit area as a thickness: the coating less its solid.
double SolventThickness(const RunRecord& record, std::size_t row)
{
    return record.Rows[row].ThicknessCm - record.SolidThicknessCm;
}

double RemovedPercent(const RunRecord& record, std::size_t fromRow, std::size_t toRow)
{
    return (SolventThickness(record, fromRow) - SolventThickness(record, toRow)) / record.AppliedSolventThicknessCm
           * 100.0;
}

PeakTemperatures FindPeaks(const RunRecord& record)
{
    PeakTemperatures peak;
    for (std::size_t r = 0; r < record.Rows.size(); ++r) {
        const auto t = record.TemperaturesAt(r);
        const double hottest = HottestNode(t);
        if (r == 0 || hottest > peak.WebTemperatureC) {
            peak.WebTemperatureC = hottest;
            peak.WebAtCm = record.Rows[r].DistanceCm;
        }
        if (r == 0 || t[0] > peak.CoatingSurfaceTemperatureC) {
            peak.CoatingSurfaceTemperatureC = t[0];
            peak.CoatingSurfaceAtCm = record.Rows[r].DistanceCm;
        }
    }
    return peak;
}

// The hottest coating node (surface to interface) while the coating is still wet.
std::optional<double> HottestWetCoating(const RunRecord& record)
{
    std::optional<double> hottest;
    for (std::size_t r = 0; r < record.Rows.size(); ++r) {
        if (!(record.Rows[r].MeanWeightRatio > WetWeightRatio)) {
            continue;
        }
        const double t = HottestNode(record.TemperaturesAt(r).first(static_cast<std::size_t>(record.LayerCount) + 1));
        hottest = hottest ? std::max(*hottest, t) : t;
    }
    return hottest;
}

// The least margin of a wet coating node to its own bubble point, over every row while the
// coating is wet.
std::optional<double> LeastBubblePointMargin(const RunRecord& record)
{
    if (!record.VaporPressure) {
        return std::nullopt;
    }
    std::optional<double> least;
    const std::size_t coatingNodes = static_cast<std::size_t>(record.CoatingNodeCount());
    for (std::size_t r = 0; r < record.Rows.size(); ++r) {
        if (!(record.Rows[r].MeanWeightRatio > WetWeightRatio)) {
            continue;
        }
        const auto t = record.TemperaturesAt(r);
        const auto w = record.WeightRatiosAt(r);
        for (std::size_t n = 0; n < coatingNodes; ++n) {
            if (const std::optional<double> bubble = BubblePointC(*record.VaporPressure, w[n])) {
                const double margin = *bubble - t[n];
                least = least ? std::min(*least, margin) : margin;
            }
        }
    }
    return least;
}

// Where a coating node first met the boiling test, Ps(T) w exp(1 - w) >= 1 atm: the
// worst node of the first row that has one.
std::optional<BlisterPoint> FindBlister(const RunRecord& record)
{
    if (!record.VaporPressure) {
        return std::nullopt;
    }
    const VaporPressureConstants& vp = *record.VaporPressure;
    const std::size_t coatingNodes = static_cast<std::size_t>(record.CoatingNodeCount());
    // w exp(1 - w) is at most 1 (at w = 1), so a node whose Ps(T) is below 0.99 atm
    // cannot meet the test, whatever its rounding. Where Ps rises with T (B > 0, T + C >
    // 0), that is every node colder than the temperature at which log10 Ps = log10 0.99;
    // such nodes are passed over without the exponential.
    const double log10Limit = std::log10(0.99);
    const bool rising = vp.B > 0.0 && vp.A - log10Limit > 0.0;
    const double coldLimit = rising ? vp.B / (vp.A - log10Limit) - vp.C : 0.0;
    for (std::size_t r = 0; r < record.Rows.size(); ++r) {
        const auto t = record.TemperaturesAt(r);
        const auto w = record.WeightRatiosAt(r);
        std::optional<BlisterPoint> worst;
        for (std::size_t n = 0; n < coatingNodes; ++n) {
            if (rising && t[n] + vp.C > 0.0 && t[n] < coldLimit) {
                continue;
            }
            const double pressure = VaporPressure(vp.A, vp.B, vp.C, t[n]) * w[n] * std::exp(1.0 - w[n]);
            if (pressure >= 1.0 && (!worst || pressure > worst->PartialPressureAtm)) {
                worst = BlisterPoint{
                    record.Rows[r].Zone, record.Rows[r].DistanceCm, static_cast<int>(n), pressure, t[n], w[n]};
            }
        }
        if (worst) {
            return worst;
        }
    }
    return std::nullopt;
}

// A zone's summary with the conditions its read left, its figures still to come.
ZoneSummary ConditionsOf(const ZoneConditions& conditions)
{
    ZoneSummary zone;
    zone.Zone = conditions.Zone;
    zone.LengthCm = conditions.LengthCm;
    zone.GasTemperatureC = {conditions.GasTemperature1C, conditions.GasTemperature2C};
    zone.GasMolarRatio = conditions.GasSolventMolarRatio;
    zone.HeatTransferCoeff = {conditions.HeatTransCoeff1, conditions.HeatTransCoeff2};
    return zone;
}

std::vector<ZoneSummary> SummarizeZones(const RunRecord& record)
{
    std::vector<ZoneSummary> zones;
    std::size_t first = 0;
    for (const ZoneConditions& conditions : record.Zones) {
        ZoneSummary zone = ConditionsOf(conditions);
        // The zone's rows follow one another; its first is the last of the zone before, repeated.
        std::size_t end = first;
        while (end < record.Rows.size() && record.Rows[end].Zone == conditions.Zone) {
            ++end;
        }
        if (end > first) {
            const std::size_t last = end - 1;
            zone.EntryMeanWeightRatio = record.Rows[first].MeanWeightRatio;
            zone.ExitMeanWeightRatio = record.Rows[last].MeanWeightRatio;
            zone.SolventRemovedPercent = RemovedPercent(record, first, last);
            zone.TimeS = record.Rows[last].TimeS - record.Rows[first].TimeS;
            zone.PeakWebTemperatureC = HottestNode(record.TemperaturesAt(first));
            for (std::size_t r = first + 1; r < end; ++r) {
                zone.PeakWebTemperatureC = std::max(zone.PeakWebTemperatureC, HottestNode(record.TemperaturesAt(r)));
            }
        }
        zones.push_back(zone);
        first = end;
    }
    return zones;
}

// After a halt the dried web goes on through the later zones, marched for heat alone for the
// design figures: no solvent leaves it there, so it keeps the weight ratio it halted at.
std::vector<ZoneSummary> SummarizeZonesAfterHalt(const RunRecord& record)
{
    std::vector<ZoneSummary> zones;
    for (const AfterHaltZone& stretch : record.AfterHalt) {
        const ZoneConditions& conditions = stretch.Conditions;
        if (record.Zones.empty() || record.Rows.empty() || conditions.Zone == record.Zones.back().Zone) {
            continue;
        }
        ZoneSummary zone = ConditionsOf(conditions);
        zone.EntryMeanWeightRatio = record.Rows.back().MeanWeightRatio;
        zone.ExitMeanWeightRatio = zone.EntryMeanWeightRatio;
        zone.PeakWebTemperatureC = stretch.PeakWebTemperatureC;
        zone.TimeS = stretch.TimeS;
        zones.push_back(zone);
    }
    return zones;
}

}  // namespace

std::optional<double> BubblePointC(const VaporPressureConstants& vp, double weightRatio)
{
    if (!(weightRatio > 0)) {
        return std::nullopt;
    }
    // log10 Ps(T) = A - B / (T + C) = -log10(w exp(1 - w)).
    const double denominator = vp.A + std::log10(weightRatio * std::exp(1.0 - weightRatio));
    if (!(denominator > 0)) {
        return std::nullopt;
    }
    return vp.B / denominator - vp.C;
}

RunSummary RunFiguresOf(const RunRecord& record, SummaryStatus status, const std::string& message)
{
    RunSummary summary;
    summary.Status = status;
    if (status == SummaryStatus::Refused || status == SummaryStatus::Fault) {
        summary.Message = message;
    }
    summary.ZonesRun = static_cast<int>(record.Zones.size());
    summary.TargetResidual = record.TargetResidual;
    summary.Zones = SummarizeZones(record);
    if (!record.Zones.empty()) {
        summary.SolventBoilingPointC = record.SolventBoilingPointC;
        summary.Solvent = SolventSummary{record.Material.Key, record.Material.Name, record.Material.MolarWeight,
                                         record.Material.LowerFlammableLimit};
    }
    if (summary.Status == SummaryStatus::Fault) {
        summary.Fault = record.Fault;
    }
    if (record.Rows.empty()) {
        return summary;
    }

    const std::size_t last = record.Rows.size() - 1;
    // A refused run stopped at the read of a zone it never entered: its last row is the end
    // of an earlier zone, not an exit, so the figures of the exit and of the whole oven stay
    // absent. What it did reach (the zones marched, the points passed, the peaks so far) is
    // still told. A faulted run's last row is the state it reached when the fault ended it.
    if (status != SummaryStatus::Refused) {
        const RecordRow& exitRow = record.Rows[last];
        summary.OvenLengthCm = exitRow.DistanceCm;
        summary.ResidenceTimeS = exitRow.TimeS - record.Rows[0].TimeS;
        summary.Exit = ExitState{exitRow.MeanWeightRatio, record.WeightRatiosAt(last)[0], exitRow.ThicknessCm,
                                 exitRow.MeanTemperatureC};
        summary.SolventRemovedPercent = RemovedPercent(record, 0, last);
    }

    const auto mean = [&record](std::size_t r) { return record.Rows[r].MeanWeightRatio; };
    const auto surface = [&record](std::size_t r) { return record.WeightRatiosAt(r)[0]; };
    const double critical = record.CriticalWeightRatio;
    summary.DryPointCm = FirstDistance(record, [&](std::size_t r) { return mean(r) < DryWeightRatio; });
    summary.CriticalPointCm = FirstDistance(record, [&](std::size_t r) { return mean(r) < critical; });
    summary.SkinOnsetCm =
        FirstDistance(record, [&](std::size_t r) { return surface(r) < critical && mean(r) >= critical; });

    // The design figures cover the zones marched and, after a halt, the zones the dried web
    // passes after it, in that order.
    summary.ZonesAfterHalt = SummarizeZonesAfterHalt(record);
    const OvenDesign design = DesignOf(record);
    for (std::size_t i = 0; i < design.Zones.size(); ++i) {
        const std::size_t marched = summary.Zones.size();
        if (i < marched) {
            summary.Zones[i].Design = design.Zones[i];
        } else if (i - marched < summary.ZonesAfterHalt.size()) {
            summary.ZonesAfterHalt[i - marched].Design = design.Zones[i];
        }
    }
    summary.DesignTotal = design.Total;

    summary.Peak = FindPeaks(record);
    if (const std::optional<double> hottest = HottestWetCoating(record)) {
        summary.BoilingMarginC = record.SolventBoilingPointC - *hottest;
    }
    summary.BubblePointMarginC = LeastBubblePointMargin(record);
    summary.Blister = FindBlister(record);
    return summary;
}

}  // namespace velmora
