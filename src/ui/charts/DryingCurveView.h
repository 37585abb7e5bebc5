#pragma once

// The drying curve of a run: temperatures and weight ratios against distance, zone by zone.

#include <cstddef>
#include <vector>

#include <QChartView>
#include <QStringList>
#include <QWidget>

#include "charts/ChartKit.h"

class QAbstractAxis;
class QAreaSeries;
class QCategoryAxis;
class QLineSeries;
class QValueAxis;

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
