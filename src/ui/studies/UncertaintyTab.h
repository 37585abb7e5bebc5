#pragma once

// The uncertainty tab of the Studies window: inputs of the case drawn from the spreads a
// plant sees, a run per sample (the study of `velmora uncertainty`), and what the runs'
// figures do over them: a table of each output's spread and chance of failing its limit,
// the outputs' histograms and, with the Sobol' indices, the tornado charts of which input
// explains most of the variance. Cancel keeps the samples done; their statistics are shown.
// Exports: the table as shown, the summary as velmora uncertainty writes it, the charts.

#include <memory>
#include <optional>
#include <vector>

#include "report/UncertaintySummary.h"
#include "studies/StudyPage.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTableWidget;
class SpreadRows;

class UncertaintyTab final : public StudyPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UncertaintyTab)

public:
    explicit UncertaintyTab(StudyDesk& desk, QWidget* parent = nullptr);
    ~UncertaintyTab() override;

    void setStartable(bool startable) override;
    // What the last study found (empty before one has run).
    const std::optional<velmora::UncertaintySummary>& summary() const { return summary_; }

private:
    void start();
    void show(const velmora::UncertaintySummary& summary, bool stopped);
    void exportTable();
    void exportSummary();
    void exportChart();

    SpreadRows* spreads_ = nullptr;
    QLineEdit* samples_ = nullptr;
    QLineEdit* seed_ = nullptr;
    QCheckBox* sensitivity_ = nullptr;
    QLineEdit* residual_ = nullptr;
    QLineEdit* margin_ = nullptr;
    QLineEdit* bubbleMargin_ = nullptr;
    QLineEdit* hottest_ = nullptr;
    QLineEdit* exhaust_ = nullptr;
    QPushButton* run_ = nullptr;
    QPushButton* exportTable_ = nullptr;
    QPushButton* exportSummary_ = nullptr;
    QPushButton* exportChart_ = nullptr;
    QLabel* counts_ = nullptr;
    QTableWidget* table_ = nullptr;
    QSplitter* split_ = nullptr;
    QScrollArea* chartPlace_ = nullptr;
    QWidget* chart_ = nullptr;
    std::optional<velmora::UncertaintySummary> summary_;
};
