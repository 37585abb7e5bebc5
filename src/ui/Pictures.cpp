/*
 * Paints the window's small glyphs and the oven picture in code, at fixed pixel sizes; the
 * program's icon alone is loaded from a resource. In the oven picture later shapes cover earlier
 * ones, so the order of drawing matters, and the helpers for rolls and nozzles share the caller's
 * painter and its state.
 */
#include "Pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

constexpr int GlyphSize = 18;

QPixmap blankGlyph()
{
    QPixmap pixmap(GlyphSize, GlyphSize);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Sets its own pen and brush and leaves them changed, so the caller sets them again for what
// follows. The hub has the same size whatever the radius.
void drawRoll(QPainter& p, QPointF centre, double radius)
{
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(200, 190, 150));
    p.drawEllipse(centre, radius, radius);
    p.setBrush(QColor(90, 90, 90));
    p.drawEllipse(centre, 3, 3);
}

// A blowing nozzle: a small arrow from the chamber wall towards the web.
void drawNozzle(QPainter& p, QPointF tip, double direction)
{
    // Y grows downwards, so direction 1 points down and -1 up. With the tip at y 56 and direction
    // 1 the shaft starts at 47 and the head's corners lie at 52. Pen and brush are the caller's.
    const QPointF base = tip - QPointF(0, 9 * direction);
    p.drawLine(base, tip);
    const QPolygonF head{tip, tip + QPointF(-3, -4 * direction), tip + QPointF(3, -4 * direction)};
    p.drawPolygon(head);
}

}  // namespace

QIcon ProgramIcon()
{
    return QIcon(QStringLiteral(":/velmora/velmora.png"));
}

QIcon CheckMarkIcon()
{
    QPixmap pixmap = blankGlyph();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 128, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF{QPointF(3, 9.5), QPointF(7, 14), QPointF(15, 4)});
    return QIcon(pixmap);
}

QIcon DoorIcon()
{
    QPixmap pixmap = blankGlyph();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The door frame, dark inside, and the leaf swung open towards the viewer.
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(40, 40, 40));
    p.drawRect(QRectF(5.5, 1.5, 9, 15));
    p.setBrush(QColor(170, 120, 60));
    p.drawPolygon(QPolygonF{QPointF(5.5, 1.5), QPointF(1.5, 3.5), QPointF(1.5, 17.5), QPointF(5.5, 16.5)});
    p.setBrush(QColor(230, 200, 60));
    p.drawEllipse(QPointF(3, 10), 0.9, 0.9);
    return QIcon(pixmap);
}

QPixmap OvenPicture()
{
    QPixmap pixmap(317, 136);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, 136);
    sky.setColorAt(0, QColor(232, 240, 250));
    sky.setColorAt(1, QColor(200, 212, 228));
    p.fillRect(pixmap.rect(), sky);

    // The oven: four chambers in a row, the exhaust ducts on the roof.
    const QRectF oven(46, 26, 216, 66);
    p.setPen(QPen(QColor(70, 70, 80), 1.5));
    p.setBrush(QColor(176, 184, 196));
    for (int i = 0; i < 4; ++i) {
        // The ducts start at x 64, 118, 172 and 226 and end at y 26, the oven's top edge.
        p.drawRect(QRectF(72 + 54 * i - 8, 12, 10, 14));
    }
    p.drawRect(oven);
    p.setPen(QPen(QColor(70, 70, 80), 1));
    for (int i = 1; i < 4; ++i) {
        // 216 pixels over four zones makes 54 each, with walls at 100, 154 and 208.
        p.drawLine(QPointF(oven.left() + 54 * i, oven.top()), QPointF(oven.left() + 54 * i, oven.bottom()));
    }

    QFont font = p.font();
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(60, 60, 120));
    for (int i = 0; i < 4; ++i) {
        p.drawText(QRectF(oven.left() + 54 * i, oven.top() + 2, 54, 12), Qt::AlignCenter,
                   QStringLiteral("Zone %1").arg(i + 1));
    }

    // Hot gas blown onto both faces of the web.
    const double webY = 60;
    p.setPen(QPen(QColor(200, 40, 30), 1.2));
    p.setBrush(QColor(200, 40, 30));
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Offsets 13, 27 and 41 centre three nozzles in a zone's 54 pixels; in the second zone
            // they stand at 113, 127 and 141.
            const double x = oven.left() + 54 * i + 13 + 14 * j;
            drawNozzle(p, QPointF(x, webY - 4), 1);
            drawNozzle(p, QPointF(x, webY + 5), -1);
        }
    }

    // The web: off the unwind roll, through the oven over two guide rolls, onto the rewind roll.
    const QPointF unwind(20, 66), rewind(292, 66);
    QPainterPath web;
    // The path leaves from the top of the unwind roll, 13 above its centre, and ends on top of the
    // rewind roll, 16 above its own.
    web.moveTo(unwind + QPointF(0, -13));
    web.lineTo(36, webY);
    web.lineTo(272, webY);
    web.lineTo(rewind + QPointF(0, -16));
    // With the nozzles' red brush still set, the open path would be filled.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(30, 90, 170), 2.5));
    p.drawPath(web);
    // Drawn after the web, so that the rolls cover its ends.
    drawRoll(p, unwind, 13);
    drawRoll(p, rewind, 16);
    p.setBrush(QColor(120, 120, 120));
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.drawEllipse(QPointF(36, webY + 3), 3, 3);
    p.drawEllipse(QPointF(272, webY + 3), 3, 3);

    // Direction of travel.
    p.setPen(QPen(QColor(30, 90, 170), 1.5));
    p.setBrush(QColor(30, 90, 170));
    p.drawLine(QPointF(130, 100), QPointF(180, 100));
    p.drawPolygon(QPolygonF{QPointF(186, 100), QPointF(178, 96), QPointF(178, 104)});
    p.setPen(QColor(40, 40, 40));
    font.setBold(false);
    p.setFont(font);
    p.drawText(QRectF(60, 93, 68, 14), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("web"));
    p.end();
    return pixmap;
}
