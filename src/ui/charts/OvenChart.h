#pragma once

#include <QWidget>

#include "engine/RunRecord.h"
#include "report/Summary.h"

// The dryer design figures of a run zone by zone: bars of the solvent each zone evaporates
// (kg/h for the web) and of the exhaust air each zone needs to stay below the allowed share
// of the solvent's lower flammable limit (m3/min at 20 degC), with the rule under them.
class OvenChart final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OvenChart)

public:
    OvenChart(const velmora::RunRecord& record, const velmora::RunSummary& summary, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {900, 600}; }
};

// The zone table of the Oven page: every zone's design figures and the whole oven's.
QString OvenTableHtml(const velmora::RunSummary& summary);

// The note under the exhaust bars: the design rule and the temperature correction.
QString FlammableLimitNote(const velmora::RunRecord& record);
