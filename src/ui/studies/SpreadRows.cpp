#include "studies/SpreadRows.h"

#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "FieldNames.h"
#include "app/Ranges.h"
#include "input/Conversion.h"
#include "input/FieldTable.h"
#include "input/InputSheet.h"
#include "report/Numbers.h"
#include "studies/StudyPage.h"

namespace {

struct ShapeChoice
{
    const char* Name;        // as KEY=NAME:... reads it
    const char* Label;       // as the chooser shows it
    const char* Parameters;  // the parameters' shape
    const char* Tip;
};

constexpr ShapeChoice Shapes[] = {
    {"normal", "normal", "SD", "The case's value plus a normal deviation of SD"},
    {"uniform", "uniform", "LOW:HIGH", "Evenly from LOW to HIGH"},
    {"triangular", "triangular", "LOW:MODE:HIGH", "From LOW to HIGH, most likely MODE"},
    {"lognormal", "lognormal", "SD_OF_LOG",
     "The case's value times exp(a normal deviation of SD_OF_LOG): the case's "
     "value is the median"},
};

// The keys a spread may be put on: the numeric fields and the zones' group keys.
std::vector<VaryChoice> SpreadChoices()
{
    std::vector<VaryChoice> choices;
    for (VaryChoice& choice : VaryChoices(velmora::Study::Optimize)) {
        try {
            velmora::ParseSpread(choice.Key + "=normal:1");
            choices.push_back(std::move(choice));
        } catch (const velmora::RangeError&) {
            // a whole number (the layers): no spread of it runs
        }
    }
    return choices;
}

}  // namespace

SpreadRows::SpreadRows(StudyDesk& desk, QWidget* parent)
    : QWidget(parent),
      desk_(desk)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column_ = new QVBoxLayout;
    column_->setSpacing(2);
    column->addLayout(column_);
    auto* add = new QPushButton(QStringLiteral("&Add input"));
    add->setObjectName(QStringLiteral("AddSpreadButton"));
    connect(add, &QPushButton::clicked, this, [this] { addSpread(QStringLiteral("speed"), 0, QString()); });
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(add);
    addRow->addStretch();
    column->addLayout(addRow);
    column->addStretch();
    // A gas temperature that wanders and a coefficient known roughly: the usual first questions.
    // The coefficients of the two faces differ (40 and 9 on the defaults): a lognormal spread
    // moves each about its own value, where a range would set both to the one value drawn.
    addSpread(QStringLiteral("zone3_gas_temperature"), 0, QString());
    addSpread(QStringLiteral("zone3_heat_coeff"), 3, QString());
}

void SpreadRows::addSpread(const QString& key, int shape, const QString& parameters)
{
    ++made_;
    Row row;
    row.Line = new QWidget;
    row.Field = new QComboBox;
    row.Field->setObjectName(QStringLiteral("SpreadField%1").arg(made_));
    for (const VaryChoice& choice : SpreadChoices()) {
        row.Field->addItem(choice.Label, QString::fromStdString(choice.Key));
        row.Field->setItemData(row.Field->count() - 1, choice.Tip, Qt::ToolTipRole);
    }
    row.Field->setMaxVisibleItems(20);
    // The chooser as wide as a usual label, not as its longest: the tab stays in the window.
    row.Field->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    row.Field->setMinimumContentsLength(30);
    row.Field->setCurrentIndex(std::max(0, static_cast<int>(row.Field->findData(key))));
    row.Shape = new QComboBox;
    row.Shape->setObjectName(QStringLiteral("SpreadShape%1").arg(made_));
    for (const ShapeChoice& s : Shapes) {
        row.Shape->addItem(QString::fromLatin1(s.Label), QString::fromLatin1(s.Name));
        row.Shape->setItemData(row.Shape->count() - 1, QString::fromLatin1(s.Tip), Qt::ToolTipRole);
    }
    row.Shape->setCurrentIndex(shape);
    row.Parameters = new QLineEdit(parameters);
    row.Parameters->setObjectName(QStringLiteral("SpreadParameters%1").arg(made_));
    row.Parameters->setMinimumWidth(110);
    auto* remove = new QPushButton(QStringLiteral("Remove"));
    remove->setObjectName(QStringLiteral("RemoveSpread%1").arg(made_));
    auto* line = new QHBoxLayout(row.Line);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(row.Field, 3);
    line->addWidget(row.Shape, 2);
    line->addWidget(row.Parameters, 2);
    line->addWidget(remove);
    column_->addWidget(row.Line);
    rows_.push_back(row);
    if (parameters.isEmpty()) {
        proposeParameters(row);
    }
    connect(row.Field, &QComboBox::currentIndexChanged, this, [this, row] { proposeParameters(row); });
    connect(row.Shape, &QComboBox::currentIndexChanged, this, [this, row] { proposeParameters(row); });
    connect(remove, &QPushButton::clicked, this, [this, widget = row.Line] {
        std::erase_if(rows_, [widget](const Row& r) { return r.Line == widget; });
        widget->deleteLater();
    });
}

// Parameters about the field's present value, a start the user can edit: an SD of 5 %, a
// range of ±10 %, a lognormal SD of 0.1.
void SpreadRows::proposeParameters(const Row& row)
{
    const int index = row.Shape->currentIndex();
    row.Parameters->setPlaceholderText(QString::fromLatin1(Shapes[std::max(0, index)].Parameters));
    const std::vector<int> fields = velmora::FieldsByKey(row.Field->currentData().toString().toStdString());
    const auto now =
        fields.empty() ? std::nullopt : velmora::TextToFloat(desk_.sheet().text(fields[0]), desk_.separator());
    const auto round = [this](double value) {
        return QString::number(value, 'g', 3).replace(QLatin1Char('.'), QLatin1Char(desk_.separator()));
    };
    if (index == 3) {
        row.Parameters->setText(round(0.1));
        return;
    }
    if (!now || *now == 0) {
        row.Parameters->clear();
        return;
    }
    const double v = *now;
    const double low = std::min(0.9 * v, 1.1 * v);
    const double high = std::max(0.9 * v, 1.1 * v);
    switch (index) {
    case 0:
        row.Parameters->setText(round(std::abs(0.05 * v)));
        break;
    case 1:
        row.Parameters->setText(QStringLiteral("%1:%2").arg(round(low), round(high)));
        break;
    case 2:
        row.Parameters->setText(QStringLiteral("%1:%2:%3").arg(round(low), round(v), round(high)));
        break;
    default:
        break;
    }
}

std::optional<std::vector<velmora::Spread>> SpreadRows::spreads(Refusal& refusal) const
{
    const char separator = desk_.separator();
    std::vector<velmora::Spread> spreads;
    for (const Row& row : rows_) {
        // The parameters in the window's numbers, the spread as the command line writes it.
        std::string text =
            row.Field->currentData().toString().toStdString() + "=" + row.Shape->currentData().toString().toStdString();
        for (const QString& part : row.Parameters->text().split(QLatin1Char(':'))) {
            const auto number = velmora::TextToFloat(part.trimmed().toStdString(), separator);
            if (!number) {
                refusal = {
                    QStringLiteral("The spread of %1 takes %2: numbers, not \"%3\".")
                        .arg(row.Field->currentText(), row.Parameters->placeholderText(), row.Parameters->text()),
                    row.Parameters};
                return std::nullopt;
            }
            text += ':';
            text += velmora::ShortestNumber(*number);
        }
        try {
            spreads.push_back(velmora::ParseSpread(text));
        } catch (const velmora::RangeError& refused) {
            refusal = {QStringLiteral("The spread of %1: %2")
                           .arg(row.Field->currentText(), QString::fromStdString(refused.detail())),
                       row.Parameters};
            return std::nullopt;
        }
    }
    return spreads;
}
