/*
 * Carries out two services the tabs share: exporting a chart through the desk's dialogs, and
 * telling why a study cannot start.
 */
#include "studies/StudyPage.h"

#include <optional>

#include "ResultsWindow.h"
#include "charts/ChartExport.h"

void StudyPage::exportChartAsked(QWidget& chart, const QString& title, const QString& suggested, QSize size)
{
    const std::optional<QString> path = desk_.dialogs().chooseExportFile(
        this, title, suggested, QStringLiteral("PNG image (*.png);;SVG drawing (*.svg)"));
    if (!path) {
        return;
    }
    const QString problem = ExportChart(chart, *path, size);
    // An empty text from ExportChart means the file was written, so success stays silent.
    if (!problem.isEmpty()) {
        desk_.dialogs().showExportError(this, problem);
    }
}

void StudyPage::refuse(const QString& why, QWidget* where)
{
    desk_.say(why);
    where->setFocus();
}
