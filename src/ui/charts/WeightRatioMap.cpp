#include "charts/WeightRatioMap.h"

#include <algorithm>
#include <cmath>

#include "engine/Faults.h"

using velmora::ReachedCm;
using velmora::RunRecord;
using namespace chartkit;

namespace {

HeatMapData MapData(const RunRecord& record, const ChartOptions& options)
{
    HeatMapData data;
    data.Title = QStringLiteral("Solvent weight ratio in the coating");
    if (record.Fault) {
        data.Title += QStringLiteral(" — run stopped in ") + StopPlace(*record.Fault);
    }
    data.ScaleTitle = options.LogRatio ? QStringLiteral("Solvent weight ratio (–), log scale")
                                       : QStringLiteral("Solvent weight ratio (–)");
    if (record.Rows.empty()) {
        return data;
    }
    // A run a fault stopped is drawn on to where its march stood, blank past its last row.
    const double reached = ReachedCm(record);
    const double length = reached > 0 ? reached : 1.0;
    const double deepest = record.Rows.front().ThicknessCm * MicronsPerCm;
    data.Across = {QStringLiteral("Distance from the oven entry (cm)"), {}, 0.0, length};
    data.Down = {QStringLiteral("Depth from the coating surface (µm); grey: film"), {}, 0.0, deepest};
    // Linear from zero to the applied coating's ratio, or by decades from the floor.
    const double highest = HighestWeightRatio(record);
    data.Log = options.LogRatio;
    data.ScaleLow = options.LogRatio ? LogRatioFloor : 0.0;
    data.ScaleHigh = options.LogRatio ? std::max(highest, LogRatioFloor * 10) : highest;

    // Each pixel interpolates between the two row blocks around its distance and the two
    // nodes around its depth; below the coating lies the film.
    data.Paint = [&record, length, deepest](QImage& image, const std::function<QColor(double)>& colourOf) {
        const int n = record.LayerCount;
        const double recorded = record.Rows.back().DistanceCm;
        std::size_t r = 0;
        for (int px = 0; px < image.width(); ++px) {
            const double d = (px + 0.5) / image.width() * length;
            if (d > recorded) {
                for (int py = 0; py < image.height(); ++py) {
                    image.setPixelColor(px, py, Qt::white);
                }
                continue;
            }
            while (r + 2 < record.Rows.size() && record.Rows[r + 1].DistanceCm < d) {
                ++r;
            }
            const std::size_t next = std::min(r + 1, record.Rows.size() - 1);
            const double span = record.Rows[next].DistanceCm - record.Rows[r].DistanceCm;
            const double f = span > 0 ? std::clamp((d - record.Rows[r].DistanceCm) / span, 0.0, 1.0) : 0.0;
            const double h =
                (record.Rows[r].ThicknessCm + (record.Rows[next].ThicknessCm - record.Rows[r].ThicknessCm) * f)
                * MicronsPerCm;
            const auto w0 = record.WeightRatiosAt(r);
            const auto w1 = record.WeightRatiosAt(next);
            for (int py = 0; py < image.height(); ++py) {
                const double depth = (py + 0.5) / image.height() * deepest;
                if (depth > h) {
                    break;
                }
                const double node = depth / h * n;
                const int i = std::min(static_cast<int>(node), n - 1);
                const double g = node - i;
                const double a = w0[i] + (w0[i + 1] - w0[i]) * g;
                const double b = w1[i] + (w1[i + 1] - w1[i]) * g;
                image.setPixelColor(px, py, colourOf(a + (b - a) * f));
            }
        }
    };

    // The zones named above the plot, their ends white dashes; where a fault stopped the
    // march, the fault's red.
    for (const ZoneSpan& span : ZoneSpans(record)) {
        data.Bands.push_back({span.EntryCm, span.ExitCm, QStringLiteral("Zone %1").arg(span.Conditions.Zone),
                              QString::number(span.Conditions.Zone)});
        if (span.ExitCm < length) {
            data.Marks.push_back({span.ExitCm, QPen(Qt::white, 1.5, Qt::DashLine)});
        }
    }
    if (record.Fault) {
        data.Marks.push_back({record.Fault->DistanceCm, QPen(FaultRed, 3.0)});
    }
    return data;
}

}  // namespace

WeightRatioMap::WeightRatioMap(const RunRecord& record, const ChartOptions& options, QWidget* parent)
    : HeatMap(MapData(record, options), parent)
{
    setObjectName(QStringLiteral("Map"));
}
