/*
 * Draws a run's record as chart widgets and turns such a widget into PNG or SVG bytes.
 * MakeChartWidget picks the view. The drying curve fills its curves once, then re-cuts its bands
 * and lines to the visible range whenever an axis changes; the profiles refill their series for
 * each chosen row, and the map computes its pixels anew at each paint. An export goes through
 * SizedFor, which lays the widget out at the asked size, lets it be rendered and then puts its own
 * size back.
 */
#include "ResultCharts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QAreaSeries>
#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>

#include "OvenChart.h"
#include "engine/Faults.h"
#include "report/OutputFile.h"

using velmora::RunRecord;
using velmora::RunSummary;
using velmora::ZoneConditions;

namespace {

constexpr double MicronsPerCm = 10000.0;

// Colours told apart also by the colour-blind (Okabe and Ito).
const QColor Orange(0xE6, 0x9F, 0x00);
const QColor SkyBlue(0x56, 0xB4, 0xE9);
const QColor BluishGreen(0x00, 0x9E, 0x73);
const QColor Vermillion(0xD5, 0x5E, 0x00);
const QColor Blue(0x00, 0x72, 0xB2);
const QColor ReddishPurple(0xCC, 0x79, 0xA7);
// Where a fault stopped the run: a red that no curve uses, drawn strong.
const QColor FaultRed(0xE0, 0x00, 0x00);

QString Number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString GasText(const velmora::ZoneConditions& zone)
{
    // One figure when both faces have exactly the same temperature, as "120 °C", else both, as
    // "120/110 °C".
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
    // The message text is what tells a cancelled run from a faulted one, so it must reach the
    // summary unaltered from the exception.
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

// The last distance a chart of the run must reach: its last row's, or the fault's beyond it.
double ReachedCm(const RunRecord& record)
{
    // A record without rows counts as having reached 0 cm, unless its fault lies further on.
    const double last = record.Rows.empty() ? 0.0 : record.Rows.back().DistanceCm;
    return record.Fault ? std::max(last, record.Fault->DistanceCm) : last;
}

QLineSeries* AddLine(QChart& chart, const QString& name, const QColor& color, Qt::PenStyle style = Qt::SolidLine,
                     qreal width = 2.0)
{
    auto* series = new QLineSeries;
    series->setName(name);
    QPen pen(color, width, style);
    series->setPen(pen);
    // The chart takes ownership here. A series must be in its chart before axes are attached to it
    // or its legend markers can be looked up.
    chart.addSeries(series);
    return series;
}

void HideFromLegend(QChart& chart, QAbstractSeries* series)
{
    // The legend makes a series' markers when the chart receives the series, so this must follow
    // addSeries().
    for (QLegendMarker* marker : chart.legend()->markers(series)) {
        marker->setVisible(false);
    }
}

double NiceStep(double span, int count);

// An axis over exactly from ... to, ticked at round steps from zero.
QValueAxis* AddValueAxis(QChart& chart, const QString& title, Qt::Alignment side, double from, double to, int ticks = 8)
{
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    // The range goes in before FitTicks(), which works out the step from it.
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
        // The top is kept at least one decade above the floor, so that the range is not empty when
        // the ratios are tiny.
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
    // A ratio of 0 has no logarithm; raised to the floor it runs along the bottom edge of the
    // plot.
    return options.LogRatio ? std::max(ratio, LogRatioFloor) : ratio;
}

double AxisMin(const QAbstractAxis* axis)
{
    // An axis that is not logarithmic is taken for a QValueAxis without a check, which holds
    // because AddRatioAxis() makes one of these two kinds. A third kind would need a branch here
    // and in AxisMax().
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
    // Both the series and the axes must have been added to the chart by now.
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

struct Range
{
    double Low;
    double High;
};

Range TemperatureRange(const RunRecord& record, double alsoShow)
{
    // Starting from alsoShow puts that temperature in the range and gives a result even when the
    // record holds no temperatures.
    Range range{alsoShow, alsoShow};
    for (const double t : record.Temperatures) {
        range.Low = std::min(range.Low, t);
        range.High = std::max(range.High, t);
    }
    // Whole tens, with at least 2 degrees of headroom: 23.4 to 79 gives 20 to 90, where plain
    // rounding up would end at 80, right above the curve.
    return {std::floor(range.Low / 10.0) * 10.0, std::ceil((range.High + 2.0) / 10.0) * 10.0};
}

double HighestWeightRatio(const RunRecord& record)
{
    double high = 0.0;
    for (const double w : record.WeightRatios) {
        high = std::max(high, w);
    }
    // Without a positive ratio the result is 1, because callers divide by it and use it as an axis
    // end.
    return high > 0.0 ? high : 1.0;
}

// Steps of 1, 2 or 5 times a power of ten, about `count` of them over the span.
double NiceStep(double span, int count)
{
    // The span must be above zero for the logarithm. A span of 350 with count 8 gives raw 43.75
    // and power 10, so 10 and 20 are too small and 50 is taken. A raw step of 9 passes 5 and ends
    // at 10. The step is not below the raw one, so `count` is about the most ticks there are.
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) {
            return m * power;
        }
    }
    return 10.0 * power;
}

// A perceptually even colour scale from dark blue (dry) through green to yellow (wet).
QColor ScaleColour(double fraction)
{
    static constexpr std::array<std::array<int, 3>, 6> Stops = {{
        {68, 1, 84},
        {65, 68, 135},
        {42, 120, 142},
        {34, 168, 132},
        {122, 209, 81},
        {253, 231, 37},
    }};
    // The fraction is spread over the five gaps between six stops: 0.5 gives 2.5, halfway from the
    // third stop to the fourth, which is the colour 38, 144, 137.
    const double f = std::clamp(fraction, 0.0, 1.0) * (Stops.size() - 1);
    // A fraction of 1 gives 5, which is held at 4 with t = 1, so that Stops[i + 1] stays inside
    // the table.
    const std::size_t i = std::min(static_cast<std::size_t>(f), Stops.size() - 2);
    const double t = f - static_cast<double>(i);
    const auto mix = [&](int c) {
        return static_cast<int>(std::lround(Stops[i][c] + (Stops[i + 1][c] - Stops[i][c]) * t));
    };
    return {mix(0), mix(1), mix(2)};
}

}  // namespace

// Ticks at round steps from zero, about `ticks` of them over the axis's present range,
// labelled with as many decimals as the step needs.
void FitTicks(QValueAxis& axis, int ticks)
{
    const double span = axis.max() - axis.min();
    // Written as a negation so that a NaN span leaves the axis alone too.
    if (!(span > 0)) {
        return;
    }
    const double step = NiceStep(span, ticks);
    // Ticks anchored at zero sit on multiples of the step, so they keep round values when the axis
    // is scrolled or zoomed.
    axis.setTickType(QValueAxis::TicksDynamic);
    axis.setTickAnchor(0.0);
    axis.setTickInterval(step);
    // A step of 0.05 gives 1.3 and so 2 decimals; 50 gives a negative number and so 0. The 1e-9
    // keeps rounding in the logarithm from giving a step of 0.1 a second decimal.
    const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    axis.setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
}

// Takes the first row that is still wet on average and has a coating node at or above the boiling
// point. The result is that row's own distance, with no interpolation to the row before.
std::optional<double> WetBoilingCrossingCm(const RunRecord& record)
{
    // Nodes run from the surface, 0, to the coating/film interface, LayerCount, which makes one
    // more node than layers; the film's nodes beyond them are left out of the test.
    const auto coatingNodes = static_cast<std::size_t>(record.LayerCount) + 1;
    for (std::size_t r = 0; r < record.Rows.size(); ++r) {
        if (!(record.Rows[r].MeanWeightRatio > velmora::WetWeightRatio)) {
            continue;
        }
        const auto t = record.TemperaturesAt(r).first(coatingNodes);
        if (*std::max_element(t.begin(), t.end()) >= record.SolventBoilingPointC) {
            return record.Rows[r].DistanceCm;
        }
    }
    return std::nullopt;
}

// An empty text means that the run was not stopped, and the curve's title relies on that. The
// place is added when the summary holds one.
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

// Each zone starts where the one before ended, so the spans leave no gaps. If zone 1 ends at 100
// cm and zone 2 has its last row at 185 cm but its fault at 190, zone 2 spans 100 to 190. A zone
// the run did not reach gets the width 0.
std::vector<ZoneSpan> ZoneSpans(const RunRecord& record)
{
    std::vector<ZoneSpan> spans;
    double entry = 0.0;
    for (const velmora::ZoneConditions& zone : record.Zones) {
        double exit = entry;
        for (const velmora::RecordRow& row : record.Rows) {
            if (row.Zone == zone.Zone) {
                // The last matching row wins, which is the zone's exit because the rows run in
                // order of distance.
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

QString ZoneConditionsText(const velmora::ZoneConditions& zone)
{
    return QStringLiteral("Zone %1: %2 cm, gas %3, heat transfer %4/%5 kcal/(m²·h·°C), gas solvent molar ratio %6")
        .arg(zone.Zone)
        .arg(Number(zone.LengthCm, 1), GasText(zone), Number(zone.HeatTransCoeff1, 1), Number(zone.HeatTransCoeff2, 1),
             Number(zone.GasSolventMolarRatio, 3));
}

// Axes come first, then the bands, the curves and the lines that attach to them. Bands, level
// lines and markers are made without points; updateOverlays() at the end gives them points for the
// visible range. The range signals are connected after all this, so that no update meets a
// half-built chart.
DryingCurveView::DryingCurveView(const RunRecord& record, const RunSummary& summary, const ChartOptions& options,
                                 QWidget* parent)
    : QChartView(parent),
      spans_(ZoneSpans(record))
{
    setObjectName(QStringLiteral("DryingCurve"));
    // A chart of a run that stopped says so in its title, which every export carries.
    const QString stopped = RunStoppedText(summary);
    QChart* chart = NewChart(stopped.isEmpty() ? QStringLiteral("Drying curve")
                                               : QStringLiteral("Drying curve — ") + LowerFirst(stopped));
    setChart(chart);
    setRenderHint(QPainter::Antialiasing);
    setRubberBand(QChartView::RectangleRubberBand);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);

    // At least 1 cm, so that a run stopped at the entry still gets an axis with a width.
    const double length = std::max(ReachedCm(record), 1.0);
    boiling_ = summary.SolventBoilingPointC.value_or(0.0);
    const Range temperatures = TemperatureRange(record, boiling_);

    x_ = AddValueAxis(*chart, QStringLiteral("Distance from the oven entry (cm)"), Qt::AlignBottom, 0, length);
    t_ = AddValueAxis(*chart, QStringLiteral("Temperature (°C)"), Qt::AlignLeft, temperatures.Low, temperatures.High);
    // Rounds up to a tenth with some room left: 0.75 gives 0.8, and 0.8 gives 0.9, so a peak on a
    // tenth does not touch the top edge.
    w_ = AddRatioAxis(*chart, options, std::ceil(HighestWeightRatio(record) * 10.0 + 0.1) / 10.0);

    // Zones as bands in alternating shades, named along the top with their gas temperatures.
    zones_ = new QCategoryAxis;
    zones_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    zones_->setGridLineVisible(false);
    zones_->setStartValue(0);
    for (std::size_t z = 0; z < spans_.size(); ++z) {
        // The two edge lines are empty for now. The bands are added before the curves so that the
        // curves lie over them, and bands_ keeps the order of spans_, since updateOverlays() pairs
        // them by index.
        auto* band = new QAreaSeries(new QLineSeries, new QLineSeries);
        band->setName(QStringLiteral("Zone %1").arg(spans_[z].Conditions.Zone));
        band->setPen(Qt::NoPen);
        band->setBrush(z % 2 == 0 ? QColor(0xEE, 0xEE, 0xEE) : QColor(0xDD, 0xE6, 0xF0));
        chart->addSeries(band);
        Attach(band, x_, t_);
        HideFromLegend(*chart, band);
        bands_.push_back(band);
    }
    // No series is attached to this axis, so it does not follow a zoom by itself;
    // updateZoneLabels() sets its range to that of x_.
    chart->addAxis(zones_, Qt::AlignTop);

    const int n = record.LayerCount;
    struct Curve
    {
        QString Name;
        QColor Colour;
        Qt::PenStyle Style;
        bool WeightRatio;
        int Node;  // -1 for the mean
    };
    // Node numbers count down through the web: 0 is the surface, n the interface and 2n the film's
    // back. With 10 layers these are 0, 10 and 20. Weight ratios are read at coating nodes, up to
    // n.
    const Curve curves[] = {
        {QStringLiteral("Coating surface T"), Vermillion, Qt::SolidLine, false, 0},
        {QStringLiteral("Coating/film interface T"), Orange, Qt::SolidLine, false, n},
        {QStringLiteral("Film back T"), ReddishPurple, Qt::SolidLine, false, 2 * n},
        {QStringLiteral("Mean T"), QColor(0x55, 0x55, 0x55), Qt::DashLine, false, -1},
        {QStringLiteral("Mean weight ratio"), Blue, Qt::SolidLine, true, -1},
        {QStringLiteral("Surface weight ratio"), SkyBlue, Qt::DashLine, true, 0},
    };
    for (const Curve& curve : curves) {
        QLineSeries* series = AddLine(*chart, curve.Name, curve.Colour, curve.Style);
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(record.Rows.size()));
        for (std::size_t r = 0; r < record.Rows.size(); ++r) {
            const velmora::RecordRow& row = record.Rows[r];
            double value = 0;
            if (curve.WeightRatio) {
                value = Plotted(curve.Node < 0 ? row.MeanWeightRatio : record.WeightRatiosAt(r)[curve.Node], options);
            } else {
                value = curve.Node < 0 ? row.MeanTemperatureC : record.TemperaturesAt(r)[curve.Node];
            }
            points.append({row.DistanceCm, value});
        }
        // Handing over all points at once makes the chart update once instead of for each point.
        series->replace(points);
        // A run that stopped at its first row has one point a curve, which no line shows.
        if (points.size() == 1) {
            series->setPointsVisible(true);
            series->setMarkerSize(10);
        }
        Attach(series, x_, curve.WeightRatio ? w_ : t_);
        // The handler keeps its own copy of the name, because the curves table is gone when the
        // constructor returns.
        const QString name = curve.Name;
        connect(series, &QLineSeries::hovered, this,
                [this, name](const QPointF& point, bool entered) { showValue(name, point, entered); });
    }

    if (summary.SolventBoilingPointC) {
        boilingLine_ = AddLine(*chart, QStringLiteral("Solvent boiling point %1 °C").arg(Number(boiling_, 2)),
                               QColor(0xB0, 0x00, 0x00), Qt::DotLine, 2.0);
        Attach(boilingLine_, x_, t_);
    }
    if (options.TargetResidual) {
        // On a log scale a target below the floor is drawn at the floor, while its legend entry
        // keeps the real number.
        target_ = Plotted(*options.TargetResidual, options);
        targetLine_ = AddLine(*chart, QStringLiteral("Target residual %1").arg(*options.TargetResidual),
                              QColor(0x22, 0x22, 0x22), Qt::DashLine, 1.5);
        targetLine_->setObjectName(QStringLiteral("TargetMarker"));
        Attach(targetLine_, x_, w_);
    }

    // Where the drying changes character, as vertical lines named with their distances.
    struct Place
    {
        const char* Key;
        QString Name;
        std::optional<double> AtCm;
        QColor Colour;
        Qt::PenStyle Style;
    };
    const Place places[] = {
        {"CriticalMarker", QStringLiteral("Below the critical ratio"), summary.CriticalPointCm, Blue, Qt::DashDotLine},
        {"DryMarker", QStringLiteral("Dry (mean below %1)").arg(velmora::DryWeightRatio), summary.DryPointCm,
         BluishGreen, Qt::DashDotDotLine},
        {"BoilingMarker", QStringLiteral("Wet coating at the boiling point"), WetBoilingCrossingCm(record),
         QColor(0xB0, 0x00, 0x00), Qt::DashLine},
    };
    for (const Place& place : places) {
        // A place the run did not reach gets neither a line nor a legend entry.
        if (!place.AtCm) {
            continue;
        }
        QLineSeries* line = AddLine(*chart, QStringLiteral("%1 at %2 cm").arg(place.Name, Number(*place.AtCm, 1)),
                                    place.Colour, place.Style, 1.5);
        line->setObjectName(QLatin1String(place.Key));
        Attach(line, x_, t_);
        // The distance is kept beside the line, because the line loses its points while it is out
        // of view.
        markers_.push_back({line, *place.AtCm});
    }
    if (summary.Fault) {
        // Named as the other markers are, by the distance, with the zone and the z within it.
        const velmora::RecordFault& fault = *summary.Fault;
        QString name = QStringLiteral("%1 at %2 cm (zone %3")
                           .arg(Cancelled(summary) ? QStringLiteral("Cancelled") : QStringLiteral("Fault"),
                                Number(fault.DistanceCm, 1))
                           .arg(fault.Zone);
        // Zone 1 begins at the oven entry, so its z would repeat the distance.
        if (fault.Zone > 1) {
            name += QStringLiteral(", z = %1 cm").arg(Number(fault.ZCm, 1));
        }
        QLineSeries* line = AddLine(*chart, name + QLatin1Char(')'), FaultRed, Qt::SolidLine, 3.0);
        line->setObjectName(QStringLiteral("FaultMarker"));
        Attach(line, x_, t_);
        markers_.push_back({line, fault.DistanceCm});
    }

    connect(x_, &QValueAxis::rangeChanged, this, &DryingCurveView::updateOverlays);
    connect(t_, &QValueAxis::rangeChanged, this, &DryingCurveView::updateOverlays);
    // QAbstractAxis has no range signal with numbers, so each kind of ratio axis is connected
    // through its own class.
    if (auto* log = qobject_cast<QLogValueAxis*>(w_)) {
        connect(log, &QLogValueAxis::rangeChanged, this, &DryingCurveView::updateOverlays);
    } else {
        connect(static_cast<QValueAxis*>(w_), &QValueAxis::rangeChanged, this, &DryingCurveView::updateOverlays);
    }
    // A resize changes the room for the zone names without changing an axis range, so it needs a
    // connection of its own.
    connect(chart, &QChart::plotAreaChanged, this, &DryingCurveView::updateZoneLabels);
    updateOverlays();
}

// Fits ticks, bands and lines to the axes' present ranges. Bands and markers take their height
// from the temperature axis, so they fill the plot at any zoom; what lies out of view is emptied
// rather than drawn past the edge.
void DryingCurveView::updateOverlays()
{
    // Changes made below can set off the signals that lead here; the flag ends such a nested call
    // at once.
    if (updating_) {
        return;
    }
    updating_ = true;
    const double x0 = x_->min();
    const double x1 = x_->max();
    const double t0 = t_->min();
    const double t1 = t_->max();
    FitTicks(*x_);
    FitTicks(*t_);
    for (std::size_t z = 0; z < spans_.size(); ++z) {
        // The band is cut to the view: a zone from 100 to 200 cm in a view from 150 to 300 is
        // drawn from 150 to 200. Outside the view, or with no width, a is not below b and the band
        // is emptied.
        const double a = std::max(spans_[z].EntryCm, x0);
        const double b = std::min(spans_[z].ExitCm, x1);
        if (a < b) {
            bands_[z]->upperSeries()->replace({{a, t1}, {b, t1}});
            bands_[z]->lowerSeries()->replace({{a, t0}, {b, t0}});
        } else {
            bands_[z]->upperSeries()->clear();
            bands_[z]->lowerSeries()->clear();
        }
    }
    for (const Marker& marker : markers_) {
        if (marker.AtCm >= x0 && marker.AtCm <= x1) {
            marker.Line->replace({{marker.AtCm, t0}, {marker.AtCm, t1}});
        } else {
            marker.Line->clear();
        }
    }
    if (boilingLine_) {
        if (boiling_ >= t0 && boiling_ <= t1) {
            boilingLine_->replace({{x0, boiling_}, {x1, boiling_}});
        } else {
            boilingLine_->clear();
        }
    }
    if (targetLine_) {
        // The target is a ratio, so it is held against the ratio axis and not the temperature
        // axis.
        if (target_ >= AxisMin(w_) && target_ <= AxisMax(w_)) {
            targetLine_->replace({{x0, target_}, {x1, target_}});
        } else {
            targetLine_->clear();
        }
    }
    // Cleared before the call below, which does nothing while the flag is set.
    updating_ = false;
    updateZoneLabels();
}

void DryingCurveView::updateZoneLabels()
{
    const double x0 = x_->min();
    const double x1 = x_->max();
    // The flag also stops the calls that new labels cause by moving the plot area. An empty range
    // would divide by zero below.
    if (updating_ || !(x1 > x0)) {
        return;
    }
    updating_ = true;
    // A zone is named in full where the name fits its band, by its number where that fits, else
    // not at all; the tooltip over the names gives every zone's conditions. New labels can move
    // the plot's edges, so the fit is taken again until the plot's width stays.
    const QFontMetricsF metrics(zones_->labelsFont());
    // Three passes at most, in case labels and plot width keep changing each other. It ends sooner
    // when the labels are those already shown or the width stays the same.
    for (int pass = 0; pass < 3; ++pass) {
        const double width = chart()->plotArea().width();
        QStringList labels;
        for (std::size_t z = 0; z < spans_.size(); ++z) {
            // The visible part of the zone in pixels: 100 to 200 cm in a view of 0 to 400 on a
            // plot 600 wide gives 150. A zone out of view comes out negative, so neither its name
            // nor its number fits.
            const double shown = (std::min(spans_[z].ExitCm, x1) - std::max(spans_[z].EntryCm, x0)) / (x1 - x0) * width;
            const ZoneConditions& zone = spans_[z].Conditions;
            const QString full = QStringLiteral("Zone %1: %2").arg(zone.Zone).arg(GasText(zone));
            const QString number = QString::number(zone.Zone);
            QString label = full;
            // The axis keeps a margin of its own around a centred label: ask for half as much again.
            if (width > 0 && metrics.horizontalAdvance(full) * 1.5 + 8 > shown) {
                // Labels of a category axis must differ: an unnamed zone gets blanks of its own count.
                label = metrics.horizontalAdvance(number) + 4 <= shown ? number : QString(z + 1, QChar(0x200B));
            }
            labels << label;
        }
        if (labels == labels_) {
            break;
        }
        for (const QString& label : zones_->categoriesLabels()) {
            zones_->remove(label);
        }
        zones_->setStartValue(0);  // removing the first category moved the start to its end
        for (std::size_t z = 0; z < spans_.size(); ++z) {
            // A category axis accepts an end value only above the one before, so the zones go in
            // by rising distance.
            zones_->append(labels[static_cast<qsizetype>(z)], spans_[z].ExitCm);
        }
        labels_ = labels;
        if (chart()->plotArea().width() == width) {
            break;
        }
    }
    // Set after the categories have been rebuilt and while the flag still holds, since it can move
    // the plot area too.
    zones_->setRange(x0, x1);
    updating_ = false;
}

QStringList DryingCurveView::zoneLabels() const
{
    return labels_;
}

void DryingCurveView::resizeEvent(QResizeEvent* event)
{
    // The legend goes below the plot while its entries fit there in one line, else to the
    // right, where each has a line of its own and none is cut short.
    QLegend* legend = chart()->legend();
    const QFontMetricsF metrics(legend->font());
    double needed = 0;
    for (const QAbstractSeries* series : chart()->series()) {
        if (series->type() != QAbstractSeries::SeriesTypeArea) {  // the zone bands have no entry
            // An estimate: the name's width, plus four text heights for the line sample and the
            // gaps.
            needed += metrics.horizontalAdvance(series->name()) + 4 * metrics.height();
        }
    }
    const Qt::Alignment side = needed < event->size().width() - 40 ? Qt::AlignBottom : Qt::AlignRight;
    // Set only on a change, to spare the chart another layout.
    if (legend->alignment() != side) {
        legend->setAlignment(side);
    }
    // The base class gives the chart its new size, so the legend's side is chosen before it and
    // the zone names are fitted after it.
    QChartView::resizeEvent(event);
    updateZoneLabels();
}

void DryingCurveView::mouseMoveEvent(QMouseEvent* event)
{
    QChartView::mouseMoveEvent(event);
    const QRectF plot = chart()->plotArea();
    // View to scene to chart: plotArea() is in the chart's coordinates, so the pointer must be as
    // well.
    const QPointF at = chart()->mapFromScene(mapToScene(event->position().toPoint()));
    // Goes on only in the strip up to 40 pixels above the plot, where the zone names stand.
    if (at.x() < plot.left() || at.x() > plot.right() || at.y() > plot.top() || at.y() < plot.top() - 40) {
        return;
    }
    // With the plot's left edge at 60, a width of 600 and a view from 0 to 300 cm, a pointer at
    // 360 gives 150 cm.
    const double distance = x_->min() + (at.x() - plot.left()) / plot.width() * (x_->max() - x_->min());
    for (const ZoneSpan& span : spans_) {
        // Both ends count, so on a shared boundary the earlier zone is shown.
        if (distance >= span.EntryCm && distance <= span.ExitCm) {
            QToolTip::showText(event->globalPosition().toPoint(), ZoneConditionsText(span.Conditions), this);
            return;
        }
    }
}

void DryingCurveView::showValue(const QString& series, const QPointF& point, bool entered)
{
    if (!entered) {
        QToolTip::hideText();
        return;
    }
    // The curve's name decides the format: one that contains "weight ratio" gets four decimals and
    // no unit, any other one decimal and °C. A renamed or added ratio curve must keep these words.
    const bool ratio = series.contains(QStringLiteral("weight ratio"));
    QToolTip::showText(QCursor::pos(),
                       QStringLiteral("%1\n%2 at %3 cm")
                           .arg(series, ratio ? Number(point.y(), 4) : Number(point.y(), 1) + QStringLiteral(" °C"),
                                Number(point.x(), 1)),
                       this);
}

// Zooming and scrolling change the axis ranges, and the overlays follow through the range signals,
// so nothing is updated here. Keys without a meaning here go on to the base class.
void DryingCurveView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
        chart()->zoomIn();
        break;
    case Qt::Key_Minus:
        chart()->zoomOut();
        break;
    case Qt::Key_Home:
        chart()->zoomReset();
        break;
    case Qt::Key_Left:
        chart()->scroll(-20, 0);
        break;
    case Qt::Key_Right:
        chart()->scroll(20, 0);
        break;
    case Qt::Key_Up:
        chart()->scroll(0, 20);
        break;
    case Qt::Key_Down:
        chart()->scroll(0, -20);
        break;
    default:
        QChartView::keyPressEvent(event);
    }
}

void DryingCurveView::wheelEvent(QWheelEvent* event)
{
    const int steps = event->angleDelta().y();
    // A purely sideways wheel movement has no vertical part and is left to the base class.
    if (steps == 0) {
        QChartView::wheelEvent(event);
        return;
    }
    // The factors are each other's inverse, so one step in and one step out restore the same
    // scale.
    chart()->zoom(steps > 0 ? 1.25 : 0.8);
    event->accept();
}


// Adds four series in a fixed order: temperature, weight ratio, interface, boiling point. setRow()
// finds them by that index, so a new series belongs at the end. The vertical ranges given here are
// placeholders that setRow() replaces; with an empty record they stay.
ProfilesView::ProfilesView(const RunRecord& record, const ChartOptions& options, QWidget* parent)
    : QChartView(parent),
      record_(record),
      options_(options)
{
    setObjectName(QStringLiteral("Profiles"));
    QChart* chart = NewChart(QString());
    setChart(chart);
    setRenderHint(QPainter::Antialiasing);

    const double coating = record.Rows.empty() ? 0.0 : record.Rows.front().ThicknessCm;
    auto* x = AddValueAxis(*chart, QStringLiteral("Depth from the coating surface (µm)"), Qt::AlignBottom, 0,
                           (coating + record.FilmThicknessCm) * MicronsPerCm);
    auto* t = AddValueAxis(*chart, QStringLiteral("Temperature (°C)"), Qt::AlignLeft, 0, 1);
    QAbstractAxis* w = AddRatioAxis(*chart, options, 1);

    Attach(AddLine(*chart, QStringLiteral("Temperature, coating and film"), Vermillion), x, t);
    Attach(AddLine(*chart, QStringLiteral("Weight ratio, coating"), Blue), x, w);
    Attach(AddLine(*chart, QStringLiteral("Coating/film interface"), QColor(0x77, 0x77, 0x77), Qt::DashLine, 1.5), x,
           t);
    Attach(AddLine(*chart, QStringLiteral("Solvent boiling point %1 °C").arg(Number(record.SolventBoilingPointC, 2)),
                   QColor(0xB0, 0x00, 0x00), Qt::DotLine, 2.0),
           x, t);
    setRow(DefaultProfileRow(record));
}

// Refills the series for one row and refits the axes. The temperature axis must have its range
// before the interface and boiling lines, which are cut to it. A row past the end shows the last
// one, and an empty record leaves the chart as it was built.
void ProfilesView::setRow(std::size_t row)
{
    if (record_.Rows.empty()) {
        return;
    }
    row_ = std::min(row, record_.Rows.size() - 1);
    const velmora::RecordRow& at = record_.Rows[row_];
    const int n = record_.LayerCount;
    const double coating = at.ThicknessCm * MicronsPerCm;
    const double film = record_.FilmThicknessCm * MicronsPerCm;

    const auto temperatures = record_.TemperaturesAt(row_);
    const auto ratios = record_.WeightRatiosAt(row_);
    QList<QPointF> t;
    QList<QPointF> w;
    for (int i = 0; i <= 2 * n; ++i) {
        // n equal steps through the coating, then n through the film. With n = 10, a coating of 50
        // µm and a film of 100 µm, node 5 lies at 25, node 10 at 50 and node 15 at 100.
        const double depth = i <= n ? coating * i / n : coating + film * (i - n) / n;
        t.append({depth, temperatures[i]});
        if (i <= n) {
            w.append({depth, Plotted(ratios[i], options_)});
        }
    }
    const QList<QAbstractSeries*> series = chart()->series();
    static_cast<QLineSeries*>(series[0])->replace(t);
    static_cast<QLineSeries*>(series[1])->replace(w);

    // Each axis fits this row block: a difference of a tenth of a degree through the web, or
    // a ratio of 0.01 late in the drying, fills the plot instead of vanishing.
    const auto [coolest, hottest] = std::minmax_element(temperatures.begin(), temperatures.end());
    const double middle = (*coolest + *hottest) / 2;
    // 0.6 of the spread to each side leaves a tenth of it free above and below: 80.0 to 80.1 is
    // shown from 79.99 to 80.11. A uniform temperature still gets 0.05 each way, so the axis is
    // not empty.
    const double half = std::max((*hottest - *coolest) * 0.6, 0.05);
    auto* tAxis = static_cast<QValueAxis*>(chart()->axes(Qt::Vertical, series[0]).front());
    tAxis->setRange(middle - half, middle + half);
    FitTicks(*tAxis, 6);
    QAbstractAxis* wAxis = chart()->axes(Qt::Vertical, series[1]).front();
    // Kept above zero, because the logarithm and the axis's top both need a positive number.
    const double wettest = std::max(*std::max_element(ratios.begin(), ratios.end()), 1e-6);
    if (auto* log = qobject_cast<QLogValueAxis*>(wAxis)) {
        // The top is rounded up to a whole decade: 0.03 gives 0.1.
        log->setRange(LogRatioFloor, std::max(std::pow(10.0, std::ceil(std::log10(wettest))), LogRatioFloor * 10));
    } else {
        auto* linear = static_cast<QValueAxis*>(wAxis);
        linear->setRange(0, wettest * 1.1);
        FitTicks(*linear, 6);
    }
    // The web as thick as it is here: the coating thins as it dries.
    auto* xAxis = static_cast<QValueAxis*>(chart()->axes(Qt::Horizontal, series[0]).front());
    xAxis->setRange(0, coating + film);
    FitTicks(*xAxis);
    static_cast<QLineSeries*>(series[2])->replace({{coating, tAxis->min()}, {coating, tAxis->max()}});
    auto* boiling = static_cast<QLineSeries*>(series[3]);
    const double b = record_.SolventBoilingPointC;
    if (b >= tAxis->min() && b <= tAxis->max()) {
        boiling->replace({{0, b}, {coating + film, b}});
    } else {
        boiling->clear();
    }
    // The legend says where the line has gone when the boiling point lies outside the fitted
    // range; the name is set again for each row.
    boiling->setName(QStringLiteral("Solvent boiling point %1 °C%2")
                         .arg(Number(b, 2), b > tAxis->max()   ? QStringLiteral(" (above the plot)")
                                            : b < tAxis->min() ? QStringLiteral(" (below the plot)")
                                                               : QString()));
    chart()->setTitle(QStringLiteral("Through the web at %1 cm from the oven entry (zone %2, z = %3 cm, %4 s)")
                          .arg(Number(at.DistanceCm, 1))
                          .arg(at.Zone)
                          .arg(Number(at.ZCm, 1), Number(at.TimeS, 1)));
}

// Picks the first row whose mean ratio is below the critical one, or the last row when the run did
// not get that far. An empty record gives 0, which is no valid row, so a caller must check for
// that.
std::size_t DefaultProfileRow(const RunRecord& record)
{
    for (std::size_t r = 0; r < record.Rows.size(); ++r) {
        if (record.Rows[r].MeanWeightRatio < record.CriticalWeightRatio) {
            return r;
        }
    }
    return record.Rows.empty() ? 0 : record.Rows.size() - 1;
}

WeightRatioMap::WeightRatioMap(const RunRecord& record, const ChartOptions& options, QWidget* parent)
    : QWidget(parent),
      record_(record),
      options_(options)
{
    setObjectName(QStringLiteral("Map"));
    setAutoFillBackground(true);
    QPalette look = palette();
    look.setColor(QPalette::Window, Qt::white);
    setPalette(look);
}

// Lays out the plot, paints the coating into an image pixel by pixel, then draws zones, axes and
// colour scale over and around it. Distances map to x through xAt, and ratios to colours through
// `scaled`, whose range the scale's ticks repeat; a change to one of these must be carried through
// to its counterpart.
void WeightRatioMap::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    const QFontMetrics metrics = p.fontMetrics();
    const int line = metrics.height();
    QFont bold = p.font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);

    // Margins are measured in text widths and heights, so the labels keep their room at other font
    // sizes: depths on the left, the colour scale on the right, the title above.
    const QRect plot(rect().adjusted(metrics.horizontalAdvance(QStringLiteral("000000")) + 2 * line, 4 * line,
                                     -(metrics.horizontalAdvance(QStringLiteral("0.0001")) + 7 * line), -3 * line));
    p.save();
    p.setFont(bold);
    QString title = QStringLiteral("Solvent weight ratio in the coating");
    if (record_.Fault) {
        title += QStringLiteral(" — run stopped in ") + StopPlace(*record_.Fault);
    }
    p.drawText(QRect(0, 0, width(), 2 * line + line / 2), Qt::AlignCenter, title);
    p.restore();
    // The title is drawn before this, so an empty record still shows it. The code below takes the
    // first and last rows and needs at least one.
    if (record_.Rows.empty() || plot.width() < 10 || plot.height() < 10) {
        return;
    }

    const int n = record_.LayerCount;
    // A run a fault stopped is drawn on to where its march stood, blank past its last row.
    const double reached = ReachedCm(record_);
    const double length = reached > 0 ? reached : 1.0;
    const double recorded = record_.Rows.back().DistanceCm;
    // The first row's thickness sets the depth of the whole plot; where the coating has thinned,
    // the grey below it shows.
    const double deepest = record_.Rows.front().ThicknessCm * MicronsPerCm;
    const double highest = HighestWeightRatio(record_);
    // Where a ratio sits on the colour scale: linear from zero, or by decades from the floor.
    const bool log = options_.LogRatio;
    const double logLow = std::log10(LogRatioFloor);
    // At least one decade above the floor, so the division in `scaled` has a range to divide by.
    const double logHigh = std::log10(std::max(highest, LogRatioFloor * 10));
    const auto scaled = [&](double ratio) {
        return log ? (std::log10(std::max(ratio, LogRatioFloor)) - logLow) / (logHigh - logLow) : ratio / highest;
    };

    // Each pixel interpolates between the two row blocks around its distance and the two
    // nodes around its depth; below the coating lies the film.
    QImage image(plot.size(), QImage::Format_RGB32);
    image.fill(QColor(0xD8, 0xD8, 0xD8));
    // Carried from column to column: the distance grows with px, so the search goes on from the
    // last row pair instead of starting over.
    std::size_t r = 0;
    for (int px = 0; px < image.width(); ++px) {
        // Taken at the pixel's centre: with 300 pixels for 600 cm the first column stands for 1
        // cm.
        const double d = (px + 0.5) / image.width() * length;
        if (d > recorded) {
            for (int py = 0; py < image.height(); ++py) {
                image.setPixelColor(px, py, Qt::white);
            }
            continue;
        }
        // Stops with the last two rows as the pair. The sum on the left avoids a subtraction that
        // would wrap around when there is a single row.
        while (r + 2 < record_.Rows.size() && record_.Rows[r + 1].DistanceCm < d) {
            ++r;
        }
        const std::size_t next = std::min(r + 1, record_.Rows.size() - 1);
        const double span = record_.Rows[next].DistanceCm - record_.Rows[r].DistanceCm;
        // Two rows at the same distance, or a single row paired with itself, would divide by zero;
        // the earlier row is then used alone.
        const double f = span > 0 ? std::clamp((d - record_.Rows[r].DistanceCm) / span, 0.0, 1.0) : 0.0;
        const double h =
            (record_.Rows[r].ThicknessCm + (record_.Rows[next].ThicknessCm - record_.Rows[r].ThicknessCm) * f)
            * MicronsPerCm;
        const auto w0 = record_.WeightRatiosAt(r);
        const auto w1 = record_.WeightRatiosAt(next);
        for (int py = 0; py < image.height(); ++py) {
            const double depth = (py + 0.5) / image.height() * deepest;
            // Everything further down is film too, and keeps the grey the image was filled with.
            if (depth > h) {
                break;
            }
            const double node = depth / h * n;
            // With n = 10, h = 40 and depth 10 the node is 2.5, so i = 2 and g = 0.5. At depth h
            // the node is n; holding i at n - 1 makes g 1 and keeps i + 1 in range.
            const int i = std::min(static_cast<int>(node), n - 1);
            const double g = node - i;
            const double a = w0[i] + (w0[i + 1] - w0[i]) * g;
            const double b = w1[i] + (w1[i + 1] - w1[i]) * g;
            // Both rows are read at the same relative depth, since their nodes divide whatever
            // thickness the coating has there; f then blends the two along the web.
            image.setPixelColor(px, py, ScaleColour(scaled(a + (b - a) * f)));
        }
    }
    p.drawImage(plot.topLeft(), image);

    // Zone boundaries as white dashes, the zones numbered above the plot (named in full where
    // there is room).
    const auto xAt = [&](double cm) { return plot.left() + static_cast<int>(std::lround(cm / length * (plot.width() - 1))); };
    for (const ZoneSpan& span : ZoneSpans(record_)) {
        const int left = xAt(span.EntryCm);
        const int right = xAt(span.ExitCm);
        // An exit at the plot's own end needs no boundary line.
        if (span.ExitCm < length) {
            p.setPen(QPen(Qt::white, 1.5, Qt::DashLine));
            p.drawLine(right, plot.top(), right, plot.bottom());
        }
        const QString full = QStringLiteral("Zone %1").arg(span.Conditions.Zone);
        const QString number = QString::number(span.Conditions.Zone);
        const int room = right - left;
        const QString label = metrics.horizontalAdvance(full) + 6 <= room     ? full
                              : metrics.horizontalAdvance(number) + 2 <= room ? number
                                                                              : QString();
        p.setPen(Qt::black);
        p.drawText(QRect(left, plot.top() - line - 4, room, line), Qt::AlignCenter, label);
    }
    p.setPen(Qt::black);
    p.drawRect(plot.adjusted(0, 0, -1, -1));
    if (record_.Fault) {
        p.setPen(QPen(FaultRed, 3.0));
        const int at = xAt(record_.Fault->DistanceCm);
        p.drawLine(at, plot.top(), at, plot.bottom());
        p.setPen(Qt::black);
    }

    // Distance along the bottom, depth down the left.
    const double xStep = NiceStep(length, std::max(2, plot.width() / 110));
    // The small margin keeps the last tick when the added-up steps come out a hair above the
    // length.
    for (double v = 0; v <= length + 1e-9; v += xStep) {
        const int px = xAt(v);
        p.drawLine(px, plot.bottom(), px, plot.bottom() + 5);
        p.drawText(QRect(px - 40, plot.bottom() + 6, 80, line), Qt::AlignHCenter | Qt::AlignTop, Number(v, 0));
    }
    p.drawText(QRect(plot.left(), plot.bottom() + line + 8, plot.width(), line), Qt::AlignCenter,
               QStringLiteral("Distance from the oven entry (cm)"));
    const double yStep = NiceStep(deepest, std::max(2, plot.height() / 60));
    for (double v = 0; v <= deepest + 1e-9; v += yStep) {
        const int py = plot.top() + static_cast<int>(std::lround(v / deepest * (plot.height() - 1)));
        p.drawLine(plot.left() - 5, py, plot.left(), py);
        p.drawText(QRect(plot.left() - 80, py - line / 2, 73, line), Qt::AlignRight | Qt::AlignVCenter, Number(v, 0));
    }
    p.save();
    // The origin moves to the left margin before the turn, so the text is centred on it and reads
    // upwards. Without the save and restore around it, the rest would be drawn turned as well.
    p.translate(line, plot.center().y());
    p.rotate(-90);
    p.drawText(QRect(-plot.height() / 2, -line, plot.height(), 2 * line), Qt::AlignCenter,
               QStringLiteral("Depth from the coating surface (µm); grey: film"));
    p.restore();

    // The colour scale: dry at the bottom, the applied coating's ratio at the top.
    const QRect scale(plot.right() + 2 * line, plot.top(), line, plot.height());
    for (int py = 0; py < scale.height(); ++py) {
        // Row 0 is the top and gets the fraction 1, the wettest colour.
        p.setPen(ScaleColour(1.0 - static_cast<double>(py) / (scale.height() - 1)));
        p.drawLine(scale.left(), scale.top() + py, scale.right(), scale.top() + py);
    }
    p.setPen(Qt::black);
    p.drawRect(scale.adjusted(0, 0, -1, -1));
    const auto tick = [&](double fraction, const QString& text) {
        // Fractions count from the bottom up while y grows downwards, so the offset is subtracted
        // from the bottom edge.
        const int py = scale.bottom() - static_cast<int>(std::lround(fraction * (scale.height() - 1)));
        p.drawLine(scale.right(), py, scale.right() + 4, py);
        p.drawText(QRect(scale.right() + 6, py - line / 2, 5 * line, line), Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    if (log) {
        // One tick per decade from the floor; a top that is not a whole number of decades above it
        // has no tick of its own.
        for (double decade = logLow; decade <= logHigh + 1e-9; decade += 1.0) {
            tick((decade - logLow) / (logHigh - logLow), QString::number(std::pow(10.0, decade), 'g', 3));
        }
    } else {
        const double wStep = NiceStep(highest, 5);
        for (double v = 0; v <= highest + 1e-9; v += wStep) {
            // Steps below 0.1 need a second decimal, or neighbouring ticks could read the same.
            tick(v / highest, Number(v, wStep < 0.1 ? 2 : 1));
        }
    }
    p.save();
    const int labelX = scale.right() + 6 + metrics.horizontalAdvance(QStringLiteral("0.0001")) + line;
    p.translate(labelX, scale.center().y());
    p.rotate(90);
    p.drawText(QRect(-scale.height() / 2, -line, scale.height(), 2 * line), Qt::AlignCenter,
               log ? QStringLiteral("Solvent weight ratio (–), log scale") : QStringLiteral("Solvent weight ratio (–)"));
    p.restore();
}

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

namespace {

// Lays the chart out at `size` for as long as it lives, then gives it its own size back:
// an export is drawn at the size asked for, whatever the window's.
class SizedFor
{
public:
    SizedFor(QWidget& chart, QSize size)
        : chart_(chart),
          old_(chart.size())
    {
        // By now old_ holds the size from before the change, which the destructor goes back to.
        resizeTo(size, old_);
    }
    // Going back takes the full layout too, so a chart that is on screen is settled again at its
    // own size.
    ~SizedFor() { resizeTo(old_, chart_.size()); }
    // A copy would put the size back a second time, and too early.
    SizedFor(const SizedFor&) = delete;
    SizedFor& operator=(const SizedFor&) = delete;

private:
    void resizeTo(QSize size, QSize from)
    {
        place(size);
        // A hidden widget only hears of its new size when shown: tell it now.
        QResizeEvent resized(size, from);
        // sendEvent() returns after the handler has run, so the new size is known before anything
        // is drawn.
        QApplication::sendEvent(&chart_, &resized);
        // A chart lays itself out for a new size as it is drawn, and its zone labels then follow
        // the new plot: draw it twice aside first, so that what is exported is the settled layout.
        if (size.isValid() && !size.isEmpty()) {
            QImage scratch(size, QImage::Format_ARGB32);
            for (int round = 0; round < 2; ++round) {
                QPainter painter(&scratch);
                chart_.render(&painter);
                painter.end();
                // Pending layout requests are delivered now rather than after the export. They can
                // let a surrounding layout size the chart its own way, hence the size is set again
                // after them.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                place(size);
            }
        }
    }

    // The chart at the size, and a chart made of several views (the oven's bars) with its
    // views laid out for it, also while a page's layout on screen holds it at another.
    void place(QSize size)
    {
        chart_.resize(size);
        if (QLayout* layout = chart_.layout()) {
            layout->setGeometry(QRect(QPoint(0, 0), size));
        }
    }

    QWidget& chart_;
    QSize old_;
};

}  // namespace

QImage ChartImage(QWidget& chart, QSize size)
{
    // Declared first, so it is destroyed last: the chart keeps the export size until the drawing
    // is done.
    const SizedFor sized(chart, size);
    QImage image(size, QImage::Format_ARGB32);
    // A new image's pixels are undefined, and a chart need not paint all of them.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    chart.render(&painter);
    painter.end();
    return image;
}

QByteArray ChartSvg(QWidget& chart, QSize size)
{
    const SizedFor sized(chart, size);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(chart.objectName());
    QPainter painter;
    // The empty result is how ExportChart() learns that the drawing failed.
    if (!painter.begin(&svg)) {
        return {};
    }
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    chart.render(&painter);
    // Ending the painter completes the document; the buffer must not be read before that.
    painter.end();
    // The generator gives the size in millimetres, which renderers turn back into pixels at
    // resolutions of their own (90 or 96 per inch): give it in pixels, as asked for.
    QByteArray drawing = buffer.data();
    // Just the part before viewBox is rewritten, so that sizes inside the drawing are not touched.
    // If the marker or the pattern is not found, the text stays as generated.
    const qsizetype head = drawing.indexOf("viewBox");
    if (head > 0) {
        QString start = QString::fromUtf8(drawing.left(head));
        start.replace(QRegularExpression(QStringLiteral("width=\"[0-9.]+mm\" height=\"[0-9.]+mm\"")),
                      QStringLiteral("width=\"%1\" height=\"%2\"").arg(size.width()).arg(size.height()));
        drawing.replace(0, head, start.toUtf8());
    }
    return drawing;
}

namespace {

QByteArray ChartPng(QWidget& chart, QSize size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // save() writes through the buffer into `bytes`; a failure gives an empty array, as ChartSvg()
    // does.
    return ChartImage(chart, size).save(&buffer, "PNG") ? bytes : QByteArray();
}

}  // namespace

QByteArray ChartBytes(QWidget& chart, const QString& path, QSize size)
{
    // In lower case, so that "chart.PNG" works as well.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QStringLiteral("png")) {
        return ChartPng(chart, size);
    }
    if (suffix == QStringLiteral("svg")) {
        return ChartSvg(chart, size);
    }
    return {};
}

// Returns an empty text on success, else a message for the user. Nothing is written unless the
// whole chart was drawn in memory first.
QString ExportChart(QWidget& chart, const QString& path, QSize size)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Checked here as well, because ChartBytes() answers an unknown suffix with the same empty
    // result as a failed drawing, and the two get different messages.
    if (suffix != QStringLiteral("png") && suffix != QStringLiteral("svg")) {
        return QStringLiteral("A chart is exported as .png or .svg, not as \"%1\"").arg(QFileInfo(path).fileName());
    }
    const QByteArray bytes = ChartBytes(chart, path, size);
    if (bytes.isEmpty()) {
        return QStringLiteral("Can not draw the chart for %1").arg(path);
    }
    try {
        // The size is passed explicitly because PNG data contains zero bytes. Exceptions other
        // than OutputFileError go through to the caller.
        velmora::WriteOutputFile(QFile::encodeName(path).toStdString(),
                                 std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())));
    } catch (const velmora::OutputFileError& error) {
        return QStringLiteral("Can not write the chart to %1: %2").arg(path, QString::fromStdString(error.Reason()));
    }
    return QString();
}
