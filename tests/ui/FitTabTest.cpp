// The Fit tab of the studies window: a small fit runs off the window's thread and shows what
// the fit itself gives (the constants, every measurement beside its prediction, the chart);
// "Use these constants" puts the fitted values into the main window's fields; a bad
// measurements file is said with its line and nothing runs.

#include <memory>
#include <string>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "ChildNamed.h"
#include "ExportAnswers.h"
#include "StudiesWindow.h"
#include "app/Fit.h"
#include "app/Ranges.h"
#include "charts/FitCharts.h"
#include "input/FieldTable.h"
#include "input/InputSheet.h"

namespace {

// Exit residuals at two speeds, on coarse increments so that the fit's runs are quick.
const char* Measured = "case,set,position_cm,quantity,value,sd\n"
                       ",speed=0.6 z_increment=20,exit,mean_weight_ratio,0.0152,0.0003\n"
                       ",speed=1.0 z_increment=20,exit,mean_weight_ratio,0.0221,0.0004\n";

}  // namespace

class FitTabTests : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fitShowsWhatTheFitGivesAndUsesIt();
    void aBadFileIsSaidWithItsLineAndNothingRuns();

private:
    template <class Widget>
    Widget* child(const char* name) const
    {
        return ChildNamed<Widget>(*window_, name);
    }
    QString write(const char* name, const QByteArray& text);

    QTemporaryDir dir_;
    std::unique_ptr<velmora::MemorySheet> sheet_;
    ExportAnswers dialogs_;
    std::unique_ptr<StudiesWindow> window_;
};

void FitTabTests::init()
{
    sheet_ = std::make_unique<velmora::MemorySheet>('.');
    window_ = std::make_unique<StudiesWindow>(*sheet_, '.', dialogs_);
    window_->show();
}

void FitTabTests::cleanup()
{
    window_.reset();
    sheet_.reset();
}

QString FitTabTests::write(const char* name, const QByteArray& text)
{
    QFile file(dir_.filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        qFatal("cannot write %s", name);
    }
    return file.fileName();
}

void FitTabTests::fitShowsWhatTheFitGivesAndUsesIt()
{
    const QString path = write("m.csv", Measured);
    child<QLineEdit>("FitFile")->setText(path);
    // The six constants are offered, each with its usual range; this fit takes one.
    auto* keys = child<QPlainTextEdit>("FitKeys");
    QCOMPARE(keys->toPlainText().split(QLatin1Char('\n')).size(), 6);
    QVERIFY(keys->toPlainText().startsWith(QStringLiteral("diffusion_c1=1e-06:1\n")));
    keys->setPlainText(QStringLiteral("diffusion_c1=1e-05:0.1\n"));
    auto* use = child<QPushButton>("UseConstantsButton");
    QVERIFY(!use->isEnabled());
    QSignalSpy ended(window_.get(), &StudiesWindow::studyEnded);
    QTest::mouseClick(child<QPushButton>("FitButton"), Qt::LeftButton);
    QVERIFY(window_->busy());
    QVERIFY(child<QPushButton>("CancelStudyButton")->isEnabled());
    QVERIFY(!ended.isEmpty() || ended.wait(120000));

    // The same fit as velmora fit runs it.
    const std::string file = path.toStdString();
    const auto measurements = velmora::ReadMeasurements(file);
    velmora::FitSettings settings;
    settings.Parameters = {velmora::OptimizeBounds("diffusion_c1", 1e-5, 0.1)};
    const velmora::FitResult fit =
        velmora::FitMeasurements(velmora::LoadFitCases(file, measurements, {}), measurements, settings);
    QVERIFY(fit.Found);
    auto* parameters = child<QTableWidget>("FitParameters");
    QCOMPARE(parameters->rowCount(), 1);
    QCOMPARE(parameters->item(0, 0)->text(), QStringLiteral("diffusion_c1"));
    const std::string value = fit.Fitted.front().second.Shown('.');
    QCOMPARE(parameters->item(0, 1)->toolTip().toStdString(), value);
    QVERIFY(fit.Figures.Parameters.front().Interval95);
    QVERIFY(parameters->item(0, 3)->text().toDouble() < parameters->item(0, 4)->text().toDouble());
    auto* rows = child<QTableWidget>("FitMeasurements");
    QCOMPARE(rows->rowCount(), 2);
    QCOMPARE(rows->item(1, 0)->text(), QStringLiteral("3"));
    QCOMPARE(rows->item(1, 1)->text(), QStringLiteral("Mean weight ratio (–)"));
    QVERIFY(window_->findChild<FitChart*>() != nullptr);

    QVERIFY(use->isEnabled());
    QTest::mouseClick(use, Qt::LeftButton);
    QCOMPARE(sheet_->text(velmora::FieldOf(&velmora::CaseInputs::DiffusionC1)), value);
    QVERIFY(child<QLabel>("StudyStatus")->text().contains(QStringLiteral("in the main window")));
}

void FitTabTests::aBadFileIsSaidWithItsLineAndNothingRuns()
{
    const QString path = write("bad.csv", QByteArray(Measured) + ",,exit,weight,0.02,\n");
    child<QLineEdit>("FitFile")->setText(path);
    QTest::mouseClick(child<QPushButton>("FitButton"), Qt::LeftButton);
    QVERIFY(!window_->busy());
    QVERIFY(child<QLabel>("StudyStatus")->text().startsWith(path + QStringLiteral(", line 4: unknown quantity")));
    child<QLineEdit>("FitFile")->setText(write("m.csv", Measured));
    child<QPlainTextEdit>("FitKeys")->setPlainText(QStringLiteral("speed\n"));
    QTest::mouseClick(child<QPushButton>("FitButton"), Qt::LeftButton);
    QVERIFY(!window_->busy());
    QVERIFY(child<QLabel>("StudyStatus")->text().contains(QStringLiteral("give its range")));
    // Two ranges run together on one line: told the one shape a range takes.
    child<QPlainTextEdit>("FitKeys")->setPlainText(QStringLiteral("diffusion_c1=1e-06:1diffusion_c2=-6000:0\n"));
    QTest::mouseClick(child<QPushButton>("FitButton"), Qt::LeftButton);
    QVERIFY(!window_->busy());
    QVERIFY2(
        child<QLabel>("StudyStatus")->text().endsWith(QStringLiteral("give it as KEY=LOW:HIGH (diffusion_c2=-6000:0)")),
        qPrintable(child<QLabel>("StudyStatus")->text()));
}

QTEST_MAIN(FitTabTests)
#include "FitTabTest.moc"
