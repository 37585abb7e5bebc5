#include "report/RunAnalysis.h"

#include <algorithm>

#include "report/RunFigures.h"

namespace velmora {

std::vector<ZoneSpan> ZoneSpans(const RunRecord& record)
{
    std::vector<ZoneSpan> spans;
    double entry = 0.0;
    for (const velmora::ZoneConditions& zone : record.Zones) {
        double exit = entry;
        for (const velmora::RecordRow& row : record.Rows) {
            if (row.Zone == zone.Zone) {
                exit = row.DistanceCm;
            }
        }
        if (record.Fault && record.Fault->Zone == zone.Zone) {
            exit = std::max(exit, record.Fault->DistanceCm);
        }
        spans.push_back({zone, entry, exit});
        entry = exit;
    }
    return spans;
}

double ReachedCm(const RunRecord& record)
{
    const double last = record.Rows.empty() ? 0.0 : record.Rows.back().DistanceCm;
    return record.Fault ? std::max(last, record.Fault->DistanceCm) : last;
}

std::optional<double> WetBoilingCrossingCm(const RunRecord& record)
{
    const auto coatingNodes = static_cast<std::size_t>(record.LayerCount) + 1;
    for (std::size_t r = 0; r < record.Rows.size(); ++r) {
        if (!(record.Rows[r].MeanWeightRatio > WetWeightRatio)) {
            continue;
        }
        const auto t = record.TemperaturesAt(r).first(coatingNodes);
        if (*std::max_element(t.begin(), t.end()) >= record.SolventBoilingPointC) {
            return record.Rows[r].DistanceCm;
        }
    }
    return std::nullopt;
}

}  // namespace velmora
