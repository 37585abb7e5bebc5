#pragma once

// The profiles of a run through coating and film at one distance along the oven.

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

// Temperature through coating and film, and weight ratio through the coating, at the row
// block shown (setRow), against depth from the coating surface.
class ProfilesView final : public QChartView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProfilesView)

public:
    ProfilesView(const velmora::RunRecord& record, const ChartOptions& options = {}, QWidget* parent = nullptr);

    // Shows the row block's profiles, each axis fitted to them.
    void setRow(std::size_t row);
    std::size_t row() const { return row_; }

private:
    const velmora::RunRecord& record_;
    ChartOptions options_;
    std::size_t row_ = 0;
};

// The row block the profiles open at: where the coating's mean weight ratio first falls below
// its critical ratio, where the profiles through the coating are steepest; else the last.
std::size_t DefaultProfileRow(const velmora::RunRecord& record);
