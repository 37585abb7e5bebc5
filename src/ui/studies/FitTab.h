#pragma once

// The fit tab of the Studies window: the constants of a coating estimated from a
// measurements file (the fit of `velmora fit`), each with its standard error and 95 %
// interval, the constants the measurements cannot determine, every measurement beside its
// prediction, the parity chart, and "Use these constants" to put the fitted values into the
// main window. Cancel ends the fit with the best start solved so far.

#include <string>
#include <utility>
#include <vector>

#include "studies/StudyPage.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
namespace velmora {
struct FitResult;
}

class FitTab final : public StudyPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FitTab)

public:
    explicit FitTab(StudyDesk& desk, QWidget* parent = nullptr);

    void setStartable(bool startable) override;

private:
    void browse();
    void start();
    void show(const velmora::FitResult& result, bool stopped);
    void useConstants();
    void exportChart();

    QLineEdit* file_ = nullptr;
    QPlainTextEdit* keys_ = nullptr;
    QPushButton* fit_ = nullptr;
    QLabel* result_ = nullptr;
    QTableWidget* parameters_ = nullptr;
    QTableWidget* measurements_ = nullptr;
    QStackedWidget* chartPlace_ = nullptr;
    QWidget* chart_ = nullptr;
    QPushButton* use_ = nullptr;
    QPushButton* exportChart_ = nullptr;
    std::vector<std::pair<int, std::string>> fittedTexts_;
};
