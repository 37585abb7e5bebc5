/*
 * Draws a fit's measurements as a grid of chart panels, one column for each known quantity that
 * has data. The constructor does all the work: it sorts the measurements by key against one fixed
 * table, then builds a parity chart and a residual chart from each group. Both builders fill a
 * chart, attach its series to their axes and pass it to a common function that wraps it in a view.
 * They read the first row before looping, so a group must never be empty. Nothing keeps a
 * reference to the figures, because the series copy their points.
 */
#include "charts/FitCharts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QLegend>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

#include "charts/ChartKit.h"

using velmora::FitFigures;
using velmora::FittedMeasurement;

namespace {

struct QuantityName
{
    const char* Key;
    const char* Label;
    const char* Unit;
};

// The order here sets the order of the columns, and an entry's index also picks its colour in the
// constructor, so a new row needs a colour there too. Keys must match a measurement's quantity
// exactly. Labels and units hold UTF-8 characters and therefore go through fromUtf8.
constexpr std::array<QuantityName, 4> Quantities = {{
    {"mean_weight_ratio", "Mean weight ratio", "–"},
    {"residual_g_per_m2", "Residual solvent", "g/m²"},
    {"surface_temperature_c", "Surface temperature", "°C"},
    {"film_side_temperature_c", "Film-side temperature", "°C"},
}};

// Returns a pointer into the static table, valid for the program's life, or null for a key it does
// not hold.
const QuantityName* NameOf(const std::string& key)
{
    for (const QuantityName& q : Quantities) {
        if (key == q.Key) {
            return &q;
        }
    }
    return nullptr;
}

// From a little below the lowest to a little above the highest, never a span of nothing.
chartkit::Range Padded(double low, double high)
{
    const double span = high - low;
    // From 50 to 100 the pad is 3, giving 47 to 103; a single value of 80 gives 76 to 84. The tiny
    // floor keeps the range open when both ends are zero.
    const double pad = span > 0 ? 0.06 * span : std::max(std::abs(high) * 0.05, 1e-12);
    return {low - pad, high + pad};
}

QChartView* View(QChart* chart, const QString& name)
{
    // The view takes ownership of the chart, and has no parent itself until the grid adopts it.
    auto* view = new QChartView(chart);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setBackgroundBrush(Qt::white);  // the panels on one white sheet, on screen and exported
    view->setMinimumSize(240, 200);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chartkit::KeepTextsWhole(*view);  // wrap what the panel is too narrow for
    return view;
}

QScatterSeries* Points(QChart& chart, const QString& name, const QColor& colour)
{
    auto* points = new QScatterSeries;
    points->setName(name);
    points->setColor(colour);
    points->setBorderColor(colour.darker(130));
    points->setMarkerSize(9);
    chart.addSeries(points);
    return points;
}

// The measurements against the predictions, on axes of one scale, with the 1:1 line.
QChartView* Parity(const QuantityName& q, const std::vector<const FittedMeasurement*>& rows, const QColor& colour)
{
    const QString label = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(q.Label), QString::fromUtf8(q.Unit));
    QChart* chart = chartkit::NewChart(label);
    double low = rows.front()->Value;
    double high = low;
    QScatterSeries* points = Points(*chart, QStringLiteral("measured against predicted"), colour);
    for (const FittedMeasurement* m : rows) {
        points->append(m->Predicted, m->Value);
        low = std::min({low, m->Value, m->Predicted});
        high = std::max({high, m->Value, m->Predicted});
    }
    // One range over measured and predicted values serves both axes, so the 1:1 line runs from
    // corner to corner.
    const chartkit::Range range = Padded(low, high);
    QLineSeries* diagonal = chartkit::AddLine(*chart, QStringLiteral("1:1"), Qt::black, Qt::DashLine, 1.5);
    diagonal->append(range.Low, range.Low);
    diagonal->append(range.High, range.High);
    QValueAxis* x =
        chartkit::AddValueAxis(*chart, QStringLiteral("Predicted"), Qt::AlignBottom, range.Low, range.High, 5);
    QValueAxis* y = chartkit::AddValueAxis(*chart, QStringLiteral("Measured"), Qt::AlignLeft, range.Low, range.High, 5);
    chartkit::Attach(diagonal, x, y);
    chartkit::Attach(points, x, y);
    return View(chart, QStringLiteral("Parity_%1").arg(QString::fromUtf8(q.Key)));
}

// The weighted residuals along the web (the plain differences where no sd was given), with
// the zero line and, for weighted ones, the band of two standard deviations.
QChartView* Residuals(const QuantityName& q, const std::vector<const FittedMeasurement*>& rows, const QColor& colour)
{
    // A single row without an sd turns the whole panel to the unweighted form.
    const bool weighted = std::all_of(rows.begin(), rows.end(), [](const auto* m) { return m->Sd.has_value(); });
    QChart* chart = chartkit::NewChart(weighted ? QStringLiteral("(predicted − measured) / sd")
                                                : QStringLiteral("predicted − measured"));
    chart->legend()->hide();
    QScatterSeries* points = Points(*chart, QString::fromUtf8(q.Label), colour);
    double from = rows.front()->DistanceCm;
    double to = from;
    // Starting at 2.5 gives an axis of at least ±2.75, so the lines at ±2 stay in view however
    // small the residuals are.
    double extent = weighted ? 2.5 : 0.0;
    for (const FittedMeasurement* m : rows) {
        points->append(m->DistanceCm, m->WeightedResidual);
        from = std::min(from, m->DistanceCm);
        to = std::max(to, m->DistanceCm);
        extent = std::max(extent, std::abs(m->WeightedResidual));
    }
    // The oven entry at 0 is kept in view: points from 100 to 900 cm give an axis from -54 to 954.
    const chartkit::Range along = Padded(std::min(from, 0.0), to);
    // Unweighted residuals that are all zero would leave an axis of no height, hence ±1.
    const double reach = extent > 0 ? 1.1 * extent : 1.0;
    QValueAxis* x = chartkit::AddValueAxis(*chart, QStringLiteral("cm from the oven entry"), Qt::AlignBottom, along.Low,
                                           along.High, 6);
    QValueAxis* y = chartkit::AddValueAxis(*chart, weighted ? QString() : QString::fromUtf8(q.Unit), Qt::AlignLeft,
                                           -reach, reach, 4);
    const auto level = [&](double at, Qt::PenStyle style) {
        QLineSeries* line = chartkit::AddLine(*chart, QString(), Qt::gray, style, 1.2);
        line->append(along.Low, at);
        line->append(along.High, at);
        chartkit::Attach(line, x, y);
    };
    level(0.0, Qt::SolidLine);
    if (weighted) {
        level(2.0, Qt::DotLine);
        level(-2.0, Qt::DotLine);
    }
    // Series are drawn in the order they were added. Removal hands the points back to the caller
    // and adding returns them to the chart; axes can be attached only once the series is in it
    // again.
    chart->removeSeries(points);  // drawn over the lines
    chart->addSeries(points);
    chartkit::Attach(points, x, y);
    return View(chart, QStringLiteral("Residuals_%1").arg(QString::fromUtf8(q.Key)));
}

}  // namespace

QString QuantityLabel(const std::string& key)
{
    const QuantityName* q = NameOf(key);
    // An unknown key is shown as it stands.
    return q ? QStringLiteral("%1 (%2)").arg(QString::fromUtf8(q->Label), QString::fromUtf8(q->Unit))
             : QString::fromStdString(key);
}

FitChart::FitChart(const FitFigures& figures, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FitChart"));
    // A column for each quantity measured, in a colour of its own: its parity above, its
    // residuals below.
    const std::array<QColor, 4> colours = {chartkit::Blue, chartkit::Vermillion, chartkit::BluishGreen,
                                           chartkit::ReddishPurple};
    auto* grid = new QGridLayout(this);
    int column = 0;
    for (std::size_t k = 0; k < Quantities.size(); ++k) {
        // These point into the caller's figures and are needed only while the two charts are
        // built.
        std::vector<const FittedMeasurement*> rows;
        for (const FittedMeasurement& m : figures.Measurements) {
            if (m.Quantity == Quantities[k].Key) {
                rows.push_back(&m);
            }
        }
        // Skipping here keeps the builders' first-row access valid and leaves no gap, since the
        // column advances only after panels are added. With only the first and third quantities
        // measured, columns 0 and 1 are filled, each in its own table colour.
        if (rows.empty()) {
            continue;
        }
        grid->addWidget(Parity(Quantities[k], rows, colours[k]), 0, column);
        grid->addWidget(Residuals(Quantities[k], rows, colours[k]), 1, column);
        grid->setColumnStretch(column, 1);
        ++column;
    }
    grid->setRowStretch(0, 3);
    grid->setRowStretch(1, 2);
    grid->setSpacing(4);
    QPalette sheet = palette();
    sheet.setColor(QPalette::Window, Qt::white);
    setPalette(sheet);
    // Without this the white window colour would not be painted between the panels.
    setAutoFillBackground(true);
}
