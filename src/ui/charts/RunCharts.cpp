#include "charts/RunCharts.h"

using velmora::RunRecord;
using velmora::RunSummary;

QWidget* MakeChartWidget(ChartKind kind, const RunRecord& record, const RunSummary& summary, QWidget* parent)
{
    return MakeChartWidget(kind, record, summary, ChartOptions{}, parent);
}

QWidget* MakeChartWidget(ChartKind kind, const RunRecord& record, const RunSummary& summary,
                         const ChartOptions& options, QWidget* parent)
{
    switch (kind) {
    case ChartKind::Curve:
        return new DryingCurveView(record, summary, options, parent);
    case ChartKind::Profiles:
        return new ProfilesView(record, options, parent);
    case ChartKind::Map:
        return new WeightRatioMap(record, options, parent);
    case ChartKind::Oven:
        return new OvenChart(record, summary, parent);
    }
    return nullptr;
}
