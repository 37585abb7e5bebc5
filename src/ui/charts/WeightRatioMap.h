#pragma once

// The coating's weight ratio of a run over distance and depth, as a colour map.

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
