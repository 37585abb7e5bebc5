#pragma once

// A grid of cells coloured by a value, rows down and columns across, with tick labels
// thinned to those that fit, the axes' titles, a colour bar of the scale and the cells marked
// as meeting a target outlined. Any number of cells: a 100 x 100 sweep reads as a 3 x 3 one.

#include <optional>
#include <vector>

#include <QStringList>
#include <QWidget>

struct HeatMapData
{
    QString Title;
    int Rows = 0;
    int Columns = 0;
    QStringList RowLabels;     // one a row, top first
    QStringList ColumnLabels;  // one a column, left first
    QString RowTitle;
    QString ColumnTitle;
    QString ScaleTitle;
    std::vector<std::optional<double>> Values;  // row by row; absent cells are grey
    std::vector<char> Outlined;                 // as Values: 1 for a cell within the outline
    bool Log = false;                           // colours by decades
};

class HeatMap final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HeatMap)

public:
    explicit HeatMap(HeatMapData data, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {700, 500}; }
    QSize minimumSizeHint() const override { return {320, 240}; }
    const HeatMapData& data() const { return data_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HeatMapData data_;
};
