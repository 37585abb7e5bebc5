#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QChartView>
#include <QImage>
#include <QString>
#include <QWidget>

#include "engine/RunRecord.h"
#include "report/Summary.h"

class QPainter;
class QAbstractAxis;
class QAreaSeries;
class QCategoryAxis;
class QLineSeries;
class QValueAxis;

// The charts of a run, built from its record and summary. The results window shows
// these widgets and velmora-chart renders the same widgets into files, so a chart looks
// the same on screen and exported.
enum class ChartKind {
    Curve,     // temperatures and weight ratios against distance, zone by zone
    Profiles,  // temperature and weight ratio through the web at one distance
    Map,       // the coating's weight ratio over distance and depth
    Oven,      // the dryer design figures zone by zone: evaporation and minimum exhaust
};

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

// Where a coating that is still wet (mean above WetWeightRatio) first has a node at or above
// the solvent's boiling point, cm from the oven entry; absent when it never does.
std::optional<double> WetBoilingCrossingCm(const velmora::RunRecord& record);

// What a chart of a run that did not come to its end says of it, for its title or a note:
// "Run stopped by a fault in zone 2 at 185.0 cm", "Run cancelled in zone 2 at 185.0 cm" or
// "Run stopped: an input was refused"; empty for a run that finished or halted dry.
QString RunStoppedText(const velmora::RunSummary& summary);

// Each zone marched with where it starts and ends, cm from the oven entry; the zone a fault
// stopped ends where its march stood, past its last recorded row.
struct ZoneSpan
{
    velmora::ZoneConditions Conditions;
    double EntryCm = 0;
    double ExitCm = 0;
};
std::vector<ZoneSpan> ZoneSpans(const velmora::RunRecord& record);

// The zone's conditions in one line, for tooltips: length, gas temperatures, heat transfer.
QString ZoneConditionsText(const velmora::ZoneConditions& zone);

// The drying curve: coating-surface, interface, film-back and mean temperatures on the left
// axis, mean and surface weight ratios on the right, zones as shaded bands named with their
// gas temperatures along the top (the number alone where a zone is narrow; hovering the name
// shows the zone's conditions), the solvent's boiling point as a dotted line, and markers
// where the coating crosses the critical ratio, where it is dry, where a wet coating reaches
// the boiling point, where a fault stopped the run (the axis reaching it, the title saying so)
// and, when given, the target residual. Hover shows values; drag a
// rectangle to zoom, right-click or Home to zoom out, arrows or the wheel to pan and zoom.
class DryingCurveView final : public QChartView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DryingCurveView)

public:
    DryingCurveView(const velmora::RunRecord& record, const velmora::RunSummary& summary,
                    const ChartOptions& options = {}, QWidget* parent = nullptr);

    // The zone labels along the top as shown now.
    QStringList zoneLabels() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Bands, markers, ticks and zone labels follow the axes' ranges, so that nothing is drawn
    // beyond the plot (an SVG drawing is not clipped).
    void updateOverlays();
    void updateZoneLabels();
    void showValue(const QString& series, const QPointF& point, bool entered);

    struct Marker
    {
        QLineSeries* Line;
        double AtCm;
    };

    std::vector<ZoneSpan> spans_;
    QValueAxis* x_ = nullptr;
    QValueAxis* t_ = nullptr;
    QAbstractAxis* w_ = nullptr;
    QCategoryAxis* zones_ = nullptr;
    std::vector<QAreaSeries*> bands_;
    std::vector<Marker> markers_;
    QLineSeries* boilingLine_ = nullptr;
    double boiling_ = 0;
    QLineSeries* targetLine_ = nullptr;
    double target_ = 0;
    QStringList labels_;
    bool updating_ = false;
};

// Temperature through coating and film, and weight ratio through the coating, at the row
// block shown (setRow), against depth from the coating surface.
class ProfilesView final : public QChartView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProfilesView)

public:
    ProfilesView(const velmora::RunRecord& record, const ChartOptions& options = {}, QWidget* parent = nullptr);

    // Shows the row block's profiles, each axis fitted to them.
    void setRow(std::size_t row);
    std::size_t row() const { return row_; }

private:
    const velmora::RunRecord& record_;
    ChartOptions options_;
    std::size_t row_ = 0;
};

// The coating's weight ratio as a colour map: distance from the oven entry across, depth from
// the coating surface down (the coating thins as it dries), with a colour scale. A run a fault
// stopped is drawn as far as its record goes, blank on to where the march stood, marked there.
class WeightRatioMap final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WeightRatioMap)

public:
    explicit WeightRatioMap(const velmora::RunRecord& record, const ChartOptions& options = {},
                            QWidget* parent = nullptr);

    QSize sizeHint() const override { return {900, 500}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const velmora::RunRecord& record_;
    ChartOptions options_;
};

// The row block the profiles open at: where the coating's mean weight ratio first falls below
// its critical ratio, where the profiles through the coating are steepest; else the last.
std::size_t DefaultProfileRow(const velmora::RunRecord& record);

// A new chart widget of the given kind; the record and summary must outlive it.
QWidget* MakeChartWidget(ChartKind kind, const velmora::RunRecord& record, const velmora::RunSummary& summary,
                         QWidget* parent = nullptr);
QWidget* MakeChartWidget(ChartKind kind, const velmora::RunRecord& record, const velmora::RunSummary& summary,
                         const ChartOptions& options, QWidget* parent = nullptr);

// The chart drawn at the size given (as it shows at that size, zoom and row kept), on white.
QImage ChartImage(QWidget& chart, QSize size);
QByteArray ChartSvg(QWidget& chart, QSize size);

// The widget rendered as PNG or SVG bytes, chosen by the path's suffix (.png, .svg), at the
// size given, whatever the widget's size on screen; empty for another suffix or when it
// cannot be drawn.
QByteArray ChartBytes(QWidget& chart, const QString& path, QSize size = {ExportWidth, ExportHeight});

// Renders the widget into a PNG or an SVG file, chosen by the path's suffix, at the size
// given, written whole or not at all. An empty text when written, else why not.
QString ExportChart(QWidget& chart, const QString& path, QSize size = {ExportWidth, ExportHeight});
