#include "SweepTableModel.h"

#include "FieldNames.h"
#include "Figures.h"

namespace {

// The columns after the case and the varied fields.
const char* const FigureHeaders[] = {"Status",          "Exit mean\nweight ratio",
                                     "Dry at\ncm",      "Critical ratio at\ncm",
                                     "Hottest web\n°C", "Margin below\nboiling, °C"};
constexpr int FigureColumns = static_cast<int>(std::size(FigureHeaders));

}  // namespace

SweepTableModel::SweepTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void SweepTableModel::reset(std::vector<velmora::SweepAxis> axes)
{
    beginResetModel();
    axes_ = std::move(axes);
    rows_.clear();
    endResetModel();
}

void SweepTableModel::append(std::vector<velmora::SweepRow> rows)
{
    if (rows.empty()) {
        return;
    }
    const auto first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

int SweepTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SweepTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1 + static_cast<int>(axes_.size()) + FigureColumns;
}

QString SweepTableModel::cell(const velmora::SweepRow& row, int column) const
{
    const auto axes = static_cast<int>(axes_.size());
    if (column == 0) {
        return QString::number(row.Case);
    }
    if (column <= axes) {
        // The value as run, to six significant digits: 5.20202, not 5.202020202020202 (a
        // double-click still loads the value run, every digit of it).
        const std::string& text = row.Texts[static_cast<std::size_t>(column - 1)];
        bool number = false;
        const double value = QString::fromStdString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&number);
        return number ? Significant(value, 6) : QString::fromStdString(text);
    }
    const velmora::RunSummary& s = row.Summary;
    switch (column - axes - 1) {
    case 0:
        return QString::fromLatin1(velmora::StatusName(s.Status));
    case 1:
        return Ratio(s.Exit ? std::optional(s.Exit->MeanWeightRatio) : std::nullopt);
    case 2:
        return Fixed(s.DryPointCm, 1);
    case 3:
        return Fixed(s.CriticalPointCm, 1);
    case 4:
        return Significant(s.Peak ? std::optional(s.Peak->WebTemperatureC) : std::nullopt);
    default:
        return Significant(s.BoilingMarginC);
    }
}

QVariant SweepTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) {
        return {};
    }
    const velmora::SweepRow& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return cell(row, index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(index.column() == static_cast<int>(axes_.size()) + 1
                                       ? Qt::AlignLeft | Qt::AlignVCenter
                                       : Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        return row.Summary.Message.empty() ? QVariant() : QVariant(QString::fromStdString(row.Summary.Message));
    default:
        return {};
    }
}

QVariant SweepTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) {
        return {};
    }
    const auto axes = static_cast<int>(axes_.size());
    if (section == 0) {
        return QStringLiteral("Case");
    }
    if (section <= axes) {
        return AxisLabel(axes_[static_cast<std::size_t>(section - 1)])
            .replace(QStringLiteral(" ("), QStringLiteral("\n("));
    }
    return section - axes - 1 < FigureColumns ? QString::fromUtf8(FigureHeaders[section - axes - 1]) : QString();
}

QString SweepTableModel::shownText() const
{
    QStringList lines;
    QStringList header;
    for (int c = 0; c < columnCount(); ++c) {
        header
            << headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    lines << header.join(QLatin1Char('\t'));
    for (const velmora::SweepRow& row : rows_) {
        QStringList cells;
        for (int c = 0; c < columnCount(); ++c) {
            cells << cell(row, c);
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void SweepRowInbox::put(const velmora::SweepRow& row)
{
    const std::lock_guard hold(lock_);
    rows_.push_back(row);
}

std::vector<velmora::SweepRow> SweepRowInbox::take()
{
    std::vector<velmora::SweepRow> taken;
    const std::lock_guard hold(lock_);
    taken.swap(rows_);
    return taken;
}
