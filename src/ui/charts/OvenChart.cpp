#include "charts/OvenChart.h"

#include "Figures.h"
#include <algorithm>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QValueAxis>

#include "charts/ChartKit.h"
#include "report/Design.h"

namespace {

const QColor Orange(0xE6, 0x9F, 0x00);
const QColor Blue(0x00, 0x72, 0xB2);

// One bar a zone, on a category axis of the zone numbers.
QChartView* BarChart(const QString& title, const QString& unit, const QColor& color, const QStringList& zones,
                     const QList<qreal>& values)
{
    auto* set = new QBarSet(unit);
    set->setColor(color);
    set->append(values);
    auto* series = new QBarSeries;
    series->append(set);

    auto* chart = new QChart;
    chart->setTitle(title);
    chart->addSeries(series);
    chart->legend()->hide();
    auto* zoneAxis = new QBarCategoryAxis;
    // Each zone's figure under its bar, where even a bar too short to see is read.
    QStringList labels;
    for (qsizetype i = 0; i < zones.size(); ++i) {
        labels << QStringLiteral("%1: %2").arg(zones[i], Significant(values.value(i), 3));
    }
    zoneAxis->append(labels);
    zoneAxis->setTitleText(QStringLiteral("Zone: ") + unit);
    chart->addAxis(zoneAxis, Qt::AlignBottom);
    series->attachAxis(zoneAxis);
    auto* valueAxis = new QValueAxis;
    const qreal top = values.isEmpty() ? 1.0 : *std::max_element(values.begin(), values.end());
    valueAxis->setRange(0, top > 0 ? top * 1.15 : 1.0);
    valueAxis->setTitleText(unit);
    valueAxis->applyNiceNumbers();
    chart->addAxis(valueAxis, Qt::AlignLeft);
    series->attachAxis(valueAxis);

    auto* view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

}  // namespace

QString FlammableLimitNote(const velmora::RunRecord& record)
{
    const velmora::RecordMaterial& m = record.Material;
    if (!m.LowerFlammableLimit) {
        return QStringLiteral("No minimum exhaust: %1 has no lower flammable limit%2.")
            .arg(QString::fromStdString(m.Name),
                 m.LibraryMarksNonFlammable ? QStringLiteral(" (the solvent library marks it as not flammable)")
                                            : QStringLiteral("; enter it in solvent_lfl to get the exhaust figures"));
    }
    return QStringLiteral("Minimum exhaust: each zone's solvent vapour (ideal gas at the zone's coating-side gas "
                          "temperature, 1 atm) over %1 % of the lower flammable limit, the larger of two rules: "
                          "LFL(T) = %2 vol% × (1 − 0.000721 (T − 25 °C)), and the dilution formula's %2 vol% × B "
                          "(B = 0.7 above 121 °C, else 1); flows as air at 20 °C. Web width %3 m at %4 m/min.")
        .arg(Fixed(record.Design.LflFraction, 1), QString::number(*m.LowerFlammableLimit),
             QString::number(record.Design.WebWidth), QString::number(record.Design.LineSpeed));
}

OvenChart::OvenChart(const velmora::RunRecord& record, const velmora::RunSummary& summary, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OvenChart"));
    QStringList zones;
    QList<qreal> evaporation;
    QList<qreal> exhaust;
    // After a halt the later zones take no solvent off: their bars stand at 0.
    for (const auto* list : {&summary.Zones, &summary.ZonesAfterHalt}) {
        for (const velmora::ZoneSummary& zone : *list) {
            zones << QString::number(zone.Zone);
            evaporation << (zone.Design ? zone.Design->EvaporationKgPerH : 0.0);
            exhaust << (zone.Design && zone.Design->MinExhaustM3PerMinAt20C ? *zone.Design->MinExhaustM3PerMinAt20C
                                                                            : 0.0);
        }
    }
    // Side by side, so that a zone's evaporation and its exhaust read across one line.
    auto* column = new QVBoxLayout(this);
    // A run that stopped has figures only for the zones it reached, the last of them cut short.
    const QString stopped = RunStoppedText(summary);
    if (!stopped.isEmpty()) {
        auto* note = new QLabel(stopped
                                + QStringLiteral(": the figures are those of the zones reached, "
                                                 "as far as the run went."));
        note->setObjectName(QStringLiteral("StoppedNote"));
        note->setWordWrap(true);
        QFont bold = note->font();
        bold.setBold(true);
        note->setFont(bold);
        column->addWidget(note);
    }
    auto* charts = new QHBoxLayout;
    auto* evaporationView =
        BarChart(QStringLiteral("Solvent evaporated per zone"), QStringLiteral("kg/h"), Orange, zones, evaporation);
    evaporationView->setObjectName(QStringLiteral("EvaporationBars"));
    charts->addWidget(evaporationView, 1);
    auto* exhaustView = BarChart(QStringLiteral("Minimum exhaust air per zone"), QStringLiteral("m³/min at 20 °C"),
                                 Blue, zones, exhaust);
    exhaustView->setObjectName(QStringLiteral("ExhaustBars"));
    charts->addWidget(exhaustView, 1);
    column->addLayout(charts, 1);
    auto* note = new QLabel(FlammableLimitNote(record));
    note->setObjectName(QStringLiteral("FlammableLimitNote"));
    note->setWordWrap(true);
    column->addWidget(note);
    setAutoFillBackground(true);
}

QString OvenTableHtml(const velmora::RunSummary& s)
{
    // Figures to three significant digits: a small zone's exhaust reads 0.0123, not 0.01, and
    // a sensible heat of a few watts not "-0.00".
    const auto optional = [](const std::optional<double>& v, int digits) { return Significant(v, digits); };
    // Which of the two exhaust rules gave a zone's figure (the larger of them).
    const auto ruleOf = [](const velmora::DesignFigures& d) {
        if (!d.ExhaustSetBy) {
            return QStringLiteral("–");
        }
        return *d.ExhaustSetBy == velmora::ExhaustRule::DilutionFormula ? QStringLiteral("dilution")
                                                                        : QStringLiteral("LFL(T)");
    };
    const auto row = [&](const QString& name, const velmora::DesignFigures& d) {
        const QStringList cells = {Significant(d.EvaporatedGPerM2, 3),
                                   Significant(d.EvaporationKgPerH, 3),
                                   Significant(d.VapourM3PerMin, 3),
                                   optional(d.MinExhaustM3PerMin, 3),
                                   optional(d.MinExhaustM3PerMinAt20C, 3),
                                   ruleOf(d),
                                   Significant(d.HeatToWebWPerM2, 3),
                                   Significant(d.HeatToWebKw, 3),
                                   Significant(d.LatentKw, 3),
                                   Significant(d.SensibleKw, 3),
                                   d.AfterHaltCm > 0 ? Fixed(d.AfterHaltCm, 1) : QStringLiteral("–")};
        return QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td></tr>")
            .arg(name, cells.join(QStringLiteral("</td><td align=\"right\">")));
    };
    QString html = QStringLiteral(
        "<table cellpadding=\"3\"><tr><th>Zone</th><th>Evaporated<br>g/m²</th><th>Evaporation<br>kg/h</th>"
        "<th>Vapour<br>m³/min</th><th>Min. exhaust<br>m³/min at gas&nbsp;T</th><th>Min. exhaust<br>m³/min at "
        "20&nbsp;°C</th>"
        "<th>Exhaust<br>set by</th><th>Heat to web<br>W/m²</th><th>Heat to web<br>kW</th><th>Latent<br>kW</th>"
        "<th>Sensible<br>kW</th><th>After the halt<br>cm</th></tr>");
    for (const auto* zones : {&s.Zones, &s.ZonesAfterHalt}) {
        for (const velmora::ZoneSummary& zone : *zones) {
            if (zone.Design) {
                html += row(QString::number(zone.Zone), *zone.Design);
            }
        }
    }
    if (s.DesignTotal) {
        html += row(QStringLiteral("<b>Oven</b>"), *s.DesignTotal);
    }
    html += QStringLiteral("</table>");
    if (s.DesignTotal && s.DesignTotal->AfterHaltCm > 0) {
        html += QStringLiteral(
            "<p>After the halt: the coating had dried and the run stopped; over these lengths the dried web is "
            "marched for heat alone (no evaporation) for the figures above only.</p>");
    }
    return html;
}
