#pragma once

// The charts of a sweep: a one-field sweep's curves (the exit mean weight ratio, the hottest
// web and the margin below boiling against the field's value), a two-field sweep's map of
// the exit mean weight ratio with the cases that meet the target outlined.

#include <optional>
#include <vector>

#include <QWidget>

#include "app/Studies.h"

// The chart of the sweep's rows: curves for one axis, a map for two. The widget keeps its own
// copy of the rows.
QWidget* SweepChart(const std::vector<velmora::SweepAxis>& axes, const std::vector<velmora::SweepRow>& rows,
                    std::optional<double> targetResidual, char separator, QWidget* parent = nullptr);
