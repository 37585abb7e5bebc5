#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <QChartView>
#include <QString>
#include <QStringList>

#include "app/RunCommand.h"
#include "charts/RunCharts.h"
#include "input/FieldTable.h"
#include "report/Summary.h"

// A run kept for comparison: its record, summary and the inputs it ran with.
struct PinnedRun
{
    velmora::RunResult Run;
    velmora::RunSummary Summary;
    std::array<std::string, velmora::FieldCount + 1> Inputs;  // index = field number, 0 unused
};

// The runs kept for comparison, oldest first, at most MaxPinned of them. Shared by the
// results windows of successive runs, so that a run can be compared with later ones.
class ComparisonRuns
{
public:
    static constexpr std::size_t MaxPinned = 6;

    // Keeps the run; false when MaxPinned are kept already.
    bool pin(std::shared_ptr<const PinnedRun> run);
    void clear() { runs_.clear(); }
    bool holds(const PinnedRun* run) const;
    const std::vector<std::shared_ptr<const PinnedRun>>& runs() const { return runs_; }

private:
    std::vector<std::shared_ptr<const PinnedRun>> runs_;
};

// Each run named as a person would: by its solvent, and after the first by the inputs in which
// it differs from the first ("toluene", "toluene, speed 1.2"; at most two inputs, then "…"); a
// name that would repeat another's gets "(run N)".
QStringList RunNames(const std::vector<std::shared_ptr<const PinnedRun>>& runs);

// The colour of the run at this place in a comparison.
QColor RunColour(std::size_t index);

// The drying curves of several runs over each other: a colour per run, a line style per
// quantity (coating surface temperature solid, mean weight ratio dashed).
class ComparisonCurveView final : public QChartView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ComparisonCurveView)

public:
    ComparisonCurveView(std::vector<std::shared_ptr<const PinnedRun>> runs, const ChartOptions& options = {},
                        QWidget* parent = nullptr);

private:
    std::vector<std::shared_ptr<const PinnedRun>> runs_;
};

// The profiles through the web of several runs at one distance from the oven entry (each at
// its row block nearest to it): temperature solid, weight ratio dashed, a colour per run.
class ComparisonProfilesView final : public QChartView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ComparisonProfilesView)

public:
    ComparisonProfilesView(std::vector<std::shared_ptr<const PinnedRun>> runs, const ChartOptions& options = {},
                           QWidget* parent = nullptr);

    void setDistance(double distanceCm);

private:
    std::vector<std::shared_ptr<const PinnedRun>> runs_;
    ChartOptions options_;
};

// The summaries' main figures side by side, a column per run.
QString ComparisonHtml(const std::vector<std::shared_ptr<const PinnedRun>>& runs);
