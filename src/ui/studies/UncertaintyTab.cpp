/*
 * Reads the inputs' spreads, sample count, seed and limits from widgets, runs the study on a
 * snapshot of the case, and turns its summary into a table, a counts line and charts. Control goes
 * from start(), which refuses bad input before it changes anything, through desk_.begin() with
 * three callbacks, to show() when the study ends. The worker hands its result over through a
 * mutex-guarded struct, and show() keeps a copy in summary_. The exports read what show() left
 * behind: the table's items, summary_ and chart_. Their buttons are therefore off until a study
 * has run a sample.
 */
#include "studies/UncertaintyTab.h"

#include <cmath>
#include <mutex>
#include <tuple>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Figures.h"
#include "ResultsWindow.h"
#include "app/Uncertainty.h"
#include "charts/ChartExport.h"
#include "charts/UncertaintyCharts.h"
#include "input/Conversion.h"
#include "input/InputSheet.h"
#include "report/OutputFile.h"
#include "studies/SpreadRows.h"

using velmora::UncertaintySummary;

namespace {

// The order must match the header labels set in the constructor, since both are used by position.
// ColumnCount stays last, as it gives the table its width.
enum Column {
    OutputColumn,
    CountColumn,
    MeanColumn,
    SdColumn,
    P5Column,
    P50Column,
    P95Column,
    LimitColumn,
    FailColumn,
    IntervalColumn,
    RankingColumn,
    ColumnCount
};

// The figures to five significant digits, as velmora uncertainty prints them; the item keeps
// the number itself for whoever reads the table.
QTableWidgetItem* NumberItem(const std::optional<double>& value, int digits = 5)
{
    // A missing value still gets an item, but without the UserRole number, so a reader of the
    // table can tell "no figure" from zero.
    auto* item = new QTableWidgetItem(Significant(value, digits));
    if (value) {
        item->setData(Qt::UserRole, *value);
    }
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// Takes a share from 0 to 1, not a percentage: 0.0523 is multiplied to 5.23 and shown to three
// significant digits with its sign.
QString Percent(double share)
{
    return Significant(100 * share, 3) + QStringLiteral(" %");
}

}  // namespace

// Builds the widgets without parents; the layouts hand them to the tab or to their group box,
// which then owns them, so the member pointers are for access and not for deletion.
UncertaintyTab::UncertaintyTab(StudyDesk& desk, QWidget* parent)
    : StudyPage(desk, parent)
{
    auto* inputs = new QGroupBox(QStringLiteral("Inputs and their spreads"));
    spreads_ = new SpreadRows(desk_);
    (new QVBoxLayout(inputs))->addWidget(spreads_);

    // Fields with a default get it as text, while the limits start empty and let the placeholder
    // say what empty means. start() reads text() alone, so a placeholder is not taken for input.
    const auto edit = [this](const char* name, const QString& text, const QString& placeholder, const QString& tip) {
        auto* line = new QLineEdit(text);
        line->setObjectName(QLatin1String(name));
        line->setPlaceholderText(placeholder);
        line->setToolTip(tip);
        line->setMinimumWidth(70);
        line->setMaximumWidth(110);
        return line;
    };
    samples_ = edit("UncertaintySamples", QStringLiteral("1000"), QString(), QStringLiteral("Samples to draw"));
    seed_ = edit("UncertaintySeed", QStringLiteral("1"), QString(),
                 QStringLiteral("The scramble of the Sobol' points: the same seed gives the same samples"));
    sensitivity_ = new QCheckBox(QStringLiteral("Sobol' &indices"));
    sensitivity_->setObjectName(QStringLiteral("UncertaintySensitivity"));
    sensitivity_->setToolTip(QStringLiteral("First-order and total indices of each input for each output (Saltelli's "
                                            "design: samples × (inputs + 2) runs)"));
    residual_ = edit("UncertaintyResidual", QString(), QStringLiteral("the case's target"),
                     QStringLiteral("Exit mean weight ratio at most (empty: the case's target residual)"));
    margin_ = edit("UncertaintyMargin", QString(), QStringLiteral("none"),
                   QStringLiteral("Wet coating at least this far below boiling, °C"));
    bubbleMargin_ = edit("UncertaintyBubbleMargin", QString(), QStringLiteral("none"),
                         QStringLiteral("Every wet node at least this far below its bubble point, °C"));
    hottest_ = edit("UncertaintyHottest", QString(), QStringLiteral("none"),
                    QStringLiteral("The hottest the web may get, °C"));
    exhaust_ = edit("UncertaintyExhaust", QString(), QStringLiteral("none"),
                    QStringLiteral("The most exhaust air a zone may need, m³/min"));
    auto* study = new QGroupBox(QStringLiteral("Study and limits"));
    auto* form = new QGridLayout(study);
    // Each logical column c takes two grid columns, label then field: c = 1 puts the label in grid
    // column 2 and the field in 3. The buddy makes the letter after & in the label move the focus
    // to the field.
    const auto row = [form](int r, int c, const QString& text, QWidget* field) {
        auto* label = new QLabel(text);
        label->setBuddy(field);
        form->addWidget(label, r, 2 * c);
        form->addWidget(field, r, 2 * c + 1);
    };
    row(0, 0, QStringLiteral("Sa&mples:"), samples_);
    row(1, 0, QStringLiteral("S&eed:"), seed_);
    // The check box carries its own text, so it spans the label and field columns instead of going
    // through row().
    form->addWidget(sensitivity_, 2, 0, 1, 2);
    row(0, 1, QStringLiteral("Exit resi&dual at most:"), residual_);
    row(1, 1, QStringLiteral("Margin below &boiling at least (°C):"), margin_);
    row(2, 1, QStringLiteral("Bubb&le-point margin at least (°C):"), bubbleMargin_);
    row(3, 1, QStringLiteral("&Hottest web at most (°C):"), hottest_);
    row(4, 1, QStringLiteral("E&xhaust a zone at most (m³/min):"), exhaust_);
    auto* settings = new QHBoxLayout;
    settings->addWidget(inputs, 3);
    settings->addWidget(study, 2);

    run_ = new QPushButton(QStringLiteral("&Run study"));
    run_->setObjectName(QStringLiteral("RunUncertaintyButton"));
    connect(run_, &QPushButton::clicked, this, &UncertaintyTab::start);
    // Makes an export button that starts disabled, as there is nothing to export yet; show()
    // enables it. The slot is a member pointer, so one helper serves the three exports.
    const auto button = [this](const char* name, const QString& text, const QString& tip,
                               void (UncertaintyTab::*slot)()) {
        auto* b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        b->setEnabled(false);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    exportTable_ = button("ExportUncertaintyTableButton", QStringLiteral("Export &table…"),
                          QStringLiteral("The table as shown, one line an output, cells apart by tabs"),
                          &UncertaintyTab::exportTable);
    exportSummary_ = button("ExportUncertaintySummaryButton", QStringLiteral("Export &summary…"),
                            QStringLiteral("Everything the study found as JSON, as velmora uncertainty --summary "
                                           "writes it"),
                            &UncertaintyTab::exportSummary);
    exportChart_ = button("ExportUncertaintyChartButton", QStringLiteral("Export &charts…"),
                          QStringLiteral("The histograms and tornado charts as a PNG or SVG picture"),
                          &UncertaintyTab::exportChart);
    counts_ = new QLabel;
    counts_->setObjectName(QStringLiteral("UncertaintyCounts"));
    auto* actions = new QHBoxLayout;
    actions->addWidget(run_);
    actions->addWidget(counts_, 1);
    actions->addWidget(exportTable_);
    actions->addWidget(exportSummary_);
    actions->addWidget(exportChart_);

    // Starts with no rows; show() sets the row count to the number of outputs.
    table_ = new QTableWidget(0, ColumnCount);
    table_->setObjectName(QStringLiteral("UncertaintyTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Output"), QStringLiteral("Samples"), QStringLiteral("Mean"),
                                       QStringLiteral("SD"), QStringLiteral("P5"), QStringLiteral("P50"),
                                       QStringLiteral("P95"), QStringLiteral("Limit"), QStringLiteral("Fail"),
                                       QStringLiteral("95 % interval"), QStringLiteral("Most of the variance")});
    // exportTable() writes the items' text, so an edited cell would end up in the file as if the
    // study had found it.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    // The ranking exists when the study gives one, so the column stays hidden until show() finds
    // it filled.
    table_->setColumnHidden(RankingColumn, true);
    chartPlace_ = new QScrollArea;
    chartPlace_->setObjectName(QStringLiteral("UncertaintyChartPlace"));
    chartPlace_->setWidgetResizable(true);
    auto* hint = new QLabel(QStringLiteral("The histograms of the outputs (and with the indices, the tornado charts) "
                                           "show here once the study has run."));
    hint->setAlignment(Qt::AlignCenter);
    chartPlace_->setWidget(hint);
    split_ = new QSplitter(Qt::Vertical);
    split_->addWidget(table_);
    split_->addWidget(chartPlace_);
    // Extra height from enlarging the window goes to the charts (index 1), as the table keeps the
    // default stretch of 0.
    split_->setStretchFactor(1, 1);

    auto* column = new QVBoxLayout(this);
    column->addLayout(settings);
    column->addLayout(actions);
    column->addWidget(split_, 1);
}

UncertaintyTab::~UncertaintyTab() = default;

// Governs the Run button alone. The export buttons depend on the results at hand, not on whether a
// new study may start.
void UncertaintyTab::setStartable(bool startable)
{
    run_->setEnabled(startable);
}

// Checks run in order and the first failure returns, naming the widget at fault where there is
// one. Nothing in the tab changes until all have passed, so a refused start leaves the previous
// results shown and exportable.
void UncertaintyTab::start()
{
    // The desk is asked again here, so a click that arrives while a study runs does nothing,
    // whatever state the button is in.
    if (desk_.busy()) {
        return;
    }
    velmora::UncertaintySettings settings;
    const char separator = desk_.separator();
    SpreadRows::Refusal refusal;
    const std::optional<std::vector<velmora::Spread>> spreads = spreads_->spreads(refusal);
    // No value means a row could not be read, and refusal then says why and where. A list that was
    // read but is empty is a different case, handled below with a plain message.
    if (!spreads) {
        return refuse(refusal.Why, refusal.Where);
    }
    settings.Spreads = *spreads;
    if (settings.Spreads.empty()) {
        desk_.say(QStringLiteral("Add an input to spread."));
        return;
    }
    const auto samples = velmora::TextToInt(samples_->text().trimmed().toStdString());
    // The range is checked while the number is still signed: a negative count cast to size_t would
    // become an enormous one. Two is the least from which a spread can be had.
    if (!samples || *samples < 2) {
        return refuse(QStringLiteral("Draw at least 2 samples."), samples_);
    }
    settings.Samples = static_cast<std::size_t>(*samples);
    const auto seed = velmora::TextToInt(seed_->text().trimmed().toStdString());
    // Zero is allowed. As with the samples, the sign is tested before the cast to an unsigned
    // type.
    if (!seed || *seed < 0) {
        return refuse(QStringLiteral("The seed is a whole number from 0."), seed_);
    }
    settings.Seed = static_cast<std::uint64_t>(*seed);
    settings.Sensitivity = sensitivity_->isChecked();
    // Reads a field that may be left empty. Empty returns true and leaves the limit as it was;
    // text that is not a number returns false. The caller can so tell "no limit" from a mistake.
    const auto optional = [separator](QLineEdit* line, std::optional<double>& into) {
        const QString text = line->text().trimmed();
        if (text.isEmpty()) {
            return true;
        }
        into = velmora::TextToFloat(text.toStdString(), separator);
        return into.has_value();
    };
    // A reference into settings, so the limits read below are part of what the worker's lambda
    // copies later.
    velmora::UncertaintyLimits& limits = settings.Limits;
    if (!optional(residual_, limits.MaxExitWeightRatio)) {
        return refuse(QStringLiteral("The residual is a weight ratio such as 0.02, or empty for the case's target."),
                       residual_);
    }
    // The four remaining limits share one rule and one message, differing in the name put before
    // it. The tuples hold pointers to the limits, so that optional() writes into settings and not
    // into a copy.
    for (const auto& [line, into, what] :
         {std::tuple{margin_, &limits.MinBoilingMarginC, QStringLiteral("The margin")},
          {bubbleMargin_, &limits.MinBubblePointMarginC, QStringLiteral("The bubble-point margin")},
          {hottest_, &limits.MaxWebTemperatureC, QStringLiteral("The hottest web temperature")},
          {exhaust_, &limits.MaxZoneExhaustM3PerMin, QStringLiteral("The exhaust limit")}}) {
        if (!optional(line, *into)) {
            return refuse(what + QStringLiteral(" is a number, or empty for none."), line);
        }
    }
    // The sheet is converted once, here, and shared as const. Edits made to the sheet while the
    // study runs do not reach the samples.
    auto base = std::make_shared<const velmora::TypedCase>(velmora::ConvertSheet(desk_.sheet()));
    // An empty residual field falls back to the case's own target, which is what its placeholder
    // promises. This has to wait until the case is converted.
    if (!limits.MaxExitWeightRatio) {
        limits.MaxExitWeightRatio = base->NumberOf(&velmora::CaseInputs::TargetResidual);
    }

    // summary_ and the table still hold the previous study until show() replaces them; with the
    // buttons off, they can not be exported as if they belonged to the new one.
    for (QPushButton* b : {exportTable_, exportSummary_, exportChart_}) {
        b->setEnabled(false);
    }
    // Where the worker leaves its result for Ended. Both callbacks hold the shared pointer, so it
    // lives as long as either does.
    struct Shared
    {
        std::mutex Lock;
        UncertaintySummary Summary;
    };
    auto shared = std::make_shared<Shared>();
    StudyStart study;
    // Captures the case, the settings and the result holder but not this, so the work touches no
    // widget and does not depend on the tab.
    study.Work = [base, settings, shared](StudyControl& control) {
        velmora::UncertaintyHooks hooks;
        // The hooks refer to control, which is a parameter of this call; they are used inside
        // RunUncertainty and go out of scope with it.
        hooks.Progress = [&control](std::size_t done, std::size_t total) { control.Progress(done, total); };
        hooks.StopRequested = [&control] { return control.StopRequested(); };
        velmora::UncertaintyOutcome outcome = velmora::RunUncertainty(*base, settings, hooks);
        // Locked after the run and just for the move, so the lock is not held while samples are
        // computed.
        const std::lock_guard hold(shared->Lock);
        shared->Summary = std::move(outcome.Summary);
    };
    study.Progress = [this](std::size_t done, std::size_t total) {
        QString text = QStringLiteral("%1 of %2 runs").arg(done).arg(total);
        // No estimate before the first run is done, which would divide by zero, nor after the
        // last, when nothing is left.
        if (done > 0 && done < total) {
            // Assumes the remaining runs take as long on average as those done: 200 of 1000 after
            // 10 s gives 10 × 800 / 200 = 40 s. With 50 done it is 190 s, shown as 4 min, since
            // both units are rounded up.
            const double left =
                desk_.elapsedMs() / 1000.0 * static_cast<double>(total - done) / static_cast<double>(done);
            text += left < 60 ? QStringLiteral(", about %1 s left").arg(std::ceil(left))
                              : QStringLiteral(", about %1 min left").arg(std::ceil(left / 60));
        }
        return text;
    };
    study.Ended = [this, shared](bool stopped) {
        // The lock is held while show() reads the summary by reference; show() makes its own copy
        // for later use.
        const std::lock_guard hold(shared->Lock);
        show(shared->Summary, stopped);
    };
    // The indices need extra runs per sample: 1000 samples of 3 inputs take 1000 × (3 + 2) = 5000
    // runs, and 1000 without them. This gives the total to show before the first progress call.
    const std::size_t runs = settings.Samples * (settings.Sensitivity ? settings.Spreads.size() + 2 : 1);
    study.Running = QStringLiteral("0 of %1 runs").arg(runs);
    desk_.begin(std::move(study));
}

// Puts a finished or cancelled study on screen, with one row per output in the summary's order. It
// can be called again for each study, since setItem and setWidget delete what they replace.
void UncertaintyTab::show(const UncertaintySummary& summary, bool stopped)
{
    // Kept for summary(), exportSummary() and the chart's export size, as the argument belongs to
    // the study and goes with it.
    summary_ = summary;
    table_->setRowCount(static_cast<int>(summary.Outputs.size()));
    for (int r = 0; r < table_->rowCount(); ++r) {
        const velmora::OutputSpread& output = summary.Outputs[static_cast<std::size_t>(r)];
        table_->setItem(r, OutputColumn, new QTableWidgetItem(QString::fromStdString(output.Name)));
        table_->setItem(r, CountColumn, NumberItem(static_cast<double>(output.Count)));
        table_->setItem(r, MeanColumn, NumberItem(output.Mean));
        table_->setItem(r, SdColumn, NumberItem(output.Sd));
        table_->setItem(r, P5Column, NumberItem(output.P5));
        table_->setItem(r, P50Column, NumberItem(output.P50));
        table_->setItem(r, P95Column, NumberItem(output.P95));
        // Outputs without a limit or a ranking keep these empty items. The ranking loop below
        // writes through item(), which would be null had none been set.
        for (int c : {LimitColumn, FailColumn, IntervalColumn, RankingColumn}) {
            table_->setItem(r, c, new QTableWidgetItem);
        }
        // Failures are matched to outputs by name. Should an output have several, the last one's
        // cells replace the earlier.
        for (const velmora::FailureEstimate& failure : summary.Failures) {
            if (failure.Output != output.Name) {
                continue;
            }
            QTableWidgetItem* limit = NumberItem(failure.Bound);
            // Replaces the text but not the stored number: the cell reads "at most 0.02" while
            // UserRole still holds 0.02.
            limit->setText((failure.Upper ? QStringLiteral("at most ") : QStringLiteral("at least "))
                           + Significant(failure.Bound, 5));
            table_->setItem(r, LimitColumn, limit);
            QTableWidgetItem* fail = NumberItem(failure.Probability.Value);
            // The cell shows a percentage, but UserRole keeps the share itself, so a table reader
            // gets 0.05 where the text says 5 %.
            fail->setText(Percent(failure.Probability.Value));
            fail->setToolTip(QStringLiteral("%1 of %2 samples").arg(failure.Failed).arg(failure.Judged));
            table_->setItem(r, FailColumn, fail);
            QTableWidgetItem* interval = NumberItem(failure.Probability.Low);
            // An interval has two numbers in one cell: the low end under UserRole, the high end
            // under the next role.
            interval->setData(Qt::UserRole + 1, failure.Probability.High);
            interval->setText(
                QStringLiteral("%1 to %2").arg(Percent(failure.Probability.Low), Percent(failure.Probability.High)));
            table_->setItem(r, IntervalColumn, interval);
        }
        // The ranking is also matched by name. An output listed with no inputs is one that does
        // not vary, and it says so instead of showing a blank cell.
        for (const auto& [name, inputs] : summary.Ranking) {
            if (name == output.Name) {
                QStringList names;
                for (const std::string& input : inputs) {
                    names << QString::fromStdString(input);
                }
                table_->item(r, RankingColumn)
                    ->setText(names.isEmpty() ? QStringLiteral("(it does not vary)")
                                              : names.join(QStringLiteral(", ")));
            }
        }
    }
    table_->setColumnHidden(RankingColumn, summary.Ranking.empty());
    table_->resizeColumnsToContents();
    table_->resizeRowsToContents();
    // The table as tall as its outputs, the charts the rest.
    int tall = table_->horizontalHeader()->height() + 2 * table_->frameWidth();
    // Summed after resizeRowsToContents, so these are the final heights.
    for (int r = 0; r < table_->rowCount(); ++r) {
        tall += table_->rowHeight(r);
    }
    // With a splitter 600 high and a table of 250, the charts get 350. The floor of 1 keeps the
    // second size positive when the table is taller than the splitter, as a size of 0 would
    // collapse the charts.
    split_->setSizes({tall, std::max(1, split_->height() - tall)});
    counts_->setText(QStringLiteral("%1 of %2 samples run, %3 refused, %4 faulted")
                         .arg(summary.Run)
                         .arg(summary.Planned)
                         .arg(summary.Refused)
                         .arg(summary.Faulted));

    // The scroll area owns what it shows and deletes what it showed before.
    chart_ = nullptr;
    // If no sample ran, a label takes the place of the charts and chart_ stays null, which is how
    // exportChart() and its button know there is nothing to draw.
    if (summary.Run > 0) {
        chart_ = UncertaintyChart(summary);
        chartPlace_->setWidget(chart_);
    } else {
        auto* none = new QLabel(QStringLiteral("No sample was run."));
        none->setAlignment(Qt::AlignCenter);
        chartPlace_->setWidget(none);
    }
    for (QPushButton* b : {exportTable_, exportSummary_}) {
        b->setEnabled(summary.Run > 0);
    }
    exportChart_->setEnabled(chart_ != nullptr);
    // Fewer samples than planned means the study ended early; stopped chooses between "Cancelled"
    // and "Stopped". The figures shown then cover the samples that ran.
    if (summary.Run < summary.Planned) {
        desk_.say(QStringLiteral("%1: %2 of %3 samples run, their statistics shown.")
                      .arg(stopped ? QStringLiteral("Cancelled") : QStringLiteral("Stopped"))
                      .arg(summary.Run)
                      .arg(summary.Planned));
    } else {
        desk_.say(QStringLiteral("%1 samples in %2 s.").arg(summary.Run).arg(desk_.elapsedMs() / 1000.0, 0, 'f', 1));
    }
}

// Writes the cells' displayed text, so units, "at most" and rounded figures appear as on screen.
// An empty path means the dialog was dismissed, and nothing is written.
void UncertaintyTab::exportTable()
{
    const std::optional<QString> path = desk_.dialogs().chooseExportFile(
        this, QStringLiteral("Export the table as shown"), QStringLiteral("uncertainty.txt"),
        QStringLiteral("Text, cells apart by tabs (*.txt *.tsv)"));
    if (!path) {
        return;
    }
    QString text;
    QStringList cells;
    for (int c = 0; c < table_->columnCount(); ++c) {
        // Hidden columns are left out by the same test here and in the rows below, so headers and
        // cells stay aligned when there is no ranking.
        if (!table_->isColumnHidden(c)) {
            cells << table_->horizontalHeaderItem(c)->text();
        }
    }
    text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (int r = 0; r < table_->rowCount(); ++r) {
        cells.clear();
        for (int c = 0; c < table_->columnCount(); ++c) {
            if (!table_->isColumnHidden(c)) {
                cells << (table_->item(r, c) ? table_->item(r, c)->text() : QString());
            }
        }
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    try {
        // The path is encoded for the file system, while the text goes out as UTF-8, which keeps
        // signs such as ° and ³.
        velmora::WriteOutputFile(QFile::encodeName(*path).toStdString(), text.toStdString());
    } catch (const velmora::OutputFileError& error) {
        desk_.dialogs().showExportError(
            this, QStringLiteral("Can not write the table to %1: %2")
                      .arg(QDir::toNativeSeparators(*path), QString::fromStdString(error.Reason())));
    }
}

// Writes from the kept summary and not from the table, so the figures are not limited to the
// digits shown.
void UncertaintyTab::exportSummary()
{
    if (!summary_) {
        return;
    }
    const std::optional<QString> path =
        desk_.dialogs().chooseExportFile(this, QStringLiteral("Export the study's summary"),
                                         QStringLiteral("uncertainty.json"), QStringLiteral("JSON file (*.json)"));
    if (!path) {
        return;
    }
    try {
        velmora::WriteOutputFile(QFile::encodeName(*path).toStdString(), velmora::UncertaintyJson(*summary_));
    } catch (const velmora::OutputFileError& error) {
        desk_.dialogs().showExportError(
            this, QStringLiteral("Can not write the summary to %1: %2")
                      .arg(QDir::toNativeSeparators(*path), QString::fromStdString(error.Reason())));
    }
}

void UncertaintyTab::exportChart()
{
    // Both are needed: the chart to draw and the summary to work out its size. A study in which no
    // sample ran leaves a summary but no chart.
    if (!chart_ || !summary_) {
        return;
    }
    // At the size velmora uncertainty --chart draws them, whatever the window's.
    exportChartAsked(*chart_, QStringLiteral("Export the charts"), QStringLiteral("uncertainty.png"),
                     UncertaintyChartSize(*summary_));
}
