#pragma once

// The charts of a fit of the model's constants to measurements: for each quantity measured,
// the measurements against the fitted model's predictions (on the 1:1 line when they agree)
// and the weighted residuals along the web, where a pattern tells of a model that does not
// follow the data.

#include <QWidget>

#include "report/FitJson.h"

class FitChart final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FitChart)

public:
    explicit FitChart(const velmora::FitFigures& figures, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {900, 600}; }
};

// The quantity as the charts and tables name it, with its unit: "Surface temperature (°C)".
QString QuantityLabel(const std::string& key);
