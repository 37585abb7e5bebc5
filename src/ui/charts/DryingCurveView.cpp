#include "charts/DryingCurveView.h"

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
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QSvgGenerator>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "charts/ChartKit.h"
#include "charts/ColourScale.h"
#include "engine/Faults.h"

using velmora::ReachedCm;
using velmora::RunRecord;
using velmora::RunSummary;
using velmora::ZoneConditions;
using namespace chartkit;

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

    const double length = std::max(ReachedCm(record), 1.0);
    boiling_ = summary.SolventBoilingPointC.value_or(0.0);
    const Range temperatures = TemperatureRange(record, boiling_);

    x_ = AddValueAxis(*chart, QStringLiteral("Distance from the oven entry (cm)"), Qt::AlignBottom, 0, length);
    t_ = AddValueAxis(*chart, QStringLiteral("Temperature (°C)"), Qt::AlignLeft, temperatures.Low, temperatures.High);
    w_ = AddRatioAxis(*chart, options, std::ceil(HighestWeightRatio(record) * 10.0 + 0.1) / 10.0);

    // Zones as bands in alternating shades, named along the top with their gas temperatures.
    zones_ = new QCategoryAxis;
    zones_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    zones_->setGridLineVisible(false);
    zones_->setStartValue(0);
    for (std::size_t z = 0; z < spans_.size(); ++z) {
        auto* band = new QAreaSeries(new QLineSeries, new QLineSeries);
        band->setName(QStringLiteral("Zone %1").arg(spans_[z].Conditions.Zone));
        band->setPen(Qt::NoPen);
        band->setBrush(z % 2 == 0 ? QColor(0xEE, 0xEE, 0xEE) : QColor(0xDD, 0xE6, 0xF0));
        chart->addSeries(band);
        Attach(band, x_, t_);
        HideFromLegend(*chart, band);
        bands_.push_back(band);
    }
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
        series->replace(points);
        // A run that stopped at its first row has one point a curve, which no line shows.
        if (points.size() == 1) {
            series->setPointsVisible(true);
            series->setMarkerSize(10);
        }
        Attach(series, x_, curve.WeightRatio ? w_ : t_);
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
        if (!place.AtCm) {
            continue;
        }
        QLineSeries* line = AddLine(*chart, QStringLiteral("%1 at %2 cm").arg(place.Name, Number(*place.AtCm, 1)),
                                    place.Colour, place.Style, 1.5);
        line->setObjectName(QLatin1String(place.Key));
        Attach(line, x_, t_);
        markers_.push_back({line, *place.AtCm});
    }
    if (summary.Fault) {
        // Named as the other markers are, by the distance, with the zone and the z within it.
        const velmora::RecordFault& fault = *summary.Fault;
        QString name = QStringLiteral("%1 at %2 cm (zone %3")
                           .arg(Cancelled(summary) ? QStringLiteral("Cancelled") : QStringLiteral("Fault"),
                                Number(fault.DistanceCm, 1))
                           .arg(fault.Zone);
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
    if (auto* log = qobject_cast<QLogValueAxis*>(w_)) {
        connect(log, &QLogValueAxis::rangeChanged, this, &DryingCurveView::updateOverlays);
    } else {
        connect(static_cast<QValueAxis*>(w_), &QValueAxis::rangeChanged, this, &DryingCurveView::updateOverlays);
    }
    connect(chart, &QChart::plotAreaChanged, this, &DryingCurveView::updateZoneLabels);
    updateOverlays();
    KeepTextsWhole(*this);
}

void DryingCurveView::updateOverlays()
{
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
        if (target_ >= AxisMin(w_) && target_ <= AxisMax(w_)) {
            targetLine_->replace({{x0, target_}, {x1, target_}});
        } else {
            targetLine_->clear();
        }
    }
    updating_ = false;
    updateZoneLabels();
}

void DryingCurveView::updateZoneLabels()
{
    const double x0 = x_->min();
    const double x1 = x_->max();
    if (updating_ || !(x1 > x0)) {
        return;
    }
    updating_ = true;
    // A zone is named in full where the name fits its band, by its number where that fits, else
    // not at all; the tooltip over the names gives every zone's conditions. New labels can move
    // the plot's edges, so the fit is taken again until the plot's width stays.
    const QFontMetricsF metrics(zones_->labelsFont());
    for (int pass = 0; pass < 3; ++pass) {
        const double width = chart()->plotArea().width();
        QStringList labels;
        for (std::size_t z = 0; z < spans_.size(); ++z) {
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
            zones_->append(labels[static_cast<qsizetype>(z)], spans_[z].ExitCm);
        }
        labels_ = labels;
        if (chart()->plotArea().width() == width) {
            break;
        }
    }
    zones_->setRange(x0, x1);
    updating_ = false;
}

QStringList DryingCurveView::zoneLabels() const
{
    return labels_;
}

void DryingCurveView::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    updateZoneLabels();
}

void DryingCurveView::mouseMoveEvent(QMouseEvent* event)
{
    QChartView::mouseMoveEvent(event);
    const QRectF plot = chart()->plotArea();
    const QPointF at = chart()->mapFromScene(mapToScene(event->position().toPoint()));
    if (at.x() < plot.left() || at.x() > plot.right() || at.y() > plot.top() || at.y() < plot.top() - 40) {
        return;
    }
    const double distance = x_->min() + (at.x() - plot.left()) / plot.width() * (x_->max() - x_->min());
    for (const ZoneSpan& span : spans_) {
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
    const bool ratio = series.contains(QStringLiteral("weight ratio"));
    QToolTip::showText(QCursor::pos(),
                       QStringLiteral("%1\n%2 at %3 cm")
                           .arg(series, ratio ? Number(point.y(), 4) : Number(point.y(), 1) + QStringLiteral(" °C"),
                                Number(point.x(), 1)),
                       this);
}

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
    if (steps == 0) {
        QChartView::wheelEvent(event);
        return;
    }
    chart()->zoom(steps > 0 ? 1.25 : 0.8);
    event->accept();
}
