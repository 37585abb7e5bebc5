#pragma once

// The one heat map of the program: a plot coloured by a value, with tick labels thinned to
// those that fit, the axes' titles, a colour bar of the scale with round ticks, and what a
// map marks on it (the cells that meet a target outlined, bands named above the plot, lines
// across it). Either a grid of cells, rows down and columns across (a sweep's cases: a
// 100 x 100 sweep reads as a 3 x 3 one), or a body drawn pixel by pixel over two scales (the
// coating's weight ratio over distance and depth), so that it is sharp at any size.

#include <functional>
#include <optional>
#include <vector>

#include <QImage>
#include <QLineF>
#include <QPen>
#include <QRectF>
#include <QStringList>
#include <QWidget>

// One axis: cells labelled one by one (a sweep's values), or, with no labels, a scale from
// Low to High ticked at round numbers. The first cell, or Low, lies left, or at the top.
struct HeatMapAxis
{
    QString Title;
    QStringList Labels;
    double Low = 0;
    double High = 0;

    int cells() const { return static_cast<int>(Labels.size()); }
};

// A span of the horizontal scale named above the plot (a zone), in full where there is room,
// else by its short name, else not at all.
struct HeatMapBand
{
    double From = 0;
    double To = 0;
    QString Name;
    QString ShortName;
};

// A line down the plot at a value of the horizontal scale (a zone's end, where a run stopped).
struct HeatMapMark
{
    double At = 0;
    QPen Pen;
};

struct HeatMapData
{
    QString Title;
    HeatMapAxis Across;
    HeatMapAxis Down;
    QString ScaleTitle;
    bool Log = false;  // colours by decades
    // Cells, row by row (Down's labels by Across's); absent ones grey. The colours spread
    // over the cells' own range.
    std::vector<std::optional<double>> Values;
    std::vector<char> Outlined;  // as Values: 1 for a cell within the outline
    // Or the body drawn into an image of the plot's size, given the colour of a value; the
    // colours then spread over ScaleLow ... ScaleHigh.
    std::function<void(QImage& plot, const std::function<QColor(double)>& colourOf)> Paint;
    double ScaleLow = 0;
    double ScaleHigh = 1;
    std::vector<HeatMapBand> Bands;
    std::vector<HeatMapMark> Marks;
};

// Where the map puts its parts at a size: the plot, the colour bar and every text drawn, each
// in the box it is drawn into (a text set upright along the left or right edge in the box it
// covers).
struct HeatMapLayout
{
    struct Text
    {
        QRectF Box;
        QString Words;
        int Flags = 0;
        int Turn = 0;  // degrees: 0, or -90 / 90 for the titles along the left and right edges
        bool Bold = false;
    };
    QRect Plot;
    QRect Bar;
    std::vector<Text> Texts;
    std::vector<QLineF> Ticks;
};

class QPainter;

class HeatMap : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HeatMap)

public:
    explicit HeatMap(HeatMapData data, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {700, 500}; }
    QSize minimumSizeHint() const override { return {320, 240}; }
    const HeatMapData& data() const { return data_; }
    // The parts of the map as drawn at the widget's present size.
    HeatMapLayout parts() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintCells(QPainter& p, const QRect& grid, const std::function<QColor(double)>& colourOf) const;

    HeatMapData data_;
};
