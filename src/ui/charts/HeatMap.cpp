#include "HeatMap.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "Figures.h"
#include "charts/ChartKit.h"
#include "charts/ColourScale.h"

namespace {

// A tick: where along its axis (0 at the start, 1 at the end) and its label.
struct Tick
{
    double At = 0;
    QString Label;
};

// Every k-th label, k the least that leaves each label its room (plus a gap) in `room`
// pixels a label.
int LabelStride(double room, double needed)
{
    if (room <= 0) {
        return 1 << 20;
    }
    return std::max(1, static_cast<int>(std::ceil(needed / room)));
}

// Ticks at round numbers (1, 2 or 5 times a power of ten) within low ... high, about `count`,
// each with the decimals its step needs; `At` is the value.
std::vector<Tick> RoundTicks(double low, double high, int count)
{
    std::vector<Tick> ticks;
    if (!(high > low)) {
        return ticks;
    }
    const double step = chartkit::NiceStep(high - low, std::max(1, count));
    const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    for (double k = std::ceil(low / step - 1e-9); k * step <= high + step * 1e-9; k += 1) {
        const double value = k * step;
        ticks.push_back({value, QString::number(std::fabs(value) < step * 1e-9 ? 0.0 : value, 'f', decimals)});
    }
    return ticks;
}

// Round ticks on a scale by decades within low ... high (both above 0), at most `count`: the
// decades, or where fewer than three of them lie within, 1, 2 and 5 times them, or every
// digit; the sparsest of those that gives three, else the densest that fits.
std::vector<Tick> LogTicks(double low, double high, int count)
{
    const int first = static_cast<int>(std::floor(std::log10(low)));
    const int last = static_cast<int>(std::ceil(std::log10(high)));
    std::vector<Tick> chosen;
    for (const std::vector<double>& digits :
         {std::vector<double>{1}, std::vector<double>{1, 2, 5}, std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}}) {
        std::vector<Tick> ticks;
        for (int e = first; e <= last; ++e) {
            for (const double d : digits) {
                const double value = d * std::pow(10.0, e);
                if (value >= low * (1 - 1e-9) && value <= high * (1 + 1e-9)) {
                    ticks.push_back({value, Significant(value, 3)});
                }
            }
        }
        if (ticks.size() > static_cast<std::size_t>(count)) {
            if (chosen.empty()) {  // even the decades are too many: every k-th of them
                const auto many = static_cast<std::size_t>(count);
                const std::size_t stride = (ticks.size() + many - 1) / many;
                for (std::size_t i = 0; i < ticks.size(); i += stride) {
                    chosen.push_back(ticks[i]);
                }
            }
            break;
        }
        chosen = ticks;
        if (chosen.size() >= 3) {
            break;
        }
    }
    return chosen;
}

// The colour scale of a map: the range of its values, by decades or linear.
struct Scale
{
    double Low = 0;
    double High = 0;
    bool Log = false;
    bool Any = false;

    double scaled(double v) const { return Log ? std::log10(std::max(v, 1e-12)) : v; }
    // How far along the scale a value lies, 0 ... 1 (the middle for a scale of one value).
    double share(double v) const
    {
        const double lo = scaled(Low);
        const double hi = scaled(High);
        return hi > lo ? std::clamp((scaled(v) - lo) / (hi - lo), 0.0, 1.0) : 0.5;
    }
};

Scale ScaleOf(const HeatMapData& data)
{
    Scale scale;
    scale.Log = data.Log;
    if (data.Paint) {
        scale.Low = data.ScaleLow;
        scale.High = data.ScaleHigh;
        scale.Any = true;
        return scale;
    }
    scale.Low = 1e300;
    scale.High = -1e300;
    for (const auto& value : data.Values) {
        if (value) {
            const double v = data.Log ? std::max(*value, 1e-6) : *value;
            scale.Low = std::min(scale.Low, v);
            scale.High = std::max(scale.High, v);
            scale.Any = true;
        }
    }
    return scale;
}

// The colour bar's ticks, `At` the share of the scale: round numbers, as many as fit the
// bar's length two and a half lines apart, else its two ends.
std::vector<Tick> BarTicks(const Scale& scale, double length, double line)
{
    if (!scale.Any) {
        return {};
    }
    if (!(scale.High > scale.Low)) {
        return {{0.5, Significant(scale.Low, 3)}};
    }
    const int count = std::max(2, static_cast<int>(length / (2.5 * line)));
    std::vector<Tick> ticks =
        scale.Log ? LogTicks(scale.Low, scale.High, count) : RoundTicks(scale.Low, scale.High, count);
    if (ticks.size() < 2) {
        ticks = {{scale.Low, Significant(scale.Low, 3)}, {scale.High, Significant(scale.High, 3)}};
    }
    for (Tick& tick : ticks) {
        tick.At = scale.share(tick.At);
    }
    return ticks;
}

// An axis's ticks over `length` pixels, `At` the share of the axis: each cell's label, thinned
// to those with room (across, the widest label and a gap; down, 1.4 lines), or round numbers
// of the scale as many as fit (down, 2.5 lines apart).
std::vector<Tick> AxisTicks(const HeatMapAxis& axis, double length, bool down, const QFontMetricsF& metrics)
{
    const double line = metrics.height();
    std::vector<Tick> ticks;
    if (axis.cells() > 0) {
        double widest = 0;
        for (const QString& label : axis.Labels) {
            widest = std::max(widest, metrics.horizontalAdvance(label));
        }
        const int stride = LabelStride(length / axis.cells(), down ? 1.4 * line : widest + line);
        for (int i = 0; i < axis.cells(); i += stride) {
            ticks.push_back({(i + 0.5) / axis.cells(), axis.Labels[i]});
        }
        return ticks;
    }
    const double span = axis.High - axis.Low;
    if (!(span > 0)) {
        return ticks;
    }
    // Across, fewer ticks until their labels fit side by side.
    int count =
        std::max(1, static_cast<int>(length / (down ? 2.5 * line : metrics.horizontalAdvance("0000") + 2 * line)));
    for (int round = 0; round < 6; ++round) {
        ticks = RoundTicks(axis.Low, axis.High, count);
        double widest = 0;
        for (const Tick& tick : ticks) {
            widest = std::max(widest, metrics.horizontalAdvance(tick.Label));
        }
        const double needed = down ? 1.4 * line : widest + 2 * line;
        if (count == 1 || static_cast<double>(ticks.size()) * needed <= length) {
            break;
        }
        count = std::max(1, std::min(count - 1, static_cast<int>(length / needed)));
    }
    for (Tick& tick : ticks) {
        tick.At = (tick.At - axis.Low) / span;
    }
    return ticks;
}

QFont TitleFont(QFont font)
{
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    return font;
}

}  // namespace

HeatMap::HeatMap(HeatMapData data, QWidget* parent)
    : QWidget(parent),
      data_(std::move(data))
{
}

HeatMapLayout HeatMap::parts() const
{
    HeatMapLayout parts;
    const QFontMetricsF metrics(font());
    const QFontMetricsF bold(TitleFont(font()));
    const double line = metrics.height();
    const double w = width();
    const double h = height();
    const auto text = [&](QRectF box, const QString& words, int flags, int turn = 0) {
        if (!words.isEmpty()) {
            parts.Texts.push_back({box, words, flags, turn, false});
        }
    };
    // A text along a line from `lineFrom`, centred on `centre` where it fits in `room`, else
    // over the whole line; in two lines where `lines` allows and one is too short, cut short
    // only where even those are.
    struct Span
    {
        double From;
        double Length;
        QString Words;
        int Flags;
    };
    const auto along = [&](const QString& words, double centre, double room, double lineFrom, double lineLength,
                           int lines = 1) {
        const double needed = metrics.horizontalAdvance(words) + 2;
        if (needed <= room) {
            return Span{centre - needed / 2, needed, words, Qt::AlignCenter};
        }
        if (needed <= lineLength) {
            const double from = std::clamp(centre - needed / 2, lineFrom, lineFrom + lineLength - needed);
            return Span{from, needed, words, Qt::AlignCenter};
        }
        if (lines > 1 && needed <= 0.9 * lines * lineLength) {  // a tenth to spare where words break
            return Span{lineFrom, lineLength, words, Qt::AlignCenter | Qt::TextWordWrap};
        }
        return Span{lineFrom, lineLength, metrics.elidedText(words, Qt::ElideRight, lineLength - 2), Qt::AlignCenter};
    };

    // The title on top, wrapped; the zones' bands under it; the scale's labels and title
    // below the plot; the row title and labels on the left; the colour bar, its labels and
    // title on the right.
    const QRectF titleBox = bold.boundingRect(QRectF(line, line / 2, w - 2 * line, h),
                                              Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, data_.Title);
    if (!data_.Title.isEmpty()) {
        parts.Texts.push_back({QRectF(line, line / 2, w - 2 * line, titleBox.height()), data_.Title,
                               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, 0, true});
    }
    const double below = line / 2 + (data_.Title.isEmpty() ? 0 : titleBox.height() + line / 2);
    const double top = below + (data_.Bands.empty() ? 0 : line + 4);
    const double bottom = h - (6 + line + 4 + line + line / 2);
    // The titles along the left and right edges: in two lines where one is longer than the
    // edge.
    const double edge = h - below - line / 2;
    const auto linesFor = [&](const QString& title) { return metrics.horizontalAdvance(title) + 2 <= edge ? 1 : 2; };
    const int rowTitleLines = linesFor(data_.Down.Title);
    const int scaleTitleLines = linesFor(data_.ScaleTitle);
    const double rowTitleColumn = (rowTitleLines + 0.5) * line;
    const double scaleTitleColumn = (scaleTitleLines + 0.5) * line;
    const std::vector<Tick> down = AxisTicks(data_.Down, bottom - top, true, metrics);
    double rowLabels = 0;
    for (const Tick& tick : down) {
        rowLabels = std::max(rowLabels, metrics.horizontalAdvance(tick.Label));
    }
    const Scale scale = ScaleOf(data_);
    const std::vector<Tick> bar = BarTicks(scale, bottom - top, line);
    double barLabels = 0;
    for (const Tick& tick : bar) {
        barLabels = std::max(barLabels, metrics.horizontalAdvance(tick.Label));
    }
    const double left = line / 2 + rowTitleColumn + line / 2 + rowLabels + 8;
    const double right = w - (line + line + 8 + barLabels + line / 2 + scaleTitleColumn + line / 2);
    if (right - left < 10 || bottom - top < 10) {
        return parts;
    }
    const QRect plot(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                     static_cast<int>(bottom - top));
    parts.Plot = plot;
    parts.Bar = QRect(plot.right() + static_cast<int>(line) + 1, plot.top(), static_cast<int>(line), plot.height());

    // Tick labels: across centred under their ticks, down right-aligned beside them (one
    // that would touch a label across is left out).
    std::vector<QRectF> acrossBoxes;
    for (const Tick& tick : AxisTicks(data_.Across, plot.width(), false, metrics)) {
        const double x = plot.left() + tick.At * plot.width();
        const double needed = metrics.horizontalAdvance(tick.Label) + 2;
        const QRectF box(std::clamp(x - needed / 2, 0.0, w - needed), plot.bottom() + 7.0, needed, line);
        text(box, tick.Label, Qt::AlignCenter);
        acrossBoxes.push_back(box);
        parts.Ticks.push_back(QLineF(x, plot.bottom() + 1.0, x, plot.bottom() + 5.0));
    }
    for (const Tick& tick : down) {
        const double y = plot.top() + tick.At * plot.height();
        const QRectF box(plot.left() - 8 - rowLabels, y - line / 2, rowLabels + 2, line);
        if (std::any_of(acrossBoxes.begin(), acrossBoxes.end(), [&](const QRectF& b) { return b.intersects(box); })) {
            continue;
        }
        text(box, tick.Label, Qt::AlignRight | Qt::AlignVCenter);
        parts.Ticks.push_back(QLineF(plot.left() - 5.0, y, plot.left() - 1.0, y));
    }
    for (const Tick& tick : bar) {
        const double y = parts.Bar.bottom() + 1 - tick.At * parts.Bar.height();
        text(QRectF(parts.Bar.right() + 7.0, y - line / 2, barLabels + 2, line), tick.Label,
             Qt::AlignLeft | Qt::AlignVCenter);
        parts.Ticks.push_back(QLineF(parts.Bar.right() + 1.0, y, parts.Bar.right() + 5.0, y));
    }

    // The axes' titles: across under the labels, down along the left edge, the scale's along
    // the right, each centred on what it names.
    const Span across = along(data_.Across.Title, plot.center().x(), plot.width(), line / 2, w - line);
    text(QRectF(across.From, plot.bottom() + 7.0 + line + 4, across.Length, line), across.Words, across.Flags);
    const Span rows = along(data_.Down.Title, plot.center().y(), plot.height(), below, edge, rowTitleLines);
    text(QRectF(line / 2, rows.From, rowTitleColumn, rows.Length), rows.Words, rows.Flags, -90);
    const Span named = along(data_.ScaleTitle, plot.center().y(), plot.height(), below, edge, scaleTitleLines);
    text(QRectF(w - line / 2 - scaleTitleColumn, named.From, scaleTitleColumn, named.Length), named.Words, named.Flags,
         90);

    // The bands above the plot, named in full where there is room.
    const double span = data_.Across.High - data_.Across.Low;
    for (const HeatMapBand& band : data_.Across.cells() == 0 && span > 0 ? data_.Bands : std::vector<HeatMapBand>{}) {
        const double from = plot.left() + (band.From - data_.Across.Low) / span * plot.width();
        const double to = plot.left() + (std::min(band.To, data_.Across.High) - data_.Across.Low) / span * plot.width();
        const QString name = metrics.horizontalAdvance(band.Name) + 6 <= to - from        ? band.Name
                             : metrics.horizontalAdvance(band.ShortName) + 2 <= to - from ? band.ShortName
                                                                                          : QString();
        text(QRectF(from, plot.top() - line - 4, to - from, line), name, Qt::AlignCenter);
    }
    return parts;
}

void HeatMap::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const HeatMapLayout parts = this->parts();
    const QRect& grid = parts.Plot;
    const Scale scale = ScaleOf(data_);
    if (!grid.isEmpty()) {
        if (data_.Paint) {
            QImage image(grid.size(), QImage::Format_RGB32);
            image.fill(QColor(0xD8, 0xD8, 0xD8));
            data_.Paint(image, [&scale](double v) { return ScaleColour(scale.share(v)); });
            p.drawImage(grid.topLeft(), image);
            p.setPen(Qt::black);
            p.drawRect(grid.adjusted(0, 0, -1, -1));
        } else {
            paintCells(p, grid, [&scale](double v) { return ScaleColour(scale.share(v)); });
        }
        const double span = data_.Across.High - data_.Across.Low;
        for (const HeatMapMark& mark : data_.Marks) {
            if (data_.Across.cells() == 0 && span > 0) {
                const double x = grid.left() + (mark.At - data_.Across.Low) / span * (grid.width() - 1);
                p.setPen(mark.Pen);
                p.drawLine(QPointF(x, grid.top()), QPointF(x, grid.bottom()));
            }
        }
        if (scale.Any) {
            const QRect& bar = parts.Bar;
            for (int i = 0; i < bar.height(); ++i) {
                p.fillRect(QRect(bar.left(), bar.bottom() - i, bar.width(), 1),
                           ScaleColour(static_cast<double>(i) / std::max(1, bar.height() - 1)));
            }
            p.setPen(Qt::black);
            p.drawRect(bar.adjusted(0, 0, -1, -1));
        }
        p.setPen(Qt::black);
        for (const QLineF& tick : parts.Ticks) {
            p.drawLine(tick);
        }
    }
    for (const HeatMapLayout::Text& text : parts.Texts) {
        p.setFont(text.Bold ? TitleFont(font()) : font());
        if (text.Turn == 0) {
            p.drawText(text.Box, text.Flags, text.Words);
            continue;
        }
        p.save();
        p.translate(text.Box.center());
        p.rotate(text.Turn);
        p.drawText(QRectF(-text.Box.height() / 2, -text.Box.width() / 2, text.Box.height(), text.Box.width()),
                   text.Flags, text.Words);
        p.restore();
    }
}

void HeatMap::paintCells(QPainter& p, const QRect& grid, const std::function<QColor(double)>& colourOf) const
{
    const int across = data_.Across.cells();
    const int down = data_.Down.cells();
    if (across <= 0 || down <= 0 || data_.Values.size() != static_cast<std::size_t>(across) * down) {
        return;
    }
    const QFontMetricsF metrics(font());
    const double cw = static_cast<double>(grid.width()) / across;
    const double ch = static_cast<double>(grid.height()) / down;
    const bool writeValues = cw > metrics.horizontalAdvance(QStringLiteral("0.0000")) + 6 && ch > metrics.height();
    const auto x = [&](int c) { return grid.left() + std::floor(cw * c); };
    const auto y = [&](int r) { return grid.top() + std::floor(ch * r); };
    for (int r = 0; r < down; ++r) {
        for (int c = 0; c < across; ++c) {
            const auto& value = data_.Values[static_cast<std::size_t>(r * across + c)];
            // Cells meet edge to edge however the width divides.
            const QRectF cell(QPointF(x(c), y(r)), QPointF(x(c + 1), y(r + 1)));
            const QColor colour = value ? colourOf(*value) : QColor(0xCC, 0xCC, 0xCC);
            p.fillRect(cell, colour);
            if (value && writeValues) {
                p.setPen(qGray(colour.rgb()) > 140 ? Qt::black : Qt::white);
                p.drawText(cell, Qt::AlignCenter, Ratio(*value));
            }
        }
    }
    // The outline: every edge between a cell within and one without (or the border), drawn
    // inside the plot so that the border's edges show whole.
    const auto within = [&](int r, int c) {
        return r >= 0 && c >= 0 && r < down && c < across && data_.Outlined.size() == data_.Values.size()
               && data_.Outlined[static_cast<std::size_t>(r * across + c)] != 0;
    };
    const double pen = std::clamp(std::min(cw, ch) / 4, 1.5, 3.0);
    p.setPen(QPen(Qt::black, pen, Qt::SolidLine, Qt::SquareCap));
    const double inset = pen / 2;
    const auto xe = [&](int c) { return std::clamp(x(c), grid.left() + inset, grid.right() + 1 - inset); };
    const auto ye = [&](int r) { return std::clamp(y(r), grid.top() + inset, grid.bottom() + 1 - inset); };
    for (int r = 0; r < down; ++r) {
        for (int c = 0; c < across; ++c) {
            if (!within(r, c)) {
                continue;
            }
            if (!within(r - 1, c)) {
                p.drawLine(QPointF(xe(c), ye(r)), QPointF(xe(c + 1), ye(r)));
            }
            if (!within(r + 1, c)) {
                p.drawLine(QPointF(xe(c), ye(r + 1)), QPointF(xe(c + 1), ye(r + 1)));
            }
            if (!within(r, c - 1)) {
                p.drawLine(QPointF(xe(c), ye(r)), QPointF(xe(c), ye(r + 1)));
            }
            if (!within(r, c + 1)) {
                p.drawLine(QPointF(xe(c + 1), ye(r)), QPointF(xe(c + 1), ye(r + 1)));
            }
        }
    }
}
