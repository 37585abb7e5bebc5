#include "charts/ChartKit.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPen>
#include <QRegularExpression>
#include <QResizeEvent>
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

// The property that marks a series left out of the legend, for KeepTextsWhole.
constexpr char HiddenFromLegend[] = "hiddenFromLegend";

void HideFromLegend(QChart& chart, QAbstractSeries* series)
{
    series->setProperty(HiddenFromLegend, true);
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

namespace {

// The text in lines for which `fits` holds: broken after commas, colons, semicolons and
// dashes and before brackets where it can, else at spaces (a word longer than a line keeps
// a line of its own).
QStringList BreakLines(const QString& text, const std::function<bool(const QString&)>& fits)
{
    // Pieces that end where a line breaks best, each with the blank it ends in.
    static const QRegularExpression breaks(QStringLiteral("(?<=[,:;—]) | (?=\\()"));
    QStringList pieces;
    qsizetype from = 0;
    for (auto match = breaks.globalMatch(text); match.hasNext();) {
        const qsizetype at = match.next().capturedEnd();
        pieces << text.mid(from, at - from);
        from = at;
    }
    pieces << text.mid(from);
    QStringList lines;
    QString line;
    const auto add = [&](const QString& piece) {
        const QString longer = line + piece;
        if (line.isEmpty() || fits(longer.trimmed())) {
            line = longer;
            return;
        }
        lines << line.trimmed();
        line = piece;
    };
    for (const QString& piece : pieces) {
        if (fits(piece.trimmed()) || !piece.trimmed().contains(QLatin1Char(' '))) {
            add(piece);
            continue;
        }
        // Too long: by words, a unit kept with its number ("79.59 °C", "155.0 cm").
        QStringList words;
        for (const QString& word : piece.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const bool unit = !words.isEmpty() && words.back().back().isDigit() && word.size() <= 5
                              && std::none_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); });
            if (unit) {
                words.back() += QLatin1Char(' ') + word;
            } else {
                words << word;
            }
        }
        for (const QString& word : words) {
            add(word + QLatin1Char(' '));
        }
    }
    if (!line.trimmed().isEmpty()) {
        lines << line.trimmed();
    }
    return lines;
}

// The text, with the breaks an earlier call put in ("<br>") taken out, broken anew into lines
// of at most `room` pixels. A break the text was written with ("<br/>") stays: each part
// between such breaks is broken on its own.
QString Broken(QString text, const QFont& font, double room)
{
    const QString kept = QStringLiteral("<br/>");
    if (text.contains(kept)) {
        QStringList parts = text.split(kept);
        for (QString& part : parts) {
            part = Broken(part, font, room);
        }
        return parts.join(kept);
    }
    text.replace(QStringLiteral("<br>"), QStringLiteral(" "));
    const QFontMetricsF metrics(font);
    const QStringList lines =
        BreakLines(text, [&](const QString& line) { return metrics.horizontalAdvance(line) <= room; });
    if (lines.size() < 2) {
        return text;
    }
    QStringList escaped;
    for (const QString& line : lines) {
        escaped << line.toHtmlEscaped();
    }
    return escaped.join(QStringLiteral("<br>"));
}

// Each axis's title broken into lines as long as the plot's side.
void FitAxisTitles(QChart& chart)
{
    const QRectF plot = chart.plotArea();
    if (plot.isEmpty()) {
        return;
    }
    for (QAbstractAxis* axis : chart.axes()) {
        const double room = (axis->orientation() == Qt::Horizontal ? plot.width() : plot.height()) - 10;
        const QString title = Broken(axis->titleText(), axis->titleFont(), room);
        if (axis->titleText() != title) {
            axis->setTitleText(title);
        }
    }
}

void FitTexts(QChartView& view, int width)
{
    QChart& chart = *view.chart();
    QLegend* legend = chart.legend();
    if (legend->isVisible()) {
        const QFontMetricsF metrics(legend->font());
        QList<QLegendMarker*> shown;
        double needed = 0;
        for (QLegendMarker* marker : legend->markers()) {
            if (marker->series() && !marker->series()->property(HiddenFromLegend).toBool()) {
                shown << marker;
                needed += metrics.horizontalAdvance(marker->series()->name()) + 4 * metrics.height();
            }
        }
        const bool below = needed < width - 40;
        const Qt::Alignment side = below ? Qt::AlignBottom : Qt::AlignRight;
        if (legend->alignment() != side) {
            legend->setAlignment(side);
        }
        // On the right, labels in lines of about a quarter of the width (Qt Charts cuts what
        // passes about a third), so that the plot keeps most of it.
        const double room = below ? 1e9 : std::clamp(0.28 * width - 2 * metrics.height(), 80.0, 200.0);
        bool relabelled = false;
        for (QLegendMarker* marker : shown) {
            const QString label = Broken(marker->series()->name(), legend->font(), room);
            if (marker->label() != label) {
                marker->setLabel(label);
                relabelled = true;
            }
        }
        // The legend keeps the width it was given for its labels before: let it ask anew.
        if (relabelled && legend->layout()) {
            legend->layout()->invalidate();
        }
    }
    const QString title = Broken(chart.title(), chart.titleFont(), width - 60);
    if (chart.title() != title) {
        chart.setTitle(title);
    }
    FitAxisTitles(chart);
}

// What KeepTextsWhole needs to follow a view's resizes.
class TextKeeper final : public QObject
{
public:
    explicit TextKeeper(QChartView& view)
        : QObject(&view)
    {
        setObjectName(QStringLiteral("TextKeeper"));
        view.installEventFilter(this);
        // The axes' titles follow the plot, which the chart lays out after a resize.
        connect(view.chart(), &QChart::plotAreaChanged, this, [&view] { FitAxisTitles(*view.chart()); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            FitTexts(*static_cast<QChartView*>(watched), static_cast<QResizeEvent*>(event)->size().width());
        }
        return false;
    }
};

}  // namespace

void KeepTextsWhole(QChartView& view)
{
    if (!view.findChild<QObject*>(QStringLiteral("TextKeeper"), Qt::FindDirectChildrenOnly)) {
        new TextKeeper(view);
    }
    FitTexts(view, view.width());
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
