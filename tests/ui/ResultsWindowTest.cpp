#include <memory>
#include <optional>
#include <utility>

#include <QAbstractSeries>
#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include "ExportAnswers.h"
#include "Figures.h"
#include "RecordingDialogs.h"
#include "ResultsWindow.h"
#include "Velmora_Main.h"
#include "app/RunCommand.h"
#include "app/Session.h"
#include "charts/RunCharts.h"
#include "input/FieldTable.h"
#include "input/InputSheet.h"
#include "input/TypedCase.h"
#include "report/RecordCsv.h"

namespace {

using RecordingExportDialogs = ExportAnswers;

velmora::RunResult DefaultRun()
{
    velmora::MemorySheet sheet;
    velmora::Session session;
    return velmora::RunCase(ConvertSheet(sheet), session);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class ResultsWindowTests : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pagesShowTheRunsFigures();
    void dryingCurveNamesZonesCurvesAndBoilingPoint();
    void sliderMovesTheProfiles();
    void exportsEachChart_data();
    void exportsEachChart();
    void exportsTheRecordAsCsv();
    void cancelledOrFailedExportWritesNothing();
    void completedRunOpensResultsAfterTheFinishDialog();
    void ovenPageTabulatesEachZoneAndDrawsItsBars();
    void faultedRunSaysWhereItStopped();
    void haltedRunsOvenPageCoversTheWholeOven();

private:
    template <class Widget>
    Widget* child(const char* name) const
    {
        return window_->findChild<Widget*>(QString::fromLatin1(name));
    }
    QString path(const QString& name) const { return QDir(dir_->path()).filePath(name); }

    std::unique_ptr<QTemporaryDir> dir_;
    RecordingExportDialogs dialogs_;
    std::unique_ptr<ResultsWindow> window_;
};

void ResultsWindowTests::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    dialogs_ = {};
    window_ = std::make_unique<ResultsWindow>(DefaultRun(), QStringLiteral("/some/where/result.txt"), dialogs_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void ResultsWindowTests::cleanup()
{
    window_.reset();
    dir_.reset();
}

void ResultsWindowTests::pagesShowTheRunsFigures()
{
    QCOMPARE(window_->windowTitle(), QStringLiteral("Velmora — Results: result.txt"));
    QVERIFY(!window_->isModal());
    auto* pages = child<QTabWidget>("ResultPages");
    QStringList names;
    for (int i = 0; i < pages->count(); ++i) {
        names << pages->tabText(i).remove(QLatin1Char('&'));
    }
    QCOMPARE(names, (QStringList{"Summary", "Drying curve", "Profiles", "Map", "Oven"}));

    const QString text = child<QTextBrowser>("SummaryText")->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("79.59 °C")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("The coating leaves the oven wet")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("At the oven exit")));
    QVERIFY(!text.contains(QStringLiteral("Stopped in")));
    // The figures of the summary the command line writes, not figures of the window's own.
    QVERIFY(window_->summary().Exit);
    QVERIFY(text.contains(QString::number(window_->summary().Exit->MeanWeightRatio, 'f', 4)));
    QVERIFY(text.contains(QStringLiteral("%1 cm").arg(*window_->summary().CriticalPointCm, 0, 'f', 1)));
    // The chart export is for charts; the summary page has none.
    QVERIFY(!child<QPushButton>("ExportChartButton")->isEnabled());
    pages->setCurrentIndex(1);
    QVERIFY(child<QPushButton>("ExportChartButton")->isEnabled());
}

void ResultsWindowTests::dryingCurveNamesZonesCurvesAndBoilingPoint()
{
    // The curve as shown in the window at the size it opens at on a desktop (the offscreen
    // screen is narrower), its legend on the right.
    window_->resize(1100, 720);
    child<QTabWidget>("ResultPages")->setCurrentIndex(1);
    QCoreApplication::processEvents();
    auto* curve = child<QChartView>("DryingCurve");
    QStringList names;
    for (const QAbstractSeries* series : curve->chart()->series()) {
        names << series->name();
    }
    for (const char* name : {"Coating surface T", "Coating/film interface T", "Film back T", "Mean T",
                             "Mean weight ratio", "Surface weight ratio", "Solvent boiling point 79.59 °C"}) {
        QVERIFY2(names.contains(QString::fromUtf8(name)), name);
    }
    QCategoryAxis* zones = nullptr;
    for (QAbstractAxis* axis : curve->chart()->axes(Qt::Horizontal)) {
        zones = zones ? zones : qobject_cast<QCategoryAxis*>(axis);
    }
    QVERIFY(zones);
    // In full where the band has room, else by the zone's number.
    const QStringList full{"Zone 1: 20 °C", "Zone 2: 40 °C", "Zone 3: 50 °C", "Zone 4: 60 °C"};
    const QStringList labels = zones->categoriesLabels();
    QCOMPARE(labels.size(), full.size());
    for (qsizetype z = 0; z < full.size(); ++z) {
        QVERIFY2(labels[z] == full[z] || labels[z] == QString::number(z + 1), qPrintable(labels[z]));
    }
    QCOMPARE(labels[0], full[0]);  // zone 1 is 180 cm long
}

void ResultsWindowTests::sliderMovesTheProfiles()
{
    child<QTabWidget>("ResultPages")->setCurrentIndex(2);
    auto* slider = child<QSlider>("ProfileSlider");
    auto* profiles = child<QChartView>("Profiles");
    QCOMPARE(slider->maximum(), 37 + 21 + 41 + 21 - 1);
    QTest::keyClick(slider, Qt::Key_End);
    QVERIFY2(profiles->chart()->title().contains(QStringLiteral("at 580.0 cm")),
             qPrintable(profiles->chart()->title()));
    QTest::keyClick(slider, Qt::Key_Home);
    QVERIFY2(profiles->chart()->title().contains(QStringLiteral("at 0.0 cm")), qPrintable(profiles->chart()->title()));
}

void ResultsWindowTests::exportsEachChart_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("suggested");
    QTest::newRow("drying curve, PNG") << 1 << "curve.png"
                                       << "result-drying-curve.png";
    QTest::newRow("drying curve, SVG") << 1 << "curve.svg"
                                       << "result-drying-curve.png";
    QTest::newRow("profiles, PNG") << 2 << "profiles.png"
                                   << "result-profiles.png";
    QTest::newRow("map, PNG") << 3 << "map.png"
                              << "result-map.png";
    QTest::newRow("map, SVG") << 3 << "map.svg"
                              << "result-map.png";
    QTest::newRow("oven, PNG") << 4 << "oven.png"
                               << "result-oven.png";
    QTest::newRow("oven, SVG") << 4 << "oven.svg"
                               << "result-oven.png";
}

void ResultsWindowTests::exportsEachChart()
{
    QFETCH(int, page);
    QFETCH(QString, file);
    QFETCH(QString, suggested);
    child<QTabWidget>("ResultPages")->setCurrentIndex(page);
    dialogs_.answer = path(file);

    QTest::mouseClick(child<QPushButton>("ExportChartButton"), Qt::LeftButton);

    QCOMPARE(dialogs_.suggestions, QStringList{suggested});
    QCOMPARE(dialogs_.errors, QStringList());
    const QByteArray bytes = readAll(path(file));
    if (file.endsWith(QStringLiteral(".svg"))) {
        QVERIFY(bytes.contains("<svg"));
        return;
    }
    const QImage image = QImage::fromData(bytes, "PNG");
    QVERIFY(image.width() >= 400 && image.height() >= 300);
    // A chart, not an empty page: many colours, taken over the whole picture (one row may
    // cross nothing but the plot's background and a line or two).
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            colours.insert(image.pixel(x, y));
        }
    }
    QVERIFY2(colours.size() > 5, qPrintable(QString::number(colours.size())));
    // Drawn over the whole size asked for, not in a corner at the size it has on screen.
    QSet<QRgb> lowerRight;
    for (int y = image.height() / 2; y < image.height(); y += 5) {
        for (int x = image.width() / 2; x < image.width(); x += 5) {
            lowerRight.insert(image.pixel(x, y));
        }
    }
    QVERIFY2(lowerRight.size() > 3, qPrintable(QString::number(lowerRight.size())));
}

void ResultsWindowTests::exportsTheRecordAsCsv()
{
    dialogs_.answer = path(QStringLiteral("run.csv"));
    QTest::mouseClick(child<QPushButton>("ExportCsvButton"), Qt::LeftButton);
    QCOMPARE(dialogs_.suggestions, QStringList{"result.csv"});
    const velmora::RunResult run = DefaultRun();
    QCOMPARE(readAll(path(QStringLiteral("run.csv"))), QByteArray::fromStdString(velmora::RecordCsv(run.Record)));
}

void ResultsWindowTests::cancelledOrFailedExportWritesNothing()
{
    dialogs_.answer = std::nullopt;
    QTest::mouseClick(child<QPushButton>("ExportCsvButton"), Qt::LeftButton);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList());
    QCOMPARE(dialogs_.errors, QStringList());

    dialogs_.answer = path(QStringLiteral("no/such/dir/run.csv"));
    QTest::mouseClick(child<QPushButton>("ExportCsvButton"), Qt::LeftButton);
    QCOMPARE(dialogs_.errors.size(), 1);
    QVERIFY2(dialogs_.errors[0].contains(QStringLiteral("run.csv")), qPrintable(dialogs_.errors[0]));
}

void ResultsWindowTests::completedRunOpensResultsAfterTheFinishDialog()
{
    const QString start = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_->path()));
    velmora::Session session;
    session.DecimalSeparator = '.';
    RecordingDialogs dialogs;
    TForm1 form(session, dialogs);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    bool openDuringFinish = true;
    dialogs.whileFinishIsUp = [&] { openDuringFinish = form.resultsWindow() != nullptr; };
    auto* results = form.findChild<QPushButton*>(QStringLiteral("ResultsButton"));
    QVERIFY(!results->isEnabled());

    QTest::keyClick(form.findChild<QLineEdit*>(QStringLiteral("Edit1")), Qt::Key_Return);

    QCOMPARE(dialogs.finishes, 1);
    QVERIFY(!openDuringFinish);
    QVERIFY(form.resultsWindow() && form.resultsWindow()->isVisible());
    QCOMPARE(form.resultsWindow()->windowTitle(), QStringLiteral("Velmora — Results: result.txt"));
    form.resultsWindow()->close();
    QVERIFY(results->isEnabled());
    QTest::mouseClick(results, Qt::LeftButton);
    QVERIFY(form.resultsWindow()->isVisible());

    // After a refused run, "Results" answers for it: its status and message, not the older
    // run's figures under a result file that no longer holds them.
    form.findChild<QLineEdit*>(QStringLiteral("Edit4"))->setText(QStringLiteral("0"));
    QTest::keyClick(form.findChild<QLineEdit*>(QStringLiteral("Edit1")), Qt::Key_Return);
    QCOMPARE(dialogs.messages, QStringList{"Value of Spped is not correct"});
    QVERIFY(form.resultsWindow() != nullptr);
    QCOMPARE(form.resultsWindow()->summary().Status, velmora::SummaryStatus::Refused);
    QCOMPARE(form.resultsWindow()->summary().Message, std::string("Value of Spped is not correct"));
    QCOMPARE(form.resultsWindow()->windowTitle(), QStringLiteral("Velmora — Results: refused run"));
    QVERIFY(results->isEnabled());
    QDir::setCurrent(start);
}

// The Oven page: a row of design figures per zone and the oven's, the two bar charts with a
// bar per zone, and the flammable-limit rule under them.
void ResultsWindowTests::ovenPageTabulatesEachZoneAndDrawsItsBars()
{
    child<QTabWidget>("ResultPages")->setCurrentIndex(4);
    const QString table = child<QTextBrowser>("OvenTable")->toPlainText();
    const velmora::RunSummary& s = window_->summary();
    for (const velmora::ZoneSummary& zone : s.Zones) {
        QVERIFY2(table.contains(Significant(zone.Design->EvaporatedGPerM2, 3)), qPrintable(table));
    }
    QVERIFY2(table.contains(QStringLiteral("Oven")), qPrintable(table));
    QVERIFY(table.contains(Significant(*s.DesignTotal->MinExhaustM3PerMin, 3)));
    // Three significant digits, not two decimals: a small zone's vapour flow is not 0.00.
    for (const velmora::ZoneSummary& zone : s.Zones) {
        QVERIFY2(table.contains(Significant(zone.Design->VapourM3PerMin, 3)), qPrintable(table));
    }
    QVERIFY2(!table.contains(QStringLiteral("0.00 ")) && !table.contains(QStringLiteral("-0.00")), qPrintable(table));
    // Each zone's row names the rule that set its exhaust: on the defaults the dilution formula
    // in zone 1 (20 degC gas), the temperature-corrected limit in the warmer zones.
    QStringList rules;
    for (const QString& cell : table.split(QLatin1Char('\n'))) {
        if (cell == QStringLiteral("dilution") || cell == QStringLiteral("LFL(T)")) {
            rules << cell;
        }
    }
    QStringList expected;
    for (const velmora::ZoneSummary& zone : s.Zones) {
        expected << (*zone.Design->ExhaustSetBy == velmora::ExhaustRule::DilutionFormula ? QStringLiteral("dilution")
                                                                                         : QStringLiteral("LFL(T)"));
    }
    QCOMPARE(rules, expected);
    QCOMPARE(*s.Zones[0].Design->ExhaustSetBy, velmora::ExhaustRule::DilutionFormula);
    QCOMPARE(*s.Zones[1].Design->ExhaustSetBy, velmora::ExhaustRule::TemperatureCorrectedLimit);
    for (const char* name : {"EvaporationBars", "ExhaustBars"}) {
        auto* bars = child<QChartView>(name);
        QVERIFY2(bars, name);
        auto* series = qobject_cast<QBarSeries*>(bars->chart()->series().value(0));
        QVERIFY(series);
        QCOMPARE(series->barSets().value(0)->count(), 4);
    }
    QVERIFY(
        child<QLabel>("FlammableLimitNote")->text().contains(QStringLiteral("25.0 % of the lower flammable limit")));
}

// A run that a fault stopped in zone 2 never reached the exit: the summary says where it
// stopped and heads its last figures as what they are.
void ResultsWindowTests::faultedRunSaysWhereItStopped()
{
    velmora::MemorySheet sheet;
    for (const char* key : {"zone2_gas_temperature", "zone2_heat_coeff"}) {
        for (const int field : velmora::FieldsByKey(key)) {
            sheet.setText(field, key[6] == 'g' ? "250" : "200");
        }
    }
    velmora::Session session;
    velmora::RunResult run = velmora::RunCase(ConvertSheet(sheet), session);
    QCOMPARE(run.Outcome, velmora::RunOutcome::Faulted);
    ResultsWindow window(std::move(run), QString(), dialogs_);
    QVERIFY(window.summary().Fault);
    const QString text = window.findChild<QTextBrowser*>(QStringLiteral("SummaryText"))->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("zone 2 at z = %1 cm, %2 cm from the oven entry")
                               .arg(window.summary().Fault->ZCm, 0, 'f', 1)
                               .arg(window.summary().Fault->DistanceCm, 0, 'f', 1)),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("At the last row before the fault (180.0 cm)")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("At the oven exit")));
}

// A run that dries and halts in zone 2: the Oven page still has a row and a bar for every zone
// of the oven, each with how much of it lay after the halt, and both pages mark those zones.
void ResultsWindowTests::haltedRunsOvenPageCoversTheWholeOven()
{
    velmora::MemorySheet sheet;
    for (const auto& [key, text] : {std::pair{"zone1_gas_temperature", "100"}, std::pair{"zone1_heat_coeff", "40"},
                                    std::pair{"zone2_gas_temperature", "110"}, std::pair{"zone2_heat_coeff1", "40"},
                                    std::pair{"z_increment", "2"}}) {
        for (const int field : velmora::FieldsByKey(key)) {
            sheet.setText(field, text);
        }
    }
    velmora::Session session;
    velmora::RunResult run = velmora::RunCase(ConvertSheet(sheet), session);
    QVERIFY(run.Record.Halted);
    QCOMPARE(run.Record.Zones.size(), std::size_t{2});
    ResultsWindow window(std::move(run), QString(), dialogs_);
    const velmora::RunSummary& s = window.summary();
    QCOMPARE(s.ZonesAfterHalt.size(), std::size_t{2});

    const QString table = window.findChild<QTextBrowser*>(QStringLiteral("OvenTable"))->toPlainText();
    const double rest = s.Zones[1].Design->AfterHaltCm;
    QVERIFY(rest > 0 && rest < 100);
    for (const QString& length : {QString::number(rest, 'f', 1), QStringLiteral("200.0"), QStringLiteral("100.0")}) {
        QVERIFY2(table.contains(length), qPrintable(table));
    }
    QVERIFY2(table.contains(QStringLiteral("After the halt: the coating had dried")), qPrintable(table));
    for (const char* name : {"EvaporationBars", "ExhaustBars"}) {
        auto* bars = window.findChild<QChartView*>(QString::fromLatin1(name));
        QVERIFY2(bars, name);
        auto* series = qobject_cast<QBarSeries*>(bars->chart()->series().value(0));
        QVERIFY(series);
        QCOMPARE(series->barSets().value(0)->count(), 4);
    }
    const QString text = window.findChild<QTextBrowser*>(QStringLiteral("SummaryText"))->toPlainText();
    for (const char* marked : {"2†", "3†", "4†", "† After the halt"}) {
        QVERIFY2(text.contains(QString::fromUtf8(marked)), qPrintable(text));
    }
    QVERIFY2(!text.contains(QStringLiteral("1†")), qPrintable(text));
}

QTEST_MAIN(ResultsWindowTests)
#include "ResultsWindowTest.moc"
