// The charts as an engineer reads them, on screen and exported: an SVG that renders like the
// PNG, markers where the summary says the drying changes, zone labels that fit, fitted
// profiles, the log scale, comparisons of kept runs, and runs a fault stopped.

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include <QAbstractSeries>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QValueAxis>

#include "Comparison.h"
#include "ExportAnswers.h"
#include "ResultsWindow.h"
#include "app/RunCommand.h"
#include "app/Session.h"
#include "app/Studies.h"
#include "app/Summaries.h"
#include "charts/HeatMap.h"
#include "charts/OvenChart.h"
#include "charts/RunCharts.h"
#include "charts/SweepCharts.h"
#include "input/FieldTable.h"
#include "input/InputSheet.h"
#include "input/TypedCase.h"
#include "support/RecordingHost.h"

namespace {

// A run of the defaults, or of an example data file, with some fields changed.
struct Case
{
    velmora::RunResult Run;
    velmora::RunSummary Summary;
    std::array<std::string, velmora::FieldCount + 1> Inputs;
};

Case RunOf(const char* example, std::initializer_list<std::pair<int, const char*>> changes = {})
{
    velmora::MemorySheet sheet;
    velmora::Session session;
    if (example) {
        velmora::testing::RecordingHost host;
        const auto loaded =
            velmora::LoadDataFileCommand(std::string(VELMORA_EXAMPLES_DIR "/") + example, sheet, session, host);
        if (loaded != velmora::DataFileLoad::Loaded) {
            qFatal("example %s did not load", example);
        }
    }
    for (const auto& [field, text] : changes) {
        sheet.setText(field, text);
    }
    Case result;
    velmora::Session fresh;
    result.Run = velmora::RunCase(ConvertSheet(sheet), fresh);
    result.Summary = velmora::SummarizeRun(result.Run);
    for (int field = 1; field <= velmora::FieldCount; ++field) {
        result.Inputs[static_cast<std::size_t>(field)] = sheet.text(field);
    }
    return result;
}

// Lays a hidden chart out at the size given, as an export does, and leaves it so.
void LayOut(QWidget& chart, QSize size)
{
    const QSize old = chart.size();
    chart.resize(size);
    QResizeEvent resized(size, old);
    QApplication::sendEvent(&chart, &resized);
    QImage scratch(size, QImage::Format_ARGB32);
    for (int round = 0; round < 2; ++round) {
        QPainter painter(&scratch);
        chart.render(&painter);
        painter.end();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

// Fields of the sheet and the texts they are given.
using FieldTexts = QList<QPair<int, QString>>;

QLineSeries* SeriesNamed(QChartView& view, const char* objectName)
{
    for (QAbstractSeries* series : view.chart()->series()) {
        if (series->objectName() == QLatin1String(objectName)) {
            return qobject_cast<QLineSeries*>(series);
        }
    }
    return nullptr;
}

// Share of pixels whose colour differs by more than `tolerance` in some channel.
double DifferingShare(const QImage& a, const QImage& b, int tolerance)
{
    long differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) > tolerance || std::abs(p.green() - q.green()) > tolerance
                || std::abs(p.blue() - q.blue()) > tolerance) {
                ++differing;
            }
        }
    }
    return static_cast<double>(differing) / (static_cast<double>(a.width()) * a.height());
}

int DarkPixels(const QImage& image, const QRect& area)
{
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    return dark;
}

}  // namespace

class ChartsTests : public QObject
{
    Q_OBJECT

private slots:
    void svgRendersLikeThePng_data();
    void svgRendersLikeThePng();
    void exportsHaveTheSizeAskedFor();
    void markersSitAtTheSummarysDistances();
    void zoneLabelsFitTheirBands();
    void profilesFitTheRowShown();
    void logScaleShowsTheLastHundredths();
    void keptRunsOverlayInColoursOfTheirOwn();
    void faultedRunIsDrawnAsFarAsItGot_data();
    void faultedRunIsDrawnAsFarAsItGot();
    void mapsThinTheirTicksAndCutNoText_data();
    void mapsThinTheirTicksAndCutNoText();
    void chartsWrapWhatTheyWouldCut_data();
    void chartsWrapWhatTheyWouldCut();
};

void ChartsTests::svgRendersLikeThePng_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("drying curve") << static_cast<int>(ChartKind::Curve);
    QTest::newRow("profiles") << static_cast<int>(ChartKind::Profiles);
    QTest::newRow("map") << static_cast<int>(ChartKind::Map);
}

// The SVG drawn by Qt's own renderer matches the PNG export: no band or line drawn over the
// title, the labels or the axes, nothing left out.
void ChartsTests::svgRendersLikeThePng()
{
    QFETCH(int, kind);
    const Case run = RunOf("hot-oven.txt");
    ChartOptions options;
    options.TargetResidual = 0.02;
    const std::unique_ptr<QWidget> chart(
        MakeChartWidget(static_cast<ChartKind>(kind), run.Run.Record, run.Summary, options));
    chart->setAttribute(Qt::WA_DontShowOnScreen);
    const QSize size(900, 560);
    const QImage png = ChartImage(*chart, size).convertToFormat(QImage::Format_ARGB32);
    QSvgRenderer renderer(ChartSvg(*chart, size));
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.defaultSize(), size);
    QImage svg(size, QImage::Format_ARGB32);
    svg.fill(Qt::white);
    QPainter painter(&svg);
    renderer.render(&painter);
    painter.end();

    // Antialiasing and the placing of glyphs differ by a pixel here and there (Qt's SVG renderer
    // sets text a little differently: about 1.5 % of the pixels, all in text), never by whole
    // items, as bands drawn over the labels would: compared at a quarter of the size, where a
    // pixel's shift blurs away.
    const QSize quarter = size / 4;
    const double share = DifferingShare(png.scaled(quarter, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                                        svg.scaled(quarter, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 48);
    QVERIFY2(share < 0.03, qPrintable(QStringLiteral("%1 % of the pixels differ").arg(share * 100)));
    // The title is there in both (thinner in the SVG renderer, hidden under the bands before).
    const QRect title(size.width() / 3, 0, size.width() / 3, size.height() / 9);
    const int inPng = DarkPixels(png, title);
    const int inSvg = DarkPixels(svg, title);
    QVERIFY2(inPng > 50 && inSvg > inPng / 4,
             qPrintable(QStringLiteral("%1 and %2 dark pixels").arg(inPng).arg(inSvg)));
}

void ChartsTests::exportsHaveTheSizeAskedFor()
{
    const Case run = RunOf(nullptr);
    QTemporaryDir dir;
    const std::unique_ptr<QWidget> chart(MakeChartWidget(ChartKind::Curve, run.Run.Record, run.Summary));
    chart->setAttribute(Qt::WA_DontShowOnScreen);
    chart->resize(500, 300);  // as small as a window may show it
    QCOMPARE(ExportChart(*chart, dir.filePath("c.png")), QString());
    QCOMPARE(QImage(dir.filePath("c.png")).size(), QSize(ExportWidth, ExportHeight));
    QCOMPARE(ExportChart(*chart, dir.filePath("c.svg"), QSize(1000, 640)), QString());
    QCOMPARE(QSvgRenderer(dir.filePath("c.svg")).defaultSize(), QSize(1000, 640));
    QCOMPARE(chart->size(), QSize(500, 300));  // the window's chart keeps its own size
}

void ChartsTests::markersSitAtTheSummarysDistances()
{
    const Case run = RunOf("hot-oven.txt");
    QVERIFY(run.Summary.DryPointCm && run.Summary.CriticalPointCm);
    const std::optional<double> boiling = WetBoilingCrossingCm(run.Run.Record);
    QVERIFY(boiling);
    // The crossing is the first wet row with a coating node at the boiling point.
    const velmora::RunRecord& record = run.Run.Record;
    for (std::size_t r = 0; r < record.Rows.size() && record.Rows[r].DistanceCm < *boiling; ++r) {
        if (record.Rows[r].MeanWeightRatio > velmora::WetWeightRatio) {
            const auto t = record.TemperaturesAt(r).first(static_cast<std::size_t>(record.LayerCount) + 1);
            QVERIFY(*std::max_element(t.begin(), t.end()) < record.SolventBoilingPointC);
        }
    }

    ChartOptions options;
    options.TargetResidual = 0.02;
    DryingCurveView view(record, run.Summary, options);
    const struct
    {
        const char* Name;
        double AtCm;
    } markers[] = {{"DryMarker", *run.Summary.DryPointCm},
                   {"CriticalMarker", *run.Summary.CriticalPointCm},
                   {"BoilingMarker", *boiling}};
    for (const auto& marker : markers) {
        QLineSeries* line = SeriesNamed(view, marker.Name);
        QVERIFY2(line, marker.Name);
        QCOMPARE(line->count(), 2);
        QCOMPARE(line->at(0).x(), marker.AtCm);
        QCOMPARE(line->at(1).x(), marker.AtCm);
        QVERIFY(line->name().contains(QString::number(marker.AtCm, 'f', 1)));
    }
    QLineSeries* target = SeriesNamed(view, "TargetMarker");
    QVERIFY(target && target->count() == 2);
    QCOMPARE(target->at(0).y(), 0.02);

    // A run that never dries and never boils has neither marker, and no target unless asked.
    const Case wet = RunOf(nullptr);
    DryingCurveView plain(wet.Run.Record, wet.Summary);
    QVERIFY(!SeriesNamed(plain, "DryMarker"));
    QVERIFY(!SeriesNamed(plain, "BoilingMarker"));
    QVERIFY(!SeriesNamed(plain, "TargetMarker"));
    QVERIFY(!SeriesNamed(plain, "FaultMarker"));
    QCOMPARE(plain.chart()->title(), QStringLiteral("Drying curve"));
    QVERIFY(SeriesNamed(plain, "CriticalMarker"));

    // After a zoom that leaves a marker outside, it is not drawn beyond the plot.
    auto* x = qobject_cast<QValueAxis*>(view.chart()->axes(Qt::Horizontal).front());
    QVERIFY(x);
    x->setRange(0, *run.Summary.CriticalPointCm / 2);
    QCOMPARE(SeriesNamed(view, "DryMarker")->count(), 0);
    QVERIFY2(x->tickInterval() <= *run.Summary.CriticalPointCm / 8, "the ticks follow the zoom");
}

void ChartsTests::zoneLabelsFitTheirBands()
{
    const Case wide = RunOf(nullptr);
    DryingCurveView four(wide.Run.Record, wide.Summary);
    four.setAttribute(Qt::WA_DontShowOnScreen);
    LayOut(four, QSize(ExportWidth, ExportHeight));
    QCOMPARE(four.zoneLabels(), (QStringList{"Zone 1: 20 °C", "Zone 2: 40 °C", "Zone 3: 50 °C", "Zone 4: 60 °C"}));

    const Case many = RunOf("fourteen-zones.txt");
    DryingCurveView fourteen(many.Run.Record, many.Summary);
    fourteen.setAttribute(Qt::WA_DontShowOnScreen);
    LayOut(fourteen, QSize(800, 500));
    const QStringList labels = fourteen.zoneLabels();
    QCOMPARE(labels.size(), 14);
    for (qsizetype z = 1; z < labels.size(); ++z) {  // zones 2 to 14 are narrow at this size
        QVERIFY2(labels[z] == QString::number(z + 1), qPrintable(labels[z]));
    }
    const std::vector<ZoneSpan> spans = ZoneSpans(many.Run.Record);
    QVERIFY(ZoneConditionsText(spans[4].Conditions).startsWith(QStringLiteral("Zone 5: 80.0 cm, gas 40 °C")));
}

void ChartsTests::profilesFitTheRowShown()
{
    const Case run = RunOf(nullptr);
    const velmora::RunRecord& record = run.Run.Record;
    ProfilesView view(record);
    const std::size_t last = record.Rows.size() - 1;
    view.setRow(last);
    const auto temperatures = record.TemperaturesAt(last);
    const auto ratios = record.WeightRatiosAt(last);
    const auto [coolest, hottest] = std::minmax_element(temperatures.begin(), temperatures.end());
    auto* t = qobject_cast<QValueAxis*>(view.chart()->axes(Qt::Vertical).front());
    auto* w = qobject_cast<QValueAxis*>(view.chart()->axes(Qt::Vertical).back());
    QVERIFY(t && w);
    // The few tenths of a degree through the web fill the plot, and the last ratio is not flat on zero.
    QVERIFY(t->min() <= *coolest && t->max() >= *hottest);
    QVERIFY2(t->max() - t->min() < 2.0, qPrintable(QStringLiteral("%1 ... %2").arg(t->min()).arg(t->max())));
    const double wettest = *std::max_element(ratios.begin(), ratios.end());
    QVERIFY(w->max() >= wettest && w->max() < wettest * 1.2);
    QVERIFY(!w->isGridLineVisible());  // one grid, the temperature axis's
    // The boiling point is far above the exit temperatures: named, not drawn off the plot.
    QLineSeries* boiling = qobject_cast<QLineSeries*>(view.chart()->series().back());
    QCOMPARE(boiling->count(), 0);
    QVERIFY(boiling->name().contains(QStringLiteral("79.59 °C (above the plot)")));
}

void ChartsTests::logScaleShowsTheLastHundredths()
{
    const Case run = RunOf(nullptr);
    ChartOptions options;
    options.LogRatio = true;
    DryingCurveView view(run.Run.Record, run.Summary, options);
    QLogValueAxis* log = nullptr;
    for (QAbstractAxis* axis : view.chart()->axes(Qt::Vertical)) {
        log = log ? log : qobject_cast<QLogValueAxis*>(axis);
    }
    QVERIFY(log);
    QCOMPARE(log->min(), LogRatioFloor);
    // Every ratio drawn is on the axis: none at zero, where a log scale has no place.
    for (QAbstractSeries* series : view.chart()->series()) {
        if (view.chart()->axes(Qt::Vertical, series).contains(log)) {
            for (const QPointF& point : static_cast<QLineSeries*>(series)->points()) {
                QVERIFY(point.y() >= LogRatioFloor);
            }
        }
    }
}

// Two runs kept, at 0.8 and 1.0 m/min: the curves overlay, each run in one colour, named by the
// solvent and the second also by its speed, and the summary has a column for each.
void ChartsTests::keptRunsOverlayInColoursOfTheirOwn()
{
    const Case slow = RunOf(nullptr);
    const Case fast = RunOf(nullptr, {{velmora::SpeedField, "1.0"}});
    ComparisonRuns kept;
    ExportAnswers dialogs;
    ResultsWindow first(slow.Run, QStringLiteral("slow.txt"), dialogs);
    first.setComparison(kept, slow.Inputs);
    QTest::mouseClick(first.findChild<QPushButton*>(QStringLiteral("KeepButton")), Qt::LeftButton);
    QCOMPARE(kept.runs().size(), std::size_t{1});
    QVERIFY(qobject_cast<DryingCurveView*>(first.chart(0)));  // one run: its own chart

    ResultsWindow second(fast.Run, QStringLiteral("fast.txt"), dialogs);
    second.setComparison(kept, fast.Inputs);
    auto* overlay = qobject_cast<ComparisonCurveView*>(second.chart(0));
    QVERIFY(overlay);
    QStringList names;
    for (const QAbstractSeries* series : overlay->chart()->series()) {
        names << series->name();
    }
    // The first by its solvent, the second by what differs from it.
    const QString solvent = QStringLiteral("built-in material");
    QCOMPARE(names, (QStringList{solvent + ": surface T", solvent + ": mean weight ratio",
                                 solvent + ", speed 1.0: surface T", solvent + ", speed 1.0: mean weight ratio"}));
    const auto pen = [&](int i) { return static_cast<QLineSeries*>(overlay->chart()->series()[i])->pen(); };
    QCOMPARE(pen(0).color(), pen(1).color());
    QVERIFY(pen(0).color() != pen(2).color());
    QCOMPARE(pen(0).style(), pen(2).style());
    QVERIFY(pen(0).style() != pen(1).style());
    // The last point of each curve is its own run's.
    const auto* fastRatio = static_cast<QLineSeries*>(overlay->chart()->series()[3]);
    QCOMPARE(fastRatio->points().back().y(), fast.Run.Record.Rows.back().MeanWeightRatio);
    QVERIFY(qobject_cast<ComparisonProfilesView*>(second.chart(1)));
    // A target residual is drawn over the overlay too, across the oven.
    ChartOptions targeted;
    targeted.TargetResidual = 0.02;
    ComparisonCurveView withTarget(kept.runs(), targeted);
    QLineSeries* target = SeriesNamed(withTarget, "TargetMarker");
    QVERIFY(target && target->count() == 2);
    QCOMPARE(target->at(0).y(), 0.02);
    QCOMPARE(target->at(1).x(), slow.Run.Record.Rows.back().DistanceCm);

    const QString summary = second.findChild<QTextBrowser*>(QStringLiteral("SummaryText"))->toPlainText();
    QVERIFY(summary.contains(solvent) && summary.contains(solvent + QStringLiteral(", speed 1.0")));
    QVERIFY(summary.contains(QString::number(fast.Summary.Exit->MeanWeightRatio, 'f', 4)));

    // At most six are kept.
    for (int i = 0; i < 10; ++i) {
        kept.pin(std::make_shared<PinnedRun>(PinnedRun{fast.Run, fast.Summary, fast.Inputs}));
    }
    QCOMPARE(kept.runs().size(), ComparisonRuns::MaxPinned);

    QTest::mouseClick(second.findChild<QPushButton*>(QStringLiteral("ClearComparisonButton")), Qt::LeftButton);
    QVERIFY(kept.runs().empty());
    QVERIFY(qobject_cast<DryingCurveView*>(second.chart(0)));
}

void ChartsTests::faultedRunIsDrawnAsFarAsItGot_data()
{
    using velmora::ZIncrementField;
    QTest::addColumn<FieldTexts>("changes");
    QTest::addColumn<bool>("withoutRows");
    QTest::addColumn<int>("zone");
    // Zone 2 hot and fast (fields 11/12 its gas temperatures, 29/30 its heat transfer): its
    // surface boils in its first increment, after zone 1's rows.
    QTest::newRow("zone 2, first increment")
        << FieldTexts{{11, "250"}, {12, "250"}, {29, "200"}, {30, "200"}} << false << 2;
    // A 90 cm increment in a hot zone 1 runs away: the rows end at 90 cm, the march at 180 cm.
    QTest::newRow("zone 1, past its last row")
        << FieldTexts{{ZIncrementField, "90"}, {7, "150"}, {8, "150"}} << false << 1;
    // A coating entering above its boiling point: one row, at the entry.
    QTest::newRow("zone 1, after its first row") << FieldTexts{{5, "100"}} << false << 1;
    // The same stopped before its first row was kept: no rows at all.
    QTest::newRow("zone 1, no rows") << FieldTexts{{5, "100"}} << true << 1;
}

// A faulted run's charts draw its record as far as it goes, reach where the march stood and
// say that the run stopped, so that no export of it passes for a finished run.
void ChartsTests::faultedRunIsDrawnAsFarAsItGot()
{
    QFETCH(FieldTexts, changes);
    QFETCH(bool, withoutRows);
    QFETCH(int, zone);
    velmora::MemorySheet sheet;
    for (const auto& [field, text] : changes) {
        sheet.setText(field, text.toStdString());
    }
    velmora::Session session;
    velmora::RunResult run = velmora::RunCase(ConvertSheet(sheet), session);
    QCOMPARE(static_cast<int>(run.Outcome), static_cast<int>(velmora::RunOutcome::Faulted));
    velmora::RunRecord& record = run.Record;
    QVERIFY(record.Fault);
    if (withoutRows) {
        record.Rows.clear();
        record.Temperatures.clear();
        record.WeightRatios.clear();
        record.Fault = velmora::RecordFault{1, 0.0, 0.0};
    }
    const velmora::RunSummary summary = velmora::SummarizeRun(run);
    QVERIFY(summary.Fault);
    const velmora::RecordFault fault = *summary.Fault;
    QCOMPARE(fault.Zone, zone);
    const QString at = QString::number(fault.DistanceCm, 'f', 1) + QStringLiteral(" cm");

    DryingCurveView curve(record, summary);
    curve.setAttribute(Qt::WA_DontShowOnScreen);
    LayOut(curve, QSize(ExportWidth, ExportHeight));
    const QString stopped = QStringLiteral("run stopped by a fault in zone %1 at %2").arg(zone).arg(at);
    QCOMPARE(curve.chart()->title(), QStringLiteral("Drying curve — ") + stopped);
    QLineSeries* marker = SeriesNamed(curve, "FaultMarker");
    QVERIFY(marker);
    QVERIFY2(marker->name().startsWith(QStringLiteral("Fault at %1 (zone %2").arg(at).arg(zone)),
             qPrintable(marker->name()));
    QCOMPARE(marker->count(), 2);
    QCOMPARE(marker->at(0).x(), fault.DistanceCm);
    QCOMPARE(marker->at(1).x(), fault.DistanceCm);
    auto* x = qobject_cast<QValueAxis*>(curve.chart()->axes(Qt::Horizontal, marker).front());
    QVERIFY(x && x->min() <= fault.DistanceCm && x->max() >= fault.DistanceCm);
    // Every curve holds the record's rows as they are, and nothing past them.
    const QList<QAbstractSeries*> all = curve.chart()->series();
    for (const char* name : {"Coating surface T", "Mean weight ratio"}) {
        const auto series =
            std::find_if(all.begin(), all.end(), [&](QAbstractSeries* s) { return s->name() == QLatin1String(name); });
        QVERIFY(series != all.end());
        const QList<QPointF> points = static_cast<QLineSeries*>(*series)->points();
        QCOMPARE(points.size(), static_cast<qsizetype>(record.Rows.size()));
        if (!points.isEmpty()) {
            QCOMPARE(points.back().x(), record.Rows.back().DistanceCm);
        }
    }

    // The profiles open at a row the record has.
    ProfilesView profiles(record);
    QCOMPARE(profiles.row(), DefaultProfileRow(record));
    QVERIFY(record.Rows.empty() || profiles.row() < record.Rows.size());

    // The map draws what was recorded and marks where the march stood in the fault's red.
    WeightRatioMap map(record);
    const QImage drawn = ChartImage(map, QSize(900, 500));
    int red = 0;
    for (int py = 0; py < drawn.height(); ++py) {
        for (int px = 0; px < drawn.width(); ++px) {
            const QColor c = drawn.pixelColor(px, py);
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60 ? 1 : 0;
        }
    }
    QVERIFY2(record.Rows.empty() || red > 300, qPrintable(QString::number(red)));

    // The oven's bars are the zones reached, the last of them the faulting one, under a note.
    OvenChart oven(record, summary);
    auto* bars = oven.findChild<QChartView*>(QStringLiteral("EvaporationBars"));
    QVERIFY(bars);
    auto* zones = qobject_cast<QBarCategoryAxis*>(bars->chart()->axes(Qt::Horizontal).front());
    QVERIFY(zones);
    QCOMPARE(zones->count(), zone);
    QVERIFY(zones->categories().back().startsWith(QString::number(zone) + QLatin1Char(':')));
    auto* note = oven.findChild<QLabel*>(QStringLiteral("StoppedNote"));
    QVERIFY(note && note->text().contains(stopped, Qt::CaseInsensitive));
}

void ChartsTests::mapsThinTheirTicksAndCutNoText_data()
{
    QTest::addColumn<bool>("sweep");
    QTest::addColumn<bool>("log");
    QTest::addColumn<QSize>("size");
    for (const QSize size : {QSize(500, 320), QSize(900, 560), QSize(ExportWidth, ExportHeight)}) {
        const QString at = QStringLiteral(" at %1x%2").arg(size.width()).arg(size.height());
        QTest::newRow(qPrintable(QStringLiteral("run's map") + at)) << false << false << size;
        QTest::newRow(qPrintable(QStringLiteral("run's map, log") + at)) << false << true << size;
        QTest::newRow(qPrintable(QStringLiteral("100 x 100 sweep") + at)) << true << true << size;
    }
}

// The run's map and a sweep's are one heat map: at any size its tick labels are thinned to
// round numbers or to cells' labels that fit, and no text (ticks, titles, zones, the colour
// bar's) touches another, leaves the picture or is cut short.
void ChartsTests::mapsThinTheirTicksAndCutNoText()
{
    QFETCH(bool, sweep);
    QFETCH(bool, log);
    QFETCH(QSize, size);
    const Case run = RunOf(nullptr);
    std::unique_ptr<HeatMap> map;
    if (sweep) {
        // The values of `--vary speed=0.5:1.5:100 --vary zone2_gas_temperature=40:80:100` as
        // the sweep map labels them, four significant digits.
        HeatMapData data;
        data.Title = QStringLiteral("Exit mean weight ratio; outlined: the cases that leave at most 0.02");
        data.Down.Title = QStringLiteral("Speed (m/min)");
        data.Across.Title = QStringLiteral("Zone 2 gas temperature, both faces (degC)");
        data.ScaleTitle = QStringLiteral("Exit mean weight ratio (–), log scale");
        for (int i = 0; i < 100; ++i) {
            data.Down.Labels << QString::number(0.5 + i / 99.0, 'g', 4);
            data.Across.Labels << QString::number(40 + 40 * i / 99.0, 'g', 4);
        }
        for (int i = 0; i < 100 * 100; ++i) {
            data.Values.push_back(0.008 + 0.02 * (i % 100) / 99.0 * (i / 100) / 99.0);
        }
        data.Log = log;
        map = std::make_unique<HeatMap>(std::move(data));
    } else {
        ChartOptions options;
        options.LogRatio = log;
        map = std::make_unique<WeightRatioMap>(run.Run.Record, options);
    }
    map->setAttribute(Qt::WA_DontShowOnScreen);
    LayOut(*map, size);
    const HeatMapLayout parts = map->parts();
    QVERIFY(!parts.Plot.isEmpty() && !parts.Bar.isEmpty());
    QFont bold = map->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    int across = 0;
    int down = 0;
    int scale = 0;
    for (std::size_t i = 0; i < parts.Texts.size(); ++i) {
        const HeatMapLayout::Text& text = parts.Texts[i];
        const QString what = QStringLiteral("'%1' in (%2, %3, %4 x %5)")
                                 .arg(text.Words)
                                 .arg(text.Box.x())
                                 .arg(text.Box.y())
                                 .arg(text.Box.width())
                                 .arg(text.Box.height());
        QVERIFY2(QRectF(QPointF(0, 0), QSizeF(size)).contains(text.Box), qPrintable(what + QStringLiteral(" leaves")));
        QVERIFY2(!text.Words.contains(QChar(0x2026)), qPrintable(what + QStringLiteral(" is cut short")));
        const QFontMetricsF metrics(text.Bold ? bold : map->font());
        const double length = text.Turn == 0 ? text.Box.width() : text.Box.height();
        const double thickness = text.Turn == 0 ? text.Box.height() : text.Box.width();
        const QRectF needed =
            metrics.boundingRect(QRectF(0, 0, length, 1e4), text.Flags & ~Qt::AlignVertical_Mask, text.Words);
        QVERIFY2(needed.width() <= length + 0.5 && needed.height() <= thickness + 0.5,
                 qPrintable(what + QStringLiteral(" needs %1 x %2").arg(needed.width()).arg(needed.height())));
        for (std::size_t j = 0; j < i; ++j) {
            QVERIFY2(!text.Box.intersects(parts.Texts[j].Box),
                     qPrintable(what + QStringLiteral(" touches '%1'").arg(parts.Texts[j].Words)));
        }
        QVERIFY2(!text.Box.intersects(parts.Plot) && !text.Box.intersects(parts.Bar),
                 qPrintable(what + QStringLiteral(" lies over the plot")));
        across +=
            text.Box.top() > parts.Plot.bottom() && text.Box.bottom() < parts.Plot.bottom() + 2.5 * metrics.height();
        down += text.Box.right() < parts.Plot.left() && text.Turn == 0;
        scale += text.Box.left() > parts.Bar.right() && text.Turn == 0;
    }
    // Thinned, never emptied: a few labels on each axis and on the colour bar.
    QVERIFY2(across >= 3 && (!sweep || across < 100), qPrintable(QString::number(across)));
    QVERIFY2(down >= 3 && (!sweep || down < 100), qPrintable(QString::number(down)));
    QVERIFY2(scale >= 2, qPrintable(QString::number(scale)));
}

void ChartsTests::chartsWrapWhatTheyWouldCut_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("size");
    for (const char* kind : {"curve", "profiles", "compared curves", "compared profiles", "sweep"}) {
        for (const QSize size :
             {QSize(500, 350), QSize(700, 450), QSize(1070, 620), QSize(ExportWidth, ExportHeight)}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 at %2x%3").arg(kind).arg(size.width()).arg(size.height())))
                << QString::fromLatin1(kind) << size;
        }
    }
}

// Every chart with a legend keeps its texts whole at any size, also after a resize: legend
// entries, the title and the axes' titles are broken into lines where Qt Charts would cut them
// short ("mean weight ra..."), and the series keep their names.
void ChartsTests::chartsWrapWhatTheyWouldCut()
{
    QFETCH(QString, kind);
    QFETCH(QSize, size);
    const Case run = RunOf(nullptr);
    ComparisonRuns kept;
    for (const char* speed : {"0.6", "0.8", "1.0"}) {
        const Case other = RunOf(nullptr, {{velmora::SpeedField, speed}});
        kept.pin(std::make_shared<PinnedRun>(PinnedRun{other.Run, other.Summary, other.Inputs}));
    }
    ChartOptions options;
    options.TargetResidual = 0.02;
    const std::vector<velmora::SweepAxis> axes = {{"speed", velmora::SpeedField, velmora::EvenlySpaced(0.5, 1.5, 5)}};
    const std::vector<velmora::SweepRow> rows = velmora::RunSweep(ConvertSheet(velmora::MemorySheet()), axes, {}, 0);
    std::unique_ptr<QWidget> chart;
    if (kind == QStringLiteral("curve")) {
        chart.reset(MakeChartWidget(ChartKind::Curve, run.Run.Record, run.Summary, options));
    } else if (kind == QStringLiteral("profiles")) {
        chart.reset(MakeChartWidget(ChartKind::Profiles, run.Run.Record, run.Summary, options));
    } else if (kind == QStringLiteral("compared curves")) {
        chart = std::make_unique<ComparisonCurveView>(kept.runs(), options);
    } else if (kind == QStringLiteral("compared profiles")) {
        chart = std::make_unique<ComparisonProfilesView>(kept.runs(), options);
    } else {
        chart.reset(SweepChart(axes, rows, 0.02, '.'));
    }
    auto* view = qobject_cast<QChartView*>(chart.get());
    QVERIFY(view);
    chart->setAttribute(Qt::WA_DontShowOnScreen);
    // Laid out small first, as a window's page is before it is shown: what fits at the size
    // it is then shown at is drawn whole again.
    LayOut(*chart, QSize(500, 350));
    LayOut(*chart, size);
    int texts = 0;
    for (QGraphicsItem* item : view->scene()->items()) {
        QString text;
        if (const auto* rich = dynamic_cast<const QGraphicsTextItem*>(item)) {
            text = rich->toPlainText();
        } else if (const auto* simple = dynamic_cast<const QGraphicsSimpleTextItem*>(item)) {
            text = simple->text();
        } else {
            continue;
        }
        ++texts;
        QVERIFY2(!text.endsWith(QStringLiteral("...")), qPrintable(QStringLiteral("cut: ") + text));
    }
    QVERIFY(texts > 10);
    for (const QAbstractSeries* series : view->chart()->series()) {
        QVERIFY2(!series->name().contains(QStringLiteral("<br>")), qPrintable(series->name()));
    }
}

QTEST_MAIN(ChartsTests)
#include "ChartsTest.moc"
