#pragma once

// The charts of an uncertainty study: a histogram of each output over the samples, the
// limits given marked on it, and with the Sobol' indices a tornado chart for each output, its
// inputs ranked by total index, the first-order and total bars with their 95 % intervals. A
// grid of small charts, the same in the Studies window and in `velmora uncertainty --chart`.

#include <optional>

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QWidget>

#include "report/UncertaintySummary.h"

// The grid of the study's charts; the widget keeps what it needs of the summary.
QWidget* UncertaintyChart(const velmora::UncertaintySummary& summary, QWidget* parent = nullptr);

// The size the grid is exported at: each small chart large enough to read, the tornado
// charts taller as they rank more inputs.
QSize UncertaintyChartSize(const velmora::UncertaintySummary& summary);

// The summary read back from the JSON document `velmora uncertainty --summary` writes (what
// the charts draw: the spreads, the counts, the outputs with their histograms, the failure
// probabilities and the indices); none, with why, for a document that is not one.
std::optional<velmora::UncertaintySummary> UncertaintySummaryFromJson(const QByteArray& json, QString& why);
