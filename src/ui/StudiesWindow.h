#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include <QElapsedTimer>
#include <QWidget>

#include "app/Optimizer.h"
#include "app/Studies.h"
#include "input/InputSheet.h"

class ExportDialogs;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTabWidget;
class QThread;

// Studies of the inputs now in the sheet, without the command line: a sweep of one or two
// fields (table, chart, CSV), the fastest speed that meets a drying target, and the best
// settings of a few inputs within their ranges (the optimiser of `velmora optimize`). The work runs
// on a thread of its own with a progress bar, the time left and Cancel, so that the window
// stays responsive; a cancelled sweep keeps the rows it finished. A double-click on a row
// puts its values into the sheet, "Use this speed" the speed found.
class StudiesWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StudiesWindow)

public:
    StudiesWindow(velmora::InputSheet& sheet, char decimalSeparator, ExportDialogs& dialogs, QWidget* parent = nullptr);
    ~StudiesWindow() override;

    // The sweep's axes and the rows finished so far, in case order.
    const std::vector<velmora::SweepAxis>& sweepAxes() const { return axes_; }
    const std::vector<velmora::SweepRow>& sweepRows() const { return rows_; }
    bool busy() const { return worker_ != nullptr; }

signals:
    // A sweep or a speed search has ended (finished or cancelled).
    void studyEnded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* setupSweepPage();
    QWidget* setupSpeedPage();
    QWidget* setupOptimizePage();
    void startOptimize();
    void useSettings();
    void proposeValues(int which);
    void startSweep();
    void startSpeedSearch();
    void cancel();
    void start(std::function<void()> work, int total);
    void showProgress(std::size_t done, std::size_t total);
    void addRows(std::vector<velmora::SweepRow> rows);
    void workEnded();
    void showSweepChart();
    void exportSweep();
    void loadRow(int row);
    void useSpeed();
    std::optional<double> targetResidual() const;

    velmora::InputSheet& sheet_;
    char separator_;
    ExportDialogs& dialogs_;

    QTabWidget* pages_ = nullptr;
    QComboBox* fields_[2] = {};
    QLineEdit* values_[2] = {};
    QCheckBox* second_ = nullptr;
    QLineEdit* target_ = nullptr;
    QPushButton* runSweep_ = nullptr;
    QPushButton* exportSweep_ = nullptr;
    QTableWidget* table_ = nullptr;
    QStackedWidget* chartPlace_ = nullptr;
    QWidget* chart_ = nullptr;

    QLineEdit* residual_ = nullptr;
    QLineEdit* margin_ = nullptr;
    QLineEdit* bubbleMargin_ = nullptr;
    QPushButton* findSpeed_ = nullptr;
    QLabel* speedResult_ = nullptr;
    QPushButton* useSpeed_ = nullptr;
    std::optional<double> speedFound_;

    QPlainTextEdit* variables_ = nullptr;
    QComboBox* objective_ = nullptr;
    QLineEdit* optResidual_ = nullptr;
    QLineEdit* optMargin_ = nullptr;
    QLineEdit* optBubbleMargin_ = nullptr;
    QLineEdit* optHottest_ = nullptr;
    QLineEdit* optExhaust_ = nullptr;
    QLineEdit* evaluations_ = nullptr;
    QPushButton* optimize_ = nullptr;
    QLabel* optResult_ = nullptr;
    QPushButton* useSettings_ = nullptr;
    std::vector<std::pair<int, std::string>> bestTexts_;

    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* cancel_ = nullptr;

    std::vector<velmora::SweepAxis> axes_;
    std::vector<velmora::SweepRow> rows_;
    std::unique_ptr<QThread> worker_;
    std::atomic<bool> stop_ = false;
    QElapsedTimer clock_;
    QString doneText_;
};
