#include "charts/WeightRatioMap.h"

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
    if (record_.Rows.empty() || plot.width() < 10 || plot.height() < 10) {
        return;
    }

    const int n = record_.LayerCount;
    // A run a fault stopped is drawn on to where its march stood, blank past its last row.
    const double reached = ReachedCm(record_);
    const double length = reached > 0 ? reached : 1.0;
    const double recorded = record_.Rows.back().DistanceCm;
    const double deepest = record_.Rows.front().ThicknessCm * MicronsPerCm;
    const double highest = HighestWeightRatio(record_);
    // Where a ratio sits on the colour scale: linear from zero, or by decades from the floor.
    const bool log = options_.LogRatio;
    const double logLow = std::log10(LogRatioFloor);
    const double logHigh = std::log10(std::max(highest, LogRatioFloor * 10));
    const auto scaled = [&](double ratio) {
        return log ? (std::log10(std::max(ratio, LogRatioFloor)) - logLow) / (logHigh - logLow) : ratio / highest;
    };

    // Each pixel interpolates between the two row blocks around its distance and the two
    // nodes around its depth; below the coating lies the film.
    QImage image(plot.size(), QImage::Format_RGB32);
    image.fill(QColor(0xD8, 0xD8, 0xD8));
    std::size_t r = 0;
    for (int px = 0; px < image.width(); ++px) {
        const double d = (px + 0.5) / image.width() * length;
        if (d > recorded) {
            for (int py = 0; py < image.height(); ++py) {
                image.setPixelColor(px, py, Qt::white);
            }
            continue;
        }
        while (r + 2 < record_.Rows.size() && record_.Rows[r + 1].DistanceCm < d) {
            ++r;
        }
        const std::size_t next = std::min(r + 1, record_.Rows.size() - 1);
        const double span = record_.Rows[next].DistanceCm - record_.Rows[r].DistanceCm;
        const double f = span > 0 ? std::clamp((d - record_.Rows[r].DistanceCm) / span, 0.0, 1.0) : 0.0;
        const double h =
            (record_.Rows[r].ThicknessCm + (record_.Rows[next].ThicknessCm - record_.Rows[r].ThicknessCm) * f)
            * MicronsPerCm;
        const auto w0 = record_.WeightRatiosAt(r);
        const auto w1 = record_.WeightRatiosAt(next);
        for (int py = 0; py < image.height(); ++py) {
            const double depth = (py + 0.5) / image.height() * deepest;
            if (depth > h) {
                break;
            }
            const double node = depth / h * n;
            const int i = std::min(static_cast<int>(node), n - 1);
            const double g = node - i;
            const double a = w0[i] + (w0[i + 1] - w0[i]) * g;
            const double b = w1[i] + (w1[i + 1] - w1[i]) * g;
            image.setPixelColor(px, py, ScaleColour(scaled(a + (b - a) * f)));
        }
    }
    p.drawImage(plot.topLeft(), image);

    // Zone boundaries as white dashes, the zones numbered above the plot (named in full where
    // there is room).
    const auto xAt = [&](double cm) {
        return plot.left() + static_cast<int>(std::lround(cm / length * (plot.width() - 1)));
    };
    for (const ZoneSpan& span : ZoneSpans(record_)) {
        const int left = xAt(span.EntryCm);
        const int right = xAt(span.ExitCm);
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
    p.translate(line, plot.center().y());
    p.rotate(-90);
    p.drawText(QRect(-plot.height() / 2, -line, plot.height(), 2 * line), Qt::AlignCenter,
               QStringLiteral("Depth from the coating surface (µm); grey: film"));
    p.restore();

    // The colour scale: dry at the bottom, the applied coating's ratio at the top.
    const QRect scale(plot.right() + 2 * line, plot.top(), line, plot.height());
    for (int py = 0; py < scale.height(); ++py) {
        p.setPen(ScaleColour(1.0 - static_cast<double>(py) / (scale.height() - 1)));
        p.drawLine(scale.left(), scale.top() + py, scale.right(), scale.top() + py);
    }
    p.setPen(Qt::black);
    p.drawRect(scale.adjusted(0, 0, -1, -1));
    const auto tick = [&](double fraction, const QString& text) {
        const int py = scale.bottom() - static_cast<int>(std::lround(fraction * (scale.height() - 1)));
        p.drawLine(scale.right(), py, scale.right() + 4, py);
        p.drawText(QRect(scale.right() + 6, py - line / 2, 5 * line, line), Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    if (log) {
        for (double decade = logLow; decade <= logHigh + 1e-9; decade += 1.0) {
            tick((decade - logLow) / (logHigh - logLow), QString::number(std::pow(10.0, decade), 'g', 3));
        }
    } else {
        const double wStep = NiceStep(highest, 5);
        for (double v = 0; v <= highest + 1e-9; v += wStep) {
            tick(v / highest, Number(v, wStep < 0.1 ? 2 : 1));
        }
    }
    p.save();
    const int labelX = scale.right() + 6 + metrics.horizontalAdvance(QStringLiteral("0.0001")) + line;
    p.translate(labelX, scale.center().y());
    p.rotate(90);
    p.drawText(QRect(-scale.height() / 2, -line, scale.height(), 2 * line), Qt::AlignCenter,
               log ? QStringLiteral("Solvent weight ratio (–), log scale")
                   : QStringLiteral("Solvent weight ratio (–)"));
    p.restore();
}
