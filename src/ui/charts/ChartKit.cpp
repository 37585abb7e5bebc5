#include "charts/ChartKit.h"

#include <algorithm>
#include <cmath>

#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPen>
#include <QValueAxis>

#include "engine/Faults.h"

using velmora::RunRecord;
using velmora::RunSummary;

namespace chartkit {

QString Number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString GasText(const velmora::ZoneConditions& zone)
{
    if (zone.GasTemperature1C == zone.GasTemperature2C) {
        return QStringLiteral("%1 °C").arg(zone.GasTemperature1C);
    }
    return QStringLiteral("%1/%2 °C").arg(zone.GasTemperature1C).arg(zone.GasTemperature2C);
}

// Where the march stood when the run stopped: "zone 2 at 185.0 cm".
QString StopPlace(const velmora::RecordFault& fault)
{
    return QStringLiteral("zone %1 at %2 cm").arg(fault.Zone).arg(Number(fault.DistanceCm, 1));
}

// A run the user stopped ends as a fault does, with a message of its own.
bool Cancelled(const RunSummary& summary)
{
    return summary.Message == velmora::MarchCancelled().what();
}

// A sentence's start within another sentence: "Run stopped ..." after a dash.
QString LowerFirst(QString text)
{
    if (!text.isEmpty()) {
        text[0] = text[0].toLower();
    }
    return text;
}

QLineSeries* AddLine(QChart& chart, const QString& name, const QColor& color, Qt::PenStyle style, qreal width)
{
    auto* series = new QLineSeries;
    series->setName(name);
    QPen pen(color, width, style);
    series->setPen(pen);
    chart.addSeries(series);
    return series;
}

void HideFromLegend(QChart& chart, QAbstractSeries* series)
{
    for (QLegendMarker* marker : chart.legend()->markers(series)) {
        marker->setVisible(false);
    }
}

// An axis over exactly from ... to, ticked at round steps from zero.
QValueAxis* AddValueAxis(QChart& chart, const QString& title, Qt::Alignment side, double from, double to, int ticks)
{
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setRange(from, to);
    FitTicks(*axis, ticks);
    chart.addAxis(axis, side);
    return axis;
}

// The weight-ratio axis, linear from zero or logarithmic from LogRatioFloor, up to `high`.
// Its grid stays off: the temperature axis's grid is the chart's.
QAbstractAxis* AddRatioAxis(QChart& chart, const ChartOptions& options, double high)
{
    const QString title = QStringLiteral("Solvent weight ratio (–)");
    if (options.LogRatio) {
        auto* axis = new QLogValueAxis;
        axis->setTitleText(title + QStringLiteral(", log scale"));
        axis->setBase(10.0);
        axis->setLabelFormat(QStringLiteral("%g"));
        axis->setRange(LogRatioFloor, std::max(high, LogRatioFloor * 10));
        axis->setMinorTickCount(-1);
        axis->setGridLineVisible(false);
        chart.addAxis(axis, Qt::AlignRight);
        return axis;
    }
    QValueAxis* axis = AddValueAxis(chart, title, Qt::AlignRight, 0, high);
    axis->setGridLineVisible(false);
    return axis;
}

// A weight ratio as the ratio axis draws it: on a log scale nothing below the floor.
double Plotted(double ratio, const ChartOptions& options)
{
    return options.LogRatio ? std::max(ratio, LogRatioFloor) : ratio;
}

double AxisMin(const QAbstractAxis* axis)
{
    if (const auto* log = qobject_cast<const QLogValueAxis*>(axis)) {
        return log->min();
    }
    return static_cast<const QValueAxis*>(axis)->min();
}

double AxisMax(const QAbstractAxis* axis)
{
    if (const auto* log = qobject_cast<const QLogValueAxis*>(axis)) {
        return log->max();
    }
    return static_cast<const QValueAxis*>(axis)->max();
}

void Attach(QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y)
{
    series->attachAxis(x);
    series->attachAxis(y);
}

// A chart with the program's fonts and a legend below the plot, where it covers no data.
QChart* NewChart(const QString& title)
{
    auto* chart = new QChart;
    chart->setTitle(title);
    QFont titleFont = chart->titleFont();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);  // a piece of the line, dashes and all
    chart->setAnimationOptions(QChart::NoAnimation);
    return chart;
}

Range TemperatureRange(const RunRecord& record, double alsoShow)
{
    Range range{alsoShow, alsoShow};
    for (const double t : record.Temperatures) {
        range.Low = std::min(range.Low, t);
        range.High = std::max(range.High, t);
    }
    return {std::floor(range.Low / 10.0) * 10.0, std::ceil((range.High + 2.0) / 10.0) * 10.0};
}

double HighestWeightRatio(const RunRecord& record)
{
    double high = 0.0;
    for (const double w : record.WeightRatios) {
        high = std::max(high, w);
    }
    return high > 0.0 ? high : 1.0;
}

// Steps of 1, 2 or 5 times a power of ten, about `count` of them over the span.
double NiceStep(double span, int count)
{
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) {
            return m * power;
        }
    }
    return 10.0 * power;
}

void WrapLegendLabels(QChart& chart, int characters)
{
    for (QLegendMarker* marker : chart.legend()->markers()) {
        const QString label = marker->series() ? marker->series()->name() : marker->label();
        if (label.size() <= characters) {
            continue;
        }
        QString wrapped = label.toHtmlEscaped();
        wrapped.replace(QStringLiteral(", "), QStringLiteral(",<br>"))
            .replace(QStringLiteral(": "), QStringLiteral(":<br>"));
        marker->setLabel(wrapped);
    }
    chart.legend()->setShowToolTips(true);
}

}  // namespace chartkit

using namespace chartkit;

// Ticks at round steps from zero, about `ticks` of them over the axis's present range,
// labelled with as many decimals as the step needs.
void FitTicks(QValueAxis& axis, int ticks)
{
    const double span = axis.max() - axis.min();
    if (!(span > 0)) {
        return;
    }
    const double step = NiceStep(span, ticks);
    axis.setTickType(QValueAxis::TicksDynamic);
    axis.setTickAnchor(0.0);
    axis.setTickInterval(step);
    const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    axis.setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
}

QString RunStoppedText(const RunSummary& summary)
{
    if (summary.Status == velmora::SummaryStatus::Refused) {
        return QStringLiteral("Run stopped: an input was refused");
    }
    if (summary.Status != velmora::SummaryStatus::Fault) {
        return QString();
    }
    const bool cancelled = Cancelled(summary);
    if (!summary.Fault) {
        return cancelled ? QStringLiteral("Run cancelled") : QStringLiteral("Run stopped by a fault");
    }
    return (cancelled ? QStringLiteral("Run cancelled in ") : QStringLiteral("Run stopped by a fault in "))
           + StopPlace(*summary.Fault);
}

QString ZoneConditionsText(const velmora::ZoneConditions& zone)
{
    return QStringLiteral("Zone %1: %2 cm, gas %3, heat transfer %4/%5 kcal/(m²·h·°C), gas solvent molar ratio %6")
        .arg(zone.Zone)
        .arg(Number(zone.LengthCm, 1), GasText(zone), Number(zone.HeatTransCoeff1, 1), Number(zone.HeatTransCoeff2, 1),
             Number(zone.GasSolventMolarRatio, 3));
}
