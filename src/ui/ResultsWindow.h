#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include <QString>
#include <QWidget>

#include "app/RunCommand.h"
#include "charts/RunCharts.h"
#include "input/FieldTable.h"
#include "report/Summary.h"

class ComparisonProfilesView;
class ComparisonRuns;
class QCheckBox;
class QLabel;
class QVBoxLayout;
struct PinnedRun;
class QPushButton;
class QSlider;
class QTabWidget;
class QTextBrowser;
class ProfilesView;

// The save dialog of the results window's exports. The window reaches it only through this
// interface, so that tests can answer it without anything blocking.
class ExportDialogs
{
public:
    virtual ~ExportDialogs() = default;

    // The file to write, starting from `suggested`, with a filter such as "PNG image (*.png)";
    // nothing when the user cancels.
    virtual std::optional<QString> chooseExportFile(QWidget* parent, const QString& title, const QString& suggested,
                                                    const QString& filters) = 0;
    // Tells the user that an export failed.
    virtual void showExportError(QWidget* parent, const QString& text) = 0;
};

// The real save dialog and message box.
class FileExportDialogs final : public ExportDialogs
{
public:
    FileExportDialogs() = default;
    Q_DISABLE_COPY_MOVE(FileExportDialogs)

    std::optional<QString> chooseExportFile(QWidget* parent, const QString& title, const QString& suggested,
                                            const QString& filters) override;
    void showExportError(QWidget* parent, const QString& text) override;
};

// The summary's figures, zone table and warnings as a page of text.
QString SummaryHtml(const velmora::RunSummary& summary);

// The results of one run: its summary, drying curve, profiles and map, each chart exported as
// PNG or SVG and the record as CSV. Non-modal and resizable; it keeps its own copy of the run.
class ResultsWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResultsWindow)

public:
    ResultsWindow(velmora::RunResult run, const QString& resultFile, ExportDialogs& dialogs, QWidget* parent = nullptr);

    const velmora::RunSummary& summary() const { return summary_; }

    // Lets the user keep this run for comparison in `runs` (shared with later windows); the
    // inputs are those the run was made with. Once runs are kept, the drying curve and the
    // profiles overlay them, and the summary gains a column for each.
    void setComparison(ComparisonRuns& runs, const std::array<std::string, velmora::FieldCount + 1>& inputs);

    // The charts as shown now: drying curve, profiles, map.
    QWidget* chart(int index) const { return charts_[index]; }

private:
    // Makes the charts anew for the present options and comparison.
    void rebuildCharts();
    void keepForComparison();
    void clearComparison();
    void setupPages();
    void setupButtons();
    QWidget* setupProfilesPage();
    QWidget* setupOvenPage();
    void pageChanged(int index);
    void profileMoved(int row);
    void exportChart();
    void exportCsv();

    velmora::RunResult run_;
    velmora::RunSummary summary_;
    QString resultFile_;
    ExportDialogs& dialogs_;

    QTabWidget* pages_ = nullptr;
    QTextBrowser* summaryText_ = nullptr;
    QWidget* charts_[4] = {};  // drying curve, profiles, map, oven
    ProfilesView* profiles_ = nullptr;                        // of this run alone, or
    ComparisonProfilesView* comparisonProfiles_ = nullptr;  // of the runs kept and this one
    QVBoxLayout* profilesColumn_ = nullptr;
    QCheckBox* logRatio_ = nullptr;
    ChartOptions options_;
    ComparisonRuns* comparison_ = nullptr;
    std::shared_ptr<PinnedRun> pinned_;  // this run as a comparison holds it
    QPushButton* keepButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QSlider* profileSlider_ = nullptr;
    QLabel* profilePlace_ = nullptr;
    QPushButton* exportChartButton_ = nullptr;
    QPushButton* exportCsvButton_ = nullptr;
};
