/*
 * Runs a parameter fit as a background study and shows its outcome. start() parses the keys box,
 * reads the measurements and their cases, and hands the desk a StudyStart whose callbacks share
 * one heap block for the run count and the result. When the study ends, show() rebuilds both
 * tables, the text and the chart from that result and stores the fitted values as texts.
 * useConstants() later writes those texts into the input sheet, and exportChart() exports the
 * chart that show() made. Both rest on state that only show() fills, so their buttons stay
 * disabled until it has something to offer.
 */
#include "studies/FitTab.h"

#include <atomic>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Figures.h"
#include "ResultsWindow.h"
#include "app/Fit.h"
#include "app/Ranges.h"
#include "charts/ChartExport.h"
#include "charts/FitCharts.h"
#include "input/InputSheet.h"
#include "report/Numbers.h"
#include "studies/RangeText.h"

namespace {

// The constants a fit starts with, each over its usual range, as the lines of the keys box.
QString DefaultKeysText(char separator)
{
    // The text must read back through start(), which parses each line with the same desk
    // separator, so the numbers are written with it here.
    QStringList lines;
    for (const std::string& key : velmora::DefaultFitKeys()) {
        // The dereference relies on every key of DefaultFitKeys() having a usual range in
        // DefaultFitBounds(). A key added to the first without the second would dereference an
        // empty optional.
        const velmora::OptimizeVariable range = *velmora::DefaultFitBounds(key);
        lines << QStringLiteral("%1=%2:%3")
                     .arg(QString::fromStdString(key),
                          QString::fromStdString(velmora::ShortestNumber(range.Low, separator)),
                          QString::fromStdString(velmora::ShortestNumber(range.High, separator)));
    }
    return lines.join(QLatin1Char('\n'));
}

// Makes a table item that can be selected and copied but not edited, because ItemIsEditable is
// left out of its flags. Numbers are aligned right; pass false for text columns. The table takes
// ownership once setItem() gets it.
QTableWidgetItem* Cell(const QString& text, bool number = true)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (number) {
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    return item;
}

// Builds an empty table whose column count comes from the headers. show() fills cells by column
// index, so a change in the order of the headers needs the same change there.
QTableWidget* Table(const char* name, const QStringList& headers)
{
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()));
    table->setObjectName(QLatin1String(name));
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// Where a measurement was made, as its row of the file gives it.
QString Where(const velmora::FittedMeasurement& m)
{
    // The tests run from the most specific to the fallback: an exit row wins over a time, and the
    // position is used only when neither is given. A row with a time of 12.5 reads "12.5 s".
    if (m.AtExit) {
        return QStringLiteral("exit");
    }
    if (m.TimeS) {
        return QStringLiteral("%1 s").arg(Significant(*m.TimeS, 6));
    }
    return QStringLiteral("%1 cm").arg(Significant(m.PositionCm, 6));
}

}  // namespace

// Most widgets are made without a parent; they get one when their layout is installed on the tab
// or when a splitter, tab widget or stack takes them in. A widget added here but placed nowhere
// would have no owner.
FitTab::FitTab(StudyDesk& desk, QWidget* parent)
    : StudyPage(desk, parent)
{
    file_ = new QLineEdit;
    file_->setObjectName(QStringLiteral("FitFile"));
    file_->setPlaceholderText(QStringLiteral("a CSV file: case, set, position_cm or time_s, quantity, value, sd"));
    auto* browse = new QPushButton(QStringLiteral("&Browse…"));
    connect(browse, &QPushButton::clicked, this, &FitTab::browse);
    keys_ = new QPlainTextEdit(DefaultKeysText(desk_.separator()));
    keys_->setObjectName(QStringLiteral("FitKeys"));
    keys_->setToolTip(QStringLiteral("One constant a line (1 to 8) as KEY=LOW:HIGH, or KEY alone for the usual "
                                     "range of a constant of the diffusion model or h_over_kx"));
    // Multiplying before dividing keeps the half line in whole-number arithmetic: a line spacing
    // of 16 px gives 16 * 13 / 2 = 104 px, six and a half lines. The frame and 8 px more are added
    // on top.
    keys_->setFixedHeight(keys_->fontMetrics().lineSpacing() * 13 / 2 + 2 * keys_->frameWidth() + 8);  // six lines
    auto* form = new QGridLayout;
    auto* fileLabel = new QLabel(QStringLiteral("&Measurements:"));
    fileLabel->setBuddy(file_);
    form->addWidget(fileLabel, 0, 0);
    form->addWidget(file_, 0, 1);
    form->addWidget(browse, 0, 2);
    auto* keysLabel = new QLabel(QStringLiteral("&Fit (KEY=LOW:HIGH, one a line):"));
    keysLabel->setBuddy(keys_);
    form->addWidget(keysLabel, 1, 0, Qt::AlignTop);
    form->addWidget(keys_, 1, 1, 1, 2);

    fit_ = new QPushButton(QStringLiteral("Fi&t"));
    fit_->setObjectName(QStringLiteral("FitButton"));
    connect(fit_, &QPushButton::clicked, this, &FitTab::start);
    use_ = new QPushButton(QStringLiteral("&Use these constants"));
    use_->setObjectName(QStringLiteral("UseConstantsButton"));
    // Nothing has been fitted yet. start() disables this button again for each new fit, and show()
    // enables it only when there are texts to apply.
    use_->setEnabled(false);
    use_->setToolTip(QStringLiteral("Put the fitted constants into the main window"));
    connect(use_, &QPushButton::clicked, this, &FitTab::useConstants);
    exportChart_ = new QPushButton(QStringLiteral("E&xport chart…"));
    exportChart_->setObjectName(QStringLiteral("ExportFitChartButton"));
    exportChart_->setEnabled(false);
    connect(exportChart_, &QPushButton::clicked, this, &FitTab::exportChart);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(fit_);
    buttons->addWidget(use_);
    buttons->addWidget(exportChart_);
    buttons->addStretch();
    form->addLayout(buttons, 1, 3);
    form->setColumnStretch(1, 1);

    result_ = new QLabel;
    result_->setObjectName(QStringLiteral("FitResult"));
    result_->setWordWrap(true);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    parameters_ =
        Table("FitParameters", {QStringLiteral("Constant"), QStringLiteral("Value"), QStringLiteral("Std. error"),
                                QStringLiteral("95 % low"), QStringLiteral("95 % high")});
    measurements_ =
        Table("FitMeasurements",
              {QStringLiteral("Line"), QStringLiteral("Quantity"), QStringLiteral("Where"), QStringLiteral("Measured"),
               QStringLiteral("Predicted"), QStringLiteral("Weighted residual"), QStringLiteral("Case")});
    chartPlace_ = new QStackedWidget;
    // The label stays in the stack as its first page for good. show() adds and removes only the
    // chart, so the label comes back by itself when a fit leaves no chart.
    chartPlace_->addWidget(new QLabel(QStringLiteral("The parity chart shows here after a fit.")));

    // The constants beside the chart; the measurements' table behind it, a tab away.
    auto* figures = new QWidget;
    auto* figuresColumn = new QVBoxLayout(figures);
    figuresColumn->setContentsMargins(0, 0, 0, 0);
    figuresColumn->addWidget(result_);
    figuresColumn->addWidget(parameters_, 1);
    auto* views = new QTabWidget;
    views->setObjectName(QStringLiteral("FitViews"));
    views->addTab(chartPlace_, QStringLiteral("Parity chart"));
    views->addTab(measurements_, QStringLiteral("Measurements"));
    auto* split = new QSplitter;
    split->addWidget(figures);
    split->addWidget(views);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);

    auto* column = new QVBoxLayout(this);
    auto* about = new QLabel(QStringLiteral(
        "Constants of the model fitted to what a line or a laboratory measured, over the runs of every case the "
        "file names (a row without a case: the defaults), as velmora fit fits them."));
    about->setWordWrap(true);
    column->addWidget(about);
    column->addLayout(form);
    column->addWidget(split, 1);
}

// Only the Fit button follows the desk's state. The other two depend on whether a result exists,
// so an earlier result can still be used or exported.
void FitTab::setStartable(bool startable)
{
    fit_->setEnabled(startable);
}

void FitTab::browse()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Measurements file"), file_->text(),
                                                      QStringLiteral("Measurements (*.csv);;All files (*)"));
    // A cancelled dialog returns an empty path, and the name already in the field is then kept.
    if (!path.isEmpty()) {
        file_->setText(QDir::toNativeSeparators(path));
    }
}

// Checks everything the fit needs, in the order keys, count, file name and file contents, and
// leaves at the first refusal with a message tied to the field concerned. Earlier results are
// dropped only after the last check, so a refused start leaves the previous fit usable.
void FitTab::start()
{
    if (desk_.busy()) {
        return;
    }
    velmora::FitSettings settings;
    for (const QString& line : keys_->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const std::string text = line.trimmed().toStdString();
        try {
            // The equals sign chooses the form of the line. "diffusion_c2=-6000:0" is parsed into
            // a low of -6000 and a high of 0, while a bare key is looked up for its usual range
            // and refused if it has none.
            if (text.find('=') != std::string::npos) {
                settings.Parameters.push_back(velmora::ParseOptimizeBounds(text, WindowSyntax(desk_.separator())));
            } else if (const auto usual = velmora::DefaultFitBounds(text)) {
                settings.Parameters.push_back(*usual);
            } else {
                // Both %1 marks take the same text, so a line "abc" without a usual range is
                // answered with "abc": give its range, abc=LOW:HIGH.
                return refuse(QStringLiteral("\"%1\": give its range, %1=LOW:HIGH").arg(line.trimmed()), keys_);
            }
        } catch (const velmora::RangeError& refused) {
            // The sweep's words for a text of the wrong shape speak of lists and counts: a
            // constant's range has one shape.
            const QString why = refused.kind() == velmora::RangeError::Kind::Malformed
                                    ? QStringLiteral("give it as KEY=LOW:HIGH (diffusion_c2=-6000:0)")
                                    : RangeProblem(refused);
            return refuse(QStringLiteral("\"%1\": %2").arg(line.trimmed(), why), keys_);
        }
        // One of the two branches above has just appended an entry, as the others return, so
        // back() is this line's constant.
        const velmora::OptimizeVariable& added = settings.Parameters.back();
        // The low end itself must be above zero: 0:1 is refused and 0.001:1 passes. Writing the
        // test as a negated comparison also refuses a low end that is not a number.
        if (added.Name == "diffusion_c1" && !(added.Low > 0)) {
            return refuse(QStringLiteral("The range of diffusion_c1 must lie above 0."), keys_);
        }
    }
    // The count is checked after the loop, so a faulty line is reported before a list that is too
    // long.
    if (settings.Parameters.empty() || settings.Parameters.size() > 8) {
        return refuse(QStringLiteral("Fit 1 to 8 constants, one KEY=LOW:HIGH a line."), keys_);
    }
    // The reader takes a narrow string, so the name is converted to the encoding the platform uses
    // for file names.
    const std::string path = QFile::encodeName(file_->text().trimmed()).toStdString();
    if (path.empty()) {
        return refuse(QStringLiteral("Name the measurements file."), file_);
    }
    // The file and its cases are read here, before anything runs: a bad row is said at once.
    auto measurements = std::make_shared<std::vector<velmora::Measurement>>();
    // Shared pointers let the work closure keep the rows and cases alive after start() returns,
    // and copying the closure does not copy the data.
    auto cases = std::make_shared<std::vector<velmora::FitCase>>();
    try {
        *measurements = velmora::ReadMeasurements(path);
        *cases = velmora::LoadFitCases(path, *measurements, {});
    } catch (const velmora::MeasurementsError& refused) {
        return refuse(QString::fromStdString(refused.what()), file_);
    } catch (const velmora::CaseError& refused) {
        return refuse(QStringLiteral("%1: %2").arg(file_->text().trimmed(), QString::fromStdString(refused.what())),
                       file_);
    }

    // From here the new fit replaces the old one. The texts go first and the button with them, so
    // old constants cannot be applied during the run; the old tables and chart stay visible until
    // show() clears them.
    fittedTexts_.clear();
    use_->setEnabled(false);
    result_->clear();
    // Shared by the three callbacks, which outlive this call. Runs is atomic because the status
    // text may read it while the fit is still storing new counts; Result is written at the end of
    // the work and read when the study has ended.
    struct Shared
    {
        std::atomic<std::size_t> Runs = 0;
        velmora::FitResult Result;
    };
    auto shared = std::make_shared<Shared>();
    StudyStart study;
    // The settings are captured by value, as the local ones are gone when the work runs. The two
    // inner callbacks borrow control and shared by reference, so they are valid only while this
    // closure is running.
    study.Work = [measurements, cases, settings, shared](StudyControl& control) {
        shared->Result = velmora::FitMeasurements(
            *cases, *measurements, settings,
            [&control, &shared](std::size_t runs, int done, int starts) {
                // The run count is stored before progress is reported, so a status text made in
                // answer to that report already sees it.
                shared->Runs = runs;
                control.Progress(static_cast<std::size_t>(done), static_cast<std::size_t>(starts));
            },
            [&control] { return control.StopRequested(); });
    };
    study.Progress = [shared](std::size_t done, std::size_t starts) {
        return QStringLiteral("%1 of %2 starts solved, %3 runs").arg(done).arg(starts).arg(shared->Runs.load());
    };
    study.Running = QStringLiteral("Fitting…");
    // The closure holds a plain pointer to the tab, which must therefore still exist when the
    // study ends.
    study.Ended = [this, shared](bool stopped) { show(shared->Result, stopped); };
    desk_.begin(std::move(study));
}

// Replaces the previous outcome with this one. All old rows and the old chart go first, so the
// early return for a failed fit leaves no stale figures on view. A cancelled fit that has an
// answer is shown like a finished one, with a note.
void FitTab::show(const velmora::FitResult& result, bool stopped)
{
    const velmora::FitFigures& f = result.Figures;
    const char separator = desk_.separator();
    const auto number = [separator](double v) { return QString::fromStdString(velmora::ShortestNumber(v, separator)); };
    parameters_->setRowCount(0);
    measurements_->setRowCount(0);
    // removeWidget() takes the chart out of the stack without deleting it, hence the explicit
    // delete. The pointer must be cleared too, because exportChart() and the next show() test it.
    if (chart_) {
        chartPlace_->removeWidget(chart_);
        delete chart_;
        chart_ = nullptr;
    }
    exportChart_->setEnabled(false);
    if (!result.Found) {
        // The label reads its text as rich text here, so the problem is escaped to keep characters
        // such as < from being taken for markup.
        result_->setText(QStringLiteral("<b>No fit:</b> ") + QString::fromStdString(result.Problem).toHtmlEscaped());
        desk_.say(stopped ? QStringLiteral("The fit was cancelled.") : QStringLiteral("The fit found no answer."));
        return;
    }
    QString text = QStringLiteral("Sum of squares %1").arg(Significant(f.SumOfSquares, 6));
    if (f.ReducedChiSquare) {
        text += QStringLiteral(", reduced chi-square %1").arg(Significant(*f.ReducedChiSquare, 4));
    }
    text += QStringLiteral("; %1 runs, %2 starts").arg(f.Runs).arg(f.Starts);
    if (f.StartsFailed > 0) {
        text += QStringLiteral(" (%1 could not be solved from)").arg(f.StartsFailed);
    }
    text += QLatin1Char('.');
    // Testing the temperature alone relies on the reference diffusivity being set whenever the
    // temperature is. Its error is optional on its own and leaves no ± part when absent.
    if (f.ReferenceTemperatureC) {
        text +=
            QStringLiteral("<br>The diffusivity was fitted at %1 °C: %2 cm²/s%3; diffusion_c1 is that taken "
                           "along diffusion_c2.")
                .arg(Significant(*f.ReferenceTemperatureC, 4), Significant(*f.ReferenceDiffusivity, 5),
                     f.ReferenceDiffusivityError ? QStringLiteral(" ± ") + Significant(*f.ReferenceDiffusivityError, 3)
                                                 : QString());
    }
    // The wording follows the number of keys: with one, "leave it out" and "depends on it"; with
    // two or more, "leave one of them out" and "depends on them".
    if (!f.NotIdentifiable.empty()) {
        QStringList keys;
        for (const std::string& key : f.NotIdentifiable) {
            keys << QString::fromStdString(key);
        }
        text += QStringLiteral("<br><b>The measurements cannot determine %1:</b> leave %2 out of the fit (it then "
                               "keeps its case's value), or add a kind of measurement that depends on %3 (web "
                               "temperatures, a drying curve, other speeds or oven temperatures).")
                    .arg(keys.join(QStringLiteral(", ")),
                         keys.size() == 1 ? QStringLiteral("it") : QStringLiteral("one of them"),
                         keys.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    }
    if (stopped) {
        text += QStringLiteral("<br>Cancelled: the best of the starts solved so far.");
    }
    result_->setText(text);

    for (const velmora::FittedParameter& p : f.Parameters) {
        const int row = parameters_->rowCount();
        parameters_->insertRow(row);
        parameters_->setItem(row, 0, Cell(QString::fromStdString(p.Key), false));
        // Six digits read at a glance; every digit, as Use these constants puts it, in the tip.
        QTableWidgetItem* value = Cell(Significant(p.Value, 6));
        value->setToolTip(number(p.Value));
        parameters_->setItem(row, 1, value);
        // All three conditions are needed before the error and interval are dereferenced. If one
        // fails, the row keeps its fitted value but shows "not determined" and dashes.
        if (p.Identifiable && p.StandardError && p.Interval95) {
            parameters_->setItem(row, 2, Cell(Significant(*p.StandardError, 4)));
            parameters_->setItem(row, 3, Cell(Significant((*p.Interval95)[0], 6)));
            parameters_->setItem(row, 4, Cell(Significant((*p.Interval95)[1], 6)));
        } else {
            parameters_->setItem(row, 2, Cell(QStringLiteral("not determined")));
            parameters_->setItem(row, 3, Cell(QStringLiteral("–")));
            parameters_->setItem(row, 4, Cell(QStringLiteral("–")));
        }
    }
    for (const velmora::FittedMeasurement& m : f.Measurements) {
        const int row = measurements_->rowCount();
        measurements_->insertRow(row);
        measurements_->setItem(row, 0, Cell(QString::number(m.Line)));
        measurements_->setItem(row, 1, Cell(QuantityLabel(m.Quantity), false));
        measurements_->setItem(row, 2, Cell(Where(m)));
        measurements_->setItem(row, 3, Cell(Significant(m.Value, 6)));
        measurements_->setItem(row, 4, Cell(Significant(m.Predicted, 6)));
        measurements_->setItem(row, 5, Cell(Significant(m.WeightedResidual, 3)));
        measurements_->setItem(row, 6, Cell(QString::fromStdString(m.Case), false));
    }
    // The stack becomes the chart's parent when it is added, while chart_ remains the handle for
    // replacing or exporting it. Adding a page does not switch to it, so it is made current
    // explicitly.
    chart_ = new FitChart(f);
    chartPlace_->addWidget(chart_);
    chartPlace_->setCurrentWidget(chart_);
    exportChart_->setEnabled(true);
    // Entries are appended, which is right only because start() emptied the list. Each pairs a
    // sheet field with its text in the desk's separator, ready for useConstants().
    for (const auto& [field, value] : result.Fitted) {
        fittedTexts_.emplace_back(field, value.Shown(separator));
    }
    use_->setEnabled(!fittedTexts_.empty());
    desk_.say(stopped ? QStringLiteral("The fit was cancelled; the best start solved so far is shown.")
                      : QStringLiteral("The fit is done."));
}

// Writes the stored texts, not the rounded table cells, into the sheet. The list is kept, so
// pressing the button again writes the same constants over later edits.
void FitTab::useConstants()
{
    for (const auto& [field, text] : fittedTexts_) {
        desk_.sheet().setText(field, text);
    }
    if (!fittedTexts_.empty()) {
        desk_.say(QStringLiteral("The fitted constants are in the main window."));
    }
}

void FitTab::exportChart()
{
    // Covers the time before the first fit and after one without an answer, when chart_ is null
    // and must not be dereferenced.
    if (!chart_) {
        return;
    }
    exportChartAsked(*chart_, QStringLiteral("Export the parity chart"), QStringLiteral("parity.png"),
                     {ExportWidth, ExportHeight});
}
