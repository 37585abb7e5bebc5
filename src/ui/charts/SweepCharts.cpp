#include "SweepCharts.h"

#include <algorithm>
#include <cmath>

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QValueAxis>

#include "FieldNames.h"
#include "Figures.h"
#include "charts/ChartKit.h"
#include "charts/HeatMap.h"
#include "input/Conversion.h"

using velmora::SweepAxis;
using velmora::SweepRow;

namespace {

std::optional<double> ExitRatio(const velmora::RunSummary& s)
{
    return s.Exit ? std::optional(s.Exit->MeanWeightRatio) : std::nullopt;
}

QWidget* SweepMap(const std::vector<SweepAxis>& axes, const std::vector<SweepRow>& rows, std::optional<double> target,
                  char separator, QWidget* parent)
{
    HeatMapData data;
    data.Title = QStringLiteral("Exit mean weight ratio");
    if (target) {
        data.Title += QStringLiteral("; outlined: the cases that leave at most %1").arg(*target);
    }
    // Ticks to four significant digits (0.4485, not the 0.4484848484848485 run): a label reads
    // at a glance, the table keeps every digit.
    const auto label = [separator](const velmora::FieldValue& value) {
        return value.Number ? Significant(*value.Number).replace(QLatin1Char('.'), QLatin1Char(separator))
                            : QString::fromStdString(value.Shown(separator));
    };
    for (const velmora::FieldValue& value : axes[0].Values) {
        data.Down.Labels << label(value);
    }
    for (const velmora::FieldValue& value : axes[1].Values) {
        data.Across.Labels << label(value);
    }
    data.Down.Title = AxisLabel(axes[0]);
    data.Across.Title = AxisLabel(axes[1]);
    data.ScaleTitle = QStringLiteral("Exit mean weight ratio (–), log scale");
    data.Values.assign(axes[0].Values.size() * axes[1].Values.size(), std::nullopt);
    data.Outlined.assign(data.Values.size(), 0);
    for (const SweepRow& row : rows) {
        const auto index = static_cast<std::size_t>(row.Case - 1);
        if (index >= data.Values.size()) {
            continue;
        }
        data.Values[index] = ExitRatio(row.Summary);
        if (target && data.Values[index] && *data.Values[index] <= *target
            && row.Summary.Status != velmora::SummaryStatus::Fault) {
            data.Outlined[index] = 1;
        }
    }
    data.Log = true;
    auto* map = new HeatMap(std::move(data), parent);
    map->setObjectName(QStringLiteral("SweepMap"));
    return map;
}

// A one-field sweep: the exit mean weight ratio (right, log scale), the hottest web and the
// margin below boiling (left, °C) against the field's value.
QWidget* SweepCurves(const SweepAxis& axis, const std::vector<SweepRow>& rows, std::optional<double> target,
                     char separator, QWidget* parent)
{
    QChart* chart = chartkit::NewChart(QStringLiteral("Sweep of ") + AxisLabel(axis));
    auto* x = new QValueAxis;
    x->setTitleText(AxisLabel(axis));
    auto* t = new QValueAxis;
    t->setTitleText(QStringLiteral("°C"));
    auto* w = new QLogValueAxis;
    w->setTitleText(QStringLiteral("Exit mean weight ratio (log)"));
    w->setLabelFormat(QStringLiteral("%g"));
    w->setGridLineVisible(false);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(t, Qt::AlignLeft);
    chart->addAxis(w, Qt::AlignRight);

    const auto add = [&](const QString& name, const QColor& colour, Qt::PenStyle style, QAbstractAxis* y) {
        auto* series = new QLineSeries;
        series->setName(name);
        series->setPen(QPen(colour, 2, style));
        series->setPointsVisible(rows.size() <= 200);
        chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
        return series;
    };
    QLineSeries* ratio = add(QStringLiteral("Exit mean weight ratio"), QColor(0x00, 0x72, 0xB2), Qt::SolidLine, w);
    QLineSeries* peak = add(QStringLiteral("Hottest web (°C)"), QColor(0xD5, 0x5E, 0x00), Qt::SolidLine, t);
    QLineSeries* margin = add(QStringLiteral("Margin below boiling (°C)"), QColor(0xCC, 0x79, 0xA7), Qt::DashLine, t);
    double low = 1e300;
    double high = -1e300;
    double tLow = 1e300;
    double tHigh = -1e300;
    double wLow = 1.0;
    double wHigh = 1e-4;
    QList<QPointF> ratios;
    QList<QPointF> peaks;
    QList<QPointF> margins;
    for (const SweepRow& row : rows) {
        const auto value = velmora::TextToFloat(row.Texts[0], separator);
        if (!value) {
            continue;
        }
        low = std::min(low, *value);
        high = std::max(high, *value);
        const velmora::RunSummary& s = row.Summary;
        if (const auto r = ExitRatio(s)) {
            ratios.append({*value, std::max(*r, 1e-5)});
            wLow = std::min(wLow, std::max(*r, 1e-5));
            wHigh = std::max(wHigh, *r);
        }
        for (const auto& [points, figure] :
             {std::pair{&peaks, s.Peak ? std::optional(s.Peak->WebTemperatureC) : std::nullopt},
              std::pair{&margins, s.BoilingMarginC}}) {
            if (figure) {
                points->append({*value, *figure});
                tLow = std::min(tLow, *figure);
                tHigh = std::max(tHigh, *figure);
            }
        }
    }
    // One replace a series, not one append a point: a long sweep draws at once.
    ratio->replace(ratios);
    peak->replace(peaks);
    margin->replace(margins);
    if (target) {
        QLineSeries* line = add(QStringLiteral("Target residual %1").arg(*target), Qt::black, Qt::DotLine, w);
        line->setPointsVisible(false);
        line->append(low, *target);
        line->append(high, *target);
        wLow = std::min(wLow, *target);
        wHigh = std::max(wHigh, *target);
    }
    if (low < high) {
        x->setRange(low, high);
    }
    if (tLow <= tHigh) {
        const double pad = std::max((tHigh - tLow) * 0.1, 1.0);
        t->setRange(std::floor(tLow - pad), std::ceil(tHigh + pad));
    }
    w->setRange(std::pow(10.0, std::floor(std::log10(wLow))), std::pow(10.0, std::ceil(std::log10(wHigh))));
    auto* view = new QChartView(chart, parent);
    view->setObjectName(QStringLiteral("SweepChart"));
    view->setRenderHint(QPainter::Antialiasing);
    chartkit::KeepTextsWhole(*view);
    return view;
}

}  // namespace

QWidget* SweepChart(const std::vector<SweepAxis>& axes, const std::vector<SweepRow>& rows,
                    std::optional<double> targetResidual, char separator, QWidget* parent)
{
    return axes.size() == 1 ? SweepCurves(axes[0], rows, targetResidual, separator, parent)
                            : SweepMap(axes, rows, targetResidual, separator, parent);
}
