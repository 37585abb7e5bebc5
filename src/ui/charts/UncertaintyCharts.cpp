/*
 * Turns an uncertainty study's summary into a grid of Qt charts and rebuilds such a summary from
 * JSON. The grid builder matches limits and Sobol' indices to an output by its name, then hands
 * them as pointers into the summary to the histogram and tornado builders, which copy what they
 * draw into Qt series, so no pointer is kept after the call. The export size is worked out
 * separately from the same column count, chart heights and sensitivity test, so a change to the
 * grid's layout has to be made in both places. The JSON reader puts outputs, limits and indices
 * into the study's order, and the charts follow the order they find.
 */
#include "charts/UncertaintyCharts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHorizontalBarSeries>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include "Figures.h"
#include "app/Uncertainty.h"
#include "charts/ChartKit.h"

using velmora::FailureEstimate;
using velmora::OutputSpread;
using velmora::SensitivityIndex;
using velmora::UncertaintySummary;

namespace {

// Used both to place the charts and to count the rows for the export height; the two agree only
// while they share it.
constexpr int Columns = 3;
constexpr int ChartHeight = 440;  // px of a histogram at export
constexpr int Width = 1600;

// How one output is named on its charts. The strings are UTF-8 and have to go through
// QString::fromUtf8, or the degree and cube signs come out wrong.
struct OutputLook
{
    const char* Name;
    const char* Title;
    const char* Axis;
    const char* Unit;  // after a limit's value
};

// The outputs in the summary's order, as a chart names them.
constexpr OutputLook Looks[] = {
    {"exit_mean_weight_ratio", "Exit mean weight ratio", "Exit mean weight ratio (–)", ""},
    {"peak_web_temperature_c", "Peak web temperature", "Peak web temperature (°C)", " °C"},
    {"boiling_margin_c", "Margin below boiling", "Boiling margin (°C)", " °C"},
    {"bubble_point_margin_c", "Margin below the bubble point", "Bubble-point margin (°C)", " °C"},
    {"peak_zone_exhaust_m3_per_min", "Most exhaust air a zone needs", "Peak zone exhaust (m³/min at 20 °C)", " m³/min"},
    {"heat_to_web_kw", "Heat to the web", "Heat to the web (kW)", " kW"},
};

// Finds the wording by a linear search. A name that is not in the table gets empty strings instead
// of an error, so its chart is still drawn, only untitled; that entry is static because a
// reference to it is returned.
const OutputLook& LookOf(const std::string& name)
{
    for (const OutputLook& look : Looks) {
        if (name == look.Name) {
            return look;
        }
    }
    static const OutputLook unknown{"", "", "", ""};
    return unknown;
}

// Takes a fraction, not a percentage: 0.025 is shown as 2.5 %.
QString Percent(double share)
{
    return Significant(100 * share, 3) + QStringLiteral(" %");
}

// Wraps a finished chart in a view, which takes ownership of the chart. The object name carries
// the output's name, so one chart can be found among the widget's children.
QChartView* ViewOf(QChart* chart, const QString& name)
{
    auto* view = new QChartView(chart);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(300, 260);
    chartkit::KeepTextsWhole(*view);  // wrap what the panel is too narrow for
    return view;
}

// A value of the chart's x axis as a vertical line from 0 to top.
QLineSeries* VerticalLine(QChart& chart, const QString& name, double x, double top, const QColor& color,
                          Qt::PenStyle style)
{
    // Both points have the same x, and callers pass the top of the y axis, so the line crosses the
    // whole plot height.
    QLineSeries* line = chartkit::AddLine(chart, name, color, style, 2.0);
    line->append(x, 0);
    line->append(x, top);
    return line;
}

// The output's histogram: the bins as a stepped area, each limit on it a named line with the
// share of the samples that fail it.
QChartView* HistogramChart(const OutputSpread& output, const std::vector<const FailureEstimate*>& limits)
{
    const OutputLook& look = LookOf(output.Name);
    QChart* chart = chartkit::NewChart(QString::fromUtf8(look.Title));
    const velmora::Histogram& bins = output.Bins;
    // A histogram of n bins needs n + 1 edges, 4 edges for 3 bins. Without this test front() and
    // back() below would read an empty vector, and the outline loop could run past the last edge.
    // The chart that is returned instead keeps its cell in the grid and says why it is blank.
    if (bins.Counts.empty() || bins.Edges.size() != bins.Counts.size() + 1) {
        chart->setTitle(chart->title() + QStringLiteral(": no sample has this figure"));
        chart->legend()->hide();
        return ViewOf(chart, QStringLiteral("Histogram_%1").arg(QString::fromStdString(output.Name)));
    }
    double low = bins.Edges.front();
    double high = bins.Edges.back();
    // Every sample the same: one narrow bar in the middle of an axis around the value.
    const bool constant = !(high > low);
    // A copy, because the constant case replaces the edges while the summary stays as it is.
    std::vector<double> edges = bins.Edges;
    if (constant) {
        // The padding scales with the value, so that it stays visible for large and small figures
        // alike. For samples all at 50 the pad is 0.05: the bar runs from 49.995 to 50.005 on an
        // axis from 49.95 to 50.05. A value of zero has no scale of its own and takes a fixed pad.
        const double pad = low != 0 ? std::abs(low) * 1e-3 : 1e-3;
        edges = {low - pad / 10, low + pad / 10};
        low -= pad;
        high += pad;
    }
    // Taken after the padding, so it is above zero for a constant output too.
    const double span = high - low;
    // A limit is drawn where it lies when that is within a span of the values, so that a
    // far limit does not squeeze the histogram into one bar; otherwise its name says so.
    double from = low;
    double to = high;
    for (const FailureEstimate* limit : limits) {
        // With values from 80 to 90 the span is 10: a limit at 100 widens the axis to reach it,
        // one at 120 leaves the axis alone.
        if (limit->Bound >= low - span && limit->Bound <= high + span) {
            from = std::min(from, limit->Bound);
            to = std::max(to, limit->Bound);
        }
    }
    // Four per cent of room on both sides keeps the outermost bar or limit line off the frame.
    const double margin = (to - from) * 0.04;
    from -= margin;
    to += margin;

    std::size_t most = 1;
    for (std::size_t count : bins.Counts) {
        most = std::max(most, count);
    }
    // Leaves about an eighth of headroom over the tallest bin, rounded up to a whole count: 40
    // samples give 44.8 and so 45. Small studies still get an axis up to 5.
    const double top = std::max(5.0, std::ceil(static_cast<double>(most) * 1.12));

    // Two points for a bin, both at its count; neighbouring bins share an edge, which makes the
    // vertical step. Edges 0, 1, 2 with counts 3 and 5 give (0,0), (0,3), (1,3), (1,5), (2,5),
    // (2,0). The points at zero close the shape at both ends.
    auto* outline = new QLineSeries;
    outline->append(edges.front(), 0);
    for (std::size_t k = 0; k < bins.Counts.size(); ++k) {
        const auto count = static_cast<double>(bins.Counts[k]);
        outline->append(edges[k], count);
        outline->append(edges[k + 1], count);
    }
    outline->append(edges.back(), 0);
    auto* area = new QAreaSeries(outline);
    area->setName(QStringLiteral("samples"));
    area->setColor(chartkit::SkyBlue);
    area->setBorderColor(chartkit::Blue);
    chart->addSeries(area);

    // The figures on a line of their own under the quantity: a small chart cuts a long title.
    const QString figures =
        constant
            ? QStringLiteral("every one of %1 samples %2").arg(output.Count).arg(Significant(bins.Edges.front(), 6))
            : QStringLiteral("mean %1, sd %2, %3 samples")
                  .arg(Significant(output.Mean, 4), Significant(output.Sd, 3))
                  .arg(output.Count);
    // The title is rich text because of the line break, so the axis name is escaped first to keep
    // its characters from being read as markup.
    const QString axisTitle = QString::fromUtf8(look.Axis).toHtmlEscaped() + QStringLiteral("<br/>") + figures;
    QValueAxis* x = chartkit::AddValueAxis(*chart, axisTitle, Qt::AlignBottom, from, to, 5);
    QValueAxis* y = chartkit::AddValueAxis(*chart, QStringLiteral("Samples"), Qt::AlignLeft, 0, top, 5);
    y->setLabelFormat(QStringLiteral("%.0f"));
    chartkit::Attach(area, x, y);
    // The legend is left to the limits, which is why it is hidden altogether when there are none.
    chartkit::HideFromLegend(*chart, area);

    for (const FailureEstimate* limit : limits) {
        // Tested against the final axis, which was widened above for the limits near the values.
        const bool shown = limit->Bound >= from && limit->Bound <= to;
        // All seven pieces go into a single arg call, which fills them in one pass, so the percent
        // signs within the pieces cannot be mistaken for place markers.
        const QString name =
            QStringLiteral("%1 %2%3: %4 fail (%5 to %6)%7")
                .arg(limit->Upper ? QStringLiteral("At most") : QStringLiteral("At least"),
                     Significant(limit->Bound, 4), QString::fromUtf8(look.Unit), Percent(limit->Probability.Value),
                     Percent(limit->Probability.Low), Percent(limit->Probability.High),
                     shown ? QString() : QStringLiteral(", off the chart"));
        // A limit off the chart keeps its name in the legend; its line lies beyond the axis,
        // where the plot clips it.
        QLineSeries* line = VerticalLine(*chart, name, shown ? limit->Bound : to + (to - from), top,
                                         chartkit::Vermillion, Qt::DashLine);
        chartkit::Attach(line, x, y);
    }
    if (limits.empty()) {
        chart->legend()->hide();
    }
    return ViewOf(chart, QStringLiteral("Histogram_%1").arg(QString::fromStdString(output.Name)));
}

// A finite index, or nothing to draw.
double Drawn(double value)
{
    // The zero keeps the bar's place in its set. Leaving the value out would shift the later bars
    // onto the wrong input names.
    return std::isfinite(value) ? value : 0.0;
}

// The output's inputs ranked by total index, the largest on top, first-order and total bars
// side by side with their 95 % intervals as whiskers.
QChartView* TornadoChart(const std::string& output, std::vector<const SensitivityIndex*> indices)
{
    const OutputLook& look = LookOf(output);
    QChart* chart = chartkit::NewChart(QStringLiteral("Sobol' indices: %1").arg(QString::fromUtf8(look.Title)));
    // An index that is not finite ranks below all others and ends up at the bottom. Comparing NaN
    // directly would break the strict ordering that the sort requires.
    const auto total = [](const SensitivityIndex* i) {
        return std::isfinite(i->Total.Value) ? i->Total.Value : -std::numeric_limits<double>::infinity();
    };
    // The category axis runs upwards: the smallest total first, at the bottom.
    std::stable_sort(indices.begin(), indices.end(),
                     [&](const SensitivityIndex* a, const SensitivityIndex* b) { return total(a) < total(b); });
    // Stays false when no value or interval end is finite, and the axis title then says that there
    // are no indices.
    bool varies = false;
    // The range starts as 0 to 0.1, so zero is on the axis and the axis has a width even without a
    // finite index.
    double from = 0;
    double to = 0.1;
    for (const SensitivityIndex* i : indices) {
        // The interval ends count towards the range as well, so that the whiskers fit and not just
        // the bars.
        for (double v : {i->First.Value, i->First.Low, i->First.High, i->Total.Value, i->Total.Low, i->Total.High}) {
            if (std::isfinite(v)) {
                varies = true;
                from = std::min(from, v);
                to = std::max(to, v);
            }
        }
    }

    // Estimates of a few samples can stray far outside 0 to 1; the axis stays readable and
    // clips them.
    from = std::max(from, -0.25);
    // Five per cent of room on the right, up to the cap: 0.8 becomes 0.84, while 1.5 is cut to
    // 1.25.
    to = std::min(to * 1.05, 1.25);

    auto* first = new QBarSet(QStringLiteral("first-order"));
    first->setColor(chartkit::SkyBlue);
    first->setBorderColor(chartkit::SkyBlue);
    auto* totals = new QBarSet(QStringLiteral("total"));
    totals->setColor(chartkit::Blue);
    totals->setBorderColor(chartkit::Blue);
    QStringList names;
    // Names and bar values are matched by position alone, so the three lists are filled together
    // from the sorted indices.
    for (const SensitivityIndex* i : indices) {
        first->append(Drawn(i->First.Value));
        totals->append(Drawn(i->Total.Value));
        names << QString::fromStdString(i->Input);
    }
    auto* bars = new QHorizontalBarSeries;
    // The order of the sets matters: the whisker loop below takes set 0 as first-order and set 1
    // as total.
    bars->append(first);
    bars->append(totals);
    // Shared with the whisker positions below, which would drift off the bars if only one of them
    // changed.
    constexpr double barWidth = 0.7;
    bars->setBarWidth(barWidth);
    chart->addSeries(bars);
    auto* inputs = new QBarCategoryAxis;
    inputs->append(names);
    chart->addAxis(inputs, Qt::AlignLeft);
    QValueAxis* x = chartkit::AddValueAxis(*chart,
                                           varies ? QStringLiteral("Share of the variance (–)")
                                                  : QStringLiteral("No indices: the output does not vary"),
                                           Qt::AlignBottom, from, to, 6);
    chartkit::Attach(bars, x, inputs);
    // The bars' legend keys are filled boxes in their colours.
    for (QLegendMarker* marker : chart->legend()->markers(bars)) {
        marker->setShape(QLegend::MarkerShapeRectangle);
    }

    // A whisker at the middle of each bar: the first-order bar below, the total above.
    bool named = false;
    for (std::size_t n = 0; n < indices.size(); ++n) {
        for (int set = 0; set < 2; ++set) {
            const velmora::IntervalEstimate& estimate = set == 0 ? indices[n]->First : indices[n]->Total;
            // An interval that is unknown or has no width gets no whisker; the bar stands alone.
            if (!std::isfinite(estimate.Low) || !std::isfinite(estimate.High) || !(estimate.High > estimate.Low)) {
                continue;
            }
            // Category n is centred on n, and its two bars split the width of 0.7 evenly. For n =
            // 0 the whiskers lie at -0.175 for the first-order bar and 0.175 for the total.
            const double at = static_cast<double>(n) - barWidth / 2 + (set + 0.5) * barWidth / 2;
            const double cap = barWidth / 8;
            QLineSeries* whisker =
                chartkit::AddLine(*chart, QStringLiteral("95 % interval"), Qt::black, Qt::SolidLine, 1.5);
            // An end beyond the axis is pulled back to its edge, so the whisker still shows there.
            // The clamp needs from to be no greater than to, which holds because from is at most 0
            // and to is above 0.1.
            const double low = std::clamp(estimate.Low, from, to);
            const double high = std::clamp(estimate.High, from, to);
            // The whole whisker is one unbroken line: along the low cap, back to its middle,
            // across to the high end, then along that cap. It passes over parts of the caps twice,
            // which does not show.
            for (const auto& [px, py] : {std::pair{low, at - cap},
                                         {low, at + cap},
                                         {low, at},
                                         {high, at},
                                         {high, at + cap},
                                         {high, at - cap}}) {
                whisker->append(px, py);
            }
            chartkit::Attach(whisker, x, inputs);
            // The first whisker drawn keeps its legend entry and speaks for the others, which
            // would repeat the same name.
            if (named) {
                chartkit::HideFromLegend(*chart, whisker);
            }
            named = true;
        }
    }
    return ViewOf(chart, QStringLiteral("Tornado_%1").arg(QString::fromStdString(output)));
}

QString StudyLine(const UncertaintySummary& summary)
{
    QStringList spreads;
    for (const std::string& input : summary.Inputs) {
        spreads << QString::fromStdString(input);
    }
    QString line = QStringLiteral("%1 samples of %2; %3 refused, %4 faulted")
                       .arg(summary.Run)
                       .arg(spreads.join(QStringLiteral(", ")))
                       .arg(summary.Refused)
                       .arg(summary.Faulted);
    // A study that ran in full says nothing more; one cut short also gives the number asked for,
    // such as 400 run where 1000 were planned.
    if (summary.Run < summary.Planned) {
        line += QStringLiteral(" (stopped: %1 were asked for)").arg(summary.Planned);
    }
    return line;
}

// Asked by both the grid and the export size, so that they agree on whether there are tornado
// rows.
bool HasSensitivity(const UncertaintySummary& summary)
{
    return !summary.Sensitivity.empty();
}

// Allows 44 px for an input on top of 160 px for the rest, but never less than a histogram. Six
// inputs need 424 and stay at 440; seven need 468.
int TornadoHeight(const UncertaintySummary& summary)
{
    return std::max(ChartHeight, 160 + 44 * static_cast<int>(summary.Inputs.size()));
}

}  // namespace

QWidget* UncertaintyChart(const UncertaintySummary& summary, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("UncertaintyChart"));
    // A plain widget does not paint its palette's background unless told to; with the white
    // palette below the charts get a white ground whatever the desktop theme.
    widget->setAutoFillBackground(true);
    QPalette white = widget->palette();
    white.setColor(QPalette::Window, Qt::white);
    widget->setPalette(white);
    auto* column = new QVBoxLayout(widget);
    auto* heading = new QLabel(StudyLine(summary));
    heading->setObjectName(QStringLiteral("UncertaintyChartHeading"));
    heading->setWordWrap(true);
    column->addWidget(heading);
    auto* grid = new QGridLayout;
    // The stretch gives spare height to the grid, and the heading keeps to the height of its text.
    column->addLayout(grid, 1);
    int cell = 0;
    for (const OutputSpread& output : summary.Outputs) {
        // Points into the summary's own list, which does not change during the call.
        std::vector<const FailureEstimate*> limits;
        for (const FailureEstimate& failure : summary.Failures) {
            if (failure.Output == output.Name) {
                limits.push_back(&failure);
            }
        }
        // The cells fill row by row: with three columns cell 4 goes to row 1, column 1, counted
        // from zero.
        grid->addWidget(HistogramChart(output, limits), cell / Columns, cell % Columns);
        ++cell;
    }
    // Rounded up, so a part-filled row counts as a row: 6 outputs take 2 rows, 7 take 3.
    const int histogramRows = (cell + Columns - 1) / Columns;
    for (int r = 0; r < histogramRows; ++r) {
        // Stretches are only ratios, but giving the pixel heights here and for the tornado rows
        // divides the widget in the same proportions as the export size.
        grid->setRowStretch(r, ChartHeight);
    }
    if (HasSensitivity(summary)) {
        // Starts the tornado charts on a fresh row, even when the last histogram row has empty
        // cells, since the two kinds of row differ in height.
        cell = histogramRows * Columns;
        for (const OutputSpread& output : summary.Outputs) {
            std::vector<const SensitivityIndex*> indices;
            for (const SensitivityIndex& index : summary.Sensitivity) {
                if (index.Output == output.Name) {
                    indices.push_back(&index);
                }
            }
            // An output without indices takes no cell, so the tornado charts close up and need not
            // stand under their own histograms.
            if (!indices.empty()) {
                grid->addWidget(TornadoChart(output.Name, indices), cell / Columns, cell % Columns);
                grid->setRowStretch(cell / Columns, TornadoHeight(summary));
                ++cell;
            }
        }
    }
    return widget;
}

QSize UncertaintyChartSize(const UncertaintySummary& summary)
{
    const int outputs = std::max<int>(1, static_cast<int>(summary.Outputs.size()));
    const int rows = (outputs + Columns - 1) / Columns;
    // 60 px are for the heading. Six outputs and seven inputs with indices give 60 + 2 × 440 + 2 ×
    // 468 = 1876 px. The tornado rows are counted as if no output lacked indices.
    int height = 60 + rows * ChartHeight;
    if (HasSensitivity(summary)) {
        height += rows * TornadoHeight(summary);
    }
    return {Width, height};
}

namespace {

std::optional<double> OptionalNumber(const QJsonValue& value)
{
    return value.isDouble() ? std::optional(value.toDouble()) : std::nullopt;
}

// A number the writer leaves null when it is not one (an index of an output that does not vary).
double NumberOrNan(const QJsonValue& value)
{
    return value.isDouble() ? value.toDouble() : std::numeric_limits<double>::quiet_NaN();
}

// An absent object arrives here empty and gives three NaNs, which the tornado chart draws as a bar
// of no length without a whisker.
velmora::IntervalEstimate IntervalOf(const QJsonObject& object)
{
    return {NumberOrNan(object.value(QLatin1String("value"))), NumberOrNan(object.value(QLatin1String("low"))),
            NumberOrNan(object.value(QLatin1String("high")))};
}

// Anything that is not a number gives 0. Negative numbers are raised to 0 first, because
// converting them to an unsigned type is undefined; fractions are dropped.
std::size_t Count(const QJsonValue& value)
{
    return static_cast<std::size_t>(std::max(0.0, value.toDouble()));
}

}  // namespace

// Sets why only when it returns nothing. Most absent members are tolerated and read as empty, zero
// or NaN; what is refused is text that does not parse, a document without outputs and a histogram
// whose edges and counts disagree.
std::optional<UncertaintySummary> UncertaintySummaryFromJson(const QByteArray& json, QString& why)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (document.isNull()) {
        why = QStringLiteral("not JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset);
        return std::nullopt;
    }
    // A document that is an array gives an empty object here and so fails the test on the outputs.
    const QJsonObject root = document.object();
    const QJsonObject outputs = root.value(QLatin1String("outputs")).toObject();
    if (outputs.isEmpty()) {
        why = QStringLiteral("not the summary of velmora uncertainty: it has no \"outputs\"");
        return std::nullopt;
    }
    UncertaintySummary summary;
    for (const QJsonValue& spread : root.value(QLatin1String("spreads")).toArray()) {
        summary.Inputs.push_back(spread.toString().toStdString());
    }
    summary.Seed = static_cast<unsigned long long>(root.value(QLatin1String("seed")).toDouble());
    const QJsonObject samples = root.value(QLatin1String("samples")).toObject();
    summary.Planned = Count(samples.value(QLatin1String("planned")));
    summary.Run = Count(samples.value(QLatin1String("run")));
    summary.Refused = Count(samples.value(QLatin1String("refused")));
    summary.Faulted = Count(samples.value(QLatin1String("faulted")));
    summary.Interrupted = samples.value(QLatin1String("interrupted")).toBool();

    // JSON objects keep no order: the outputs in the study's, the inputs in the spreads'.
    for (const std::string& name : velmora::UncertaintyOutputNames()) {
        // Looking up the known names, instead of walking the object, fixes the order and passes
        // over outputs the study does not know.
        const QJsonValue member = outputs.value(QString::fromStdString(name));
        if (!member.isObject()) {
            continue;
        }
        const QJsonObject o = member.toObject();
        OutputSpread output;
        output.Name = name;
        output.Count = Count(o.value(QLatin1String("count")));
        output.Mean = OptionalNumber(o.value(QLatin1String("mean")));
        output.Sd = OptionalNumber(o.value(QLatin1String("sd")));
        output.P5 = OptionalNumber(o.value(QLatin1String("p5")));
        output.P50 = OptionalNumber(o.value(QLatin1String("p50")));
        output.P95 = OptionalNumber(o.value(QLatin1String("p95")));
        const QJsonObject histogram = o.value(QLatin1String("histogram")).toObject();
        for (const QJsonValue& edge : histogram.value(QLatin1String("edges")).toArray()) {
            output.Bins.Edges.push_back(edge.toDouble());
        }
        for (const QJsonValue& count : histogram.value(QLatin1String("counts")).toArray()) {
            output.Bins.Counts.push_back(Count(count));
        }
        // The same rule the histogram chart relies on. A histogram with no counts is let through,
        // and its chart says that no sample has the figure.
        if (!output.Bins.Counts.empty() && output.Bins.Edges.size() != output.Bins.Counts.size() + 1) {
            why = QStringLiteral("the histogram of %1 has %2 edges for %3 bins")
                      .arg(QString::fromStdString(name))
                      .arg(output.Bins.Edges.size())
                      .arg(output.Bins.Counts.size());
            return std::nullopt;
        }
        summary.Outputs.push_back(std::move(output));
    }

    const QJsonObject failures = root.value(QLatin1String("failure_probability")).toObject();
    for (auto it = failures.begin(); it != failures.end(); ++it) {
        const QJsonObject f = it.value().toObject();
        FailureEstimate failure;
        failure.Limit = it.key().toStdString();
        failure.Output = f.value(QLatin1String("output")).toString().toStdString();
        // The key that is present tells the direction: "most" makes an upper limit, otherwise the
        // bound is read from "least".
        failure.Upper = f.contains(QLatin1String("most"));
        failure.Bound = f.value(failure.Upper ? QLatin1String("most") : QLatin1String("least")).toDouble();
        failure.Failed = Count(f.value(QLatin1String("failed")));
        failure.Judged = Count(f.value(QLatin1String("judged")));
        const QJsonArray interval = f.value(QLatin1String("interval_95")).toArray();
        // Reading past the end of a short or absent interval gives an undefined value, which
        // becomes NaN.
        failure.Probability = {NumberOrNan(f.value(QLatin1String("probability"))), NumberOrNan(interval.at(0)),
                               NumberOrNan(interval.at(1))};
        summary.Failures.push_back(std::move(failure));
    }
    // One limit an output, in the outputs' order.
    const auto place = [&](const FailureEstimate& f) {
        const auto& names = velmora::UncertaintyOutputNames();
        // A name that is not among the outputs gets the position after the last one, so its limit
        // sorts to the end.
        return std::find(names.begin(), names.end(), f.Output) - names.begin();
    };
    std::stable_sort(summary.Failures.begin(), summary.Failures.end(),
                     [&](const FailureEstimate& a, const FailureEstimate& b) { return place(a) < place(b); });

    const QJsonObject sensitivity = root.value(QLatin1String("sensitivity")).toObject();
    // Walks outputs and inputs already read, so indices under other names are left out and the
    // order is that of the summary.
    for (const OutputSpread& output : summary.Outputs) {
        const QJsonObject of = sensitivity.value(QString::fromStdString(output.Name)).toObject();
        for (const std::string& spread : summary.Inputs) {
            // A spread is written as the input's name, an equals sign and its description, and the
            // indices are keyed by the name alone: "x=1" is looked up as "x". Without an equals
            // sign find returns npos and the whole text is used.
            const std::string input = spread.substr(0, spread.find('='));
            const QJsonValue member = of.value(QString::fromStdString(input));
            if (!member.isObject()) {
                continue;
            }
            const QJsonObject i = member.toObject();
            summary.Sensitivity.push_back({output.Name, input, IntervalOf(i.value(QLatin1String("first")).toObject()),
                                           IntervalOf(i.value(QLatin1String("total")).toObject()),
                                           Count(i.value(QLatin1String("rows")))});
        }
    }
    return summary;
}
