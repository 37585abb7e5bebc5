// The studies window: a two-field sweep runs off the window's thread and gives the rows
// `velmora sweep` gives; Cancel keeps the rows done; a double-click loads a case; the speed
// search's "Use this speed" fills the field.

#include <memory>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "ChildNamed.h"
#include "ExportAnswers.h"
#include "StudiesWindow.h"
#include "StudyRunner.h"
#include "app/Optimizer.h"
#include "app/Ranges.h"
#include "app/Studies.h"
#include "input/FieldTable.h"
#include "input/InputSheet.h"
#include "input/TypedCase.h"
#include "report/Numbers.h"

class StudiesWindowTests : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void twoFieldSweepGivesTheCommandLinesRows();
    void cancelKeepsTheRowsDone();
    void aLongSweepKeepsUpAndCancelsAtOnce();
    void groupKeysVaryBothFaces();
    void doubleClickPutsACaseIntoTheSheet();
    void useThisSpeedFillsTheField();
    void cancelStopsTheSpeedSearchWithWhatItsRunsShow();
    void badValuesAreSaidAndNothingRuns();
    void optimiseFindsWhatTheOptimizerFindsAndUsesIt();

private:
    template <class Widget>
    Widget* child(const char* name) const
    {
        return ChildNamed<Widget>(*window_, name);
    }
    void chooseField(int which, int field, const QString& values);
    bool waitForTheEnd();

    std::unique_ptr<velmora::MemorySheet> sheet_;
    ExportAnswers dialogs_;
    std::unique_ptr<StudiesWindow> window_;
};

void StudiesWindowTests::init()
{
    sheet_ = std::make_unique<velmora::MemorySheet>('.');
    dialogs_ = {};
    window_ = std::make_unique<StudiesWindow>(*sheet_, '.', dialogs_);
    window_->show();
}

void StudiesWindowTests::cleanup()
{
    window_.reset();
    sheet_.reset();
}

void StudiesWindowTests::chooseField(int which, int field, const QString& values)
{
    auto* box = child<QComboBox>(which == 1 ? "SweepField1" : "SweepField2");
    const std::string_view key = velmora::Field(field).Key;
    box->setCurrentIndex(box->findData(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()))));
    QVERIFY(box->currentIndex() >= 0);
    child<QLineEdit>(which == 1 ? "SweepValues1" : "SweepValues2")->setText(values);
}

bool StudiesWindowTests::waitForTheEnd()
{
    QSignalSpy ended(window_.get(), &StudiesWindow::studyEnded);
    return !ended.isEmpty() || ended.wait(120000);
}

void StudiesWindowTests::twoFieldSweepGivesTheCommandLinesRows()
{
    chooseField(1, velmora::SpeedField, QStringLiteral("0.6:1:3"));
    child<QCheckBox>("SweepSecond")->setChecked(true);
    chooseField(2, *velmora::FieldByKey("zone2_gas_temperature1"), QStringLiteral("40, 60"));
    QTest::mouseClick(child<QPushButton>("RunSweepButton"), Qt::LeftButton);
    QVERIFY(window_->busy());
    QVERIFY(!child<QPushButton>("RunSweepButton")->isEnabled());
    QVERIFY(child<QPushButton>("CancelStudyButton")->isEnabled());
    QVERIFY(waitForTheEnd());

    // The same axes through the studies code as `velmora sweep --vary speed=0.6:1:3
    // --vary zone2_gas_temperature1=40,60` builds them.
    const std::vector<velmora::SweepAxis> axes = {
        {"speed", velmora::SpeedField, velmora::EvenlySpaced(0.6, 1.0, 3)},
        {"zone2_gas_temperature1",
         *velmora::FieldByKey("zone2_gas_temperature1"),
         {velmora::FieldValue::Written("40"), velmora::FieldValue::Written("60")}},
    };
    const std::string expected =
        velmora::SweepCsv(axes, velmora::RunSweep(velmora::ConvertSheet(*sheet_), axes, {}, 0));
    QCOMPARE(velmora::SweepCsv(window_->sweepAxes(), window_->sweepRows()), expected);
    QCOMPARE(child<QTableView>("SweepTable")->model()->rowCount(), 6);
    QVERIFY(window_->findChild<QWidget*>(QStringLiteral("SweepMap")));

    QTemporaryDir dir;
    dialogs_.answer = dir.filePath(QStringLiteral("sweep.csv"));
    QTest::mouseClick(child<QPushButton>("ExportSweepButton"), Qt::LeftButton);
    QFile file(*dialogs_.answer);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().toStdString(), expected);
}

void StudiesWindowTests::cancelKeepsTheRowsDone()
{
    // A hundred thousand cases: far more than any machine runs before the first progress
    // tick, however many cores it has, so the cancel always lands mid-sweep.
    constexpr std::size_t total = 100000;
    chooseField(1, velmora::SpeedField, QStringLiteral("0.5:1.5:%1").arg(total));
    auto* progress = child<QProgressBar>("StudyProgress");
    // Cancel as soon as the first case is done, from the window's thread as a click would.
    connect(progress, &QProgressBar::valueChanged, this, [this](int value) {
        if (value > 0) {
            QTest::mouseClick(child<QPushButton>("CancelStudyButton"), Qt::LeftButton);
        }
    });
    QTest::mouseClick(child<QPushButton>("RunSweepButton"), Qt::LeftButton);
    QVERIFY(waitForTheEnd());
    const auto& rows = window_->sweepRows();
    QVERIFY2(!rows.empty() && rows.size() < total, qPrintable(QString::number(rows.size())));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].Case, i + 1);  // the first cases, in order, none lost
    }
    // Each row kept is the full sweep's row.
    std::vector<velmora::SweepAxis> axes = window_->sweepAxes();
    axes[0].Values.resize(rows.size());
    QCOMPARE(velmora::SweepCsv(window_->sweepAxes(), rows),
             velmora::SweepCsv(axes, velmora::RunSweep(velmora::ConvertSheet(*sheet_), axes, {}, 0)));
    QCOMPARE(child<QTableView>("SweepTable")->model()->rowCount(), static_cast<int>(rows.size()));
    QVERIFY(child<QPushButton>("RunSweepButton")->isEnabled());
    QVERIFY(child<QPushButton>("ExportSweepButton")->isEnabled());
}

// What a user waits for in a long sweep: the table holds every row within a second of the
// computation's end (not a table filled row by row after it), and Cancel ends the work within
// a second, the rows done kept and said to be.
void StudiesWindowTests::aLongSweepKeepsUpAndCancelsAtOnce()
{
    QAbstractItemModel* model = child<QTableView>("SweepTable")->model();
    auto* runner = window_->findChild<StudyRunner*>();
    QVERIFY(runner);
    QElapsedTimer clock;
    qint64 allRowsAt = -1;
    const auto watch = connect(model, &QAbstractItemModel::rowsInserted, this, [&] {
        if (model->rowCount() == 5000 && allRowsAt < 0) {
            allRowsAt = clock.msecsSinceReference();
        }
    });
    chooseField(1, velmora::SpeedField, QStringLiteral("0.5:1.5:100"));
    child<QCheckBox>("SweepSecond")->setChecked(true);
    chooseField(2, *velmora::FieldByKey("zone2_gas_temperature1"), QStringLiteral("40:80:50"));
    clock.start();
    QTest::mouseClick(child<QPushButton>("RunSweepButton"), Qt::LeftButton);
    QVERIFY(waitForTheEnd());
    disconnect(watch);
    QCOMPARE(window_->sweepRows().size(), std::size_t{5000});
    QVERIFY(allRowsAt >= 0);
    const qint64 lag = allRowsAt - runner->workEndedAtMs();
    QVERIFY2(lag < 1000, qPrintable(QStringLiteral("all rows %1 ms after the computation's end, after %2 ms in all")
                                        .arg(lag)
                                        .arg(clock.elapsed())));

    // Half a million cases, cancelled after a second: minutes of work on a small machine and
    // still many seconds on a large one, so the cancel lands mid-sweep wherever it runs.
    constexpr std::size_t total = 500000;
    chooseField(2, *velmora::FieldByKey("zone2_gas_temperature1"), QStringLiteral("40:80:%1").arg(total / 100));
    qint64 cancelledAt = -1;
    QTimer::singleShot(1000, this, [&] {
        cancelledAt = clock.elapsed();
        QTest::mouseClick(child<QPushButton>("CancelStudyButton"), Qt::LeftButton);
    });
    clock.start();
    QTest::mouseClick(child<QPushButton>("RunSweepButton"), Qt::LeftButton);
    QVERIFY(waitForTheEnd());
    const qint64 stoppedAfter = clock.elapsed() - cancelledAt;
    QVERIFY2(cancelledAt >= 0 && stoppedAfter < 1000,
             qPrintable(QStringLiteral("stopped %1 ms after Cancel").arg(stoppedAfter)));
    const std::size_t kept = window_->sweepRows().size();
    QVERIFY2(kept > 0 && kept < total, qPrintable(QString::number(kept)));
    QCOMPARE(model->rowCount(), static_cast<int>(kept));
    QVERIFY(child<QLabel>("StudyStatus")
                ->text()
                .startsWith(QStringLiteral("Cancelled: %1 of %2 cases run").arg(kept).arg(total)));
}

// A zone's group key, as on the command line, sets both faces: a case loaded from the
// sweep sets both, and the rows are those of `velmora sweep --vary zone3_gas_temperature=...`.
void StudiesWindowTests::groupKeysVaryBothFaces()
{
    auto* box = child<QComboBox>("SweepField1");
    box->setCurrentIndex(box->findData(QStringLiteral("zone3_gas_temperature")));
    QVERIFY(box->currentIndex() >= 0);
    child<QLineEdit>("SweepValues1")->setText(QStringLiteral("50, 70"));
    QTest::mouseClick(child<QPushButton>("RunSweepButton"), Qt::LeftButton);
    QVERIFY(waitForTheEnd());
    const velmora::SweepAxis axis = velmora::ParseSweepAxis("zone3_gas_temperature=50,70", {});
    QCOMPARE(velmora::SweepCsv(window_->sweepAxes(), window_->sweepRows()),
             velmora::SweepCsv({axis}, velmora::RunSweep(velmora::ConvertSheet(*sheet_), {axis}, {}, 0)));
    auto* table = child<QTableView>("SweepTable");
    emit table->doubleClicked(table->model()->index(1, 0));
    QCOMPARE(sheet_->text(velmora::ZoneFieldOf(3, &velmora::ZoneInputs::GasTemperature1)), std::string("70"));
    QCOMPARE(sheet_->text(velmora::ZoneFieldOf(3, &velmora::ZoneInputs::GasTemperature2)), std::string("70"));
}

void StudiesWindowTests::doubleClickPutsACaseIntoTheSheet()
{
    chooseField(1, velmora::SpeedField, QStringLiteral("0.7, 0.9"));
    child<QCheckBox>("SweepSecond")->setChecked(true);
    chooseField(2, velmora::ZoneField(3, 1), QStringLiteral("55, 65"));
    QTest::mouseClick(child<QPushButton>("RunSweepButton"), Qt::LeftButton);
    QVERIFY(waitForTheEnd());
    auto* table = child<QTableView>("SweepTable");
    emit table->doubleClicked(table->model()->index(2, 0));  // case 3: 0.9 m/min, zone 3 at 55 degC
    QCOMPARE(sheet_->text(velmora::SpeedField), std::string("0.9"));
    QCOMPARE(sheet_->text(velmora::ZoneField(3, 1)), std::string("55"));
}

void StudiesWindowTests::useThisSpeedFillsTheField()
{
    auto* use = child<QPushButton>("UseSpeedButton");
    QVERIFY(!use->isEnabled());
    child<QLineEdit>("SpeedResidual")->setText(QStringLiteral("0.02"));
    QTest::mouseClick(child<QPushButton>("FindSpeedButton"), Qt::LeftButton);
    QVERIFY(waitForTheEnd());
    const velmora::SpeedSearch search = velmora::FindMaxSpeed(velmora::ConvertSheet(*sheet_), {0.02, std::nullopt});
    QCOMPARE(search.Outcome, velmora::SpeedSearch::Verdict::Found);
    QVERIFY(use->isEnabled());
    QTest::mouseClick(use, Qt::LeftButton);
    QCOMPARE(sheet_->text(velmora::SpeedField), velmora::ShortestNumber(search.Speed, '.'));
}

// Cancel, clicked as the speed search starts, stops it after its first runs: the window says
// so and reports what the search stopped after as many runs reports, and its speed, when one
// met the target, is the one "Use this speed" fills in.
void StudiesWindowTests::cancelStopsTheSpeedSearchWithWhatItsRunsShow()
{
    QTest::mouseClick(child<QPushButton>("FindSpeedButton"), Qt::LeftButton);
    auto* cancel = child<QPushButton>("CancelStudyButton");
    QVERIFY(cancel->isEnabled());
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(waitForTheEnd());
    const QString status = child<QLabel>("StudyStatus")->text();
    const QRegularExpressionMatch said =
        QRegularExpression(QStringLiteral("^The speed search was cancelled after (\\d+) runs\\.$")).match(status);
    QVERIFY2(said.hasMatch(), qPrintable(status));
    const int runs = said.captured(1).toInt();

    int asked = 0;
    const velmora::SpeedSearch search =
        velmora::FindMaxSpeed(velmora::ConvertSheet(*sheet_), {0.02, std::nullopt}, velmora::SpeedScan::MapWindows,
                              nullptr, [&] { return ++asked >= runs; });
    QCOMPARE(search.Stopped, velmora::SpeedSearch::Stop::BeforeTheSpeed);
    QCOMPARE(search.Runs, runs);
    const QString result = child<QLabel>("SpeedResult")->text();
    QVERIFY2(result.startsWith(QStringLiteral("Cancelled after %1 runs, before the search was done.").arg(runs)),
             qPrintable(result));
    auto* use = child<QPushButton>("UseSpeedButton");
    QCOMPARE(use->isEnabled(), search.Outcome != velmora::SpeedSearch::Verdict::NoSpeedMeets);
    if (use->isEnabled()) {
        const std::string speed = velmora::ShortestNumber(search.Speed, '.');
        QVERIFY2(result.contains(QStringLiteral("<b>%1 m/min</b>").arg(QString::fromStdString(speed))),
                 qPrintable(result));
        QTest::mouseClick(use, Qt::LeftButton);
        QCOMPARE(sheet_->text(velmora::SpeedField), speed);
    }
}

void StudiesWindowTests::badValuesAreSaidAndNothingRuns()
{
    chooseField(1, velmora::SpeedField, QStringLiteral("0.6:x:3"));
    QTest::mouseClick(child<QPushButton>("RunSweepButton"), Qt::LeftButton);
    QVERIFY(!window_->busy());
    QVERIFY(child<QLabel>("StudyStatus")->text().contains(QStringLiteral("FROM:TO:COUNT")));
    child<QLineEdit>("SpeedResidual")->setText(QStringLiteral("2"));
    QTest::mouseClick(child<QPushButton>("FindSpeedButton"), Qt::LeftButton);
    QVERIFY(!window_->busy());
    QVERIFY(child<QLabel>("StudyStatus")->text().contains(QStringLiteral("between 0 and 1")));
}

void StudiesWindowTests::optimiseFindsWhatTheOptimizerFindsAndUsesIt()
{
    // Each objective and limit of the command line: the residual under a margin, and the heat
    // under an exhaust limit.
    struct Case
    {
        velmora::OptimizeObjective objective;
        const char* residual;
        const char* exhaust;
    };
    for (const Case& c : {Case{velmora::OptimizeObjective::MinimizeResidual, "", ""},
                          Case{velmora::OptimizeObjective::MinimizeHeat, "0.02", "20"}}) {
        child<QPlainTextEdit>("OptimizeVariables")->setPlainText(QStringLiteral("zone4_gas_temperature=40:80\n"));
        auto* objective = child<QComboBox>("OptimizeObjective");
        objective->setCurrentIndex(objective->findData(static_cast<int>(c.objective)));
        child<QLineEdit>("OptimizeResidual")->setText(QString::fromLatin1(c.residual));
        child<QLineEdit>("OptimizeMargin")->setText(QStringLiteral("5"));
        child<QLineEdit>("OptimizeExhaust")->setText(QString::fromLatin1(c.exhaust));
        child<QLineEdit>("OptimizeEvaluations")->setText(QStringLiteral("30"));
        QTest::mouseClick(child<QPushButton>("OptimizeButton"), Qt::LeftButton);
        QVERIFY(window_->busy());
        QVERIFY(waitForTheEnd());

        const std::vector<velmora::OptimizeVariable> variables = {
            {"zone4_gas_temperature", velmora::FieldsByKey("zone4_gas_temperature"), 40, 80}};
        velmora::OptimizeSettings settings;
        settings.Objective = c.objective;
        settings.Limits.MinBoilingMarginC = 5;
        if (*c.residual != '\0') {
            settings.Limits.MaxExitWeightRatio = std::stod(c.residual);
        }
        if (*c.exhaust != '\0') {
            settings.Limits.MaxZoneExhaustM3PerMin = std::stod(c.exhaust);
        }
        settings.MaxEvaluations = 30;
        const velmora::OptimizeResult result = velmora::Optimize(velmora::ConvertSheet(*sheet_), variables, settings);
        QVERIFY(result.Best);
        const velmora::OptimizeEvaluation& best = result.Trace[*result.Best];
        QVERIFY2(child<QLabel>("OptimizeResult")
                     ->text()
                     .contains(QStringLiteral("Best: ") + QString::number(*best.Value, 'g', 6)),
                 qPrintable(child<QLabel>("OptimizeResult")->text()));

        QTest::mouseClick(child<QPushButton>("UseSettingsButton"), Qt::LeftButton);
        for (const auto& [field, value] : velmora::CandidateValues(variables, best, settings.Objective)) {
            QCOMPARE(sheet_->text(field), value.Shown('.'));  // both faces of zone 4
        }
    }
}

QTEST_MAIN(StudiesWindowTests)
#include "StudiesWindowTest.moc"
