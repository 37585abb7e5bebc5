#pragma once

// Charts drawn into pictures: PNG or SVG at the size asked for, whatever the size on screen,
// with text the same size in both.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include "charts/ChartKit.h"

// The chart drawn at the size given (as it shows at that size, zoom and row kept), on white.
QImage ChartImage(QWidget& chart, QSize size);
QByteArray ChartSvg(QWidget& chart, QSize size);

// The widget rendered as PNG or SVG bytes, chosen by the path's suffix (.png, .svg), at the
// size given, whatever the widget's size on screen; empty for another suffix or when it
// cannot be drawn.
QByteArray ChartBytes(QWidget& chart, const QString& path, QSize size = {ExportWidth, ExportHeight});

// Renders the widget into a PNG or an SVG file, chosen by the path's suffix, at the size
// given, written whole or not at all. An empty text when written, else why not.
QString ExportChart(QWidget& chart, const QString& path, QSize size = {ExportWidth, ExportHeight});
