#include "StudiesWindow.h"

#include <algorithm>
#include <cmath>

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScatterSeries>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QValueAxis>
#include <QVBoxLayout>

#include "ResultsWindow.h"
#include "StudyRunner.h"
#include "WindowLook.h"
#include "app/Ranges.h"
#include "datafile/DataFileLayout.h"
#include "input/Conversion.h"
#include "input/FieldTable.h"
#include "report/Numbers.h"
#include "report/OutputFile.h"

using velmora::SweepAxis;
using velmora::SweepRow;

namespace {

// The columns of the sweep's table after the varied fields.
const char* const FigureHeaders[] = {"Status", "Exit mean\nweight ratio", "Dry at\ncm", "Critical ratio at\ncm",
                                     "Hottest web\n°C", "Margin below\nboiling, °C"};

QString Figure(const std::optional<double>& value, int decimals)
{
    return value ? QString::number(*value, 'f', decimals) : QStringLiteral("–");
}

QString Ratio(double value)
{
    return value != 0.0 && value < 0.001 ? QString::number(value, 'g', 3) : QString::number(value, 'f', 4);
}

std::optional<double> ExitRatio(const velmora::RunSummary& s)
{
    return s.Exit ? std::optional(s.Exit->MeanWeightRatio) : std::nullopt;
}

QString FieldLabel(int field)
{
    const auto label = velmora::DataFileLabel(field);
    return label ? QString::fromUtf8(label->data(), static_cast<qsizetype>(label->size()))
                 : QString::fromUtf8(velmora::Field(field).Key.data(),
                                     static_cast<qsizetype>(velmora::Field(field).Key.size()));
}

// How the window's ranges are written: every number with the window's decimal separator,
// blanks around the values dropped ("0.6, 0.8").
velmora::RangeSyntax WindowSyntax(char separator)
{
    return {separator, separator, true};
}

// A refused range as the window tells it: the detail, for the window names the field itself;
// a text of the wrong shape with the shapes it may take, a range's end or count with its shape.
QString RangeProblem(const velmora::RangeError& problem)
{
    using Kind = velmora::RangeError::Kind;
    if (problem.kind() == Kind::Malformed) {
        return QStringLiteral("give the values as a list (0.6, 0.8, 1.0) or as FROM:TO:COUNT (0.6:1.2:4)");
    }
    const QString detail = QString::fromStdString(problem.detail());
    return problem.kind() == Kind::NotANumber || problem.kind() == Kind::BadCount
               ? detail + QStringLiteral(" in FROM:TO:COUNT")
               : detail;
}

// The colour of a share 0 ... 1 of the way from the driest case (dark blue) to the wettest (yellow).
QColor ShareColour(double f)
{
    const double t = std::clamp(f, 0.0, 1.0);
    return QColor::fromHsvF(0.66 - 0.5 * t, 0.8 - 0.2 * t, 0.45 + 0.5 * t);
}

// A two-field sweep as a grid of cells coloured by the exit mean weight ratio, the first field
// down, the second across; the cells that meet the target residual are outlined in black.
class SweepMap final : public QWidget
{
public:
    SweepMap(std::vector<SweepAxis> axes, std::vector<SweepRow> rows, std::optional<double> target, char separator)
        : axes_(std::move(axes)),
          rows_(std::move(rows)),
          target_(target),
          separator_(separator)
    {
        setObjectName(QStringLiteral("SweepMap"));
        setMinimumSize(300, 220);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        const int line = fontMetrics().height();
        const QRect grid = rect().adjusted(6 * line, 2 * line, -line, -3 * line);
        const auto across = static_cast<int>(axes_[1].Values.size());
        const auto down = static_cast<int>(axes_[0].Values.size());
        p.drawText(QRect(0, 0, width(), 2 * line), Qt::AlignCenter,
                   target_ ? QStringLiteral("Exit mean weight ratio; outlined: the cases that leave at most %1").arg(*target_)
                           : QStringLiteral("Exit mean weight ratio"));
        if (grid.width() < across || grid.height() < down) {
            return;
        }
        const double cw = static_cast<double>(grid.width()) / across;
        const double ch = static_cast<double>(grid.height()) / down;
        // Colours spread over this sweep's own range, by decades where it spans several.
        double driest = 1e300;
        double wettest = 0;
        for (const SweepRow& row : rows_) {
            if (const auto ratio = ExitRatio(row.Summary)) {
                driest = std::min(driest, std::max(*ratio, 1e-6));
                wettest = std::max(wettest, std::max(*ratio, 1e-6));
            }
        }
        const auto share = [&](double ratio) {
            const double span = std::log10(wettest) - std::log10(driest);
            return span > 0 ? (std::log10(std::max(ratio, 1e-6)) - std::log10(driest)) / span : 0.5;
        };
        std::vector<char> meets(static_cast<std::size_t>(across * down), 0);
        for (const SweepRow& row : rows_) {
            const auto index = static_cast<int>(row.Case - 1);
            const QRectF cell(grid.left() + cw * (index % across), grid.top() + ch * (index / across), cw, ch);
            const auto ratio = ExitRatio(row.Summary);
            const QColor colour = ratio ? ShareColour(share(*ratio)) : QColor(0xCC, 0xCC, 0xCC);
            p.fillRect(cell, colour);
            if (ratio && cw > 40 && ch > line) {
                p.setPen(qGray(colour.rgb()) > 140 ? Qt::black : Qt::white);
                p.drawText(cell, Qt::AlignCenter, Ratio(*ratio));
            }
            if (target_ && ratio && *ratio <= *target_ && row.Summary.Status != velmora::SummaryStatus::Fault) {
                meets[static_cast<std::size_t>(index)] = 1;
            }
        }
        // The feasible region's outline: every edge between a case that meets the target and
        // one that does not (or the grid's border).
        p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::SquareCap));
        const auto feasible = [&](int r, int c) {
            return r >= 0 && c >= 0 && r < down && c < across && meets[static_cast<std::size_t>(r * across + c)];
        };
        for (int r = 0; r < down; ++r) {
            for (int c = 0; c < across; ++c) {
                if (!feasible(r, c)) {
                    continue;
                }
                const double x0 = grid.left() + cw * c;
                const double y0 = grid.top() + ch * r;
                if (!feasible(r - 1, c)) {
                    p.drawLine(QPointF(x0, y0), QPointF(x0 + cw, y0));
                }
                if (!feasible(r + 1, c)) {
                    p.drawLine(QPointF(x0, y0 + ch), QPointF(x0 + cw, y0 + ch));
                }
                if (!feasible(r, c - 1)) {
                    p.drawLine(QPointF(x0, y0), QPointF(x0, y0 + ch));
                }
                if (!feasible(r, c + 1)) {
                    p.drawLine(QPointF(x0 + cw, y0), QPointF(x0 + cw, y0 + ch));
                }
            }
        }
        p.setPen(Qt::black);
        for (int i = 0; i < across; ++i) {
            p.drawText(QRectF(grid.left() + cw * i, grid.bottom() + 2, cw, line), Qt::AlignCenter,
                       QString::fromStdString(axes_[1].Values[static_cast<std::size_t>(i)].Shown(separator_)));
        }
        p.drawText(QRect(grid.left(), grid.bottom() + line + 4, grid.width(), line), Qt::AlignCenter,
                   FieldLabel(axes_[1].Field));
        for (int i = 0; i < down; ++i) {
            p.drawText(QRectF(0, grid.top() + ch * i, grid.left() - 4, ch), Qt::AlignRight | Qt::AlignVCenter,
                       QString::fromStdString(axes_[0].Values[static_cast<std::size_t>(i)].Shown(separator_)));
        }
        p.save();
        p.translate(line, grid.center().y());
        p.rotate(-90);
        p.drawText(QRect(-grid.height() / 2, -line, grid.height(), 2 * line), Qt::AlignCenter,
                   FieldLabel(axes_[0].Field));
        p.restore();
    }

private:
    std::vector<SweepAxis> axes_;
    std::vector<SweepRow> rows_;
    std::optional<double> target_;
    char separator_;
};

// A one-field sweep: the exit mean weight ratio (right, log scale), the hottest web and the
// margin below boiling (left, °C) against the field's value.
QWidget* SweepCurves(const SweepAxis& axis, const std::vector<SweepRow>& rows, std::optional<double> target,
                     char separator)
{
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("Sweep of ") + FieldLabel(axis.Field));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    auto* x = new QValueAxis;
    x->setTitleText(FieldLabel(axis.Field));
    auto* t = new QValueAxis;
    t->setTitleText(QStringLiteral("°C"));
    auto* w = new QLogValueAxis;
    w->setTitleText(QStringLiteral("Exit mean weight ratio (log)"));
    w->setLabelFormat(QStringLiteral("%g"));
    w->setGridLineVisible(false);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(t, Qt::AlignLeft);
    chart->addAxis(w, Qt::AlignRight);

    const auto add = [&](const QString& name, const QColor& colour, Qt::PenStyle style, QAbstractAxis* y) {
        auto* series = new QLineSeries;
        series->setName(name);
        series->setPen(QPen(colour, 2, style));
        series->setPointsVisible(true);
        chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
        return series;
    };
    QLineSeries* ratio = add(QStringLiteral("Exit mean weight ratio"), QColor(0x00, 0x72, 0xB2), Qt::SolidLine, w);
    QLineSeries* peak = add(QStringLiteral("Hottest web (°C)"), QColor(0xD5, 0x5E, 0x00), Qt::SolidLine, t);
    QLineSeries* margin = add(QStringLiteral("Margin below boiling (°C)"), QColor(0xCC, 0x79, 0xA7), Qt::DashLine, t);
    double low = 1e300;
    double high = -1e300;
    double tLow = 1e300;
    double tHigh = -1e300;
    double wLow = 1.0;
    double wHigh = 1e-4;
    for (const SweepRow& row : rows) {
        const auto value = velmora::TextToFloat(row.Texts[0], separator);
        if (!value) {
            continue;
        }
        low = std::min(low, *value);
        high = std::max(high, *value);
        const velmora::RunSummary& s = row.Summary;
        if (const auto r = ExitRatio(s)) {
            ratio->append(*value, std::max(*r, 1e-5));
            wLow = std::min(wLow, std::max(*r, 1e-5));
            wHigh = std::max(wHigh, *r);
        }
        for (const auto& [series, figure] :
             {std::pair{peak, s.Peak ? std::optional(s.Peak->WebTemperatureC) : std::nullopt},
              std::pair{margin, s.BoilingMarginC}}) {
            if (figure) {
                series->append(*value, *figure);
                tLow = std::min(tLow, *figure);
                tHigh = std::max(tHigh, *figure);
            }
        }
    }
    if (target) {
        QLineSeries* line = add(QStringLiteral("Target residual %1").arg(*target), Qt::black, Qt::DotLine, w);
        line->setPointsVisible(false);
        line->append(low, *target);
        line->append(high, *target);
        wLow = std::min(wLow, *target);
        wHigh = std::max(wHigh, *target);
    }
    if (low < high) {
        x->setRange(low, high);
    }
    if (tLow <= tHigh) {
        const double pad = std::max((tHigh - tLow) * 0.1, 1.0);
        t->setRange(std::floor(tLow - pad), std::ceil(tHigh + pad));
    }
    w->setRange(std::pow(10.0, std::floor(std::log10(wLow))), std::pow(10.0, std::ceil(std::log10(wHigh))));
    auto* view = new QChartView(chart);
    view->setObjectName(QStringLiteral("SweepChart"));
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

}  // namespace

StudiesWindow::StudiesWindow(velmora::InputSheet& sheet, char decimalSeparator, ExportDialogs& dialogs,
                             QWidget* parent)
    : QWidget(parent, Qt::Window),
      sheet_(sheet),
      separator_(decimalSeparator),
      dialogs_(dialogs)
{
    setObjectName(QStringLiteral("StudiesWindow"));
    setWindowTitle(QStringLiteral("Velmora — Studies of the current inputs"));
    pages_ = new QTabWidget;
    pages_->setObjectName(QStringLiteral("StudyPages"));
    pages_->addTab(setupSweepPage(), QStringLiteral("S&weep"));
    pages_->addTab(setupSpeedPage(), QStringLiteral("S&peed search"));
    pages_->addTab(setupOptimizePage(), QStringLiteral("&Optimise"));

    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("StudyProgress"));
    progress_->setRange(0, 1);
    progress_->setValue(0);
    status_ = new QLabel(QStringLiteral("Studies run on the inputs now in the main window."));
    status_->setObjectName(QStringLiteral("StudyStatus"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setObjectName(QStringLiteral("CancelStudyButton"));
    cancel_->setEnabled(false);
    connect(cancel_, &QPushButton::clicked, this, &StudiesWindow::cancel);
    auto* close = new QPushButton(QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(progress_, 1);
    bottom->addWidget(status_, 2);
    bottom->addWidget(cancel_);
    bottom->addWidget(close);
    auto* column = new QVBoxLayout(this);
    column->addWidget(pages_, 1);
    column->addLayout(bottom);
    resize(1000, 680);
    CentreOnScreen(*this);
}

StudiesWindow::~StudiesWindow()
{
    stop_ = true;
    if (worker_) {
        worker_->wait();
    }
}

QWidget* StudiesWindow::setupSweepPage()
{
    auto* page = new QWidget;
    auto* form = new QGridLayout;
    for (int i = 0; i < 2; ++i) {
        fields_[i] = new QComboBox;
        fields_[i]->setObjectName(QStringLiteral("SweepField%1").arg(i + 1));
        for (const velmora::FieldInfo& field : velmora::SheetFields()) {
            if (velmora::MayVary(field.Number, velmora::Study::Sweep) && velmora::DataFileLabel(field.Number)) {
                fields_[i]->addItem(FieldLabel(field.Number), field.Number);
                fields_[i]->setItemData(fields_[i]->count() - 1,
                                        QStringLiteral("%1 (Edit%2)")
                                            .arg(QString::fromUtf8(field.Key.data(), static_cast<qsizetype>(field.Key.size())))
                                            .arg(field.Number),
                                        Qt::ToolTipRole);
            }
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
        // The speed and zone 2's gas temperature on the coating side: the usual first questions.
        const auto index = fields_[i]->findData(i == 0 ? velmora::SpeedField : *velmora::FieldByKey("zone2_gas_temperature1"));
        fields_[i]->setCurrentIndex(std::max(0, static_cast<int>(index)));
        proposeValues(i);
    }
    const auto secondOn = [this](bool on) {
        fields_[1]->setEnabled(on);
        values_[1]->setEnabled(on);
    };
    connect(second_, &QCheckBox::toggled, this, secondOn);
    secondOn(false);

    target_ = new QLineEdit(QString::fromStdString(velmora::ShortestNumber(0.02, separator_)));
    target_->setObjectName(QStringLiteral("SweepTarget"));
    target_->setToolTip(QStringLiteral("Exit mean weight ratio to meet: the chart marks it, the map outlines the cases "
                                       "that meet it (empty: none)"));
    auto* targetLabel = new QLabel(QStringLiteral("&Target residual:"));
    targetLabel->setBuddy(target_);
    runSweep_ = new QPushButton(QStringLiteral("&Run sweep"));
    runSweep_->setObjectName(QStringLiteral("RunSweepButton"));
    runSweep_->setDefault(true);
    connect(runSweep_, &QPushButton::clicked, this, &StudiesWindow::startSweep);
    exportSweep_ = new QPushButton(QStringLiteral("&Export CSV…"));
    exportSweep_->setObjectName(QStringLiteral("ExportSweepButton"));
    exportSweep_->setEnabled(false);
    connect(exportSweep_, &QPushButton::clicked, this, &StudiesWindow::exportSweep);
    auto* actions = new QHBoxLayout;
    actions->addWidget(targetLabel);
    target_->setMaximumWidth(90);
    actions->addWidget(target_);
    actions->addStretch();
    actions->addWidget(runSweep_);
    actions->addWidget(exportSweep_);

    table_ = new QTableWidget;
    table_->setObjectName(QStringLiteral("SweepTable"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    table_->setToolTip(QStringLiteral("Double-click a case to put its values into the main window"));
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { loadRow(row); });
    chartPlace_ = new QStackedWidget;
    auto* hint = new QLabel(QStringLiteral("The chart of the sweep shows here once it has run."));
    hint->setAlignment(Qt::AlignCenter);
    chartPlace_->addWidget(hint);
    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(table_);
    split->addWidget(chartPlace_);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    auto* column = new QVBoxLayout(page);
    column->addLayout(form);
    column->addLayout(actions);
    column->addWidget(split, 1);
    return page;
}

QWidget* StudiesWindow::setupSpeedPage()
{
    auto* page = new QWidget;
    auto* form = new QGridLayout;
    residual_ = new QLineEdit(QString::fromStdString(velmora::ShortestNumber(0.02, separator_)));
    residual_->setObjectName(QStringLiteral("SpeedResidual"));
    margin_ = new QLineEdit;
    margin_->setObjectName(QStringLiteral("SpeedMargin"));
    margin_->setPlaceholderText(QStringLiteral("none"));
    bubbleMargin_ = new QLineEdit;
    bubbleMargin_->setObjectName(QStringLiteral("SpeedBubbleMargin"));
    bubbleMargin_->setPlaceholderText(QStringLiteral("none"));
    const auto label = [](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text);
        l->setBuddy(buddy);
        return l;
    };
    form->addWidget(label(QStringLiteral("&Residual: exit mean weight ratio at most"), residual_), 0, 0);
    form->addWidget(residual_, 0, 1);
    form->addWidget(label(QStringLiteral("&Margin: wet coating at least this far below boiling (°C)"), margin_), 1, 0);
    form->addWidget(margin_, 1, 1);
    form->addWidget(
        label(QStringLiteral("Bubble margin: every wet node at least this far below its &bubble point (°C)"),
              bubbleMargin_),
        2, 0);
    form->addWidget(bubbleMargin_, 2, 1);
    form->setColumnStretch(2, 1);
    findSpeed_ = new QPushButton(QStringLiteral("&Find the fastest speed"));
    findSpeed_->setObjectName(QStringLiteral("FindSpeedButton"));
    connect(findSpeed_, &QPushButton::clicked, this, &StudiesWindow::startSpeedSearch);
    speedResult_ = new QLabel;
    speedResult_->setObjectName(QStringLiteral("SpeedResult"));
    speedResult_->setWordWrap(true);
    speedResult_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    useSpeed_ = new QPushButton(QStringLiteral("&Use this speed"));
    useSpeed_->setObjectName(QStringLiteral("UseSpeedButton"));
    useSpeed_->setEnabled(false);
    useSpeed_->setToolTip(QStringLiteral("Put the speed found into the Speed field of the main window"));
    connect(useSpeed_, &QPushButton::clicked, this, &StudiesWindow::useSpeed);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(findSpeed_);
    buttons->addWidget(useSpeed_);
    buttons->addStretch();

    auto* column = new QVBoxLayout(page);
    auto* about = new QLabel(QStringLiteral(
        "The fastest line speed (to 0.1 %) at which the run ends without a fault, leaves the coating dry "
        "enough and keeps the margins, whatever the speed in the main window; and every window of slower speeds "
        "that does too."));
    about->setWordWrap(true);
    column->addWidget(about);
    column->addLayout(form);
    column->addLayout(buttons);
    column->addWidget(speedResult_);
    column->addStretch();
    return page;
}

// Five values from three quarters to five quarters of the field's present value: a start
// the user can edit.
void StudiesWindow::proposeValues(int which)
{
    const int field = fields_[which]->currentData().toInt();
    const auto now = velmora::TextToFloat(sheet_.text(field), separator_);
    if (!now) {
        values_[which]->clear();
        return;
    }
    // Three significant digits: 0.6, not the 0.6000000000000001 that 0.8 * 0.75 is.
    const auto round = [this](double value) {
        return QString::number(value, 'g', 3).replace(QLatin1Char('.'), QLatin1Char(separator_));
    };
    const QString from = round(*now * 0.75);
    const QString to = round(*now * 1.25);
    values_[which]->setText(*now == 0 ? QString() : QStringLiteral("%1:%2:5").arg(from, to));
}

std::optional<double> StudiesWindow::targetResidual() const
{
    return velmora::TextToFloat(target_->text().trimmed().toStdString(), separator_);
}

void StudiesWindow::start(std::function<void()> work, int total)
{
    stop_ = false;
    progress_->setRange(0, total);
    progress_->setValue(0);
    runSweep_->setEnabled(false);
    findSpeed_->setEnabled(false);
    optimize_->setEnabled(false);
    cancel_->setEnabled(true);
    clock_.start();
    worker_.reset(QThread::create(std::move(work)));
    connect(worker_.get(), &QThread::finished, this, &StudiesWindow::workEnded, Qt::QueuedConnection);
    worker_->start();
}

void StudiesWindow::startSweep()
{
    if (busy()) {
        return;
    }
    std::vector<SweepAxis> axes;
    for (int i = 0; i < (second_->isChecked() ? 2 : 1); ++i) {
        const int field = fields_[i]->currentData().toInt();
        try {
            axes.push_back(velmora::ParseSweepValues(velmora::Field(field).Key, values_[i]->text().toStdString(),
                                                     WindowSyntax(separator_)));
        } catch (const velmora::RangeError& problem) {
            status_->setText(QStringLiteral("Values of %1: %2").arg(fields_[i]->currentText(), RangeProblem(problem)));
            values_[i]->setFocus();
            return;
        }
    }
    if (axes.size() == 2 && axes[0].Field == axes[1].Field) {
        status_->setText(QStringLiteral("Choose two different fields."));
        return;
    }
    if (const auto problem = velmora::SweepProblem(axes, {})) {
        status_->setText(QString::fromStdString(*problem));
        return;
    }
    axes_ = axes;
    rows_.clear();
    table_->clear();
    table_->setRowCount(0);
    QStringList headers{QStringLiteral("Case")};
    for (const SweepAxis& axis : axes_) {
        headers << FieldLabel(axis.Field).replace(QStringLiteral(" ("), QStringLiteral("\n("));
    }
    for (const char* header : FigureHeaders) {
        headers << QString::fromUtf8(header);
    }
    table_->setColumnCount(static_cast<int>(headers.size()));
    table_->setHorizontalHeaderLabels(headers);
    exportSweep_->setEnabled(false);
    doneText_ = QStringLiteral("Sweep");

    // The worker reads its own copy of the inputs: the sheet's fields stay free to edit.
    auto base = std::make_shared<const velmora::TypedCase>(velmora::ConvertSheet(sheet_));
    const std::size_t total = velmora::SweepSize(axes_);
    start(
        [this, base, axes] {
            RunSweepForWindow(
                *base, axes, stop_,
                [this](std::size_t done, std::size_t all) {
                    QMetaObject::invokeMethod(this, [this, done, all] { showProgress(done, all); }, Qt::QueuedConnection);
                },
                [this](std::vector<SweepRow> rows, std::size_t, std::size_t) {
                    QMetaObject::invokeMethod(
                        this, [this, rows = std::move(rows)]() mutable { addRows(std::move(rows)); },
                        Qt::QueuedConnection);
                });
        },
        static_cast<int>(total));
    showProgress(0, total);
}

void StudiesWindow::showProgress(std::size_t done, std::size_t total)
{
    progress_->setValue(static_cast<int>(done));
    QString text = QStringLiteral("%1 of %2 cases").arg(done).arg(total);
    if (done > 0 && done < total) {
        const double left = clock_.elapsed() / 1000.0 * static_cast<double>(total - done) / static_cast<double>(done);
        text += left < 60 ? QStringLiteral(", about %1 s left").arg(std::ceil(left))
                          : QStringLiteral(", about %1 min left").arg(std::ceil(left / 60));
    }
    status_->setText(text);
}

void StudiesWindow::addRows(std::vector<SweepRow> rows)
{
    for (SweepRow& row : rows) {
        const int r = table_->rowCount();
        table_->insertRow(r);
        QStringList cells{QString::number(row.Case)};
        for (const std::string& text : row.Texts) {
            cells << QString::fromStdString(text);
        }
        const velmora::RunSummary& s = row.Summary;
        cells << QString::fromLatin1(velmora::StatusName(s.Status))
              << (ExitRatio(s) ? Ratio(*ExitRatio(s)) : QStringLiteral("–")) << Figure(s.DryPointCm, 1)
              << Figure(s.CriticalPointCm, 1)
              << Figure(s.Peak ? std::optional(s.Peak->WebTemperatureC) : std::nullopt, 1)
              << Figure(s.BoilingMarginC, 1);
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(c == cells.size() - 5 ? Qt::AlignLeft | Qt::AlignVCenter
                                                         : Qt::AlignRight | Qt::AlignVCenter);
            if (!s.Message.empty()) {
                item->setToolTip(QString::fromStdString(s.Message));
            }
            table_->setItem(r, c, item);
        }
        rows_.push_back(std::move(row));
    }
    table_->resizeColumnsToContents();
}

void StudiesWindow::startSpeedSearch()
{
    if (busy()) {
        return;
    }
    const auto residual = velmora::TextToFloat(residual_->text().trimmed().toStdString(), separator_);
    if (!residual || !(*residual > 0) || !(*residual < 1)) {
        status_->setText(QStringLiteral("The residual is a weight ratio between 0 and 1, such as 0.02."));
        residual_->setFocus();
        return;
    }
    velmora::SpeedTarget target{*residual, std::nullopt};
    if (!margin_->text().trimmed().isEmpty()) {
        const auto margin = velmora::TextToFloat(margin_->text().trimmed().toStdString(), separator_);
        if (!margin) {
            status_->setText(QStringLiteral("The margin is a number of °C, or empty for none."));
            margin_->setFocus();
            return;
        }
        target.MinBoilingMarginC = *margin;
    }
    if (!bubbleMargin_->text().trimmed().isEmpty()) {
        const auto margin = velmora::TextToFloat(bubbleMargin_->text().trimmed().toStdString(), separator_);
        if (!margin) {
            status_->setText(QStringLiteral("The bubble margin is a number of °C, or empty for none."));
            bubbleMargin_->setFocus();
            return;
        }
        target.MinBubblePointMarginC = *margin;
    }
    auto base = std::make_shared<const velmora::TypedCase>(velmora::ConvertSheet(sheet_));
    speedFound_.reset();
    useSpeed_->setEnabled(false);
    speedResult_->clear();
    doneText_ = QStringLiteral("The speed search is");
    start(
        [this, base, target] {
            const velmora::SpeedSearch search = velmora::FindMaxSpeed(*base, target, velmora::SpeedScan::MapWindows);
            QMetaObject::invokeMethod(
                this,
                [this, search] {
                    const velmora::RunSummary& s = search.AtSpeed;
                    const QString exit = ExitRatio(s) ? Ratio(*ExitRatio(s)) : QStringLiteral("–");
                    switch (search.Outcome) {
                    case velmora::SpeedSearch::Verdict::Found:
                        speedFound_ = search.Speed;
                        speedResult_->setText(
                            QStringLiteral("<b>%1 m/min</b> is the fastest speed that meets the target (%2 m/min "
                                           "does not): the coating leaves with a mean weight ratio of %3, margin "
                                           "below boiling %4 °C. %5 runs.")
                                .arg(QString::fromStdString(velmora::ShortestNumber(search.Speed, separator_)),
                                     QString::number(search.FailingSpeed, 'g', 6), exit, Figure(s.BoilingMarginC, 1))
                                .arg(search.Runs));
                        // Slower lines that meet it too, apart from the fastest window.
                        if (search.Windows.size() > 1 || (search.Windows.size() == 1 && search.Windows[0].first > 0)) {
                            QStringList windows;
                            for (const auto& [low, high] : search.Windows) {
                                windows << (low > 0
                                                ? QStringLiteral("%1 to %2 m/min")
                                                      .arg(QString::number(low, 'g', 4), QString::number(high, 'g', 4))
                                                : QStringLiteral("up to %1 m/min").arg(QString::number(high, 'g', 4)));
                            }
                            speedResult_->setText(speedResult_->text() + QStringLiteral("<br>Speeds that meet it: ")
                                                  + windows.join(QStringLiteral("; ")) + QLatin1Char('.'));
                        }
                        break;
                    case velmora::SpeedSearch::Verdict::NoSpeedMeets:
                        speedResult_->setText(
                            QStringLiteral("No speed meets the target: even at %1 m/min the coating leaves with %2.")
                                .arg(QString::number(search.FailingSpeed, 'g', 6), exit));
                        break;
                    case velmora::SpeedSearch::Verdict::NoUpperBracket:
                        speedFound_ = search.Speed;
                        speedResult_->setText(QStringLiteral("Even %1 m/min meets the target; no faster speed was tried.")
                                                  .arg(QString::number(search.Speed, 'g', 6)));
                        break;
                    case velmora::SpeedSearch::Verdict::Refused:
                        speedResult_->setText(QStringLiteral("The inputs were refused: ")
                                              + QString::fromStdString(search.Message).toHtmlEscaped());
                        break;
                    }
                    useSpeed_->setEnabled(speedFound_.has_value());
                },
                Qt::QueuedConnection);
        },
        0);
    cancel_->setEnabled(false);  // a speed search is a few runs in a row and is not broken off
    status_->setText(QStringLiteral("Searching for the fastest speed…"));
}

void StudiesWindow::cancel()
{
    stop_ = true;
    cancel_->setEnabled(false);
    status_->setText(QStringLiteral("Cancelling after the cases under way…"));
}

void StudiesWindow::workEnded()
{
    if (worker_) {
        worker_->wait();
        worker_.reset();
    }
    // Rows and results were posted before the thread ended: they are all in by now.
    QCoreApplication::sendPostedEvents(this);
    runSweep_->setEnabled(true);
    findSpeed_->setEnabled(true);
    optimize_->setEnabled(true);
    cancel_->setEnabled(false);
    progress_->setRange(0, std::max(1, progress_->maximum()));
    if (doneText_ == QStringLiteral("Sweep")) {  // else a speed search or an optimisation
        const std::size_t total = velmora::SweepSize(axes_);
        const double seconds = clock_.elapsed() / 1000.0;
        status_->setText(rows_.size() < total
                             ? QStringLiteral("Cancelled: %1 of %2 cases run, their rows kept.").arg(rows_.size()).arg(total)
                             : QStringLiteral("%1 cases in %2 s.").arg(total).arg(seconds, 0, 'f', 1));
        exportSweep_->setEnabled(!rows_.empty());
        showSweepChart();
    } else {
        progress_->setValue(progress_->maximum());
        status_->setText(doneText_ + QStringLiteral(" done."));
    }
    emit studyEnded();
}

void StudiesWindow::showSweepChart()
{
    if (chart_) {
        chartPlace_->removeWidget(chart_);
        chart_->deleteLater();
        chart_ = nullptr;
    }
    if (rows_.empty()) {
        return;
    }
    chart_ = axes_.size() == 1 ? SweepCurves(axes_[0], rows_, targetResidual(), separator_)
                               : new SweepMap(axes_, rows_, targetResidual(), separator_);
    chartPlace_->addWidget(chart_);
    chartPlace_->setCurrentWidget(chart_);
}

void StudiesWindow::exportSweep()
{
    const std::optional<QString> path = dialogs_.chooseExportFile(this, QStringLiteral("Export the sweep as CSV"),
                                                                  QStringLiteral("sweep.csv"),
                                                                  QStringLiteral("CSV file (*.csv)"));
    if (!path) {
        return;
    }
    try {
        velmora::WriteOutputFile(QFile::encodeName(*path).toStdString(), velmora::SweepCsv(axes_, rows_));
    } catch (const velmora::OutputFileError& error) {
        dialogs_.showExportError(this, QStringLiteral("Can not write the sweep to %1: %2")
                                           .arg(QDir::toNativeSeparators(*path), QString::fromStdString(error.Reason())));
    }
}

void StudiesWindow::loadRow(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
        return;
    }
    for (std::size_t a = 0; a < axes_.size(); ++a) {
        sheet_.setText(axes_[a].Field, rows_[static_cast<std::size_t>(row)].Texts[a]);
        for (const int more : axes_[a].MoreFields) {
            sheet_.setText(more, rows_[static_cast<std::size_t>(row)].Texts[a]);
        }
    }
    status_->setText(QStringLiteral("Case %1's values are in the main window.").arg(rows_[static_cast<std::size_t>(row)].Case));
}

void StudiesWindow::useSpeed()
{
    if (speedFound_) {
        sheet_.setText(velmora::SpeedField, velmora::ShortestNumber(*speedFound_, separator_));
        status_->setText(QStringLiteral("The speed is in the main window."));
    }
}

void StudiesWindow::closeEvent(QCloseEvent* event)
{
    stop_ = true;
    QWidget::closeEvent(event);
}

QWidget* StudiesWindow::setupOptimizePage()
{
    auto* page = new QWidget;
    variables_ = new QPlainTextEdit(QStringLiteral("zone2_gas_temperature=30:90\nzone3_gas_temperature=30:90\n"
                                                   "zone4_gas_temperature=30:90"));
    variables_->setObjectName(QStringLiteral("OptimizeVariables"));
    variables_->setToolTip(QStringLiteral("One input a line as KEY=LOW:HIGH (1 to 8 of them): a field's key, or "
                                          "zoneK_gas_temperature / zoneK_heat_coeff for both faces of zone K"));
    variables_->setMaximumHeight(110);
    objective_ = new QComboBox;
    objective_->setObjectName(QStringLiteral("OptimizeObjective"));
    objective_->addItem(QStringLiteral("the fastest line speed"), static_cast<int>(velmora::OptimizeObjective::MaximizeSpeed));
    objective_->addItem(QStringLiteral("the least solvent left at the exit, at the speed given"),
                        static_cast<int>(velmora::OptimizeObjective::MinimizeResidual));
    objective_->addItem(QStringLiteral("the least heat to the web per kg of dry coating, at the speed given"),
                        static_cast<int>(velmora::OptimizeObjective::MinimizeHeat));
    const auto edit = [this](const char* name, const QString& text, const QString& placeholder) {
        auto* line = new QLineEdit(text);
        line->setObjectName(QLatin1String(name));
        line->setPlaceholderText(placeholder);
        line->setMaximumWidth(120);
        return line;
    };
    optResidual_ = edit("OptimizeResidual", QString::fromStdString(velmora::ShortestNumber(0.02, separator_)),
                        QStringLiteral("none"));
    optMargin_ = edit("OptimizeMargin", QStringLiteral("5"), QStringLiteral("none"));
    optBubbleMargin_ = edit("OptimizeBubbleMargin", QString(), QStringLiteral("none"));
    optHottest_ = edit("OptimizeHottest", QString(), QStringLiteral("none"));
    optExhaust_ = edit("OptimizeExhaust", QString(), QStringLiteral("none"));
    evaluations_ = edit("OptimizeEvaluations", QStringLiteral("400"), QString());
    auto* form = new QGridLayout;
    const auto row = [&](int r, const QString& text, QWidget* field) {
        auto* label = new QLabel(text);
        label->setBuddy(field);
        form->addWidget(label, r, 0);
        form->addWidget(field, r, 1);
    };
    row(0, QStringLiteral("&Vary (KEY=LOW:HIGH, one a line):"), variables_);
    row(1, QStringLiteral("&Make best:"), objective_);
    row(2, QStringLiteral("Residual: exit mean weight ratio at &most"), optResidual_);
    row(3, QStringLiteral("Margin: wet coating at least this far below &boiling (°C)"), optMargin_);
    row(4, QStringLiteral("Bubble margin: every wet node at least this far below its bubb&le point (°C)"),
        optBubbleMargin_);
    row(5, QStringLiteral("&Hottest the web may get (°C)"), optHottest_);
    row(6, QStringLiteral("Most e&xhaust air a zone may need (m³/min)"), optExhaust_);
    row(7, QStringLiteral("&Evaluations at most"), evaluations_);
    form->setColumnStretch(2, 1);
    optimize_ = new QPushButton(QStringLiteral("&Search"));
    optimize_->setObjectName(QStringLiteral("OptimizeButton"));
    connect(optimize_, &QPushButton::clicked, this, &StudiesWindow::startOptimize);
    useSettings_ = new QPushButton(QStringLiteral("&Use these settings"));
    useSettings_->setObjectName(QStringLiteral("UseSettingsButton"));
    useSettings_->setEnabled(false);
    useSettings_->setToolTip(QStringLiteral("Put the best setting's values into the main window"));
    connect(useSettings_, &QPushButton::clicked, this, &StudiesWindow::useSettings);
    optResult_ = new QLabel;
    optResult_->setObjectName(QStringLiteral("OptimizeResult"));
    optResult_->setWordWrap(true);
    optResult_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(optimize_);
    buttons->addWidget(useSettings_);
    buttons->addStretch();
    auto* column = new QVBoxLayout(page);
    auto* about = new QLabel(QStringLiteral(
        "The values of a few inputs, each within its range, that make the line fastest, leave the least solvent or "
        "take the least heat while keeping the limits; as velmora optimize, from the inputs in the main window."));
    about->setWordWrap(true);
    column->addWidget(about);
    column->addLayout(form);
    column->addLayout(buttons);
    column->addWidget(optResult_);
    column->addStretch();
    return page;
}

void StudiesWindow::startOptimize()
{
    if (busy()) {
        return;
    }
    const auto problem = [this](const QString& text, QWidget* where) {
        status_->setText(text);
        where->setFocus();
    };
    std::vector<velmora::OptimizeVariable> variables;
    for (const QString& line : variables_->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString text = line.trimmed();
        try {
            variables.push_back(velmora::ParseOptimizeBounds(text.toStdString(), WindowSyntax(separator_)));
        } catch (const velmora::RangeError& refused) {
            return problem(QStringLiteral("\"%1\": %2").arg(text, QString::fromStdString(refused.detail())),
                           variables_);
        }
    }
    if (variables.empty() || variables.size() > 8) {
        return problem(QStringLiteral("Vary 1 to 8 inputs, one KEY=LOW:HIGH a line."), variables_);
    }
    velmora::OptimizeSettings settings;
    settings.Objective = static_cast<velmora::OptimizeObjective>(objective_->currentData().toInt());
    const auto optional = [this](QLineEdit* line, std::optional<double>& into) {
        const QString text = line->text().trimmed();
        if (text.isEmpty()) {
            return true;
        }
        into = velmora::TextToFloat(text.toStdString(), separator_);
        return into.has_value();
    };
    if (!optional(optResidual_, settings.Limits.MaxExitWeightRatio)) {
        return problem(QStringLiteral("The residual is a weight ratio such as 0.02, or empty for none."), optResidual_);
    }
    if (!optional(optMargin_, settings.Limits.MinBoilingMarginC)) {
        return problem(QStringLiteral("The margin is a number of °C, or empty for none."), optMargin_);
    }
    if (!optional(optBubbleMargin_, settings.Limits.MinBubblePointMarginC)) {
        return problem(QStringLiteral("The bubble margin is a number of °C, or empty for none."), optBubbleMargin_);
    }
    if (!optional(optHottest_, settings.Limits.MaxWebTemperatureC)) {
        return problem(QStringLiteral("The hottest web temperature is a number of °C, or empty for none."), optHottest_);
    }
    if (!optional(optExhaust_, settings.Limits.MaxZoneExhaustM3PerMin)
        || (settings.Limits.MaxZoneExhaustM3PerMin && !(*settings.Limits.MaxZoneExhaustM3PerMin > 0))) {
        return problem(QStringLiteral("The exhaust limit is a flow above 0 m³/min, or empty for none."), optExhaust_);
    }
    if (settings.Objective == velmora::OptimizeObjective::MaximizeSpeed && !settings.Limits.MaxExitWeightRatio) {
        return problem(QStringLiteral("The fastest speed needs a residual to meet."), optResidual_);
    }
    if (const auto undefined = velmora::ExhaustLimitUndefined(velmora::ConvertSheet(sheet_), variables, settings)) {
        return problem(QString::fromStdString(*undefined), optExhaust_);
    }
    const auto evaluations = velmora::TextToInt(evaluations_->text().trimmed().toStdString());
    const int least = velmora::OptimizeStartSize(variables.size());
    if (!evaluations || *evaluations < least) {
        return problem(QStringLiteral("Allow at least %1 evaluations for %2 inputs.").arg(least).arg(variables.size()),
                       evaluations_);
    }
    settings.MaxEvaluations = *evaluations;

    auto base = std::make_shared<const velmora::TypedCase>(velmora::ConvertSheet(sheet_));
    bestTexts_.clear();
    useSettings_->setEnabled(false);
    optResult_->clear();
    doneText_ = QStringLiteral("The search is");
    const char separator = separator_;
    start(
        [this, base, variables, settings, separator] {
            const velmora::OptimizeResult result = velmora::Optimize(
                *base, variables, settings, [this](std::size_t done, std::size_t limit, std::optional<double> best) {
                    QMetaObject::invokeMethod(
                        this,
                        [this, done, limit, best] {
                            progress_->setRange(0, static_cast<int>(limit));
                            progress_->setValue(static_cast<int>(done));
                            status_->setText(QStringLiteral("%1 of at most %2 evaluations; best so far %3")
                                                 .arg(done)
                                                 .arg(limit)
                                                 .arg(best ? QString::number(*best, 'g', 6) : QStringLiteral("none")));
                        },
                        Qt::QueuedConnection);
                });
            QString text;
            std::vector<std::pair<int, std::string>> texts;
            const auto evaluation = result.Best ? result.Best : result.LeastViolated;
            if (evaluation) {
                const velmora::OptimizeEvaluation& e = result.Trace[*evaluation];
                for (const auto& [field, value] : velmora::CandidateValues(variables, e, settings.Objective)) {
                    texts.emplace_back(field, value.Shown(separator));
                }
                const QString unit = settings.Objective == velmora::OptimizeObjective::MaximizeSpeed
                                         ? QStringLiteral(" m/min")
                                     : settings.Objective == velmora::OptimizeObjective::MinimizeHeat
                                         ? QStringLiteral(" kJ per kg of dry coating")
                                         : QStringLiteral(" exit mean weight ratio");
                text = result.Best ? QStringLiteral("<b>Best: %1%2</b> (evaluation %3 of %4, %5 runs%6)<br>")
                                         .arg(!e.Value ? QStringLiteral("–")
                                              // a speed found is the short decimal run; a figure, six digits
                                              : settings.Objective == velmora::OptimizeObjective::MaximizeSpeed
                                                  ? QString::fromStdString(velmora::ShortestNumber(*e.Value))
                                                  : QString::number(*e.Value, 'g', 6),
                                              unit)
                                         .arg(e.Number)
                                         .arg(result.Trace.size())
                                         .arg(result.Runs)
                                         .arg(result.Converged ? QStringLiteral(", converged") : QString())
                                   : QStringLiteral("<b>No feasible setting found in %1 evaluations</b>; the least "
                                                    "violated:<br>")
                                         .arg(result.Trace.size());
                for (std::size_t v = 0; v < variables.size(); ++v) {
                    // The answer's values are the short decimals it ran.
                    text +=
                        QStringLiteral("%1 = %2%3<br>")
                            .arg(QString::fromStdString(variables[v].Name),
                                 QString::fromStdString(velmora::ShortestNumber(e.Values[v])),
                                 v < result.AtBound.size() && result.AtBound[v] != 0
                                     ? QStringLiteral(" (on the %1 end of its range: the range decides it)")
                                           .arg(result.AtBound[v] < 0 ? QStringLiteral("low") : QStringLiteral("high"))
                                     : QString());
                }
                const velmora::RunSummary& s = e.Summary;
                text += QStringLiteral("exit mean weight ratio %1, margin below boiling %2 °C, hottest web %3 °C")
                            .arg(ExitRatio(s) ? Ratio(*ExitRatio(s)) : QStringLiteral("–"), Figure(s.BoilingMarginC, 1),
                                 Figure(s.Peak ? std::optional(s.Peak->WebTemperatureC) : std::nullopt, 1));
                if (settings.Objective == velmora::OptimizeObjective::MinimizeHeat
                    || settings.Limits.MaxZoneExhaustM3PerMin) {
                    text +=
                        QStringLiteral(", heat to the web %1 kJ per kg of dry coating, most exhaust a zone needs "
                                       "%2 m³/min")
                            .arg(Figure(velmora::HeatPerKgDryCoating(s), 1), Figure(velmora::PeakZoneExhaust(s), 2));
                }
                if (!result.Best) {
                    texts.clear();  // nothing to use
                }
            }
            QMetaObject::invokeMethod(
                this,
                [this, text, texts] {
                    optResult_->setText(text);
                    bestTexts_ = texts;
                    useSettings_->setEnabled(!bestTexts_.empty());
                },
                Qt::QueuedConnection);
        },
        0);
    cancel_->setEnabled(false);  // the optimiser runs to its end once started
    status_->setText(QStringLiteral("Searching…"));
}

void StudiesWindow::useSettings()
{
    for (const auto& [field, text] : bestTexts_) {
        sheet_.setText(field, text);
    }
    if (!bestTexts_.empty()) {
        status_->setText(QStringLiteral("The best setting's values are in the main window."));
    }
}
