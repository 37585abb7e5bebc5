#include "report/RunFigures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/Correlations.h"

namespace velmora {

namespace {

// A row's temperatures in one pass: the hottest coating node and the hottest node of the web,
// as std::max_element finds them (the first node's value unless a later one is greater), and
// the warmest and the coldest of the coating nodes that are numbers.
struct RowTemperatures
{
    double HottestCoating;
    double Hottest;
    double WarmestCoating = -HUGE_VAL;
    double ColdestCoating = HUGE_VAL;
};

RowTemperatures TemperaturesOf(std::span<const double> t, std::size_t coatingNodes)
{
    RowTemperatures row{t[0], t[0]};
    for (std::size_t n = 0; n < coatingNodes; ++n) {
        const double tn = t[n];
        if (row.HottestCoating < tn) {
            row.HottestCoating = tn;
        }
        if (tn > row.WarmestCoating) {
            row.WarmestCoating = tn;
        }
        if (tn < row.ColdestCoating) {
            row.ColdestCoating = tn;
        }
    }
    row.Hottest = row.HottestCoating;
    for (std::size_t n = coatingNodes; n < t.size(); ++n) {
        if (row.Hottest < t[n]) {
            row.Hottest = t[n];
        }
    }
    return row;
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

// A lower bound of the bubble point of a coating node of weight ratio w > 0, or none. The
// bubble point is B / (A + log10(w exp(1 - w))) - C; where B > 0 it falls as the logarithm
// rises, so an upper bound of ln(w exp(1 - w)) = ln w + 1 - w bounds it from below. With
// w = m 2^e (m in [0.5, 1), exactly), ln w = e ln 2 + ln m and ln m <= 2 (m - 1) / (m + 1),
// within 0.03 of it.
std::optional<double> BubblePointBound(const VaporPressureConstants& vp, double w)
{
    constexpr double Ln2 = 0.69314718055994530942;
    constexpr double Log10OfE = 0.43429448190325182765;
    if (!(vp.B > 0.0) || !(w > 0.0) || !std::isfinite(w)) {
        return std::nullopt;
    }
    int e = 0;
    double m = 0;
    const auto bits = std::bit_cast<std::uint64_t>(w);
    if (const auto biased = static_cast<int>(bits >> 52); biased != 0) {
        e = biased - 1022;
        m = std::bit_cast<double>((bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1022} << 52));
    } else {
        m = std::frexp(w, &e);  // subnormal
    }
    const double lnBound = e * Ln2 + 2.0 * (m - 1.0) / (m + 1.0) + (1.0 - w);
    const double denominator = vp.A + lnBound * Log10OfE;
    if (!(denominator > 0.0)) {
        return std::nullopt;
    }
    return vp.B / denominator - vp.C;
}

// Whether a margin of at least bound - t certainly exceeds the least found, by far more than
// any rounding of the bound or of the margin.
bool CannotLower(double bound, double t, const std::optional<double>& least)
{
    return least && bound - t - 1e-6 * (1.0 + std::fabs(bound) + std::fabs(t)) > *least;
}

// The least of a row's coating nodes' margins to their own bubble points goes into `least`.
// Nodes whose bubble point is bounded (BubblePointBound) far enough above the least margin
// found cannot lower it and are passed over without the exponential and the logarithm; the
// least, a minimum, is the same to the bit. First the row as a whole: w exp(1 - w) rises with
// w up to w = 1 and falls after it, so no node's bubble point is below the bound at the
// largest w below 1 or at the smallest w from 1 on, and no node is hotter than the hottest.
void LowerBubblePointMargin(const VaporPressureConstants& vp, std::span<const double> t, std::span<const double> w,
                            double hottest, std::optional<double>& least)
{
    if (least) {
        double below = 0;         // the largest w below 1
        double above = HUGE_VAL;  // the smallest w from 1 on
        bool bounded = true;      // every w positive and finite
        for (const double wn : w) {
            bounded = bounded & (wn > 0.0) & (wn < HUGE_VAL);
            const bool small = wn < 1.0;
            below = std::max(below, small ? wn : 0.0);
            above = std::min(above, small ? HUGE_VAL : wn);
        }
        above = above == HUGE_VAL ? 0.0 : above;  // 0: none
        const auto boundAt = [&vp](double wn) { return wn > 0.0 ? BubblePointBound(vp, wn) : std::optional(HUGE_VAL); };
        const std::optional<double> lower = boundAt(below);
        const std::optional<double> upper = boundAt(above);
        if (bounded && lower && upper && CannotLower(std::min(*lower, *upper), hottest, least)) {
            return;
        }
    }
    for (std::size_t n = 0; n < w.size(); ++n) {
        if (const std::optional<double> bound = BubblePointBound(vp, w[n]); bound && CannotLower(*bound, t[n], least)) {
            continue;
        }
        if (const std::optional<double> bubble = BubblePointC(vp, w[n])) {
            const double margin = *bubble - t[n];
            least = least ? std::min(*least, margin) : margin;
        }
    }
}

// The boiling test of the blister, Ps(T) w exp(1 - w) >= 1 atm, for one row's coating nodes.
class BlisterTest
{
public:
    explicit BlisterTest(const VaporPressureConstants& vp)
        : vp_(vp)
    {
        // w exp(1 - w) is at most 1 (at w = 1), so a node whose Ps(T) is below 0.99 atm
        // cannot meet the test, whatever its rounding. Where Ps rises with T (B > 0, T + C >
        // 0), that is every node colder than the temperature at which log10 Ps = log10 0.99;
        // such nodes are passed over without the exponential.
        const double log10Limit = std::log10(0.99);
        rising_ = vp.B > 0.0 && vp.A - log10Limit > 0.0;
        coldLimit_ = rising_ ? vp.B / (vp.A - log10Limit) - vp.C : 0.0;
    }

    // The worst node of the row that meets the test, or none. `warmest` and `coldest` are the
    // row's extremes among its nodes that are numbers: when every such node is too cold to
    // meet the test, none can (a node that is not a number meets no test).
    std::optional<BlisterPoint> InRow(const RecordRow& row, std::span<const double> t, std::span<const double> w,
                                      double warmest, double coldest) const
    {
        if (rising_ && coldest + vp_.C > 0.0 && warmest < coldLimit_) {
            return std::nullopt;
        }
        std::optional<BlisterPoint> worst;
        for (std::size_t n = 0; n < w.size(); ++n) {
            if (rising_ && t[n] + vp_.C > 0.0 && t[n] < coldLimit_) {
                continue;
            }
            const double pressure = VaporPressure(vp_.A, vp_.B, vp_.C, t[n]) * w[n] * std::exp(1.0 - w[n]);
            if (pressure >= 1.0 && (!worst || pressure > worst->PartialPressureAtm)) {
                worst = BlisterPoint{row.Zone, row.DistanceCm, static_cast<int>(n), pressure, t[n], w[n]};
            }
        }
        return worst;
    }

private:
    VaporPressureConstants vp_;
    bool rising_ = false;
    double coldLimit_ = 0;
};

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

// Each zone's stretch of rows follows the one before; its first row is the last of the zone
// before, repeated. A zone the march entered without recording a row has none.
std::vector<ZoneSummary> SummarizeZones(const RunRecord& record, const RowScan& scan)
{
    std::vector<ZoneSummary> zones;
    std::size_t stretch = 0;
    for (const ZoneConditions& conditions : record.Zones) {
        ZoneSummary zone = ConditionsOf(conditions);
        if (stretch < scan.Zones.size() && scan.Zones[stretch].Zone == conditions.Zone) {
            const RowScan::ZoneRows& rows = scan.Zones[stretch++];
            const std::size_t first = rows.First;
            const std::size_t last = rows.End - 1;
            zone.EntryMeanWeightRatio = record.Rows[first].MeanWeightRatio;
            zone.ExitMeanWeightRatio = record.Rows[last].MeanWeightRatio;
            zone.SolventRemovedPercent = RemovedPercent(record, first, last);
            zone.TimeS = record.Rows[last].TimeS - record.Rows[first].TimeS;
            zone.PeakWebTemperatureC = rows.PeakWebTemperatureC;
        }
        zones.push_back(zone);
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

void ScanRows(RowScan& scan, const RunRecord& record)
{
    const std::size_t coatingNodes = static_cast<std::size_t>(record.CoatingNodeCount());
    const double critical = record.CriticalWeightRatio;
    const RecordMaterial& m = record.Material;
    const bool vapourRange = m.VaporPressureValidFromC && m.VaporPressureValidToC;
    const BlisterTest blister(record.VaporPressure.value_or(VaporPressureConstants{}));
    for (std::size_t r = scan.Rows; r < record.Rows.size(); ++r) {
        const RecordRow& row = record.Rows[r];
        const auto t = record.TemperaturesAt(r);
        const auto w = record.WeightRatiosAt(r);
        const auto tCoating = t.first(coatingNodes);

        const RowTemperatures temperatures = TemperaturesOf(t, coatingNodes);
        const double hottest = temperatures.Hottest;
        if (!scan.Peak) {
            scan.Peak = PeakTemperatures{hottest, row.DistanceCm, t[0], row.DistanceCm};
        } else {
            PeakTemperatures& peak = *scan.Peak;
            if (hottest > peak.WebTemperatureC) {
                peak.WebTemperatureC = hottest;
                peak.WebAtCm = row.DistanceCm;
            }
            if (t[0] > peak.CoatingSurfaceTemperatureC) {
                peak.CoatingSurfaceTemperatureC = t[0];
                peak.CoatingSurfaceAtCm = row.DistanceCm;
            }
        }
        if (scan.Zones.empty() || scan.Zones.back().Zone != row.Zone) {
            scan.Zones.push_back({row.Zone, r, r + 1, hottest});
        } else {
            RowScan::ZoneRows& zone = scan.Zones.back();
            zone.End = r + 1;
            zone.PeakWebTemperatureC = std::max(zone.PeakWebTemperatureC, hottest);
        }

        if (!scan.DryPointCm && row.MeanWeightRatio < DryWeightRatio) {
            scan.DryPointCm = row.DistanceCm;
        }
        if (!scan.CriticalPointCm && row.MeanWeightRatio < critical) {
            scan.CriticalPointCm = row.DistanceCm;
        }
        if (!scan.SkinOnsetCm && w[0] < critical && row.MeanWeightRatio >= critical) {
            scan.SkinOnsetCm = row.DistanceCm;
        }

        if (row.MeanWeightRatio > WetWeightRatio) {
            const double hottestCoating = temperatures.HottestCoating;
            scan.HottestWetCoatingC =
                scan.HottestWetCoatingC ? std::max(*scan.HottestWetCoatingC, hottestCoating) : hottestCoating;
            if (record.VaporPressure) {
                LowerBubblePointMargin(*record.VaporPressure, tCoating, w, hottestCoating, scan.LeastBubblePointMarginC);
            }
        }
        if (!scan.Blister && record.VaporPressure) {
            scan.Blister = blister.InRow(row, tCoating, w, temperatures.WarmestCoating, temperatures.ColdestCoating);
        }
        if (vapourRange) {
            // Node by node, the coldest below the range and colder than the coldest found
            // would be kept: the row's coldest, if it is both.
            const double coldest = temperatures.ColdestCoating;
            if (coldest < *m.VaporPressureValidFromC
                && (!scan.ColdestCoating || coldest < scan.ColdestCoating->TemperatureC)) {
                scan.ColdestCoating = RowScan::NodeAt{coldest, r};
            }
            const double warmest = temperatures.WarmestCoating;
            if (warmest > *m.VaporPressureValidToC
                && (!scan.HottestCoating || warmest > scan.HottestCoating->TemperatureC)) {
                scan.HottestCoating = RowScan::NodeAt{warmest, r};
            }
        }
    }
    scan.Rows = std::max(scan.Rows, record.Rows.size());
}

RunSummary RunFiguresOf(const RunRecord& record, SummaryStatus status, const std::string& message)
{
    RowScan scan;
    ScanRows(scan, record);
    return RunFiguresOf(record, status, message, scan);
}

RunSummary RunFiguresOf(const RunRecord& record, SummaryStatus status, const std::string& message,
                        const RowScan& scan)
{
    RunSummary summary;
    summary.Status = status;
    if (status == SummaryStatus::Refused || status == SummaryStatus::Fault) {
        summary.Message = message;
    }
    summary.ZonesRun = static_cast<int>(record.Zones.size());
    summary.TargetResidual = record.TargetResidual;
    summary.Zones = SummarizeZones(record, scan);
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

    summary.DryPointCm = scan.DryPointCm;
    summary.CriticalPointCm = scan.CriticalPointCm;
    summary.SkinOnsetCm = scan.SkinOnsetCm;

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

    summary.Peak = scan.Peak;
    if (scan.HottestWetCoatingC) {
        summary.BoilingMarginC = record.SolventBoilingPointC - *scan.HottestWetCoatingC;
    }
    summary.BubblePointMarginC = scan.LeastBubblePointMarginC;
    summary.Blister = scan.Blister;
    return summary;
}

}  // namespace velmora
