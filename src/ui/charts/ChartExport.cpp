#include "charts/ChartExport.h"

#include <QApplication>
#include <QAreaSeries>
#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QSvgGenerator>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "report/OutputFile.h"

namespace {

// Lays the chart out at `size` for as long as it lives, then gives it its own size back:
// an export is drawn at the size asked for, whatever the window's.
class SizedFor
{
public:
    SizedFor(QWidget& chart, QSize size)
        : chart_(chart),
          old_(chart.size())
    {
        resizeTo(size, old_);
    }
    ~SizedFor() { resizeTo(old_, chart_.size()); }
    SizedFor(const SizedFor&) = delete;
    SizedFor& operator=(const SizedFor&) = delete;

private:
    void resizeTo(QSize size, QSize from)
    {
        place(size);
        // A hidden widget only hears of its new size when shown: tell it now.
        QResizeEvent resized(size, from);
        QApplication::sendEvent(&chart_, &resized);
        // A chart lays itself out for a new size as it is drawn, and its zone labels then follow
        // the new plot: draw it twice aside first, so that what is exported is the settled layout.
        if (size.isValid() && !size.isEmpty()) {
            QImage scratch(size, QImage::Format_ARGB32);
            for (int round = 0; round < 2; ++round) {
                QPainter painter(&scratch);
                chart_.render(&painter);
                painter.end();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                place(size);
            }
        }
    }

    // The chart at the size, and a chart made of several views (the oven's bars) with its
    // views laid out for it, also while a page's layout on screen holds it at another.
    void place(QSize size)
    {
        chart_.resize(size);
        if (QLayout* layout = chart_.layout()) {
            layout->setGeometry(QRect(QPoint(0, 0), size));
        }
    }

    QWidget& chart_;
    QSize old_;
};

}  // namespace

QImage ChartImage(QWidget& chart, QSize size)
{
    const SizedFor sized(chart, size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    chart.render(&painter);
    painter.end();
    return image;
}

QByteArray ChartSvg(QWidget& chart, QSize size)
{
    const SizedFor sized(chart, size);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    // Text in points becomes pixels at the device's resolution: the drawing's the same as the
    // PNG's image, so that text is the same size in both (the generator's own is 72 per inch).
    svg.setResolution(QImage(1, 1, QImage::Format_ARGB32).logicalDpiX());
    svg.setTitle(chart.objectName());
    QPainter painter;
    if (!painter.begin(&svg)) {
        return {};
    }
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    chart.render(&painter);
    painter.end();
    // The generator gives the size in millimetres, which renderers turn back into pixels at
    // resolutions of their own (90 or 96 per inch): give it in pixels, as asked for.
    QByteArray drawing = buffer.data();
    const qsizetype head = drawing.indexOf("viewBox");
    if (head > 0) {
        QString start = QString::fromUtf8(drawing.left(head));
        start.replace(QRegularExpression(QStringLiteral("width=\"[0-9.]+mm\" height=\"[0-9.]+mm\"")),
                      QStringLiteral("width=\"%1\" height=\"%2\"").arg(size.width()).arg(size.height()));
        drawing.replace(0, head, start.toUtf8());
    }
    return drawing;
}

namespace {

QByteArray ChartPng(QWidget& chart, QSize size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return ChartImage(chart, size).save(&buffer, "PNG") ? bytes : QByteArray();
}

}  // namespace

QByteArray ChartBytes(QWidget& chart, const QString& path, QSize size)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QStringLiteral("png")) {
        return ChartPng(chart, size);
    }
    if (suffix == QStringLiteral("svg")) {
        return ChartSvg(chart, size);
    }
    return {};
}

QString ExportChart(QWidget& chart, const QString& path, QSize size)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QStringLiteral("png") && suffix != QStringLiteral("svg")) {
        return QStringLiteral("A chart is exported as .png or .svg, not as \"%1\"").arg(QFileInfo(path).fileName());
    }
    const QByteArray bytes = ChartBytes(chart, path, size);
    if (bytes.isEmpty()) {
        return QStringLiteral("Can not draw the chart for %1").arg(path);
    }
    try {
        velmora::WriteOutputFile(QFile::encodeName(path).toStdString(),
                                 std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())));
    } catch (const velmora::OutputFileError& error) {
        return QStringLiteral("Can not write the chart to %1: %2").arg(path, QString::fromStdString(error.Reason()));
    }
    return QString();
}
