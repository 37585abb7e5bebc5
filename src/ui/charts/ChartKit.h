#pragma once

// What the charts of a run are built with: the options beyond the run, the colours, the axes
// and their ticks at round steps, the chart with the program's fonts, the size of an export,
// and the text a chart of a stopped run shows.

#include <optional>

#include <QColor>
#include <QString>

#include "engine/RunRecord.h"
#include "report/RunAnalysis.h"
#include "report/Summary.h"

class QAbstractAxis;
class QAbstractSeries;
class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;

using velmora::WetBoilingCrossingCm;
using velmora::ZoneSpan;
using velmora::ZoneSpans;

// The size a chart is exported at when nothing else sets it, px: the same whatever the size
// of the window it is shown in.
inline constexpr int ExportWidth = 1600;
inline constexpr int ExportHeight = 1000;

// Weight ratios below this are drawn at the bottom of a logarithmic scale.
inline constexpr double LogRatioFloor = 1e-4;

// How a chart is drawn beyond the run itself.
struct ChartOptions
{
    bool LogRatio = false;                 // weight ratios on a logarithmic scale (axes and map colours)
    std::optional<double> TargetResidual;  // -, the exit mean weight ratio aimed at: a line on the ratio axis
};

// Ticks at round steps from zero (1, 2 or 5 times a power of ten), about `ticks` of them over
// the axis's present range, labelled with as many decimals as the step needs.
void FitTicks(QValueAxis& axis, int ticks = 8);

// What a chart of a run that did not come to its end says of it, for its title or a note:
// "Run stopped by a fault in zone 2 at 185.0 cm", "Run cancelled in zone 2 at 185.0 cm" or
// "Run stopped: an input was refused"; empty for a run that finished or halted dry.
QString RunStoppedText(const velmora::RunSummary& summary);

// The zone's conditions in one line, for tooltips: length, gas temperatures, heat transfer.
QString ZoneConditionsText(const velmora::ZoneConditions& zone);

namespace chartkit {

inline constexpr double MicronsPerCm = 10000.0;

// Colours told apart also by the colour-blind (Okabe and Ito).
inline const QColor Orange(0xE6, 0x9F, 0x00);
inline const QColor SkyBlue(0x56, 0xB4, 0xE9);
inline const QColor BluishGreen(0x00, 0x9E, 0x73);
inline const QColor Vermillion(0xD5, 0x5E, 0x00);
inline const QColor Blue(0x00, 0x72, 0xB2);
inline const QColor ReddishPurple(0xCC, 0x79, 0xA7);
// Where a fault stopped the run: a red that no curve uses, drawn strong.
inline const QColor FaultRed(0xE0, 0x00, 0x00);

QString Number(double value, int decimals);
// The zone's gas temperatures, one number where both faces agree.
QString GasText(const velmora::ZoneConditions& zone);
// Where the march stood when the run stopped: "zone 2 at 185.0 cm".
QString StopPlace(const velmora::RecordFault& fault);
// A run the user stopped ends as a fault does, with a message of its own.
bool Cancelled(const velmora::RunSummary& summary);
// A sentence's start within another sentence: "Run stopped ..." after a dash.
QString LowerFirst(QString text);
QLineSeries* AddLine(QChart& chart, const QString& name, const QColor& color, Qt::PenStyle style = Qt::SolidLine,
                     qreal width = 2.0);
void HideFromLegend(QChart& chart, QAbstractSeries* series);
// Steps of 1, 2 or 5 times a power of ten, about `count` of them over the span.
double NiceStep(double span, int count);
// An axis over exactly from ... to, ticked at round steps from zero.
QValueAxis* AddValueAxis(QChart& chart, const QString& title, Qt::Alignment side, double from, double to,
                         int ticks = 8);
// The weight-ratio axis, linear from zero or logarithmic from LogRatioFloor, up to `high`.
QAbstractAxis* AddRatioAxis(QChart& chart, const ChartOptions& options, double high);
// A weight ratio as the ratio axis draws it: on a log scale nothing below the floor.
double Plotted(double ratio, const ChartOptions& options);
double AxisMin(const QAbstractAxis* axis);
double AxisMax(const QAbstractAxis* axis);
void Attach(QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y);
// A chart with the program's fonts and a legend below the plot, where it covers no data.
QChart* NewChart(const QString& title);
// Keeps the view's legend and titles whole at the view's width: the legend below the plot
// while its entries fit there in one line, else on the right, where each entry has a line of
// its own and a long label is broken into lines (the series keep their names); a chart title
// wider than the view, or an axis title longer than the plot's side, broken into lines.
// Follows the view's resizes from the first call on; call it again after renaming a series
// or retitling the chart.
void KeepTextsWhole(QChartView& view);

struct Range
{
    double Low;
    double High;
};
Range TemperatureRange(const velmora::RunRecord& record, double alsoShow);
double HighestWeightRatio(const velmora::RunRecord& record);

}  // namespace chartkit
