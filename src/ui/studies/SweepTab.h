#pragma once

// The sweep tab of the Studies window: one or two fields over lists or ranges of values, the
// rows in a table that fills as the cases finish, the chart of the sweep, and exports of the
// table (CSV as `velmora sweep` writes it, or the table as shown) and of the chart (PNG, SVG).

#include <memory>
#include <optional>
#include <vector>

#include "app/Studies.h"
#include "studies/StudyPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class SweepTableModel;
class SweepRowInbox;

class SweepTab final : public StudyPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SweepTab)

public:
    explicit SweepTab(StudyDesk& desk, QWidget* parent = nullptr);
    ~SweepTab() override;

    void setStartable(bool startable) override;
    const std::vector<velmora::SweepAxis>& axes() const;
    const std::vector<velmora::SweepRow>& rows() const;

private:
    void proposeValues(int which);
    void start();
    void ended(bool stopped);
    void showChart();
    void exportCsv();
    void exportTable();
    void exportChart();
    void loadRow(int row);
    std::optional<double> targetResidual() const;

    QComboBox* fields_[2] = {};
    QLineEdit* values_[2] = {};
    QCheckBox* second_ = nullptr;
    QLineEdit* target_ = nullptr;
    QPushButton* run_ = nullptr;
    QPushButton* exportCsv_ = nullptr;
    QPushButton* exportTable_ = nullptr;
    QPushButton* exportChart_ = nullptr;
    QTableView* table_ = nullptr;
    SweepTableModel* model_ = nullptr;
    std::shared_ptr<SweepRowInbox> inbox_;
    QStackedWidget* chartPlace_ = nullptr;
    QWidget* chart_ = nullptr;
};
