#include "studies/SweepTab.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "FieldNames.h"
#include "ResultsWindow.h"
#include "charts/ChartExport.h"
#include "charts/SweepCharts.h"
#include "input/Conversion.h"
#include "input/FieldTable.h"
#include "input/InputSheet.h"
#include "report/Numbers.h"
#include "report/OutputFile.h"
#include "studies/RangeText.h"
#include "studies/SweepTableModel.h"

using velmora::SweepAxis;
using velmora::SweepRow;

SweepTab::SweepTab(StudyDesk& desk, QWidget* parent)
    : StudyPage(desk, parent),
      model_(new SweepTableModel(this)),
      inbox_(std::make_shared<SweepRowInbox>())
{
    auto* form = new QGridLayout;
    const std::vector<VaryChoice> choices = VaryChoices(velmora::Study::Sweep);
    for (int i = 0; i < 2; ++i) {
        fields_[i] = new QComboBox;
        fields_[i]->setObjectName(QStringLiteral("SweepField%1").arg(i + 1));
        for (const VaryChoice& choice : choices) {
            fields_[i]->addItem(choice.Label, QString::fromStdString(choice.Key));
            fields_[i]->setItemData(fields_[i]->count() - 1, choice.Tip, Qt::ToolTipRole);
        }
        fields_[i]->setMaxVisibleItems(20);
        values_[i] = new QLineEdit;
        values_[i]->setObjectName(QStringLiteral("SweepValues%1").arg(i + 1));
        values_[i]->setPlaceholderText(QStringLiteral("FROM:TO:COUNT, or V1, V2, ..."));
        values_[i]->setToolTip(
            QStringLiteral("Evenly spaced values as FROM:TO:COUNT (0.6:1.2:5), or a list of values (0.6, 0.8, 1.0)"));
        connect(fields_[i], &QComboBox::currentIndexChanged, this, [this, i] { proposeValues(i); });
    }
    second_ = new QCheckBox(QStringLiteral("and &second field:"));
    second_->setObjectName(QStringLiteral("SweepSecond"));
    auto* first = new QLabel(QStringLiteral("&Field:"));
    first->setBuddy(fields_[0]);
    form->addWidget(first, 0, 0);
    form->addWidget(fields_[0], 0, 1);
    form->addWidget(new QLabel(QStringLiteral("values:")), 0, 2);
    form->addWidget(values_[0], 0, 3);
    form->addWidget(second_, 1, 0);
    form->addWidget(fields_[1], 1, 1);
    form->addWidget(new QLabel(QStringLiteral("values:")), 1, 2);
    form->addWidget(values_[1], 1, 3);
    form->setColumnStretch(1, 3);
    form->setColumnStretch(3, 2);
    for (int i = 0; i < 2; ++i) {
        // The speed and zone 2's gas temperature: the usual first questions.
        const auto index =
            fields_[i]->findData(i == 0 ? QStringLiteral("speed") : QStringLiteral("zone2_gas_temperature"));
        fields_[i]->setCurrentIndex(std::max(0, static_cast<int>(index)));
        proposeValues(i);
    }
    const auto secondOn = [this](bool on) {
        fields_[1]->setEnabled(on);
        values_[1]->setEnabled(on);
    };
    connect(second_, &QCheckBox::toggled, this, secondOn);
    secondOn(false);

    target_ = new QLineEdit(QString::fromStdString(velmora::ShortestNumber(0.02, desk_.separator())));
    target_->setObjectName(QStringLiteral("SweepTarget"));
    target_->setToolTip(QStringLiteral("Exit mean weight ratio to meet: the chart marks it, the map outlines the cases "
                                       "that meet it (empty: none)"));
    auto* targetLabel = new QLabel(QStringLiteral("&Target residual:"));
    targetLabel->setBuddy(target_);
    run_ = new QPushButton(QStringLiteral("&Run sweep"));
    run_->setObjectName(QStringLiteral("RunSweepButton"));
    run_->setDefault(true);
    connect(run_, &QPushButton::clicked, this, &SweepTab::start);
    const auto button = [this](const char* name, const QString& text, const QString& tip, void (SweepTab::*slot)()) {
        auto* b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        b->setEnabled(false);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    exportCsv_ =
        button("ExportSweepButton", QStringLiteral("&Export CSV…"),
               QStringLiteral("Every row with every figure, as velmora sweep writes it"), &SweepTab::exportCsv);
    exportTable_ =
        button("ExportSweepTableButton", QStringLiteral("Export &table…"),
               QStringLiteral("The table as shown, one line a case, cells apart by tabs"), &SweepTab::exportTable);
    exportChart_ = button("ExportSweepChartButton", QStringLiteral("Export c&hart…"),
                          QStringLiteral("The chart as a PNG or SVG picture"), &SweepTab::exportChart);
    auto* actions = new QHBoxLayout;
    actions->addWidget(targetLabel);
    target_->setMaximumWidth(90);
    actions->addWidget(target_);
    actions->addStretch();
    actions->addWidget(run_);
    actions->addWidget(exportCsv_);
    actions->addWidget(exportTable_);
    actions->addWidget(exportChart_);

    table_ = new QTableView;
    table_->setObjectName(QStringLiteral("SweepTable"));
    table_->setModel(model_);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    // Rows of one height, known without asking every row: a long table scrolls at once.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->setToolTip(QStringLiteral("Double-click a case to put its values into the main window"));
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { loadRow(index.row()); });
    chartPlace_ = new QStackedWidget;
    auto* hint = new QLabel(QStringLiteral("The chart of the sweep shows here once it has run."));
    hint->setAlignment(Qt::AlignCenter);
    chartPlace_->addWidget(hint);
    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(table_);
    split->addWidget(chartPlace_);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addLayout(actions);
    column->addWidget(split, 1);
}

SweepTab::~SweepTab() = default;

void SweepTab::setStartable(bool startable)
{
    run_->setEnabled(startable);
}

const std::vector<SweepAxis>& SweepTab::axes() const
{
    return model_->axes();
}

const std::vector<SweepRow>& SweepTab::rows() const
{
    return model_->rows();
}

// Five values from three quarters to five quarters of the field's present value: a start
// the user can edit.
void SweepTab::proposeValues(int which)
{
    const std::vector<int> fields = velmora::FieldsByKey(fields_[which]->currentData().toString().toStdString());
    const auto now =
        fields.empty() ? std::nullopt : velmora::TextToFloat(desk_.sheet().text(fields[0]), desk_.separator());
    if (!now || *now == 0) {
        values_[which]->clear();
        return;
    }
    // Three significant digits: 0.6, not the 0.6000000000000001 that 0.8 * 0.75 is.
    const auto round = [this](double value) {
        return QString::number(value, 'g', 3).replace(QLatin1Char('.'), QLatin1Char(desk_.separator()));
    };
    values_[which]->setText(QStringLiteral("%1:%2:5").arg(round(*now * 0.75), round(*now * 1.25)));
}

std::optional<double> SweepTab::targetResidual() const
{
    return velmora::TextToFloat(target_->text().trimmed().toStdString(), desk_.separator());
}

void SweepTab::start()
{
    if (desk_.busy()) {
        return;
    }
    std::vector<SweepAxis> axes;
    for (int i = 0; i < (second_->isChecked() ? 2 : 1); ++i) {
        try {
            axes.push_back(velmora::ParseSweepValues(fields_[i]->currentData().toString().toStdString(),
                                                     values_[i]->text().toStdString(),
                                                     WindowSyntax(desk_.separator())));
        } catch (const velmora::RangeError& problem) {
            desk_.say(QStringLiteral("Values of %1: %2").arg(fields_[i]->currentText(), RangeProblem(problem)));
            values_[i]->setFocus();
            return;
        }
    }
    if (axes.size() == 2) {
        // A group key and one of its faces set the same field: not two fields.
        std::vector<int> first = axes[0].MoreFields;
        first.push_back(axes[0].Field);
        std::vector<int> second = axes[1].MoreFields;
        second.push_back(axes[1].Field);
        for (const int field : second) {
            if (std::find(first.begin(), first.end(), field) != first.end()) {
                desk_.say(QStringLiteral("Choose two different fields."));
                return;
            }
        }
    }
    if (const auto problem = velmora::SweepProblem(axes, {})) {
        desk_.say(QString::fromStdString(*problem));
        return;
    }
    model_->reset(axes);
    inbox_->take();
    for (QPushButton* b : {exportCsv_, exportTable_, exportChart_}) {
        b->setEnabled(false);
    }

    // The worker reads its own copy of the inputs: the sheet's fields stay free to edit.
    auto base = std::make_shared<const velmora::TypedCase>(velmora::ConvertSheet(desk_.sheet()));
    StudyStart study;
    study.Work = [base, axes, inbox = inbox_](StudyControl& control) {
        const std::size_t total = velmora::SweepSize(axes);
        control.Progress(0, total);
        velmora::SweepHooks hooks;
        hooks.Row = [&inbox](const SweepRow& row) { inbox->put(row); };
        hooks.Progress = [&control](std::size_t done, std::size_t all) { control.Progress(done, all); };
        hooks.StopRequested = [&control] { return control.StopRequested(); };
        velmora::StreamSweep(*base, axes, velmora::Shard{}, 0, hooks);
    };
    study.Drain = [this] { model_->append(inbox_->take()); };
    study.Progress = [this](std::size_t done, std::size_t total) {
        QString text = QStringLiteral("%1 of %2 cases").arg(done).arg(total);
        if (done > 0 && done < total) {
            const double left =
                desk_.elapsedMs() / 1000.0 * static_cast<double>(total - done) / static_cast<double>(done);
            text += left < 60 ? QStringLiteral(", about %1 s left").arg(std::ceil(left))
                              : QStringLiteral(", about %1 min left").arg(std::ceil(left / 60));
        }
        return text;
    };
    study.Ended = [this](bool stopped) { ended(stopped); };
    study.Running = QStringLiteral("0 of %1 cases").arg(velmora::SweepSize(axes));
    desk_.begin(std::move(study));
}

void SweepTab::ended(bool stopped)
{
    const std::size_t total = velmora::SweepSize(model_->axes());
    const std::size_t done = model_->rows().size();
    if (done < total) {
        desk_.say(stopped ? QStringLiteral("Cancelled: %1 of %2 cases run, their rows kept.").arg(done).arg(total)
                          : QStringLiteral("Stopped: %1 of %2 cases run, their rows kept.").arg(done).arg(total));
    } else {
        desk_.say(QStringLiteral("%1 cases in %2 s.").arg(total).arg(desk_.elapsedMs() / 1000.0, 0, 'f', 1));
    }
    table_->resizeColumnsToContents();
    for (QPushButton* b : {exportCsv_, exportTable_}) {
        b->setEnabled(done > 0);
    }
    showChart();
    exportChart_->setEnabled(chart_ != nullptr);
}

void SweepTab::showChart()
{
    if (chart_) {
        chartPlace_->removeWidget(chart_);
        chart_->deleteLater();
        chart_ = nullptr;
    }
    if (model_->rows().empty()) {
        return;
    }
    chart_ = SweepChart(model_->axes(), model_->rows(), targetResidual(), desk_.separator());
    chartPlace_->addWidget(chart_);
    chartPlace_->setCurrentWidget(chart_);
}

void SweepTab::exportCsv()
{
    const std::optional<QString> path =
        desk_.dialogs().chooseExportFile(this, QStringLiteral("Export the sweep as CSV"), QStringLiteral("sweep.csv"),
                                         QStringLiteral("CSV file (*.csv)"));
    if (!path) {
        return;
    }
    try {
        velmora::WriteOutputFile(QFile::encodeName(*path).toStdString(),
                                 velmora::SweepCsv(model_->axes(), model_->rows()));
    } catch (const velmora::OutputFileError& error) {
        desk_.dialogs().showExportError(
            this, QStringLiteral("Can not write the sweep to %1: %2")
                      .arg(QDir::toNativeSeparators(*path), QString::fromStdString(error.Reason())));
    }
}

void SweepTab::exportTable()
{
    const std::optional<QString> path =
        desk_.dialogs().chooseExportFile(this, QStringLiteral("Export the table as shown"), QStringLiteral("sweep.txt"),
                                         QStringLiteral("Text, cells apart by tabs (*.txt *.tsv)"));
    if (!path) {
        return;
    }
    try {
        velmora::WriteOutputFile(QFile::encodeName(*path).toStdString(), model_->shownText().toStdString());
    } catch (const velmora::OutputFileError& error) {
        desk_.dialogs().showExportError(
            this, QStringLiteral("Can not write the table to %1: %2")
                      .arg(QDir::toNativeSeparators(*path), QString::fromStdString(error.Reason())));
    }
}

void SweepTab::exportChart()
{
    if (!chart_) {
        return;
    }
    exportChartAsked(*chart_, QStringLiteral("Export the chart"), QStringLiteral("sweep.png"),
                     {ExportWidth, ExportHeight});
}

void SweepTab::loadRow(int row)
{
    const auto& rows = model_->rows();
    const auto& axes = model_->axes();
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) {
        return;
    }
    const SweepRow& chosen = rows[static_cast<std::size_t>(row)];
    for (std::size_t a = 0; a < axes.size(); ++a) {
        desk_.sheet().setText(axes[a].Field, chosen.Texts[a]);
        for (const int more : axes[a].MoreFields) {
            desk_.sheet().setText(more, chosen.Texts[a]);
        }
    }
    desk_.say(QStringLiteral("Case %1's values are in the main window.").arg(chosen.Case));
}
