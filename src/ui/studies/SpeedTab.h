#pragma once

// The speed search tab of the Studies window: the fastest line speed that leaves the coating
// dry enough and keeps the margins, the windows of slower speeds that do too, and "Use this
// speed" to put it into the main window.

#include <optional>

#include "studies/StudyPage.h"

namespace velmora {
struct SpeedSearch;
}
class QLabel;
class QLineEdit;
class QPushButton;

class SpeedTab final : public StudyPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpeedTab)

public:
    explicit SpeedTab(StudyDesk& desk, QWidget* parent = nullptr);

    void setStartable(bool startable) override;

private:
    void start();
    void show(const velmora::SpeedSearch& search);
    void useSpeed();

    QLineEdit* residual_ = nullptr;
    QLineEdit* margin_ = nullptr;
    QLineEdit* bubbleMargin_ = nullptr;
    QPushButton* find_ = nullptr;
    QLabel* result_ = nullptr;
    QPushButton* use_ = nullptr;
    std::optional<double> found_;
};
