#include "studies/SpeedTab.h"

#include <memory>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Figures.h"
#include "app/Studies.h"
#include "input/Conversion.h"
#include "input/FieldTable.h"
#include "input/InputSheet.h"
#include "report/Numbers.h"

SpeedTab::SpeedTab(StudyDesk& desk, QWidget* parent)
    : StudyPage(desk, parent)
{
    auto* form = new QGridLayout;
    residual_ = new QLineEdit(QString::fromStdString(velmora::ShortestNumber(0.02, desk_.separator())));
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
    find_ = new QPushButton(QStringLiteral("&Find the fastest speed"));
    find_->setObjectName(QStringLiteral("FindSpeedButton"));
    connect(find_, &QPushButton::clicked, this, &SpeedTab::start);
    result_ = new QLabel;
    result_->setObjectName(QStringLiteral("SpeedResult"));
    result_->setWordWrap(true);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    use_ = new QPushButton(QStringLiteral("&Use this speed"));
    use_->setObjectName(QStringLiteral("UseSpeedButton"));
    use_->setEnabled(false);
    use_->setToolTip(QStringLiteral("Put the speed found into the Speed field of the main window"));
    connect(use_, &QPushButton::clicked, this, &SpeedTab::useSpeed);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(find_);
    buttons->addWidget(use_);
    buttons->addStretch();

    auto* column = new QVBoxLayout(this);
    auto* about = new QLabel(QStringLiteral(
        "The fastest line speed (to 0.1 %) at which the run ends without a fault, leaves the coating dry "
        "enough and keeps the margins, whatever the speed in the main window; and every window of slower speeds "
        "that does too."));
    about->setWordWrap(true);
    column->addWidget(about);
    column->addLayout(form);
    column->addLayout(buttons);
    column->addWidget(result_);
    column->addStretch();
}

void SpeedTab::setStartable(bool startable)
{
    find_->setEnabled(startable);
}

void SpeedTab::start()
{
    if (desk_.busy()) {
        return;
    }
    const char separator = desk_.separator();
    const auto residual = velmora::TextToFloat(residual_->text().trimmed().toStdString(), separator);
    if (!residual || !(*residual > 0) || !(*residual < 1)) {
        desk_.say(QStringLiteral("The residual is a weight ratio between 0 and 1, such as 0.02."));
        residual_->setFocus();
        return;
    }
    velmora::SpeedTarget target{*residual, std::nullopt};
    for (const auto& [line, into, what] :
         {std::tuple{margin_, &target.MinBoilingMarginC, QStringLiteral("margin")},
          std::tuple{bubbleMargin_, &target.MinBubblePointMarginC, QStringLiteral("bubble margin")}}) {
        const QString text = line->text().trimmed();
        if (text.isEmpty()) {
            continue;
        }
        const auto margin = velmora::TextToFloat(text.toStdString(), separator);
        if (!margin) {
            desk_.say(QStringLiteral("The %1 is a number of °C, or empty for none.").arg(what));
            line->setFocus();
            return;
        }
        *into = *margin;
    }
    auto base = std::make_shared<const velmora::TypedCase>(velmora::ConvertSheet(desk_.sheet()));
    found_.reset();
    use_->setEnabled(false);
    result_->clear();
    auto search = std::make_shared<velmora::SpeedSearch>();
    StudyStart study;
    study.Work = [base, target, search](StudyControl& control) {
        *search = velmora::FindMaxSpeed(*base, target, velmora::SpeedScan::MapWindows, nullptr,
                                        [&control] { return control.StopRequested(); });
    };
    study.Running = QStringLiteral("Searching for the fastest speed…");
    study.Ended = [this, search](bool) {
        show(*search);
        desk_.say(search->Stopped == velmora::SpeedSearch::Stop::No
                      ? QStringLiteral("The speed search is done.")
                      : QStringLiteral("The speed search was cancelled after %1 runs.").arg(search->Runs));
    };
    desk_.begin(std::move(study));
}

void SpeedTab::show(const velmora::SpeedSearch& search)
{
    using velmora::SpeedSearch;
    const char separator = desk_.separator();
    const velmora::RunSummary& s = search.AtSpeed;
    const QString exit = Ratio(s.Exit ? std::optional(s.Exit->MeanWeightRatio) : std::nullopt);
    const QString speed = QString::fromStdString(velmora::ShortestNumber(search.Speed, separator));
    const QString failing = QString::number(search.FailingSpeed, 'g', 6);
    const bool met =
        search.Outcome == SpeedSearch::Verdict::Found || search.Outcome == SpeedSearch::Verdict::NoUpperBracket;
    found_ = met ? std::optional(search.Speed) : std::nullopt;
    use_->setEnabled(met);
    if (search.Stopped == SpeedSearch::Stop::BeforeTheSpeed) {
        // What the runs so far show, and that it is not the answer.
        QString text = QStringLiteral("Cancelled after %1 runs, before the search was done. ").arg(search.Runs);
        switch (search.Outcome) {
        case SpeedSearch::Verdict::Found:
            text += QStringLiteral("The fastest speed run that meets the target is <b>%1 m/min</b> (exit mean weight "
                                   "ratio %2); the next faster run, %3 m/min, does not. The fastest speed was not "
                                   "narrowed to 0.1 %.")
                        .arg(speed, exit, failing);
            break;
        case SpeedSearch::Verdict::NoUpperBracket:
            text += QStringLiteral("The fastest speed run that meets the target is <b>%1 m/min</b> (exit mean weight "
                                   "ratio %2); no faster speed had been run.")
                        .arg(speed, exit);
            break;
        default:
            text += QStringLiteral("None of the speeds run met the target; the slowest was %1 m/min.").arg(failing);
            break;
        }
        result_->setText(text);
        return;
    }
    QString text;
    switch (search.Outcome) {
    case SpeedSearch::Verdict::Found:
        text = QStringLiteral("<b>%1 m/min</b> is the fastest speed that meets the target (%2 m/min does not): the "
                              "coating leaves with a mean weight ratio of %3, margin below boiling %4 °C. %5 runs.")
                   .arg(speed, failing, exit, Significant(s.BoilingMarginC))
                   .arg(search.Runs);
        break;
    case SpeedSearch::Verdict::NoSpeedMeets:
        text = QStringLiteral("No speed meets the target: even at %1 m/min the coating leaves with %2.")
                   .arg(failing, exit);
        break;
    case SpeedSearch::Verdict::NoUpperBracket:
        text = QStringLiteral("Even %1 m/min meets the target; no faster speed was tried.")
                   .arg(QString::number(search.Speed, 'g', 6));
        break;
    case SpeedSearch::Verdict::Refused:
        text = QStringLiteral("The inputs were refused: ") + QString::fromStdString(search.Message).toHtmlEscaped();
        break;
    }
    // Slower lines that meet it too, apart from the fastest window.
    QStringList spans;
    for (const auto& [low, high] : search.Windows) {
        spans << (low > 0 ? QStringLiteral("%1 to %2 m/min").arg(Significant(low), Significant(high))
                          : QStringLiteral("up to %1 m/min").arg(Significant(high)));
    }
    if (search.Stopped == SpeedSearch::Stop::WhileListingWindows) {
        text += QStringLiteral("<br>Cancelled while listing the slower speeds that meet it too")
                + (spans.isEmpty()
                       ? QStringLiteral(".")
                       : QStringLiteral("; those found: ") + spans.join(QStringLiteral("; ")) + QLatin1Char('.'));
    } else if (spans.size() > 1 || (spans.size() == 1 && search.Windows[0].first > 0)) {
        text += QStringLiteral("<br>Speeds that meet it: ") + spans.join(QStringLiteral("; ")) + QLatin1Char('.');
    }
    result_->setText(text);
}

void SpeedTab::useSpeed()
{
    if (found_) {
        desk_.sheet().setText(velmora::SpeedField, velmora::ShortestNumber(*found_, desk_.separator()));
        desk_.say(QStringLiteral("The speed is in the main window."));
    }
}
