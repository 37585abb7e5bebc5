/*
 * Follows the application's focus changes and paints an outline over the focused control from a
 * widget covering the whole window. One event filter serves both the window, whose size the
 * overlay copies, and the current target, whose moves and visibility call for a repaint.
 */
#include "FocusRing.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPen>

namespace {

constexpr int RingWidth = 2;
const QColor RingColor(0x00, 0x5f, 0xd7);  // a blue apart from the window's red, maroon and blue captions

}  // namespace

FocusRing::FocusRing(QWidget& window)
    : QWidget(&window)
{
    setObjectName(QStringLiteral("FocusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window.rect());
    window.installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &FocusRing::follow);
    raise();
}

QWidget* FocusRing::target() const
{
    return target_;
}

void FocusRing::follow(QWidget* /*old*/, QWidget* now)
{
    if (target_ != nullptr) {
        target_->removeEventFilter(this);
    }
    // isAncestorOf() is false for the window itself, so the filter the constructor put on the
    // window is not taken off above.
    target_ = now != nullptr && parentWidget()->isAncestorOf(now) ? now : nullptr;
    if (target_ != nullptr) {
        // Moves, resizes and page changes of the control move the ring with it.
        target_->installEventFilter(this);
    }
    // Controls added or raised since would otherwise cover the ring.
    raise();
    update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == parentWidget()) {
            setGeometry(parentWidget()->rect());
        }
        update();
        break;
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
        update();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent* /*event*/)
{
    // The QPointer turns null when the control is destroyed.
    if (target_ == nullptr || !target_->isVisible()) {
        return;
    }
    const QRect around(target_->mapTo(parentWidget(), QPoint(0, 0)), target_->size());
    QPainter painter(this);
    painter.setPen(QPen(RingColor, RingWidth));
    // The pen is centred on its line: for a control 100 wide the line runs from 1 to 99 and the
    // ring covers 0 to 100.
    painter.drawRect(around.adjusted(1, 1, -1, -1));
}
