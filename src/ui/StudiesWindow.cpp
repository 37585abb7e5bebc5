#include "StudiesWindow.h"

#include <algorithm>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "WindowLook.h"
#include "studies/FitTab.h"
#include "studies/OptimizeTab.h"
#include "studies/SpeedTab.h"
#include "studies/SweepTab.h"
#include "studies/UncertaintyTab.h"

namespace {

// A progress bar counts in int: a long study's counts are scaled into its range.
int BarValue(std::size_t value)
{
    return static_cast<int>(std::min<std::size_t>(value, 1U << 30));
}

}  // namespace

StudiesWindow::StudiesWindow(velmora::InputSheet& sheet, char decimalSeparator, ExportDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window),
      sheet_(sheet),
      separator_(decimalSeparator),
      dialogs_(dialogs),
      runner_(new StudyRunner(this))
{
    setObjectName(QStringLiteral("StudiesWindow"));
    setWindowTitle(QStringLiteral("Velmora — Studies of the current inputs"));
    pages_ = new QTabWidget;
    pages_->setObjectName(QStringLiteral("StudyPages"));
    sweep_ = new SweepTab(*this);
    tabs_ = {sweep_, new SpeedTab(*this), new OptimizeTab(*this), new FitTab(*this), new UncertaintyTab(*this)};
    pages_->addTab(tabs_[0], QStringLiteral("S&weep"));
    pages_->addTab(tabs_[1], QStringLiteral("S&peed search"));
    pages_->addTab(tabs_[2], QStringLiteral("&Optimise"));
    pages_->addTab(tabs_[3], QStringLiteral("F&it"));
    pages_->addTab(tabs_[4], QStringLiteral("U&ncertainty"));

    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("StudyProgress"));
    progress_->setRange(0, 1);
    progress_->setValue(0);
    status_ = new QLabel(QStringLiteral("Studies run on the inputs now in the main window."));
    status_->setObjectName(QStringLiteral("StudyStatus"));
    status_->setWordWrap(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setObjectName(QStringLiteral("CancelStudyButton"));
    cancel_->setEnabled(false);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        runner_->cancel();
        cancel_->setEnabled(false);
        status_->setText(QStringLiteral("Cancelling: the runs under way finish, what is done is kept…"));
    });
    auto* close = new QPushButton(QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(runner_, &StudyRunner::progressed, this, [this](std::size_t done, std::size_t total) {
        if (total > 0) {
            progress_->setRange(0, BarValue(total));
            progress_->setValue(BarValue(done));
        }
        if (running_.Progress && !runner_->cancelRequested()) {
            status_->setText(running_.Progress(done, total));
        }
    });
    connect(runner_, &StudyRunner::ended, this, &StudiesWindow::ended);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(progress_, 1);
    bottom->addWidget(status_, 2);
    bottom->addWidget(cancel_);
    bottom->addWidget(close);
    auto* column = new QVBoxLayout(this);
    column->addWidget(pages_, 1);
    column->addLayout(bottom);
    resize(1100, 700);
    CentreOnScreen(*this);
}

StudiesWindow::~StudiesWindow() = default;

const std::vector<velmora::SweepAxis>& StudiesWindow::sweepAxes() const
{
    return sweep_->axes();
}

const std::vector<velmora::SweepRow>& StudiesWindow::sweepRows() const
{
    return sweep_->rows();
}

bool StudiesWindow::busy() const
{
    return runner_->busy();
}

bool StudiesWindow::begin(StudyStart start)
{
    if (runner_->busy()) {
        return false;
    }
    running_ = std::move(start);
    progress_->setRange(0, 0);  // busy until the first count comes
    for (StudyPage* tab : tabs_) {
        tab->setStartable(false);
    }
    cancel_->setEnabled(running_.Cancellable);
    status_->setText(running_.Running);
    return runner_->start(running_.Work, running_.Drain);
}

void StudiesWindow::say(const QString& status)
{
    status_->setText(status);
}

qint64 StudiesWindow::elapsedMs() const
{
    return runner_->elapsed();
}

void StudiesWindow::ended(bool stopped)
{
    for (StudyPage* tab : tabs_) {
        tab->setStartable(true);
    }
    cancel_->setEnabled(false);
    progress_->setRange(0, std::max(1, progress_->maximum()));
    if (!stopped) {
        progress_->setValue(progress_->maximum());
    }
    const StudyStart finished = std::move(running_);
    running_ = {};
    if (finished.Ended) {
        finished.Ended(stopped);
    }
    emit studyEnded();
}

void StudiesWindow::closeEvent(QCloseEvent* event)
{
    runner_->cancel();
    QWidget::closeEvent(event);
}
