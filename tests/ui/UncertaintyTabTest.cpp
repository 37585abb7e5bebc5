// The Studies window's uncertainty tab: a small study gives the table and the summary that
// RunUncertainty gives for the same spreads, with its charts and exports; Cancel keeps the
// samples done, whose statistics are those of a study of that many samples; a spread that
// cannot be read is said and nothing runs.

#include <memory>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "ChildNamed.h"
#include "ExportAnswers.h"
#include "StudiesWindow.h"
#include "app/Uncertainty.h"
#include "input/FieldTable.h"
#include "input/InputSheet.h"
#include "input/TypedCase.h"
#include "studies/UncertaintyTab.h"

// Drives a real StudiesWindow through its widgets and holds what it shows against values computed
// directly from the same sheet. Each test fills in the spread rows and fields, clicks the run
// button and, where a study starts, waits for studyEnded before reading the summary, table, labels
// and exported files. The sheet, the dialog answers and the window are made afresh for each test,
// and the expected values come from RunUncertainty on that same sheet. Summaries are compared as
// JSON text, so one comparison covers whatever the JSON holds.
class UncertaintyTabTests : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these two around each test and takes the other private slots as tests, so
    // helpers belong in the plain private section below.
    void init();
    void cleanup();

    void aSmallStudyGivesWhatRunUncertaintyGives();
    void cancelKeepsTheSamplesDone();
    void aSpreadThatCannotBeReadIsSaidAndNothingRuns();

private:
    template <class Widget>
    Widget* child(const char* name) const
    {
        return ChildNamed<Widget>(*window_, name);
    }
    void spread(int row, const char* key, const char* shape, const QString& parameters);
    bool waitForTheEnd();
    velmora::UncertaintyOutcome expected(velmora::UncertaintySettings settings) const;

    std::unique_ptr<velmora::MemorySheet> sheet_;
    // Outlives the window, which is given it by reference: a test sets the answer before clicking
    // an export button and reads the errors afterwards.
    ExportAnswers dialogs_;
    std::unique_ptr<StudiesWindow> window_;
    // Borrowed from the window's object tree, not owned. It points at nothing usable once cleanup
    // has dropped the window, until init finds the new tab.
    UncertaintyTab* tab_ = nullptr;
};

void UncertaintyTabTests::init()
{
    sheet_ = std::make_unique<velmora::MemorySheet>('.');
    // A coarse step along the oven: many runs a second.
    sheet_->setText(*velmora::FieldByKey("z_increment"), "20");
    dialogs_ = {};
    window_ = std::make_unique<StudiesWindow>(*sheet_, '.', dialogs_);
    window_->show();
    tab_ = window_->findChild<UncertaintyTab*>();
    QVERIFY(tab_);
    child<QTabWidget>("StudyPages")->setCurrentWidget(tab_);
}

void UncertaintyTabTests::cleanup()
{
    // The window goes before the sheet it was built on.
    window_.reset();
    sheet_.reset();
}

// The tab starts with two spread rows; row 1 or 2 set to the key, shape and parameters.
void UncertaintyTabTests::spread(int row, const char* key, const char* shape, const QString& parameters)
{
    auto* field = child<QComboBox>(row == 1 ? "SpreadField1" : "SpreadField2");
    // findData gives -1 for a key the box does not offer, which leaves the box with no selection;
    // the check below then fails instead of the study running on another field.
    field->setCurrentIndex(field->findData(QString::fromLatin1(key)));
    QVERIFY(field->currentIndex() >= 0);
    auto* form = child<QComboBox>(row == 1 ? "SpreadShape1" : "SpreadShape2");
    form->setCurrentIndex(form->findData(QString::fromLatin1(shape)));
    QVERIFY(form->currentIndex() >= 0);
    child<QLineEdit>(row == 1 ? "SpreadParameters1" : "SpreadParameters2")->setText(parameters);
}

bool UncertaintyTabTests::waitForTheEnd()
{
    // The spy counts only signals sent after it is made, so call this straight after the click
    // that starts the study. The wait runs the event loop and gives false after 120000 ms, two
    // minutes.
    QSignalSpy ended(window_.get(), &StudiesWindow::studyEnded);
    return !ended.isEmpty() || ended.wait(120000);
}

velmora::UncertaintyOutcome UncertaintyTabTests::expected(velmora::UncertaintySettings settings) const
{
    // Converts the sheet as it stands at the call, so the coarse step set in init applies here as
    // it does to the window's study.
    return velmora::RunUncertainty(velmora::ConvertSheet(*sheet_), settings);
}

void UncertaintyTabTests::aSmallStudyGivesWhatRunUncertaintyGives()
{
    spread(1, "zone3_gas_temperature", "uniform", QStringLiteral("40:60"));
    spread(2, "speed", "normal", QStringLiteral("0.02"));
    child<QLineEdit>("UncertaintySamples")->setText(QStringLiteral("16"));
    child<QCheckBox>("UncertaintySensitivity")->setChecked(true);
    child<QLineEdit>("UncertaintyResidual")->setText(QStringLiteral("0.02"));
    child<QLineEdit>("UncertaintyMargin")->setText(QStringLiteral("19.6"));
    QTest::mouseClick(child<QPushButton>("RunUncertaintyButton"), Qt::LeftButton);
    // Checked before the event loop runs again: the click must only start the study and return
    // with it still under way.
    QVERIFY(window_->busy());
    QVERIFY(child<QPushButton>("CancelStudyButton")->isEnabled());
    QVERIFY(waitForTheEnd());

    velmora::UncertaintySettings settings;
    // The same spreads as the two rows, in the same order, written as key=shape:parameters.
    settings.Spreads = {velmora::ParseSpread("zone3_gas_temperature=uniform:40:60"),
                        velmora::ParseSpread("speed=normal:0.02")};
    settings.Samples = 16;
    settings.Sensitivity = true;
    settings.Limits.MaxExitWeightRatio = 0.02;
    settings.Limits.MinBoilingMarginC = 19.6;
    const velmora::UncertaintySummary want = expected(settings).Summary;
    QVERIFY(tab_->summary());
    QCOMPARE(velmora::UncertaintyJson(*tab_->summary()), velmora::UncertaintyJson(want));

    // The table holds the study's numbers: each output's spread, and its limit's failure share.
    auto* table = child<QTableWidget>("UncertaintyTable");
    QCOMPARE(table->rowCount(), static_cast<int>(want.Outputs.size()));
    // Reads the number stored under the item's data role, not the cell's text, so rounding for
    // display cannot affect the comparison.
    const auto number = [table](int row, int column, int role = Qt::UserRole) {
        return table->item(row, column)->data(role).toDouble();
    };
    for (int r = 0; r < table->rowCount(); ++r) {
        const velmora::OutputSpread& o = want.Outputs[static_cast<std::size_t>(r)];
        QCOMPARE(table->item(r, 0)->text().toStdString(), o.Name);
        QCOMPARE(number(r, 1), static_cast<double>(o.Count));
        QCOMPARE(number(r, 2), *o.Mean);
        QCOMPARE(number(r, 3), *o.Sd);
        QCOMPARE(number(r, 4), *o.P5);
        QCOMPARE(number(r, 5), *o.P50);
        QCOMPARE(number(r, 6), *o.P95);
    }
    QCOMPARE(want.Failures.size(), std::size_t{2});
    for (const velmora::FailureEstimate& f : want.Failures) {
        // Failures are found by output name, while table rows follow the order of Outputs: the
        // exit weight ratio is row 0 and the boiling margin's output row 2.
        const int r = f.Output == "exit_mean_weight_ratio" ? 0 : 2;
        QCOMPARE(number(r, 7), f.Bound);
        QCOMPARE(number(r, 8), f.Probability.Value);
        QCOMPARE(number(r, 9), f.Probability.Low);
        // One cell carries both ends of the interval: the low one under UserRole, the high one
        // under the next role.
        QCOMPARE(number(r, 9, Qt::UserRole + 1), f.Probability.High);
    }
    QVERIFY(!table->isColumnHidden(10));
    QVERIFY(table->item(0, 10)->text().contains(QStringLiteral("zone3_gas_temperature")));
    QVERIFY(child<QLabel>("UncertaintyCounts")->text().startsWith(QStringLiteral("16 of 16 samples run")));

    // The charts of velmora uncertainty --chart: a histogram and a tornado chart an output.
    for (const std::string& name : velmora::UncertaintyOutputNames()) {
        QVERIFY(window_->findChild<QWidget*>(QStringLiteral("Histogram_%1").arg(QString::fromStdString(name))));
        QVERIFY(window_->findChild<QWidget*>(QStringLiteral("Tornado_%1").arg(QString::fromStdString(name))));
    }

    QTemporaryDir dir;
    const auto exported = [&](const char* button, const QString& file) {
        // The path is set first because the click asks the dialogs for it. The file is read back
        // at once, so the export must be finished when the click returns; a file that cannot be
        // opened gives an empty array, which fails the checks on its content.
        dialogs_.answer = dir.filePath(file);
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
        QFile written(*dialogs_.answer);
        return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    };
    const QList<QByteArray> lines = exported("ExportUncertaintyTableButton", QStringLiteral("u.txt")).split('\n');
    QCOMPARE(lines.size(), 8);  // the header, six outputs, the end of the last line
    QVERIFY(lines[0].startsWith("Output\tSamples\tMean\tSD\tP5\tP50\tP95\tLimit\tFail"));
    QVERIFY(lines[1].startsWith("exit_mean_weight_ratio\t16\t"));
    QCOMPARE(exported("ExportUncertaintySummaryButton", QStringLiteral("u.json")).toStdString(),
             velmora::UncertaintyJson(want));
    const QByteArray svg = exported("ExportUncertaintyChartButton", QStringLiteral("u.svg"));
    QVERIFY(svg.contains("<svg"));
    QVERIFY(svg.contains("Sobol' indices: Exit mean weight ratio"));
    QVERIFY(dialogs_.errors.isEmpty());
}

void UncertaintyTabTests::cancelKeepsTheSamplesDone()
{
    // The speed, which no two runs share a zone of; more runs than any machine makes before
    // the window's first look at the progress.
    spread(1, "speed", "normal", QStringLiteral("0.02"));
    // Leaves the speed as the only spread, to match the single one in the expected settings.
    child<QPushButton>("RemoveSpread2")->click();
    child<QLineEdit>("UncertaintySamples")->setText(QStringLiteral("200000"));
    child<QLineEdit>("UncertaintyResidual")->setText(QStringLiteral("0.02"));
    // Cancel as soon as the first run is done, from the window's thread as a click would.
    connect(child<QProgressBar>("StudyProgress"), &QProgressBar::valueChanged, this, [this](int value) {
        // Passes over a change to zero, so at least one sample is done before the cancel.
        if (value > 0) {
            QTest::mouseClick(child<QPushButton>("CancelStudyButton"), Qt::LeftButton);
        }
    });
    QTest::mouseClick(child<QPushButton>("RunUncertaintyButton"), Qt::LeftButton);
    QVERIFY(waitForTheEnd());

    QVERIFY(tab_->summary());
    const velmora::UncertaintySummary& got = *tab_->summary();
    // Above zero means something was kept; below 200000 means the cancel came before the study
    // finished.
    QVERIFY2(got.Run > 0 && got.Run < 200000, qPrintable(QString::number(got.Run)));
    QVERIFY(got.Interrupted);
    // The samples kept are the study's first ones: their statistics are a study of that many.
    velmora::UncertaintySettings settings;
    settings.Spreads = {velmora::ParseSpread("speed=normal:0.02")};
    // If the cancel leaves 37 samples, this runs an uncancelled study of 37. The two agree only if
    // a sample's draw does not depend on how many were planned.
    settings.Samples = got.Run;
    settings.Limits.MaxExitWeightRatio = 0.02;
    velmora::UncertaintySummary want = expected(settings).Summary;
    // The complete study differs from the cancelled one in these two fields, so they are set by
    // hand before the comparison.
    want.Planned = 200000;
    want.Interrupted = true;
    QCOMPARE(velmora::UncertaintyJson(got), velmora::UncertaintyJson(want));
    QCOMPARE(child<QTableWidget>("UncertaintyTable")->item(0, 1)->data(Qt::UserRole).toDouble(),
             static_cast<double>(got.Run));
    QVERIFY(child<QLabel>("StudyStatus")
                ->text()
                .startsWith(QStringLiteral("Cancelled: %1 of 200000 samples run").arg(got.Run)));
    // A cancelled study leaves the tab ready for another run, and its partial result can still be
    // exported.
    QVERIFY(child<QPushButton>("RunUncertaintyButton")->isEnabled());
    QVERIFY(child<QPushButton>("ExportUncertaintyChartButton")->isEnabled());
}

void UncertaintyTabTests::aSpreadThatCannotBeReadIsSaidAndNothingRuns()
{
    const struct
    {
        const char* Shape;
        QString Parameters;
        QString Said;
    } cases[] = {
        {"uniform", QStringLiteral("60:40"), QStringLiteral("LOW must be below HIGH")},
        {"triangular", QStringLiteral("40:50"), QStringLiteral("expected triangular:LOW:MODE:HIGH")},
        {"normal", QStringLiteral("two"), QStringLiteral("takes SD: numbers, not \"two\"")},
    };
    // All cases share one window, and each expects a different message, so one left over from the
    // case before cannot pass.
    for (const auto& c : cases) {
        spread(1, "zone3_gas_temperature", c.Shape, c.Parameters);
        QTest::mouseClick(child<QPushButton>("RunUncertaintyButton"), Qt::LeftButton);
        // The refusal must come within the click itself, as no event loop runs between the two.
        QVERIFY(!window_->busy());
        const QString said = child<QLabel>("StudyStatus")->text();
        QVERIFY2(said.contains(c.Said), qPrintable(said));
    }
    // Checked after the last case, so none of the refused runs left a result behind.
    QVERIFY(!tab_->summary());
}

// Supplies main with a QApplication, which widgets need. The moc file is included after it because
// the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(UncertaintyTabTests)
#include "UncertaintyTabTest.moc"
