#include "charts/ProfilesView.h"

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
    const double half = std::max((*hottest - *coolest) * 0.6, 0.05);
    auto* tAxis = static_cast<QValueAxis*>(chart()->axes(Qt::Vertical, series[0]).front());
    tAxis->setRange(middle - half, middle + half);
    FitTicks(*tAxis, 6);
    QAbstractAxis* wAxis = chart()->axes(Qt::Vertical, series[1]).front();
    const double wettest = std::max(*std::max_element(ratios.begin(), ratios.end()), 1e-6);
    if (auto* log = qobject_cast<QLogValueAxis*>(wAxis)) {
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
    boiling->setName(QStringLiteral("Solvent boiling point %1 °C%2")
                         .arg(Number(b, 2), b > tAxis->max()   ? QStringLiteral(" (above the plot)")
                                            : b < tAxis->min() ? QStringLiteral(" (below the plot)")
                                                               : QString()));
    chart()->setTitle(QStringLiteral("Through the web at %1 cm from the oven entry (zone %2, z = %3 cm, %4 s)")
                          .arg(Number(at.DistanceCm, 1))
                          .arg(at.Zone)
                          .arg(Number(at.ZCm, 1), Number(at.TimeS, 1)));
    KeepTextsWhole(*this);
}

std::size_t DefaultProfileRow(const RunRecord& record)
{
    for (std::size_t r = 0; r < record.Rows.size(); ++r) {
        if (record.Rows[r].MeanWeightRatio < record.CriticalWeightRatio) {
            return r;
        }
    }
    return record.Rows.empty() ? 0 : record.Rows.size() - 1;
}
