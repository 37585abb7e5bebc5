#pragma once

// The optimiser tab of the Studies window: the values of a few inputs, each within its range,
// that make the line fastest, leave the least solvent or take the least heat within the
// limits (the search of `velmora optimize`), and "Use these settings" to put them into the
// main window. Cancel ends the search at its next evaluation with the best found so far.

#include <string>
#include <utility>
#include <vector>

#include "studies/StudyPage.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class OptimizeTab final : public StudyPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OptimizeTab)

public:
    explicit OptimizeTab(StudyDesk& desk, QWidget* parent = nullptr);

    void setStartable(bool startable) override;

private:
    void start();
    void useSettings();

    QPlainTextEdit* variables_ = nullptr;
    QComboBox* objective_ = nullptr;
    QLineEdit* residual_ = nullptr;
    QLineEdit* margin_ = nullptr;
    QLineEdit* bubbleMargin_ = nullptr;
    QLineEdit* hottest_ = nullptr;
    QLineEdit* exhaust_ = nullptr;
    QLineEdit* evaluations_ = nullptr;
    QPushButton* optimize_ = nullptr;
    QLabel* result_ = nullptr;
    QPushButton* use_ = nullptr;
    std::vector<std::pair<int, std::string>> bestTexts_;
};
