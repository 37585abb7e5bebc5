#include "Comparison.h"

#include "Figures.h"
#include "charts/ChartKit.h"
#include <algorithm>
#include <cmath>

#include <QChart>
#include <QLegend>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QValueAxis>

using velmora::RunRecord;

namespace {

constexpr double MicronsPerCm = 10000.0;

QString Or(const std::optional<double>& value, int decimals)
{
    return value ? Fixed(*value, decimals) : QStringLiteral("–");
}

QValueAxis* LinearAxis(QChart& chart, const QString& title, Qt::Alignment side)
{
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    chart.addAxis(axis, side);
    // Round ticks whatever the range, now and after a zoom.
    QObject::connect(axis, &QValueAxis::rangeChanged, axis, [axis] { FitTicks(*axis); });
    return axis;
}

QAbstractAxis* RatioAxis(QChart& chart, const ChartOptions& options, double high)
{
    QAbstractAxis* axis = nullptr;
    if (options.LogRatio) {
        auto* log = new QLogValueAxis;
        log->setTitleText(QStringLiteral("Solvent weight ratio (–), log scale"));
        log->setLabelFormat(QStringLiteral("%g"));
        log->setRange(LogRatioFloor, std::max(high, LogRatioFloor * 10));
        axis = log;
    } else {
        QValueAxis* linear = LinearAxis(chart, QStringLiteral("Solvent weight ratio (–)"), Qt::AlignRight);
        linear->setRange(0, high);
        linear->setGridLineVisible(false);
        return linear;
    }
    axis->setGridLineVisible(false);
    chart.addAxis(axis, Qt::AlignRight);
    return axis;
}

double Plotted(double ratio, const ChartOptions& options)
{
    return options.LogRatio ? std::max(ratio, LogRatioFloor) : ratio;
}

QLineSeries* Line(QChart& chart, const QString& name, const QColor& colour, Qt::PenStyle style, QAbstractAxis* x,
                  QAbstractAxis* y)
{
    auto* series = new QLineSeries;
    series->setName(name);
    series->setPen(QPen(colour, 2, style));
    chart.addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
    return series;
}

std::size_t NearestRow(const RunRecord& record, double distanceCm)
{
    std::size_t best = 0;
    for (std::size_t r = 0; r < record.Rows.size(); ++r) {
        if (std::abs(record.Rows[r].DistanceCm - distanceCm) < std::abs(record.Rows[best].DistanceCm - distanceCm)) {
            best = r;
        }
    }
    return best;
}

}  // namespace

bool ComparisonRuns::pin(std::shared_ptr<const PinnedRun> run)
{
    if (runs_.size() >= MaxPinned || holds(run.get())) {
        return false;
    }
    runs_.push_back(std::move(run));
    return true;
}

bool ComparisonRuns::holds(const PinnedRun* run) const
{
    return std::any_of(runs_.begin(), runs_.end(), [run](const auto& kept) { return kept.get() == run; });
}

QStringList RunNames(const std::vector<std::shared_ptr<const PinnedRun>>& runs)
{
    QStringList names;
    if (runs.empty()) {
        return names;
    }
    const auto input = [](const PinnedRun& run, int field) -> const std::string& {
        return run.Inputs[static_cast<std::size_t>(field)];
    };
    const PinnedRun& first = *runs.front();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const PinnedRun& run = *runs[i];
        const velmora::RecordMaterial& material = run.Run.Record.Material;
        // The built-in material's full name is a sentence; a legend needs a short one.
        QStringList parts{material.Key == velmora::BuiltinMaterial ? QStringLiteral("built-in material")
                                                                   : QString::fromStdString(material.Name)};
        // What differs from the first run; a library solvent's constants come with its name.
        const bool libraryMaterial = material.Key != velmora::CustomMaterial;
        QStringList differences;
        for (int field = 1; field <= velmora::FieldCount && i > 0; ++field) {
            if (field == velmora::SaveFileNameField || field == velmora::SolventField
                || (libraryMaterial && velmora::IsMaterialConstant(field))
                || input(run, field) == input(first, field)) {
                continue;
            }
            const std::string_view key = velmora::Field(field).Key;
            differences << QStringLiteral("%1 %2").arg(
                QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())),
                QString::fromStdString(input(run, field)));
        }
        if (differences.size() > 2) {
            differences = differences.mid(0, 2) << QStringLiteral("…");
        }
        parts << differences;
        QString name = parts.join(QStringLiteral(", "));
        if (names.contains(name)) {
            name += QStringLiteral(" (run %1)").arg(i + 1);
        }
        names << name;
    }
    return names;
}

QColor RunColour(std::size_t index)
{
    // Okabe and Ito's colours, told apart also by the colour-blind.
    static const QColor Colours[] = {QColor(0x00, 0x72, 0xB2), QColor(0xD5, 0x5E, 0x00), QColor(0x00, 0x9E, 0x73),
                                     QColor(0xCC, 0x79, 0xA7), QColor(0xE6, 0x9F, 0x00), QColor(0x56, 0xB4, 0xE9)};
    return Colours[index % std::size(Colours)];
}

ComparisonCurveView::ComparisonCurveView(std::vector<std::shared_ptr<const PinnedRun>> runs,
                                         const ChartOptions& options, QWidget* parent)
    : QChartView(parent),
      runs_(std::move(runs))
{
    setObjectName(QStringLiteral("ComparisonCurve"));
    QChart* chart = chartkit::NewChart(QStringLiteral("Drying curves compared"));
    setChart(chart);
    setRenderHint(QPainter::Antialiasing);
    setRubberBand(QChartView::RectangleRubberBand);

    double length = 1;
    double low = 1e300;
    double high = -1e300;
    double wettest = 0;
    for (const auto& run : runs_) {
        const RunRecord& r = run->Run.Record;
        if (!r.Rows.empty()) {
            length = std::max(length, r.Rows.back().DistanceCm);
        }
        for (std::size_t row = 0; row < r.Rows.size(); ++row) {
            low = std::min(low, r.TemperaturesAt(row)[0]);
            high = std::max(high, r.TemperaturesAt(row)[0]);
            wettest = std::max(wettest, r.Rows[row].MeanWeightRatio);
        }
    }
    QValueAxis* x = LinearAxis(*chart, QStringLiteral("Distance from the oven entry (cm)"), Qt::AlignBottom);
    x->setRange(0, length);
    QValueAxis* t = LinearAxis(*chart, QStringLiteral("Coating surface temperature (°C)"), Qt::AlignLeft);
    if (low <= high) {
        t->setRange(std::floor(low / 10) * 10, std::ceil((high + 2) / 10) * 10);
    }
    QAbstractAxis* w = RatioAxis(*chart, options, std::ceil(wettest * 10.0 + 0.1) / 10.0);

    const QStringList names = RunNames(runs_);
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        const RunRecord& r = runs_[i]->Run.Record;
        QList<QPointF> temperature;
        QList<QPointF> ratio;
        for (std::size_t row = 0; row < r.Rows.size(); ++row) {
            temperature.append({r.Rows[row].DistanceCm, r.TemperaturesAt(row)[0]});
            ratio.append({r.Rows[row].DistanceCm, Plotted(r.Rows[row].MeanWeightRatio, options)});
        }
        const QString name = names[static_cast<qsizetype>(i)];
        Line(*chart, name + QStringLiteral(": surface T"), RunColour(i), Qt::SolidLine, x, t)->replace(temperature);
        Line(*chart, name + QStringLiteral(": mean weight ratio"), RunColour(i), Qt::DashLine, x, w)->replace(ratio);
    }
    // The residual aimed at, across the whole oven on the ratio axis, as on a single run's curve.
    if (options.TargetResidual) {
        QLineSeries* target =
            Line(*chart, QStringLiteral("Target residual %1").arg(Significant(*options.TargetResidual)), Qt::black,
                 Qt::DotLine, x, w);
        target->setObjectName(QStringLiteral("TargetMarker"));
        target->append(0, Plotted(*options.TargetResidual, options));
        target->append(length, Plotted(*options.TargetResidual, options));
    }
    chartkit::KeepTextsWhole(*this);
}

ComparisonProfilesView::ComparisonProfilesView(std::vector<std::shared_ptr<const PinnedRun>> runs,
                                               const ChartOptions& options, QWidget* parent)
    : QChartView(parent),
      runs_(std::move(runs)),
      options_(options)
{
    setObjectName(QStringLiteral("ComparisonProfiles"));
    QChart* chart = chartkit::NewChart(QString());
    setChart(chart);
    setRenderHint(QPainter::Antialiasing);
    double deepest = 1;
    for (const auto& run : runs_) {
        const RunRecord& r = run->Run.Record;
        if (!r.Rows.empty()) {
            deepest = std::max(deepest, (r.Rows.front().ThicknessCm + r.FilmThicknessCm) * MicronsPerCm);
        }
    }
    QValueAxis* x = LinearAxis(*chart, QStringLiteral("Depth from the coating surface (µm)"), Qt::AlignBottom);
    x->setRange(0, deepest);
    QValueAxis* t = LinearAxis(*chart, QStringLiteral("Temperature (°C)"), Qt::AlignLeft);
    QAbstractAxis* w = RatioAxis(*chart, options, 1);
    const QStringList names = RunNames(runs_);
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        Line(*chart, names[static_cast<qsizetype>(i)] + QStringLiteral(": temperature"), RunColour(i), Qt::SolidLine, x, t);
        Line(*chart, names[static_cast<qsizetype>(i)] + QStringLiteral(": weight ratio"), RunColour(i), Qt::DashLine, x, w);
    }
    setDistance(0);
}

void ComparisonProfilesView::setDistance(double distanceCm)
{
    const QList<QAbstractSeries*> series = chart()->series();
    double low = 1e300;
    double high = -1e300;
    double wettest = 1e-6;
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        const RunRecord& r = runs_[i]->Run.Record;
        if (r.Rows.empty()) {
            continue;
        }
        const std::size_t row = NearestRow(r, distanceCm);
        const int n = r.LayerCount;
        const double coating = r.Rows[row].ThicknessCm * MicronsPerCm;
        const double film = r.FilmThicknessCm * MicronsPerCm;
        QList<QPointF> t;
        QList<QPointF> w;
        for (int node = 0; node <= 2 * n; ++node) {
            const double depth = node <= n ? coating * node / n : coating + film * (node - n) / n;
            const double temperature = r.TemperaturesAt(row)[static_cast<std::size_t>(node)];
            t.append({depth, temperature});
            low = std::min(low, temperature);
            high = std::max(high, temperature);
            if (node <= n) {
                const double ratio = r.WeightRatiosAt(row)[static_cast<std::size_t>(node)];
                w.append({depth, Plotted(ratio, options_)});
                wettest = std::max(wettest, ratio);
            }
        }
        static_cast<QLineSeries*>(series[static_cast<qsizetype>(2 * i)])->replace(t);
        static_cast<QLineSeries*>(series[static_cast<qsizetype>(2 * i + 1)])->replace(w);
    }
    auto* tAxis = static_cast<QValueAxis*>(chart()->axes(Qt::Vertical).front());
    if (low <= high) {
        const double half = std::max((high - low) * 0.6, 0.05);
        tAxis->setRange((low + high) / 2 - half, (low + high) / 2 + half);
    }
    QAbstractAxis* wAxis = chart()->axes(Qt::Vertical).back();
    if (auto* log = qobject_cast<QLogValueAxis*>(wAxis)) {
        log->setRange(LogRatioFloor, std::max(std::pow(10.0, std::ceil(std::log10(wettest))), LogRatioFloor * 10));
    } else {
        static_cast<QValueAxis*>(wAxis)->setRange(0, wettest * 1.1);
    }
    chart()->setTitle(QStringLiteral("Through the web near %1 cm from the oven entry").arg(Fixed(distanceCm, 1)));
    chartkit::KeepTextsWhole(*this);
}

QString ComparisonHtml(const std::vector<std::shared_ptr<const PinnedRun>>& runs)
{
    const QStringList names = RunNames(runs);
    QString html = QStringLiteral("<style>td { padding: 2px 10px; } th { padding: 2px 10px; }</style>"
                                  "<h3>Runs compared</h3><table><tr><th></th>");
    for (std::size_t i = 0; i < runs.size(); ++i) {
        html += QStringLiteral("<th style=\"color: %1\">%2</th>")
                    .arg(RunColour(i).name(), names[static_cast<qsizetype>(i)].toHtmlEscaped());
    }
    html += QStringLiteral("</tr>");
    const auto row = [&](const QString& label, const auto& cell) {
        html += QStringLiteral("<tr><td>%1</td>").arg(label);
        for (const auto& run : runs) {
            html += QStringLiteral("<td align=\"right\">%1</td>").arg(cell(run->Summary));
        }
        html += QStringLiteral("</tr>");
    };
    using velmora::RunSummary;
    row(QStringLiteral("Status"), [](const RunSummary& s) { return QString::fromLatin1(velmora::StatusName(s.Status)); });
    row(QStringLiteral("Exit mean solvent weight ratio"),
        [](const RunSummary& s) { return s.Exit ? Ratio(s.Exit->MeanWeightRatio) : QStringLiteral("–"); });
    row(QStringLiteral("Below the critical ratio from, cm"), [](const RunSummary& s) { return Or(s.CriticalPointCm, 1); });
    row(QStringLiteral("Dry from, cm"), [](const RunSummary& s) { return Or(s.DryPointCm, 1); });
    row(QStringLiteral("Hottest web, °C"), [](const RunSummary& s) {
        return s.Peak ? Fixed(s.Peak->WebTemperatureC, 1) : QStringLiteral("–");
    });
    row(QStringLiteral("Margin below boiling while wet, °C"), [](const RunSummary& s) { return Or(s.BoilingMarginC, 1); });
    row(QStringLiteral("Margin below the local bubble point while wet, °C"),
        [](const RunSummary& s) { return Or(s.BubblePointMarginC, 1); });
    row(QStringLiteral("Residence time, s"), [](const RunSummary& s) { return Fixed(s.ResidenceTimeS, 1); });
    row(QStringLiteral("Warnings"), [](const RunSummary& s) { return QString::number(s.Warnings.size()); });
    html += QStringLiteral("</table>");
    return html;
}
