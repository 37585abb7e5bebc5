#pragma once

// The charts of a run, each a file of its own, and the one way to make any of them by kind.

#include "charts/ChartExport.h"
#include "charts/ChartKit.h"
#include "charts/DryingCurveView.h"
#include "charts/OvenChart.h"
#include "charts/ProfilesView.h"
#include "charts/WeightRatioMap.h"

// The charts of a run, built from its record and summary. The results window shows
// these widgets and velmora-chart renders the same widgets into files, so a chart looks
// the same on screen and exported.
enum class ChartKind {
    Curve,     // temperatures and weight ratios against distance, zone by zone
    Profiles,  // temperature and weight ratio through the web at one distance
    Map,       // the coating's weight ratio over distance and depth
    Oven,      // the dryer design figures zone by zone: evaporation and minimum exhaust
};

// A new chart widget of the given kind; the record and summary must outlive it.
QWidget* MakeChartWidget(ChartKind kind, const velmora::RunRecord& record, const velmora::RunSummary& summary,
                         QWidget* parent = nullptr);
QWidget* MakeChartWidget(ChartKind kind, const velmora::RunRecord& record, const velmora::RunSummary& summary,
                         const ChartOptions& options, QWidget* parent = nullptr);
