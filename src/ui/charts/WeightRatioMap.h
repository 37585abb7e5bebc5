#pragma once

// The coating's weight ratio of a run over distance and depth, as a colour map.

#include "charts/ChartKit.h"
#include "charts/HeatMap.h"

// The coating's weight ratio as a colour map drawn by the heat map: distance from the oven
// entry across, depth from the coating surface down (the coating thins as it dries; grey below
// it is the film), the zones named above, with a colour bar. A run a fault stopped is drawn as
// far as its record goes, blank on to where the march stood, marked there.
class WeightRatioMap final : public HeatMap
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WeightRatioMap)

public:
    // The record must outlive the map.
    explicit WeightRatioMap(const velmora::RunRecord& record, const ChartOptions& options = {},
                            QWidget* parent = nullptr);

    QSize sizeHint() const override { return {900, 500}; }
};
