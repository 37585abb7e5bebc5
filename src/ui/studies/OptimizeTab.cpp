#include "studies/OptimizeTab.h"

#include <memory>
#include <mutex>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Figures.h"
#include "app/Optimizer.h"
#include "app/Ranges.h"
#include "input/Conversion.h"
#include "input/InputSheet.h"
#include "report/Numbers.h"
#include "studies/RangeText.h"

namespace {

// The search's answer as the tab shows it: the best value and where it was found, the values
// of the inputs, and the run's figures.
QString Describe(const velmora::OptimizeResult& result, const velmora::OptimizeEvaluation& e,
                 const std::vector<velmora::OptimizeVariable>& variables, const velmora::OptimizeSettings& settings)
{
    QString text;
    const QString unit = settings.Objective == velmora::OptimizeObjective::MaximizeSpeed ? QStringLiteral(" m/min")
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
        text += QStringLiteral("%1 = %2%3<br>")
                    .arg(QString::fromStdString(variables[v].Name),
                         QString::fromStdString(velmora::ShortestNumber(e.Values[v])),
                         v < result.AtBound.size() && result.AtBound[v] != 0
                             ? QStringLiteral(" (on the %1 end of its range: the range decides it)")
                                   .arg(result.AtBound[v] < 0 ? QStringLiteral("low") : QStringLiteral("high"))
                             : QString());
    }
    const velmora::RunSummary& s = e.Summary;
    text +=
        QStringLiteral("exit mean weight ratio %1, margin below boiling %2 °C, hottest web %3 °C")
            .arg(Ratio(s.Exit ? std::optional(s.Exit->MeanWeightRatio) : std::nullopt), Significant(s.BoilingMarginC),
                 Significant(s.Peak ? std::optional(s.Peak->WebTemperatureC) : std::nullopt));
    if (settings.Objective == velmora::OptimizeObjective::MinimizeHeat || settings.Limits.MaxZoneExhaustM3PerMin) {
        text += QStringLiteral(", heat to the web %1 kJ per kg of dry coating, most exhaust a zone needs "
                               "%2 m³/min")
                    .arg(Significant(velmora::HeatPerKgDryCoating(s)), Significant(velmora::PeakZoneExhaust(s)));
    }
    return text;
}

}  // namespace

OptimizeTab::OptimizeTab(StudyDesk& desk, QWidget* parent)
    : StudyPage(desk, parent)
{
    variables_ = new QPlainTextEdit(QStringLiteral("zone2_gas_temperature=30:90\nzone3_gas_temperature=30:90\n"
                                                   "zone4_gas_temperature=30:90"));
    variables_->setObjectName(QStringLiteral("OptimizeVariables"));
    variables_->setToolTip(QStringLiteral("One input a line as KEY=LOW:HIGH (1 to 8 of them): a field's key, or "
                                          "zoneK_gas_temperature / zoneK_heat_coeff for both faces of zone K"));
    variables_->setMaximumHeight(110);
    objective_ = new QComboBox;
    objective_->setObjectName(QStringLiteral("OptimizeObjective"));
    objective_->addItem(QStringLiteral("the fastest line speed"),
                        static_cast<int>(velmora::OptimizeObjective::MaximizeSpeed));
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
    residual_ = edit("OptimizeResidual", QString::fromStdString(velmora::ShortestNumber(0.02, desk_.separator())),
                     QStringLiteral("none"));
    margin_ = edit("OptimizeMargin", QStringLiteral("5"), QStringLiteral("none"));
    bubbleMargin_ = edit("OptimizeBubbleMargin", QString(), QStringLiteral("none"));
    hottest_ = edit("OptimizeHottest", QString(), QStringLiteral("none"));
    exhaust_ = edit("OptimizeExhaust", QString(), QStringLiteral("none"));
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
    row(2, QStringLiteral("Residual: exit mean weight ratio at &most"), residual_);
    row(3, QStringLiteral("Margin: wet coating at least this far below &boiling (°C)"), margin_);
    row(4, QStringLiteral("Bubble margin: every wet node at least this far below its bubb&le point (°C)"),
        bubbleMargin_);
    row(5, QStringLiteral("&Hottest the web may get (°C)"), hottest_);
    row(6, QStringLiteral("Most e&xhaust air a zone may need (m³/min)"), exhaust_);
    row(7, QStringLiteral("&Evaluations at most"), evaluations_);
    form->setColumnStretch(2, 1);
    optimize_ = new QPushButton(QStringLiteral("&Search"));
    optimize_->setObjectName(QStringLiteral("OptimizeButton"));
    connect(optimize_, &QPushButton::clicked, this, &OptimizeTab::start);
    use_ = new QPushButton(QStringLiteral("&Use these settings"));
    use_->setObjectName(QStringLiteral("UseSettingsButton"));
    use_->setEnabled(false);
    use_->setToolTip(QStringLiteral("Put the best setting's values into the main window"));
    connect(use_, &QPushButton::clicked, this, &OptimizeTab::useSettings);
    result_ = new QLabel;
    result_->setObjectName(QStringLiteral("OptimizeResult"));
    result_->setWordWrap(true);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(optimize_);
    buttons->addWidget(use_);
    buttons->addStretch();
    auto* column = new QVBoxLayout(this);
    auto* about = new QLabel(QStringLiteral(
        "The values of a few inputs, each within its range, that make the line fastest, leave the least solvent or "
        "take the least heat while keeping the limits; as velmora optimize, from the inputs in the main window."));
    about->setWordWrap(true);
    column->addWidget(about);
    column->addLayout(form);
    column->addLayout(buttons);
    column->addWidget(result_);
    column->addStretch();
}

void OptimizeTab::setStartable(bool startable)
{
    optimize_->setEnabled(startable);
}

void OptimizeTab::start()
{
    if (desk_.busy()) {
        return;
    }
    std::vector<velmora::OptimizeVariable> variables;
    for (const QString& line : variables_->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString text = line.trimmed();
        try {
            variables.push_back(velmora::ParseOptimizeBounds(text.toStdString(), WindowSyntax(desk_.separator())));
        } catch (const velmora::RangeError& refused) {
            return refuse(QStringLiteral("\"%1\": %2").arg(text, QString::fromStdString(refused.detail())),
                           variables_);
        }
    }
    if (variables.empty() || variables.size() > 8) {
        return refuse(QStringLiteral("Vary 1 to 8 inputs, one KEY=LOW:HIGH a line."), variables_);
    }
    velmora::OptimizeSettings settings;
    settings.Objective = static_cast<velmora::OptimizeObjective>(objective_->currentData().toInt());
    const auto optional = [this](QLineEdit* line, std::optional<double>& into) {
        const QString text = line->text().trimmed();
        if (text.isEmpty()) {
            return true;
        }
        into = velmora::TextToFloat(text.toStdString(), desk_.separator());
        return into.has_value();
    };
    if (!optional(residual_, settings.Limits.MaxExitWeightRatio)) {
        return refuse(QStringLiteral("The residual is a weight ratio such as 0.02, or empty for none."), residual_);
    }
    if (!optional(margin_, settings.Limits.MinBoilingMarginC)) {
        return refuse(QStringLiteral("The margin is a number of °C, or empty for none."), margin_);
    }
    if (!optional(bubbleMargin_, settings.Limits.MinBubblePointMarginC)) {
        return refuse(QStringLiteral("The bubble margin is a number of °C, or empty for none."), bubbleMargin_);
    }
    if (!optional(hottest_, settings.Limits.MaxWebTemperatureC)) {
        return refuse(QStringLiteral("The hottest web temperature is a number of °C, or empty for none."), hottest_);
    }
    if (!optional(exhaust_, settings.Limits.MaxZoneExhaustM3PerMin)
        || (settings.Limits.MaxZoneExhaustM3PerMin && !(*settings.Limits.MaxZoneExhaustM3PerMin > 0))) {
        return refuse(QStringLiteral("The exhaust limit is a flow above 0 m³/min, or empty for none."), exhaust_);
    }
    if (settings.Objective == velmora::OptimizeObjective::MaximizeSpeed && !settings.Limits.MaxExitWeightRatio) {
        return refuse(QStringLiteral("The fastest speed needs a residual to meet."), residual_);
    }
    if (const auto undefined =
            velmora::ExhaustLimitUndefined(velmora::ConvertSheet(desk_.sheet()), variables, settings)) {
        return refuse(QString::fromStdString(*undefined), exhaust_);
    }
    const auto evaluations = velmora::TextToInt(evaluations_->text().trimmed().toStdString());
    const int least = velmora::OptimizeStartSize(variables.size());
    if (!evaluations || *evaluations < least) {
        return refuse(QStringLiteral("Allow at least %1 evaluations for %2 inputs.").arg(least).arg(variables.size()),
                       evaluations_);
    }
    settings.MaxEvaluations = *evaluations;

    auto base = std::make_shared<const velmora::TypedCase>(velmora::ConvertSheet(desk_.sheet()));
    bestTexts_.clear();
    use_->setEnabled(false);
    result_->clear();
    const char separator = desk_.separator();
    // The best objective value so far, for the status line; the result, for the end.
    struct Shared
    {
        std::mutex Lock;
        std::optional<double> Best;
        velmora::OptimizeResult Result;
    };
    auto shared = std::make_shared<Shared>();
    StudyStart study;
    study.Work = [base, variables, settings, shared](StudyControl& control) {
        velmora::OptimizeResult result = velmora::Optimize(
            *base, variables, settings,
            [&control, &shared](std::size_t done, std::size_t limit, std::optional<double> best) {
                {
                    const std::lock_guard hold(shared->Lock);
                    shared->Best = best;
                }
                control.Progress(done, limit);
            },
            [&control] { return control.StopRequested(); });
        const std::lock_guard hold(shared->Lock);
        shared->Result = std::move(result);
    };
    study.Progress = [shared](std::size_t done, std::size_t limit) {
        std::optional<double> best;
        {
            const std::lock_guard hold(shared->Lock);
            best = shared->Best;
        }
        return QStringLiteral("%1 of at most %2 evaluations; best so far %3")
            .arg(done)
            .arg(limit)
            .arg(best ? QString::number(*best, 'g', 6) : QStringLiteral("none"));
    };
    study.Running = QStringLiteral("Searching…");
    study.Ended = [this, shared, variables, settings, separator](bool stopped) {
        const velmora::OptimizeResult& result = shared->Result;
        QString text;
        const auto evaluation = result.Best ? result.Best : result.LeastViolated;
        if (evaluation) {
            const velmora::OptimizeEvaluation& e = result.Trace[*evaluation];
            for (const auto& [field, value] : velmora::CandidateValues(variables, e, settings.Objective)) {
                bestTexts_.emplace_back(field, value.Shown(separator));
            }
            text = Describe(result, e, variables, settings);
            if (!result.Best) {
                bestTexts_.clear();  // nothing to use
            }
        }
        result_->setText(text);
        use_->setEnabled(!bestTexts_.empty());
        desk_.say(stopped ? QStringLiteral("The search was cancelled after %1 evaluations; the best of them is shown.")
                                .arg(result.Trace.size())
                          : QStringLiteral("The search is done."));
    };
    desk_.begin(std::move(study));
}

void OptimizeTab::useSettings()
{
    for (const auto& [field, text] : bestTexts_) {
        desk_.sheet().setText(field, text);
    }
    if (!bestTexts_.empty()) {
        desk_.say(QStringLiteral("The best setting's values are in the main window."));
    }
}
