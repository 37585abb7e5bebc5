#pragma once

// The inputs of an uncertainty study, a row each: the field (or a zone's group key), the
// shape of its spread and the shape's parameters in the window's numbers, proposed from the
// field's present value; rows added and removed by the user.

#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "app/Uncertainty.h"

class QComboBox;
class QLineEdit;
class QVBoxLayout;
class StudyDesk;

class SpreadRows final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpreadRows)

public:
    explicit SpreadRows(StudyDesk& desk, QWidget* parent = nullptr);

    // shape: 0 normal, 1 uniform, 2 triangular, 3 lognormal; empty parameters are proposed.
    void addSpread(const QString& key, int shape, const QString& parameters);

    // The spreads as the rows give them; none, with why and the row's widget to fix, when a
    // row's parameters do not read.
    struct Refusal
    {
        QString Why;
        QWidget* Where = nullptr;
    };
    std::optional<std::vector<velmora::Spread>> spreads(Refusal& refusal) const;

private:
    struct Row
    {
        QWidget* Line = nullptr;
        QComboBox* Field = nullptr;
        QComboBox* Shape = nullptr;
        QLineEdit* Parameters = nullptr;
    };
    void proposeParameters(const Row& row);

    StudyDesk& desk_;
    std::vector<Row> rows_;
    int made_ = 0;  // rows made, for their names
    QVBoxLayout* column_ = nullptr;
};
