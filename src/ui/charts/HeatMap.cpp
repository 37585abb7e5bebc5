#include "HeatMap.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "Figures.h"
#include "charts/ColourScale.h"

namespace {

// Every k-th label, k the least that leaves each label its room (plus a gap) in `room`
// pixels a label.
int LabelStride(double room, double needed)
{
    if (room <= 0) {
        return 1 << 20;
    }
    return std::max(1, static_cast<int>(std::ceil(needed / room)));
}

}  // namespace

HeatMap::HeatMap(HeatMapData data, QWidget* parent)
    : QWidget(parent),
      data_(std::move(data))
{
    setMinimumSize(320, 240);
}

void HeatMap::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height();
    const int across = data_.Columns;
    const int down = data_.Rows;
    int rowLabelWidth = 0;
    for (const QString& label : data_.RowLabels) {
        rowLabelWidth = std::max(rowLabelWidth, metrics.horizontalAdvance(label));
    }
    // Title on top; row title and labels on the left; column labels and title below; the
    // colour bar with its labels on the right.
    const int barWidth = line;
    const int barLabels = metrics.horizontalAdvance(QStringLiteral("0.00001")) + line / 2;
    const QRect grid = rect().adjusted(2 * line + rowLabelWidth + line / 2, 2 * line,
                                       -(2 * line + barWidth + barLabels + line), -3 * line);
    QRect title(0, 0, width(), 2 * line);
    p.setPen(Qt::black);
    p.drawText(title.adjusted(line, 0, -line, 0), Qt::AlignCenter | Qt::TextWordWrap, data_.Title);
    if (across <= 0 || down <= 0 || grid.width() < 10 || grid.height() < 10) {
        return;
    }
    const double cw = static_cast<double>(grid.width()) / across;
    const double ch = static_cast<double>(grid.height()) / down;

    // Colours spread over the map's own range, by decades where asked for.
    double low = 1e300;
    double high = -1e300;
    const auto scaled = [this](double v) { return data_.Log ? std::log10(std::max(v, 1e-6)) : v; };
    for (const auto& value : data_.Values) {
        if (value) {
            low = std::min(low, scaled(*value));
            high = std::max(high, scaled(*value));
        }
    }
    const auto share = [&](double v) { return high > low ? (scaled(v) - low) / (high - low) : 0.5; };
    const bool writeValues = cw > metrics.horizontalAdvance(QStringLiteral("0.0000")) + 6 && ch > line;
    for (int r = 0; r < down; ++r) {
        for (int c = 0; c < across; ++c) {
            const auto& value = data_.Values[static_cast<std::size_t>(r * across + c)];
            // Cells meet edge to edge however the width divides.
            const QRectF cell(QPointF(grid.left() + std::floor(cw * c), grid.top() + std::floor(ch * r)),
                              QPointF(grid.left() + std::floor(cw * (c + 1)), grid.top() + std::floor(ch * (r + 1))));
            const QColor colour = value ? ScaleColour(share(*value)) : QColor(0xCC, 0xCC, 0xCC);
            p.fillRect(cell, colour);
            if (value && writeValues) {
                p.setPen(qGray(colour.rgb()) > 140 ? Qt::black : Qt::white);
                p.drawText(cell, Qt::AlignCenter, Ratio(*value));
            }
        }
    }
    // The outline: every edge between a cell within and one without (or the border).
    const auto within = [&](int r, int c) {
        return r >= 0 && c >= 0 && r < down && c < across && data_.Outlined.size() == data_.Values.size()
               && data_.Outlined[static_cast<std::size_t>(r * across + c)] != 0;
    };
    p.setPen(QPen(Qt::black, std::clamp(std::min(cw, ch) / 4, 1.5, 3.0), Qt::SolidLine, Qt::SquareCap));
    const auto x = [&](int c) { return grid.left() + std::floor(cw * c); };
    const auto y = [&](int r) { return grid.top() + std::floor(ch * r); };
    for (int r = 0; r < down; ++r) {
        for (int c = 0; c < across; ++c) {
            if (!within(r, c)) {
                continue;
            }
            if (!within(r - 1, c)) {
                p.drawLine(QPointF(x(c), y(r)), QPointF(x(c + 1), y(r)));
            }
            if (!within(r + 1, c)) {
                p.drawLine(QPointF(x(c), y(r + 1)), QPointF(x(c + 1), y(r + 1)));
            }
            if (!within(r, c - 1)) {
                p.drawLine(QPointF(x(c), y(r)), QPointF(x(c), y(r + 1)));
            }
            if (!within(r, c + 1)) {
                p.drawLine(QPointF(x(c + 1), y(r)), QPointF(x(c + 1), y(r + 1)));
            }
        }
    }

    // Tick labels, thinned to those with room: across, the widest label and a gap; down, a
    // line of text.
    p.setPen(Qt::black);
    int widest = 0;
    for (const QString& label : data_.ColumnLabels) {
        widest = std::max(widest, metrics.horizontalAdvance(label));
    }
    const int strideAcross = LabelStride(cw, widest + line);
    for (int c = 0; c < across && c < data_.ColumnLabels.size(); c += strideAcross) {
        const double centre = grid.left() + cw * (c + 0.5);
        p.drawLine(QPointF(centre, grid.bottom() + 1), QPointF(centre, grid.bottom() + 4));
        p.drawText(QRectF(centre - widest, grid.bottom() + 4, 2.0 * widest, line), Qt::AlignCenter,
                   data_.ColumnLabels[c]);
    }
    p.drawText(QRect(grid.left(), grid.bottom() + line + 8, grid.width(), line), Qt::AlignCenter,
               metrics.elidedText(data_.ColumnTitle, Qt::ElideRight, grid.width()));
    const int strideDown = LabelStride(ch, line * 1.2);
    for (int r = 0; r < down && r < data_.RowLabels.size(); r += strideDown) {
        const double centre = grid.top() + ch * (r + 0.5);
        p.drawLine(QPointF(grid.left() - 4, centre), QPointF(grid.left() - 1, centre));
        p.drawText(QRectF(0, centre - line / 2.0, grid.left() - 6, line), Qt::AlignRight | Qt::AlignVCenter,
                   data_.RowLabels[r]);
    }
    p.save();
    p.translate(line * 0.9, grid.center().y());
    p.rotate(-90);
    p.drawText(QRect(-grid.height() / 2, -line, grid.height(), 2 * line), Qt::AlignCenter,
               metrics.elidedText(data_.RowTitle, Qt::ElideRight, grid.height()));
    p.restore();

    // The colour bar: the scale from the lowest value (bottom) to the highest, five labels.
    if (low > high) {
        return;
    }
    const QRect bar(grid.right() + line, grid.top(), barWidth, grid.height());
    for (int i = 0; i < bar.height(); ++i) {
        p.fillRect(QRect(bar.left(), bar.bottom() - i, bar.width(), 1),
                   ScaleColour(static_cast<double>(i) / bar.height()));
    }
    p.setPen(Qt::black);
    p.drawRect(bar);
    const int labels = std::clamp(bar.height() / (2 * line), 2, 5);
    for (int i = 0; i < labels; ++i) {
        const double f = static_cast<double>(i) / (labels - 1);
        const double v = low + (high - low) * f;
        const double shown = data_.Log ? std::pow(10.0, v) : v;
        const int yy = static_cast<int>(std::lround(bar.bottom() - f * bar.height()));
        p.drawLine(bar.right(), yy, bar.right() + 3, yy);
        p.drawText(QRect(bar.right() + 5, yy - line / 2, barLabels, line), Qt::AlignLeft | Qt::AlignVCenter,
                   Significant(shown, 3));
    }
    p.save();
    p.translate(width() - line * 0.6, bar.center().y());
    p.rotate(-90);
    p.drawText(QRect(-bar.height() / 2, -line, bar.height(), 2 * line), Qt::AlignCenter, data_.ScaleTitle);
    p.restore();
}
