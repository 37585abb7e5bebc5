/*
 * Shows one finished run in a window of tabs and writes its charts and its record to files. The
 * constructor takes the run over, summarizes it and builds the tabs, then the buttons; the order
 * matters because the button setup places the tabs and reads which one is current. Tab numbers tie
 * the code together: the Page value less one is the index into both charts_ and ChartNames. A
 * change of ratio scale or of the runs kept goes through rebuildCharts, which puts new chart
 * widgets in the old ones' places and then applies the slider's row again. Exports ask the
 * ExportDialogs object for a path and report failures through it, so no export code opens a dialog
 * itself.
 */
#include "ResultsWindow.h"

#include "Figures.h"
#include <algorithm>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "Comparison.h"
#include "WindowLook.h"
#include "app/Summaries.h"
#include "charts/OvenChart.h"
#include "charts/RunCharts.h"
#include "report/OutputFile.h"
#include "report/RecordCsv.h"

using velmora::RunSummary;

namespace {

// The values are tab indexes, so their order has to match the order in which setupPages adds the
// tabs. SummaryPage must stay first, since it has no chart and the others find theirs at page - 1.
enum Page {
    SummaryPage,
    CurvePage,
    ProfilesPage,
    MapPage,
    OvenPage
};

// The part of a suggested file name that tells the chart, in Page order without the summary:
// MapPage is 3, so it takes entry 2, "map".
const char* const ChartNames[] = {"drying-curve", "profiles", "map", "oven"};

// The unit is joined only to a value that is there; the absent text stands alone, so a missing
// distance reads "not reached" and not "not reached cm".
QString Or(const std::optional<double>& value, int decimals, const QString& unit, const QString& absent)
{
    return value ? Fixed(*value, decimals) + unit : absent;
}

// Both texts go into the markup as they are, so SummaryHtml escapes the run's message and the
// solvent's name before passing them. Giving both to one arg call also means that a "%2" inside
// the label is not taken for a place to fill.
QString Row(const QString& label, const QString& value)
{
    return QStringLiteral("<tr><td>%1</td><td align=\"right\"><b>%2</b></td></tr>").arg(label, value);
}

}  // namespace

std::optional<QString> FileExportDialogs::chooseExportFile(QWidget* parent, const QString& title,
                                                           const QString& suggested, const QString& filters)
{
    const QString path = QFileDialog::getSaveFileName(parent, title, suggested, filters);
    // Qt gives an empty path when the dialog is cancelled; it becomes nullopt here, which the
    // export methods take as a silent end and not as a failure.
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

void FileExportDialogs::showExportError(QWidget* parent, const QString& text)
{
    QMessageBox::warning(parent, QStringLiteral("Velmora"), text);
}

QString SummaryHtml(const RunSummary& s)
{
    const QString notReached = QStringLiteral("not reached");
    QString html = QStringLiteral("<style>td { padding: 2px 10px; } th { padding: 2px 10px; text-align: left; "
                                  "background: #e8e8e8; } h3 { margin-top: 14px; }</style>");
    html += QStringLiteral("<h3>Run</h3><table>");
    html += Row(QStringLiteral("Status"), QString::fromLatin1(velmora::StatusName(s.Status)));
    if (!s.Message.empty()) {
        html += Row(QStringLiteral("Message"), QString::fromStdString(s.Message).toHtmlEscaped());
    }
    if (s.Fault) {
        // The first arg fills %1 with the zone, and the call with two texts then fills %2 and %3,
        // the distance within the zone and the one from the oven entry.
        html += Row(QStringLiteral("Stopped in"), QStringLiteral("zone %1 at z = %2 cm, %3 cm from the oven entry")
                                                      .arg(s.Fault->Zone)
                                                      .arg(Fixed(s.Fault->ZCm, 1), Fixed(s.Fault->DistanceCm, 1)));
    }
    html += Row(QStringLiteral("Zones run"), QString::number(s.ZonesRun));
    html += Row(QStringLiteral("Distance travelled"), Fixed(s.OvenLengthCm, 1) + QStringLiteral(" cm"));
    html += Row(QStringLiteral("Residence time"), Fixed(s.ResidenceTimeS, 1) + QStringLiteral(" s"));
    html += QStringLiteral("</table>");
    html += QStringLiteral("<h3>Warnings</h3>");
    if (s.Warnings.empty()) {
        html += QStringLiteral("<p>None.</p>");
    } else {
        html += QStringLiteral("<ul>");
        for (const std::string& warning : s.Warnings) {
            html += QStringLiteral("<li>%1</li>").arg(QString::fromStdString(warning).toHtmlEscaped());
        }
        html += QStringLiteral("</ul>");
    }

    if (s.Exit) {
        // A run that stopped early never reached the exit: its figures are those of its last row.
        html += s.Fault ? QStringLiteral("<h3>At the last row before the fault (%1 cm)</h3><table>")
                              .arg(Fixed(s.OvenLengthCm, 1))
                        : QStringLiteral("<h3>At the oven exit</h3><table>");
        html += Row(QStringLiteral("Mean solvent weight ratio"), Ratio(s.Exit->MeanWeightRatio));
        html += Row(QStringLiteral("Surface solvent weight ratio"), Ratio(s.Exit->SurfaceWeightRatio));
        // From cm to µm: a coating of 0.0025 cm is shown as 25.0 µm.
        html += Row(QStringLiteral("Coating thickness"),
                    Fixed(s.Exit->CoatingThicknessCm * 10000.0, 1) + QStringLiteral(" µm"));
        html += Row(QStringLiteral("Mean web temperature"), Fixed(s.Exit->MeanTemperatureC, 1) + QStringLiteral(" °C"));
        html +=
            Row(QStringLiteral("Solvent removed"), Or(s.SolventRemovedPercent, 1, QStringLiteral(" %"), notReached));
        html += QStringLiteral("</table>");
    }

    html += QStringLiteral("<h3>Where it dries (from the oven entry)</h3><table>");
    html +=
        Row(QStringLiteral("Skin over a wet coating from"), Or(s.SkinOnsetCm, 1, QStringLiteral(" cm"), notReached));
    html += Row(QStringLiteral("Below the critical weight ratio from"),
                Or(s.CriticalPointCm, 1, QStringLiteral(" cm"), notReached));
    html += Row(QStringLiteral("Dry (mean below %1) from").arg(velmora::DryWeightRatio),
                Or(s.DryPointCm, 1, QStringLiteral(" cm"), notReached));
    html += QStringLiteral("</table>");

    html += QStringLiteral("<h3>Temperatures</h3><table>");
    if (s.Peak) {
        html += Row(QStringLiteral("Hottest web"),
                    QStringLiteral("%1 °C at %2 cm").arg(Fixed(s.Peak->WebTemperatureC, 1), Fixed(s.Peak->WebAtCm, 1)));
        html += Row(QStringLiteral("Hottest coating surface"),
                    QStringLiteral("%1 °C at %2 cm")
                        .arg(Fixed(s.Peak->CoatingSurfaceTemperatureC, 1), Fixed(s.Peak->CoatingSurfaceAtCm, 1)));
    }
    if (s.Solvent) {
        html += Row(QStringLiteral("Solvent"),
                    QStringLiteral("%1 (%2)").arg(QString::fromStdString(s.Solvent->Name).toHtmlEscaped(),
                                                  QString::fromStdString(s.Solvent->Key)));
    }
    html += Row(QStringLiteral("Solvent boiling point"), Or(s.SolventBoilingPointC, 2, QStringLiteral(" °C"), "–"));
    html += Row(QStringLiteral("Margin below the pure solvent's boiling point while wet"),
                Or(s.BoilingMarginC, 1, QStringLiteral(" °C"), "–"));
    html += Row(QStringLiteral("Margin below the bubble point at the local composition while wet"),
                Or(s.BubblePointMarginC, 1, QStringLiteral(" °C"), "–"));
    html += QStringLiteral("</table>");

    if (!s.Zones.empty()) {
        html += QStringLiteral(
            "<h3>Zones</h3><table><tr><th>Zone</th><th>Length<br>cm</th><th>Gas<br>°C</th><th>Gas solvent<br>molar "
            "ratio</th><th>Heat transfer<br>kcal/(m²·h·°C)</th><th>Weight ratio<br>in → out</th><th>Solvent "
            "removed<br>%</th><th>Hottest web<br>°C</th><th>Time<br>s</th></tr>");
        bool afterHalt = false;
        // Works on a copy, so that the zones passed after the halt can follow the marched ones in
        // the same table while the summary stays as it was. The whole table depends on s.Zones:
        // with no marched zone, those after the halt are not listed either.
        std::vector<velmora::ZoneSummary> zones = s.Zones;
        zones.insert(zones.end(), s.ZonesAfterHalt.begin(), s.ZonesAfterHalt.end());
        for (const velmora::ZoneSummary& z : zones) {
            // A zone the dried web passes after the halt, in whole or in part.
            const bool marked = z.Design && z.Design->AfterHaltCm > 0;
            // Remembers whether any row carried the † mark, so that the footnote explaining it
            // appears only when there is something to explain.
            afterHalt = afterHalt || marked;
            // The places are filled in three steps, lowest number first: the zone number takes %1,
            // the next eight texts %2 to %9, the last three %10 to %12. A column added in the
            // middle shifts the numbers after it, and the texts must be given in the same order.
            html +=
                QStringLiteral("<tr><td align=\"right\">%1</td><td align=\"right\">%2</td><td>%3 / %4</td>"
                               "<td align=\"right\">%5</td><td>%6 / %7</td><td>%8 → %9</td>"
                               "<td align=\"right\">%10</td><td align=\"right\">%11</td><td align=\"right\">%12</td>"
                               "</tr>")
                    .arg(QString::number(z.Zone) + (marked ? QStringLiteral("†") : QString()))
                    .arg(Fixed(z.LengthCm, 1), Fixed(z.GasTemperatureC[0], 1), Fixed(z.GasTemperatureC[1], 1),
                         Fixed(z.GasMolarRatio, 3), Fixed(z.HeatTransferCoeff[0], 1), Fixed(z.HeatTransferCoeff[1], 1),
                         Ratio(z.EntryMeanWeightRatio), Ratio(z.ExitMeanWeightRatio))
                    .arg(Fixed(z.SolventRemovedPercent, 1), Fixed(z.PeakWebTemperatureC, 1), Fixed(z.TimeS, 1));
        }
        html += QStringLiteral("</table>");
        if (afterHalt) {
            html += QStringLiteral(
                "<p>† After the halt: the coating had dried and the run stopped; the dried web is marched on for "
                "heat alone (no evaporation), for the design figures of the Oven page only.</p>");
        }
    }

    return html;
}

// The summary is made from run_, not from the parameter, which has been moved from by then. This
// relies on run_ being declared before summary_ in the class, since members are initialized in the
// order of declaration.
ResultsWindow::ResultsWindow(velmora::RunResult run, const QString& resultFile, ExportDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window),
      run_(std::move(run)),
      summary_(velmora::SummarizeRun(run_)),
      resultFile_(resultFile),
      dialogs_(dialogs)
{
    setObjectName(QStringLiteral("ResultsWindow"));
    setWindowTitle(QStringLiteral("Velmora — Results: ") + QFileInfo(resultFile).fileName());
    setupPages();
    setupButtons();
    // Large enough for the charts to read well, never larger than the screen (at 150 % the
    // full size would push the export buttons off its bottom).
    const QSize available = screen()->availableGeometry().size() * 0.92;
    // On a screen with 1280 by 720 available, 92 % is 1178 by 662, so the window opens at 1100 by
    // 662: the width keeps its full size and the height gives way.
    resize(std::min(1100, available.width()), std::min(720, available.height()));
    CentreOnScreen(*this);
}

// Adds the tabs in the order of Page and fills charts_ at page - 1. The charts are given
// run_.Record and summary_, the window's own members, because they must not outlast the data they
// draw from.
void ResultsWindow::setupPages()
{
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("ResultPages"));
    summaryText_ = new QTextBrowser;
    summaryText_->setObjectName(QStringLiteral("SummaryText"));
    summaryText_->setHtml(SummaryHtml(summary_));
    pages_->addTab(summaryText_, QStringLiteral("&Summary"));

    charts_[0] = MakeChartWidget(ChartKind::Curve, run_.Record, summary_, options_);
    pages_->addTab(charts_[0], QStringLiteral("&Drying curve"));
    pages_->addTab(setupProfilesPage(), QStringLiteral("&Profiles"));
    charts_[2] = MakeChartWidget(ChartKind::Map, run_.Record, summary_, options_);
    pages_->addTab(charts_[2], QStringLiteral("&Map"));
    pages_->addTab(setupOvenPage(), QStringLiteral("&Oven"));
    // Connected only after the tabs are in: adding the first tab makes it current and emits
    // currentChanged, and pageChanged would then use the export button, which setupButtons has not
    // made yet.
    connect(pages_, &QTabWidget::currentChanged, this, &ResultsWindow::pageChanged);
}

// The zone table of the design figures above the bars of evaporation and exhaust.
QWidget* ResultsWindow::setupOvenPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("OvenPage"));
    auto* column = new QVBoxLayout(page);
    auto* table = new QTextBrowser;
    table->setObjectName(QStringLiteral("OvenTable"));
    table->setHtml(OvenTableHtml(summary_));
    // The table is held to about fourteen lines of text and scrolls beyond that; the chart has the
    // stretch and takes the rest of the height.
    table->setMaximumHeight(table->fontMetrics().height() * 14);
    column->addWidget(table);
    // Made without options_, and the one chart rebuildCharts does not replace: neither the ratio
    // scale nor the runs kept change it. As charts_[3] is the chart and not the page, an export of
    // this tab holds the bars without the table.
    charts_[3] = MakeChartWidget(ChartKind::Oven, run_.Record, summary_);
    column->addWidget(charts_[3], 1);
    return page;
}

// Here the tab is a page with a chart and a slider, not the chart itself. The column is remembered
// in profilesColumn_ so that rebuildCharts can exchange the chart and leave the slider, and with
// it the chosen row, in place.
QWidget* ResultsWindow::setupProfilesPage()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    profilesColumn_ = column;
    // The cast is unchecked: it holds only as long as MakeChartWidget makes a ProfilesView for
    // ChartKind::Profiles.
    profiles_ = static_cast<ProfilesView*>(MakeChartWidget(ChartKind::Profiles, run_.Record, summary_, options_));
    charts_[1] = profiles_;
    column->addWidget(profiles_, 1);

    auto* line = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("Distance:"));
    profileSlider_ = new QSlider(Qt::Horizontal);
    profileSlider_->setObjectName(QStringLiteral("ProfileSlider"));
    // The slider counts row blocks, not centimetres: 240 rows give 0 to 239. A record without rows
    // gives 0 to 0 instead of a range ending at -1.
    profileSlider_->setRange(0, std::max(0, static_cast<int>(run_.Record.Rows.size()) - 1));
    profileSlider_->setValue(static_cast<int>(profiles_->row()));
    caption->setBuddy(profileSlider_);
    profilePlace_ = new QLabel;
    // Room for the longest distance expected, so that the slider beside it does not change its
    // length as the number gains digits.
    profilePlace_->setMinimumWidth(profilePlace_->fontMetrics().horizontalAdvance(QStringLiteral("00000.0 cm")));
    line->addWidget(caption);
    line->addWidget(profileSlider_, 1);
    line->addWidget(profilePlace_);
    column->addLayout(line);
    connect(profileSlider_, &QSlider::valueChanged, this, &ResultsWindow::profileMoved);
    // The slider got its value before the signal was connected, so the distance label is filled by
    // this direct call.
    profileMoved(profileSlider_->value());
    return page;
}

// Makes the button row, lays out the whole window and, at the end, sets the export button for the
// tab shown first.
void ResultsWindow::setupButtons()
{
    exportChartButton_ = new QPushButton(QStringLiteral("Export &chart…"));
    exportChartButton_->setObjectName(QStringLiteral("ExportChartButton"));
    exportChartButton_->setToolTip(QStringLiteral("Save the chart shown as a PNG picture or an SVG drawing"));
    exportCsvButton_ = new QPushButton(QStringLiteral("Export &record as CSV…"));
    exportCsvButton_->setObjectName(QStringLiteral("ExportCsvButton"));
    exportCsvButton_->setToolTip(QStringLiteral("Save every node of every row block of the run as CSV"));
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("CloseResultsButton"));
    connect(exportChartButton_, &QPushButton::clicked, this, &ResultsWindow::exportChart);
    connect(exportCsvButton_, &QPushButton::clicked, this, &ResultsWindow::exportCsv);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    logRatio_ = new QCheckBox(QStringLiteral("&Log ratio scale"));
    logRatio_->setObjectName(QStringLiteral("LogRatioBox"));
    logRatio_->setToolTip(QStringLiteral("Weight ratios on a logarithmic scale, in the charts and the map: the last "
                                         "hundredths of solvent stay visible"));
    // The scale is fixed when a chart is made, so a change means new charts and not a setting on
    // the present ones.
    connect(logRatio_, &QCheckBox::toggled, this, [this](bool on) {
        options_.LogRatio = on;
        rebuildCharts();
    });
    keepButton_ = new QPushButton(QStringLiteral("&Keep for comparison"));
    keepButton_->setObjectName(QStringLiteral("KeepButton"));
    keepButton_->setToolTip(QStringLiteral("Keep this run: the charts of later runs show it beside theirs (up to %1 runs)")
                                .arg(ComparisonRuns::MaxPinned));
    // Hidden until setComparison supplies a place to keep runs in; without one, keepForComparison
    // does nothing.
    keepButton_->setVisible(false);
    connect(keepButton_, &QPushButton::clicked, this, &ResultsWindow::keepForComparison);
    clearButton_ = new QPushButton(QStringLiteral("Clear comparison"));
    clearButton_->setObjectName(QStringLiteral("ClearComparisonButton"));
    clearButton_->setVisible(false);
    connect(clearButton_, &QPushButton::clicked, this, &ResultsWindow::clearComparison);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(exportChartButton_);
    buttons->addWidget(exportCsvButton_);
    buttons->addWidget(logRatio_);
    buttons->addStretch();
    buttons->addWidget(keepButton_);
    buttons->addWidget(clearButton_);
    buttons->addWidget(close);
    auto* column = new QVBoxLayout(this);
    column->addWidget(pages_, 1);
    column->addLayout(buttons);
    pageChanged(pages_->currentIndex());
}

// The summary has no entry in charts_, so there is nothing to export from it; exportChart checks
// the same again before it uses the index.
void ResultsWindow::pageChanged(int index)
{
    exportChartButton_->setEnabled(index != SummaryPage);
}

// Shows the slider's row in whichever profile view exists. At most one of the two pointers is set,
// and rebuildCharts decides which.
void ResultsWindow::profileMoved(int row)
{
    if (run_.Record.Rows.empty()) {
        return;
    }
    // Negative rows are raised to 0 before the cast, as -1 would otherwise become a huge unsigned
    // number and end up at the last row. With 240 rows, -1 gives 0 and 500 gives 239. The
    // subtraction needs at least one row, which the check above ensures.
    const std::size_t at = std::min(static_cast<std::size_t>(std::max(row, 0)), run_.Record.Rows.size() - 1);
    if (profiles_) {
        profiles_->setRow(at);
    }
    if (comparisonProfiles_) {
        // A row index belongs to this run's record alone, so the compared runs are lined up by
        // distance from the oven entry.
        comparisonProfiles_->setDistance(run_.Record.Rows[at].DistanceCm);
    }
    profilePlace_->setText(Fixed(run_.Record.Rows[at].DistanceCm, 1) + QStringLiteral(" cm"));
}

// Only the address of `runs` is kept, so it has to live as long as this window uses it. The pinned
// run is made once here: the same object is handed to pin and looked up by its address in holds,
// which is how the window knows whether it is already among those kept.
void ResultsWindow::setComparison(ComparisonRuns& runs, const std::array<std::string, velmora::FieldCount + 1>& inputs)
{
    comparison_ = &runs;
    pinned_ = std::make_shared<PinnedRun>(PinnedRun{run_, summary_, inputs});
    keepButton_->setVisible(true);
    clearButton_->setVisible(true);
    rebuildCharts();
}

void ResultsWindow::keepForComparison()
{
    // When pin refuses the run, nothing has changed and the charts are left alone.
    if (!comparison_ || !comparison_->pin(pinned_)) {
        return;
    }
    rebuildCharts();
}

void ResultsWindow::clearComparison()
{
    if (comparison_) {
        comparison_->clear();
        rebuildCharts();
    }
}

// Decides between this run's own charts and the overlaid ones, then replaces the curve, the
// profiles and the map. The tab shown and the slider's row are carried over, while a zoom made in
// an old chart goes with its widget.
void ResultsWindow::rebuildCharts()
{
    // The runs overlaid: those kept, and this one when it is not among them.
    std::vector<std::shared_ptr<const PinnedRun>> compared;
    // With run A kept and this one being B, the list is A, B. With B alone kept it is just B, and
    // with nothing kept it stays empty even though this run exists.
    if (comparison_ && !comparison_->runs().empty()) {
        compared = comparison_->runs();
        if (!comparison_->holds(pinned_.get())) {
            compared.push_back(pinned_);
        }
    }
    // One run is nothing to compare, so keeping this run as the first leaves its ordinary charts
    // in place.
    const bool comparing = compared.size() > 1;
    if (comparison_) {
        const bool kept = comparison_->holds(pinned_.get());
        keepButton_->setEnabled(!kept && comparison_->runs().size() < ComparisonRuns::MaxPinned);
        keepButton_->setText(kept ? QStringLiteral("Kept for comparison") : QStringLiteral("&Keep for comparison"));
        clearButton_->setEnabled(!comparison_->runs().empty());
    }
    summaryText_->setHtml((comparing ? ComparisonHtml(compared) : QString()) + SummaryHtml(summary_));

    // Taking out the current tab makes another one current, so the index is noted before and set
    // again once all the tabs are back.
    const int shown = pages_->currentIndex();
    // Exchanges one chart. The profiles chart sits inside a page and is swapped in its layout; the
    // others are tabs themselves, so the tab is removed and put back at the same index with its
    // title read beforehand. Keeping the index is what keeps Page valid.
    const auto replace = [this](int page, QWidget* chart) {
        QWidget* old = charts_[page - 1];
        charts_[page - 1] = chart;
        if (page == ProfilesPage) {
            profilesColumn_->replaceWidget(old, chart);
        } else {
            const QString title = pages_->tabText(page);
            pages_->removeTab(page);
            pages_->insertTab(page, chart, title);
        }
        // Neither removing the tab nor replacing the widget in the layout deletes the old chart,
        // so it is deleted here, once control is back in the event loop.
        old->deleteLater();
    };
    if (comparing) {
        replace(CurvePage, new ComparisonCurveView(compared, options_));
        comparisonProfiles_ = new ComparisonProfilesView(compared, options_);
        // The old view is about to be deleted, so its pointer is cleared and profileMoved no
        // longer reaches it; the other branch does the same for comparisonProfiles_.
        profiles_ = nullptr;
        replace(ProfilesPage, comparisonProfiles_);
    } else {
        replace(CurvePage, MakeChartWidget(ChartKind::Curve, run_.Record, summary_, options_));
        profiles_ = static_cast<ProfilesView*>(MakeChartWidget(ChartKind::Profiles, run_.Record, summary_, options_));
        comparisonProfiles_ = nullptr;
        replace(ProfilesPage, profiles_);
    }
    // The map shows this run alone even while others are compared.
    replace(MapPage, MakeChartWidget(ChartKind::Map, run_.Record, summary_, options_));
    pages_->setCurrentIndex(shown);
    // A new profile view does not know the slider's place, so the row is applied once the new
    // pointers are set.
    profileMoved(profileSlider_->value());
}

void ResultsWindow::exportChart()
{
    const int index = pages_->currentIndex();
    if (index == SummaryPage) {
        return;
    }
    QWidget* chart = charts_[index - 1];
    // Only the last suffix is dropped: results from "web.2.out" suggest "web.2-map.png" for the
    // map.
    const QString suggested = QFileInfo(resultFile_).completeBaseName() + QLatin1Char('-')
                              + QLatin1String(ChartNames[index - 1]) + QStringLiteral(".png");
    const std::optional<QString> path = dialogs_.chooseExportFile(
        this, QStringLiteral("Export chart"), suggested, QStringLiteral("PNG picture (*.png);;SVG drawing (*.svg)"));
    if (!path) {
        return;
    }
    // No size is given, so the file gets ExportWidth by ExportHeight, 1600 by 1000, however large
    // the window is. The text that comes back is empty when the file was written.
    const QString problem = ExportChart(*chart, *path);
    if (!problem.isEmpty()) {
        dialogs_.showExportError(this, problem);
    }
}

void ResultsWindow::exportCsv()
{
    const QString suggested = QFileInfo(resultFile_).completeBaseName() + QStringLiteral(".csv");
    const std::optional<QString> path = dialogs_.chooseExportFile(this, QStringLiteral("Export record as CSV"),
                                                                  suggested, QStringLiteral("CSV file (*.csv)"));
    if (!path) {
        return;
    }
    try {
        // The path is turned into the bytes the file system uses for names, since the writer takes
        // a std::string; this keeps names with letters beyond ASCII intact where the system can
        // hold them.
        velmora::WriteOutputFile(QFile::encodeName(*path).toStdString(), velmora::RecordCsv(run_.Record));
    } catch (const velmora::OutputFileError& error) {
        dialogs_.showExportError(this,
                                 QStringLiteral("Can not write the record to %1: %2")
                                     .arg(QDir::toNativeSeparators(*path), QString::fromStdString(error.Reason())));
    }
}
