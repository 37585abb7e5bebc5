#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QStringList>

class QWidget;

// Moves a top-level window to the middle of the screen it is on.
void CentreOnScreen(QWidget& window);

// Gives one colour role of a widget's palette (and so of its children's) a colour.
void SetColor(QWidget& widget, QPalette::ColorRole role, const QColor& color);

// A sans-serif font of a size in pixels, of the first of families found on this machine.
QFont PixelFont(int pixels, const QStringList& families = {});
